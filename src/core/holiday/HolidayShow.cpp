#include "core/holiday/HolidayShow.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalTyping.h"
#include "core/waitclock/WaitScheduler.h"

#include <algorithm>
#include <utility>

namespace {

// Only a stored text counts; anything else reads as the default.
QString storedText(const Defaults& defaults, const SettingKey<QString>& key)
{
    const QVariant value = defaults.object(key.name);
    return value.typeId() == QMetaType::QString ? value.toString() : key.fallback;
}

} // namespace

HolidayShow::HolidayShow(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    connect(&m_services.defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == modeKey || key == pickKey)
            refresh();
    });
    connect(&m_services.typing, &TerminalTyping::terminalTyped, this, &HolidayShow::typed);
    refresh();
}

HolidayShow::~HolidayShow()
{
    cancel(m_showTask);
    cancel(m_endTask);
    cancel(m_midnightTask);
}

QString HolidayShow::mode() const
{
    return storedText(m_services.defaults, settingKeys::holidayMode);
}

QString HolidayShow::pick() const
{
    return storedText(m_services.defaults, settingKeys::holidayPick);
}

void HolidayShow::setMode(const QString& mode)
{
    m_services.defaults.set(modeKey, mode);
}

void HolidayShow::setPick(const QString& pick)
{
    m_services.defaults.set(pickKey, pick);
}

QDate HolidayShow::today() const
{
    return m_services.clock.now().toLocalTime().date();
}

QString HolidayShow::status() const
{
    return HolidayCalendar::status(today());
}

void HolidayShow::cancel(quint64& task)
{
    if (task)
        m_services.clock.cancel(std::exchange(task, 0));
}

void HolidayShow::refresh()
{
    const QString mode = this->mode();
    const QString pick = this->pick();
    std::optional<Holiday> holiday;
    if (mode != QLatin1String("off"))
        holiday
            = pick == QLatin1String("auto") ? HolidayCalendar::dueOn(today()) : HolidayCalendar::find(pick);
    const bool wasFull = m_mode == QLatin1String("full") && m_holiday;
    const bool changed = mode != m_mode || pick != m_pick || holiday != m_holiday;
    m_mode = mode;
    m_pick = pick;
    m_holiday = holiday;

    if (mode == QLatin1String("off"))
        cancel(m_midnightTask);
    else if (!m_midnightTask)
        scheduleMidnight();
    const bool full = mode == QLatin1String("full") && holiday;
    if (!full)
        cancel(m_showTask);
    else if (!wasFull)
        scheduleShow(showIntervalMs);
    if (m_showing && !holiday)
        endShow();
    if (changed)
        Q_EMIT this->changed();
}

void HolidayShow::scheduleMidnight()
{
    const QDateTime local = m_services.clock.now().toLocalTime();
    const QDateTime midnight(local.date().addDays(1), QTime(0, 0));
    // A second past midnight, so that the new day has surely begun.
    const qint64 ms = std::max<qint64>(local.msecsTo(midnight), 0) + 1000;
    m_midnightTask = m_services.clock.schedule(ms, [this] {
        m_midnightTask = 0;
        refresh();
        if (!m_midnightTask && !isOff())
            scheduleMidnight();
    });
}

void HolidayShow::scheduleShow(qint64 ms)
{
    cancel(m_showTask);
    m_showTask = m_services.clock.schedule(ms, [this] {
        m_showTask = 0;
        showDue();
    });
}

void HolidayShow::showDue()
{
    if (!isFull() || !m_holiday)
        return;
    if (m_lastTyped.isValid()) {
        // Keys after the last announcement went unannounced for up to its gap.
        const qint64 quiet = quietAfterTypingMs + TerminalTyping::minimumGapMs;
        const qint64 since = m_lastTyped.msecsTo(m_services.clock.now());
        if (since < quiet) {
            scheduleShow(quiet - since);
            return;
        }
    }
    startShow();
}

void HolidayShow::startShow()
{
    cancel(m_endTask);
    m_showing = true;
    m_endTask = m_services.clock.schedule(showLengthMs, [this] {
        m_endTask = 0;
        endShow();
    });
    // The next one about a minute after this one began.
    if (isFull())
        scheduleShow(showIntervalMs);
    Q_EMIT showStarted();
}

void HolidayShow::endShow()
{
    cancel(m_endTask);
    if (!std::exchange(m_showing, false))
        return;
    Q_EMIT showEnded();
}

void HolidayShow::typed()
{
    m_lastTyped = m_services.clock.now();
    if (m_showing)
        endShow();
}

void HolidayShow::preview()
{
    if (isOff() || !m_holiday)
        return;
    Q_EMIT holidayPreview();
    startShow();
}
