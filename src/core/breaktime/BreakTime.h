#pragma once

#include "core/breaktime/BreakPreset.h"
#include "core/platform/SettingKeys.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BreakPresetStore;
class Defaults;
class WaitScheduler;

// The break being shown: its background, sign text, start and expected return. A break is started
// from a preset and ends with `stop`; it has no time limit. While one plays, the key guard of the
// application (gui/breaktime) keeps every key away from the windows, and each main window's
// overlay draws what this state publishes.
//
// Main thread. Built once by the application object with its services (tests build their own);
// the services outlive it.
class BreakTime : public QObject
{
    Q_OBJECT
public:
    static inline const QString& onKey = settingKeys::breakTimeOn.name;

    struct Services
    {
        Defaults& defaults;
        BreakPresetStore& presets;
        // Times of the break.
        WaitScheduler& clock;
        // A number below `bound`, uniformly; the system's random source when empty.
        std::function<quint32(quint32 bound)> random;
    };

    explicit BreakTime(Services services, QObject* parent = nullptr);

    // The resolved background ("none" or an art key); none while no break plays.
    const std::optional<QString>& playing() const { return m_playing; }
    bool isPlaying() const { return m_playing.has_value(); }
    // When the current (or the last) break started.
    QDateTime startedAt() const { return m_startedAt; }
    // When the user expects to be back; none when no return time is shown.
    const std::optional<QDateTime>& backAt() const { return m_backAt; }
    // The sign text; empty when the break shows no sign.
    QString message() const { return m_message; }
    // The background the previous start resolved.
    const std::optional<QString>& last() const { return m_last; }

    // The "breakTimeOn" setting: breaks start only while it is on.
    bool isOn() const;
    // A break is shown only where an overlay draws it; the menu and the settings offer to start one
    // only once an overlay is ready.
    bool isOverlayReady() const { return m_overlayReady; }
    void setOverlayReady(bool ready);
    bool canStart() const { return isOn() && m_overlayReady; }

    // Starts (or replaces) a break with the preset, the store's first when none is given. Nothing
    // happens while break time is off or when there is no preset.
    void start(const std::optional<BreakPreset>& preset = std::nullopt);
    // Ends the break; the sign text, start and last background stay.
    void stop();

    // The background a preset's key plays as, avoiding `last` for "surprise".
    QString resolveBackground(const QString& background) const;

Q_SIGNALS:
    // Any published field changed; every field is up to date when it is emitted.
    void changed();
    void overlayReadyChanged();

private:
    Services m_services;
    std::optional<QString> m_playing;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_backAt;
    QString m_message;
    std::optional<QString> m_last;
    bool m_overlayReady = false;
};
