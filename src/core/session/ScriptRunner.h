#pragma once
// One run of a saved command's steps in one terminal tab: each step waits until one of its
// choices shows up in the tab's output, then types its line.
//
// Thread: main thread only; received text, time-outs, pauses and the next step all run there.
//
// Ownership: the tab owns its runner (`TabSteps::script`); the runner refers to the tab
// through a QPointer and does nothing once the tab is gone. Its timers are its own children, so
// a runner that is gone leaves nothing pending.
//
// Failures: none are raised; a wait that runs out ends the run as `timedOut` with its message,
// which is the run's only report. A step that comes due while the tab is not connected ends the
// run as `failed`; a run that is only waiting survives a reconnect.
#include "core/model/CommandStep.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>

class ClockTimer;
class WaitScheduler;
struct Session;
class TerminalSession;

class ScriptRunner : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        enum class Kind {
            timedOut,
            failed,
            running,
            finished,
            stopped
        };
        Kind kind = Kind::running;
        // The reason (timedOut and failed only).
        QString message;

        bool operator==(const Outcome&) const = default;
        static Outcome timedOut(const QString& message) { return {Kind::timedOut, message}; }
        static Outcome failed(const QString& message) { return {Kind::failed, message}; }
        static Outcome running() { return {Kind::running, {}}; }
        static Outcome finished() { return {Kind::finished, {}}; }
        static Outcome stopped() { return {Kind::stopped, {}}; }
    };

    // Pause between a typed step and the handling of the next one.
    static constexpr int nextStepGapMs = 60;
    // Text received since the last typed step is cut back to `receivedKeep` characters once it
    // holds more than `receivedLimit`.
    static constexpr int receivedLimit = 20000;
    static constexpr int receivedKeep = 10000;

    // Runs on the tab's clock.
    ScriptRunner(const QString& name, const QList<CommandStep>& steps, TerminalSession* tab,
                 QObject* parent = nullptr);
    ~ScriptRunner() override;

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    const QList<CommandStep>& steps() const { return m_steps; }
    // The step now waited for (from 0); one past the last step once all were typed.
    int index() const { return m_index; }
    Outcome outcome() const { return m_outcome; }
    bool isRunning() const { return m_outcome.kind == Outcome::Kind::running; }
    // A step's time-out is pending.
    bool hasDeadline() const;
    QString sinceSend() const { return m_sinceSend; }

    // Starts or continues the run at the current step.
    void advance();
    // One decoded output chunk of the tab.
    void receive(const QString& text);
    // Ends a running run; nothing more is typed.
    void stop();

    // A step's text with "{username}", "{host}" and "{password}" filled in one pass; other blanks
    // stay as written.
    static QString fillStepBlanks(const QString& send, const Session& session, const QString& password);

Q_SIGNALS:
    void indexChanged();
    void outcomeChanged();

private:
    void checkMatch();
    void typeStep(const CommandStep& step);
    void timeOut(const CommandStep& step);
    void setOutcome(const Outcome& outcome);
    void cancelDeadline();
    // Types step `number`'s filled text into the tab and schedules the next step; a tab that is
    // not connected ends the run as failed.
    void send(int number, QString text, bool pressEnter);

    QUuid m_id = QUuid::createUuid();
    QString m_name;
    QList<CommandStep> m_steps;
    int m_index = 0;
    Outcome m_outcome;
    QPointer<TerminalSession> m_tab;
    QString m_sinceSend;
    bool m_usePriorLine = true;
    // The step at this index matched and waits out its pause before it is typed.
    int m_matchedIndex = -1;
    std::shared_ptr<WaitScheduler> m_clock;
    std::unique_ptr<ClockTimer> m_deadline;
    CommandStep m_deadlineStep;
};
