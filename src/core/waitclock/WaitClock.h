#pragma once

#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class Notifications;
class WaitScheduler;

// Times one tab's commands: from Enter until the device's prompt is back.
//
// Main thread only; one per terminal tab, owned by it. The tab calls `start` for every Enter it
// times, `outputArrived` for every output chunk and `cancel` when the wait must end unrecorded.
// Half a second after the latest output the last line is tested for a prompt; a wait that lasted
// at least `waitClockMinSeconds` is then recorded in the session's history and reported through
// `onFinish`. Pending checks belong to the clock and end with it.
class WaitClock : public QObject
{
    Q_OBJECT
public:
    using UsualTime = WaitHistoryStore::UsualTime;

    // Quiet time after the latest output before the prompt test, and how long a finished wait shows.
    static constexpr qint64 checkDelayMs = 500;
    static constexpr qint64 finishedShowMs = 4000;
    // Longest command kept, in user-perceived characters.
    static constexpr int maxCommandLength = 80;

    WaitClock(Defaults& defaults, WaitHistoryStore& history, std::shared_ptr<WaitScheduler> scheduler,
              QObject* parent = nullptr);
    ~WaitClock() override;

    void start(const QString& command);
    void cancel();
    // `lastLine` gives the last output line when the check runs.
    void outputArrived(std::function<QString()> lastLine);

    // The session's records, newest first.
    QList<WaitRecord> history() const;
    // One row per command, in the order of each command's latest run.
    QList<UsualTime> usualTimes() const;

    std::optional<QDateTime> started() const { return m_started; }
    QString command() const { return m_command; }
    std::optional<WaitRecord> finished() const { return m_finished; }
    bool bigClockDismissed() const { return m_bigClockDismissed; }
    void setBigClockDismissed(bool dismissed);
    std::optional<double> usual() const { return m_usual; }
    bool isRunning() const { return m_started.has_value(); }
    // The clock's own time, which views measure a running wait by.
    // The clock it runs on, for what reads its time beside it (the history's "When").
    const std::shared_ptr<WaitScheduler>& scheduler() const { return m_scheduler; }
    QDateTime now() const;

    // The history the clock records into, which its views read.
    WaitHistoryStore& historyStore() const { return m_history; }

    QUuid sessionID() const { return m_sessionID; }
    void setSessionID(const QUuid& id) { m_sessionID = id; }
    // Called once for each recorded wait, right after `finished` was set.
    std::function<void(const WaitRecord&)> onFinish;

    // The settings, read at each use.
    static bool isOn(const Defaults& defaults);
    // Shortest wait that is shown and recorded: `waitClockMinSeconds` when above 0, else 2 s.
    static double threshold(const Defaults& defaults);
    static bool notifyEnabled(const Defaults& defaults);
    static bool isHidden(const QUuid& sessionID, const Defaults& defaults);
    static void setHidden(const QUuid& sessionID, bool hidden, Defaults& defaults);

    // The line at the cursor without its prompt: everything up to the first "#", ">", "$" or "%"
    // within the first 65 characters, and one blank after it.
    static QString commandFromLine(const QString& line);
    // A device prompt: the user's pattern matches, or "--more--", or it ends in one of "#>$%]:?".
    static bool isPromptLine(const QString& line, const Defaults& defaults);
    // "Title: done in 1:23" with the command as text; nothing without permission.
    static void postDoneNotification(bool granted, const QString& title, const WaitRecord& record,
                                     Notifications& notifications);

Q_SIGNALS:
    // After every change of the published state; views re-read the clock and the history.
    void changed();

private:
    void checkPrompt(const std::function<QString()>& lastLine);
    void finish();
    void cancelCheck();

    Defaults& m_defaults;
    WaitHistoryStore& m_history;
    std::shared_ptr<WaitScheduler> m_scheduler;

    std::optional<QDateTime> m_started;
    QString m_command;
    std::optional<WaitRecord> m_finished;
    bool m_bigClockDismissed = false;
    std::optional<double> m_usual;
    QUuid m_sessionID = QUuid::createUuid();
    std::optional<quint64> m_check;
};

// "0:07", "12:30", "1:00:00": whole seconds, negative as 0.
QString durationText(double seconds);
