/*
 * Gives the settings window typed access to the wait clock's stored settings. Getters ask Defaults
 * afresh on each call and hold no copy. Setters only write; `changed` comes back through the
 * connection to Defaults::changed, so an edit made elsewhere takes the same path as one made here.
 */
#include "core/waitclock/WaitClockSettingsSection.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

namespace {

const QString& kOn = settingKeys::waitClockOn.name;
const QString& kMinSeconds = settingKeys::waitClockMinSeconds.name;
const QString& kNotify = settingKeys::waitClockNotify.name;
const QString& kSound = settingKeys::waitClockSound.name;
const QString& kPattern = settingKeys::waitClockPattern.name;
const QString& kBigSize = settingKeys::waitClockBigSize.name;
const QString& kBigPosition = settingKeys::waitClockBigPosition.name;

} // namespace

WaitClockSettingsSection::WaitClockSettingsSection(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // One signal serves all seven properties, so the filter has to name each key read below; a key
    // left out would leave its bound views showing the old value.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kOn || key == kMinSeconds || key == kNotify || key == kSound || key == kPattern
            || key == kBigSize || key == kBigPosition)
            Q_EMIT changed();
    });
}

bool WaitClockSettingsSection::boolean(const QString& key, bool fallback) const
{
    const QVariant value = m_defaults.object(key);
    // The type is tested first because toBool would convert: a stored string "no" would come out
    // as true. A missing value is an invalid QVariant and fails the same test.
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

QString WaitClockSettingsSection::text(const QString& key, const QString& fallback) const
{
    // The fallback applies only when no string comes back; one that does is passed on unchecked.
    return m_defaults.string(key).value_or(fallback);
}

bool WaitClockSettingsSection::on() const
{
    return boolean(kOn, settingKeys::waitClockOn.fallback);
}

void WaitClockSettingsSection::setOn(bool on)
{
    m_defaults.set(kOn, on);
}

double WaitClockSettingsSection::minSeconds() const
{
    const QVariant value = m_defaults.object(kMinSeconds);
    // A LongLong 5 reads as 5.0, while a numeric string gives the default. No range applies: zero
    // or a negative number is returned as stored.
    const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong;
    return number ? value.toDouble() : settingKeys::waitClockMinSeconds.fallback;
}

void WaitClockSettingsSection::setMinSeconds(double seconds)
{
    m_defaults.set(kMinSeconds, seconds);
}

bool WaitClockSettingsSection::notify() const
{
    return boolean(kNotify, settingKeys::waitClockNotify.fallback);
}

void WaitClockSettingsSection::setNotify(bool notify)
{
    m_defaults.set(kNotify, notify);
}

bool WaitClockSettingsSection::sound() const
{
    return boolean(kSound, settingKeys::waitClockSound.fallback);
}

void WaitClockSettingsSection::setSound(bool sound)
{
    m_defaults.set(kSound, sound);
}

QString WaitClockSettingsSection::pattern() const
{
    return text(kPattern, settingKeys::waitClockPattern.fallback);
}

void WaitClockSettingsSection::setPattern(const QString& pattern)
{
    m_defaults.set(kPattern, pattern);
}

QString WaitClockSettingsSection::bigSize() const
{
    return text(kBigSize, settingKeys::waitClockBigSize.fallback);
}

void WaitClockSettingsSection::setBigSize(const QString& size)
{
    m_defaults.set(kBigSize, size);
}

QString WaitClockSettingsSection::bigPosition() const
{
    return text(kBigPosition, settingKeys::waitClockBigPosition.fallback);
}

void WaitClockSettingsSection::setBigPosition(const QString& position)
{
    m_defaults.set(kBigPosition, position);
}
