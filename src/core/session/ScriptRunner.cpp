#include "core/session/ScriptRunner.h"

#include "core/commands/OutputText.h"
#include "core/model/TextTrim.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/TerminalSession.h"

#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace {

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
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    QObject::connect(m_deadline, &QTimer::timeout, this, [this] { timeOut(m_deadlineStep); });
}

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
    m_deadline->start(int(seconds * 1000));
    checkMatch();
}

void ScriptRunner::receive(const QString& text)
{
    if (!isRunning())
        return;
    m_sinceSend += text;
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
    m_matchedIndex = m_index;
    QTimer::singleShot(int(std::min<qint64>(step.delayMs, 86400000)), this, [this, step] { typeStep(step); });
}

void ScriptRunner::typeStep(const CommandStep& step)
{
    if (!isRunning() || !m_tab)
        return;
    const Session& session = m_tab->session();
    QString text = step.send;
    text.replace(QStringLiteral("{username}"), session.username);
    text.replace(QStringLiteral("{host}"), session.host);
    m_sinceSend.clear();
    m_usePriorLine = false;
    m_matchedIndex = -1;
    ++m_index;
    Q_EMIT indexChanged();
    if (!text.contains(QLatin1String("{password}"))) {
        send(text, step.pressEnter);
        return;
    }
    // The password is read when the step is typed; none found types nothing in its place.
    const bool enter = step.pressEnter;
    m_tab->autoLogin().lookUpSavedPassword(
        this, [this, text, enter](std::optional<QString> password) mutable {
            text.replace(QStringLiteral("{password}"), password.value_or(QString()));
            // Stopped while the keyring answered: nothing more is typed.
            if (isRunning())
                send(text, enter);
        });
}

void ScriptRunner::send(QString text, bool pressEnter)
{
    if (!m_tab)
        return;
    if (pressEnter)
        text += QLatin1Char('\r');
    // A step typed into a disconnected tab is lost but still counts.
    if (m_tab->status().kind != TerminalSession::Status::Kind::disconnected && m_tab->transport())
        m_tab->transport()->send(text.toUtf8());
    QTimer::singleShot(nextStepGapMs, this, &ScriptRunner::advance);
}

void ScriptRunner::timeOut(const CommandStep& step)
{
    if (!isRunning())
        return;
    setOutcome(Outcome::timedOut(QStringLiteral("Step %1 waited %2 s for \u201C%3\u201D")
                                     .arg(m_index + 1)
                                     .arg(step.timeoutSeconds)
                                     .arg(step.waitChoices().join(QStringLiteral(" | ")))));
}
