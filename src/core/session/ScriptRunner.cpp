/*
 * Plays a list of steps into a terminal tab as a chain of callbacks on the tab's clock. advance()
 * types a step without choices at once, or else starts its deadline; receive() gathers output, and
 * checkMatch() compares it with the choices until one shows up. typeStep() then moves the index on
 * and hands the filled text to send(), which schedules advance() again after a short gap. Once the
 * outcome is no longer running, callbacks still pending find that out and do nothing.
 */
#include "core/session/ScriptRunner.h"

#include "core/commands/OutputText.h"
#include "core/model/TextTrim.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitScheduler.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Counts graphemes, not UTF-16 units, and gives up one past the limit. With limit 3, "ab" followed
// by "e" and a combining accent has 4 units but 3 graphemes, so the answer is false.
bool longerThan(const QString& text, int limit)
{
    // A character is at least one UTF-16 unit: short texts need no counting.
    if (text.size() <= limit)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count > limit)
            return true;
    }
    return false;
}

} // namespace

ScriptRunner::ScriptRunner(const QString& name, const QList<CommandStep>& steps, TerminalSession* tab,
                           QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_steps(steps)
    , m_tab(tab)
    , m_clock(tab->clock())
    , m_deadline(std::make_unique<ClockTimer>(*m_clock, [this] { timeOut(m_deadlineStep); }))
{
    m_deadline->setSingleShot(true);
}

// Defined here because the header only forward-declares ClockTimer, and destroying m_deadline
// needs the complete type.
ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::hasDeadline() const
{
    return m_deadline->isActive();
}

void ScriptRunner::setOutcome(const Outcome& outcome)
{
    if (m_outcome == outcome)
        return;
    m_outcome = outcome;
    Q_EMIT outcomeChanged();
}

void ScriptRunner::cancelDeadline()
{
    m_deadline->stop();
}

void ScriptRunner::advance()
{
    if (!isRunning() || !m_tab)
        return;
    // Reached one gap after the last step was sent; an empty list finishes on the first call.
    if (m_index >= m_steps.size()) {
        cancelDeadline();
        setOutcome(Outcome::finished());
        return;
    }
    // Its typing, after the pause, comes back here.
    if (m_matchedIndex == m_index)
        return;
    const CommandStep step = m_steps[m_index];
    if (step.waitChoices().isEmpty()) {
        typeStep(step);
        return;
    }
    cancelDeadline();
    m_deadlineStep = step;
    // The wait counts from reaching the step, not from the latest output.
    const qint64 seconds = std::clamp<qint64>(step.timeoutSeconds, 1, 86400);
    // A timeoutSeconds of 0 still waits 1 s, and no wait is longer than a day.
    m_deadline->start(seconds * 1000);
    // Output that came during the gap may already hold the choice, and a host now silent would
    // send nothing more to trigger a check.
    checkMatch();
}

void ScriptRunner::receive(const QString& text)
{
    if (!isRunning())
        return;
    m_sinceSend += text;
    // Cutting well below the limit means the next cut comes only after some 10000 more characters,
    // not on every chunk.
    if (longerThan(m_sinceSend, receivedLimit))
        m_sinceSend = lastCharacters(m_sinceSend, receivedKeep);
    checkMatch();
}

void ScriptRunner::stop()
{
    if (!isRunning())
        return;
    cancelDeadline();
    setOutcome(Outcome::stopped());
}

void ScriptRunner::checkMatch()
{
    if (!isRunning() || m_index >= m_steps.size())
        return;
    const CommandStep step = m_steps[m_index];
    const QStringList choices = step.waitChoices();
    if (choices.isEmpty() || m_matchedIndex == m_index)
        return;

    bool matched = false;
    if (step.match == CommandStep::Match::anywhere) {
        // Escape sequences go first, since a colour change in the middle of a prompt would
        // otherwise split the choice.
        const QString seen = stripANSIEscapes(m_sinceSend);
        matched = std::any_of(choices.begin(), choices.end(),
                              [&](const QString& choice) { return seen.contains(choice); });
    } else {
        // Before the first typed step the prompt already showing counts.
        const QString source = m_usePriorLine ? (m_tab ? m_tab->rawTail() : QString()) : m_sinceSend;
        const QString line = text::trimHorizontal(lastOutputLine(stripANSIEscapes(source)));
        matched = std::any_of(choices.begin(), choices.end(),
                              [&](const QString& choice) { return line.endsWith(choice); });
    }
    if (!matched)
        return;

    cancelDeadline();
    if (step.delayMs < 1) {
        typeStep(step);
        return;
    }
    // Marks the step as matched, so that neither more output nor another advance() during the
    // pause types it twice.
    m_matchedIndex = m_index;
    m_clock->schedule(std::min<qint64>(step.delayMs, 86400000), [self = QPointer(this), step] {
        if (self)
            self->typeStep(step);
    });
}

void ScriptRunner::typeStep(const CommandStep& step)
{
    if (!isRunning() || !m_tab)
        return;
    const int number = m_index + 1;
    // The state moves on to the next step before anything is sent or signalled: the reply to this
    // line counts towards the next wait, while older output no longer does.
    m_sinceSend.clear();
    m_usePriorLine = false;
    m_matchedIndex = -1;
    ++m_index;
    Q_EMIT indexChanged();
    // Only the step's own text is searched for blanks, so a name or host holding "{password}"
    // never calls the password up.
    if (!step.send.contains(QLatin1String("{password}"))) {
        send(number, fillStepBlanks(step.send, m_tab->session(), {}), step.pressEnter);
        return;
    }
    // The password is read when the step is typed; none found types nothing in its place.
    m_tab->autoLogin().lookUpSavedPassword(this, [this, number, step](std::optional<QString> password) {
        // Stopped while the keyring answered: nothing more is typed.
        if (isRunning() && m_tab)
            send(number, fillStepBlanks(step.send, m_tab->session(), password.value_or(QString())),
                 step.pressEnter);
    });
}

QString ScriptRunner::fillStepBlanks(const QString& send, const Session& session, const QString& password)
{
    static const QString names[]
        = {QStringLiteral("{username}"), QStringLiteral("{host}"), QStringLiteral("{password}")};
    const QString* values[] = {&session.username, &session.host, &password};
    // One pass over the step's text: what is put in is never searched again.
    QString filled;
    filled.reserve(send.size());
    qsizetype at = 0;
    while (at < send.size()) {
        const qsizetype open = send.indexOf(QLatin1Char('{'), at);
        if (open < 0)
            break;
        filled += QStringView(send).mid(at, open - at);
        at = open;
        bool replaced = false;
        for (int i = 0; i < 3 && !replaced; ++i) {
            if (QStringView(send).mid(open).startsWith(names[i])) {
                filled += *values[i];
                at = open + names[i].size();
                replaced = true;
            }
        }
        // An unknown blank gives up only its brace, and the search resumes right behind it:
        // "{{host}" with host "a" becomes "{a", and "{x}" stays whole.
        if (!replaced) {
            filled += QLatin1Char('{');
            ++at;
        }
    }
    filled += QStringView(send).mid(at);
    return filled;
}

void ScriptRunner::send(int number, QString text, bool pressEnter)
{
    if (!m_tab)
        return;
    // A step that cannot be typed ends the run: the steps after it would act on the wrong state.
    if (m_tab->status().kind == TerminalSession::Status::Kind::disconnected || !m_tab->transport()) {
        cancelDeadline();
        setOutcome(Outcome::failed(QStringLiteral("Step %1 not sent: the tab is not connected").arg(number)));
        return;
    }
    if (pressEnter)
        text += QLatin1Char('\r');
    m_tab->transport()->send(text.toUtf8());
    m_clock->schedule(nextStepGapMs, [self = QPointer(this)] {
        if (self)
            self->advance();
    });
}

// The index still points at the step waited for, so index 1 with choices "login:" and "$" and 30 s
// reads: Step 2 waited 30 s for “login: | $”.
void ScriptRunner::timeOut(const CommandStep& step)
{
    if (!isRunning())
        return;
    setOutcome(Outcome::timedOut(QStringLiteral("Step %1 waited %2 s for \u201C%3\u201D")
                                     .arg(m_index + 1)
                                     .arg(step.timeoutSeconds)
                                     .arg(step.waitChoices().join(QStringLiteral(" | ")))));
}
