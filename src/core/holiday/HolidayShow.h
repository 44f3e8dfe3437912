#pragma once

#include "core/holiday/HolidayCalendar.h"
#include "core/platform/SettingKeys.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;
class TerminalTyping;
class WaitScheduler;

// The holiday decorations' model: which holiday the main windows decorate, and when the short show
// plays. "off" shows nothing; "decor" (and any other stored mode) shows the decorations only;
// "full" adds a show about once a minute, never within ten seconds after typing, and ends a show at
// once when typing starts. Play the Animation Now (`preview`) starts one at once in every mode but
// "off". Automatic follows the calendar from seven days before each holiday through its day, and
// looks again after every local midnight.
//
// Main thread only. Built once by the application object with the settings, the clock and the
// typing announcements, which outlive it; tests build their own. It holds no timer while it is off
// or has no holiday to show, and none for shows outside "full".
class HolidayShow : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        Defaults& defaults;
        WaitScheduler& clock;
        TerminalTyping& typing;
    };

    static constexpr qint64 showIntervalMs = 60'000;
    static constexpr qint64 quietAfterTypingMs = 10'000;
    static constexpr qint64 showLengthMs = 6'000;
    static inline const QString& modeKey = settingKeys::holidayMode.name;
    static inline const QString& pickKey = settingKeys::holidayPick.name;

    explicit HolidayShow(Services services, QObject* parent = nullptr);
    ~HolidayShow() override;

    // The stored texts, compared as values only: "off" and "auto" when absent or not text.
    QString mode() const;
    QString pick() const;
    void setMode(const QString& mode);
    void setPick(const QString& pick);
    bool isOff() const { return mode() == QLatin1String("off"); }
    bool isFull() const { return mode() == QLatin1String("full"); }

    // What the windows decorate now: none while off, out of season in Automatic, or for a picked id
    // that is no holiday of the calendar.
    std::optional<Holiday> holiday() const { return m_holiday; }
    bool isShowing() const { return m_showing; }
    // The clock of the shows, which the windows' frames run on too.
    WaitScheduler& clock() const { return m_services.clock; }
    // The local date of the clock.
    QDate today() const;
    // The calendar's line for today ("Showing …" or "Next: …").
    QString status() const;

    // Play the Animation Now: a show at once, unless off or with nothing to decorate.
    void preview();

Q_SIGNALS:
    // Play the Animation Now was pressed (and a show starts).
    void holidayPreview();
    // The mode, the pick or the holiday of the day changed.
    void changed();
    void showStarted();
    void showEnded();

private:
    void refresh();
    void typed();
    void showDue();
    void startShow();
    void endShow();
    void scheduleShow(qint64 ms);
    void scheduleMidnight();
    void cancel(quint64& task);

    Services m_services;
    QString m_mode;
    QString m_pick;
    std::optional<Holiday> m_holiday;
    bool m_showing = false;
    QDateTime m_lastTyped;
    quint64 m_showTask = 0;
    quint64 m_endTask = 0;
    quint64 m_midnightTask = 0;
};
