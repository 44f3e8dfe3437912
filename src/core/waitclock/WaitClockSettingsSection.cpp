#include "core/waitclock/WaitClockSettingsSection.h"

#include "core/platform/Defaults.h"

namespace {

const QString kOn = QStringLiteral("waitClockOn");
const QString kMinSeconds = QStringLiteral("waitClockMinSeconds");
const QString kNotify = QStringLiteral("waitClockNotify");
const QString kSound = QStringLiteral("waitClockSound");
const QString kPattern = QStringLiteral("waitClockPattern");
const QString kBigSize = QStringLiteral("waitClockBigSize");
const QString kBigPosition = QStringLiteral("waitClockBigPosition");

} // namespace

WaitClockSettingsSection::WaitClockSettingsSection(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kOn || key == kMinSeconds || key == kNotify || key == kSound || key == kPattern
            || key == kBigSize || key == kBigPosition)
            Q_EMIT changed();
    });
}

bool WaitClockSettingsSection::boolean(const QString& key, bool fallback) const
{
    const QVariant value = m_defaults.object(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

QString WaitClockSettingsSection::text(const QString& key, const QString& fallback) const
{
    return m_defaults.string(key).value_or(fallback);
}

bool WaitClockSettingsSection::on() const
{
    return boolean(kOn, false);
}

void WaitClockSettingsSection::setOn(bool on)
{
    m_defaults.set(kOn, on);
}

double WaitClockSettingsSection::minSeconds() const
{
    const QVariant value = m_defaults.object(kMinSeconds);
    const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong;
    return number ? value.toDouble() : 2.0;
}

void WaitClockSettingsSection::setMinSeconds(double seconds)
{
    m_defaults.set(kMinSeconds, seconds);
}

bool WaitClockSettingsSection::notify() const
{
    return boolean(kNotify, true);
}

void WaitClockSettingsSection::setNotify(bool notify)
{
    m_defaults.set(kNotify, notify);
}

bool WaitClockSettingsSection::sound() const
{
    return boolean(kSound, false);
}

void WaitClockSettingsSection::setSound(bool sound)
{
    m_defaults.set(kSound, sound);
}

QString WaitClockSettingsSection::pattern() const
{
    return text(kPattern, QString());
}

void WaitClockSettingsSection::setPattern(const QString& pattern)
{
    m_defaults.set(kPattern, pattern);
}

QString WaitClockSettingsSection::bigSize() const
{
    return text(kBigSize, QStringLiteral("medium"));
}

void WaitClockSettingsSection::setBigSize(const QString& size)
{
    m_defaults.set(kBigSize, size);
}

QString WaitClockSettingsSection::bigPosition() const
{
    return text(kBigPosition, QStringLiteral("top"));
}

void WaitClockSettingsSection::setBigPosition(const QString& position)
{
    m_defaults.set(kBigPosition, position);
}
