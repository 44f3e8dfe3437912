#pragma once

#include "core/breaktime/BreakPreset.h"
#include "core/platform/SettingKeys.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariant>

#include <optional>

class Defaults;

// The user's break presets in the user's order, kept as compact JSON under the setting
// "breakTimePresets". The first preset is the one with the break key and the one a break without a
// named preset plays.
//
// Loading writes nothing: an absent, empty or unreadable stored list shows the default presets and
// stays as it is until the list is first changed. An unreadable value is set aside under
// "breakTimePresetsUnreadable" just before that first change overwrites it.
//
// Main thread. Built once by the application object (tests build their own); the Defaults outlive it.
class BreakPresetStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString& presetsKey = settingKeys::breakTimePresets.name;
    static inline const QString& unreadableKey = settingKeys::breakTimePresetsUnreadable.name;

    explicit BreakPresetStore(Defaults& defaults, QObject* parent = nullptr);

    const QList<BreakPreset>& presets() const { return m_presets; }
    // Publishes the list, then saves it.
    void setPresets(const QList<BreakPreset>& presets);
    // Writes the list to the setting.
    void save();
    // The default presets under new ids, published and saved.
    void restoreDefaults();

    // The stored list read as presets; nullopt when it is not a readable array.
    static std::optional<QList<BreakPreset>> decode(const QByteArray& data);
    static QByteArray encode(const QList<BreakPreset>& presets);

Q_SIGNALS:
    void presetsChanged();

private:
    Defaults& m_defaults;
    QList<BreakPreset> m_presets;
    // The stored value that could not be read, until it is set aside.
    std::optional<QVariant> m_unreadable;
};
