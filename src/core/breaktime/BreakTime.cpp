#include "core/breaktime/BreakTime.h"

#include "core/breaktime/BreakPresetStore.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// A return a hundred years ahead is as far as a date needs to go.
constexpr qint64 maxMinutes = 100LL * 366 * 24 * 60;

} // namespace

BreakTime::BreakTime(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_startedAt(m_services.clock.now())
{
    if (!m_services.random)
        m_services.random = [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); };
}

bool BreakTime::isOn() const
{
    return m_services.defaults.boolean(onKey);
}

void BreakTime::setOverlayReady(bool ready)
{
    if (m_overlayReady == ready)
        return;
    m_overlayReady = ready;
    Q_EMIT overlayReadyChanged();
}

QString BreakTime::resolveBackground(const QString& background) const
{
    const QStringList& art = BreakPreset::artBackgrounds();
    if (background == QLatin1String("surprise")) {
        QStringList candidates = art;
        if (m_last)
            candidates.removeAll(*m_last);
        if (candidates.isEmpty())
            return QStringLiteral("starfield");
        const quint32 pick = m_services.random(quint32(candidates.size()));
        return candidates.at(int(std::min<quint32>(pick, quint32(candidates.size() - 1))));
    }
    if (art.contains(background))
        return background;
    return QStringLiteral("none");
}

void BreakTime::start(const std::optional<BreakPreset>& preset)
{
    if (!isOn())
        return;
    std::optional<BreakPreset> chosen = preset;
    if (!chosen) {
        const QList<BreakPreset>& presets = m_services.presets.presets();
        if (presets.isEmpty())
            return;
        chosen = presets.first();
    }
    const QString key = resolveBackground(chosen->background);
    m_last = key;
    m_message = chosen->signText();
    m_startedAt = m_services.clock.now();
    if (chosen->minutes >= 1)
        m_backAt = m_startedAt.addSecs(std::min(chosen->minutes, maxMinutes) * 60);
    else
        m_backAt.reset();
    m_playing = key;
    Q_EMIT changed();
}

void BreakTime::stop()
{
    if (!m_playing && !m_backAt)
        return;
    m_playing.reset();
    m_backAt.reset();
    Q_EMIT changed();
}
