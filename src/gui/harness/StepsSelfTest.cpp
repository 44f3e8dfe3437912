/*
 * Runs two step commands in a new local shell tab and logs what can be read back from it. The
 * coroutine builds each command with `stepsCommand` and `step`, hands it to the tab's `steps()`,
 * then reads the runner, the raw tail and the screen text. Both commands share that tab, so the
 * second starts on the screen the first left behind. Sleeping on the run's clock gives the shell
 * and the runner time to work. Terminal text is quoted before it is logged, so that a line break
 * in it cannot split a log line.
 */
#include "gui/harness/StepsSelfTest.h"

#include "core/app/AppModel.h"
#include "core/commands/OutputText.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TabSteps.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"

namespace {

CommandItem stepsCommand(const QString& name, const QList<CommandStep>& steps)
{
    CommandItem command;
    command.name = name;
    command.group = QStringLiteral("General");
    // What is typed sits in the steps, so the plain text is left empty.
    command.text = QString();
    command.appendEnter = true;
    command.lineDelayMs = 0;
    command.charDelayMs = 0;
    command.inButtonBar = false;
    command.useSteps = true;
    command.steps = steps;
    return command;
}

CommandStep step(const QString& wait, const QString& send, qint64 timeoutSeconds)
{
    CommandStep step;
    step.wait = wait;
    step.match = CommandStep::Match::lineEnd;
    step.send = send;
    step.pressEnter = true;
    step.timeoutSeconds = timeoutSeconds;
    step.delayMs = 0;
    return step;
}

QString lastLine(const QString& output)
{
    // Escape sequences go first, so that they cannot count as part of the last line; quoting comes
    // last, so that control characters still left show up in the log.
    return quotedLiteral(lastOutputLine(stripANSIEscapes(output)));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString stepsOutcomeText(const ScriptRunner* runner)
{
    if (!runner)
        return QStringLiteral("none");
    const ScriptRunner::Outcome outcome = runner->outcome();
    switch (outcome.kind) {
    case ScriptRunner::Outcome::Kind::timedOut:
        return QStringLiteral("timedOut(%1)").arg(quotedLiteral(outcome.message));
    case ScriptRunner::Outcome::Kind::failed:
        return QStringLiteral("failed(%1)").arg(quotedLiteral(outcome.message));
    case ScriptRunner::Outcome::Kind::running:
        return QStringLiteral("running");
    case ScriptRunner::Outcome::Kind::finished:
        return QStringLiteral("finished");
    case ScriptRunner::Outcome::Kind::stopped:
        return QStringLiteral("stopped");
    }
    // Reached only if `kind` holds none of the values above. Without a `default`, a compiler can
    // warn when a new kind is not handled.
    return QStringLiteral("none");
}

QString quotedLiteral(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    // Works on UTF-16 units: both halves of a surrogate pair are copied in order, so the character
    // survives.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            quoted += QStringLiteral("\\\"");
            break;
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\r':
            quoted += QStringLiteral("\\r");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                quoted += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                quoted += c;
        }
    }
    return quoted + u'"';
}

HarnessTask runStepsSelfTest(HarnessRun& run)
{
    TabsAndWindows& tabs = run.model.tabsAndWindows();
    Session session(run.model.defaults());
    session.name = QStringLiteral("Step test");
    session.proto = ConnProtocol::local;
    const std::shared_ptr<TerminalSession> tab = makeHarnessTab(run.model, session);
    if (!tab) {
        shotLog(QStringLiteral("steps outcome: none at step index -1"));
        run.quit(1);
        co_return;
    }
    tab->setWindowID(tabs.activeWindowID());
    // `setTabs` gets the whole list, so the tabs already open are passed along with the new one.
    tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {tab});
    tabs.selectTab(tab->id(), tab->windowID());
    tab->connect();
    // The shell starts and prints its prompt.
    co_await run.clock->sleep(3000);

    // The four usual prompt endings: zsh, sh and bash, a root shell, others.
    const QString prompts = QStringLiteral("% | $ | # | >");
    tab->steps().runSteps(stepsCommand(QStringLiteral("Self test"),
                                       {step(prompts, QStringLiteral("echo STEP-ONE"), 15),
                                        step(prompts, QStringLiteral("echo STEP-TWO"), 15)}));
    // At most 40 polls 250 ms apart, about 10 s, ending early once the runner is gone or no longer
    // runs. A runner still busy after that is logged as "running".
    for (int poll = 0; poll < 40; ++poll) {
        const std::shared_ptr<ScriptRunner> runner = tab->steps().script();
        if (!runner || !runner->isRunning())
            break;
        co_await run.clock->sleep(250);
    }

    // Fetched again because the loop's pointer is local to each round. It may be null, which the
    // lines below turn into "none", -1 and an empty string.
    std::shared_ptr<ScriptRunner> runner = tab->steps().script();
    shotLog(QStringLiteral("steps outcome: %1 at step index %2")
                .arg(stepsOutcomeText(runner.get()))
                .arg(runner ? runner->index() : -1));
    shotLog(QStringLiteral("last line seen: ") + lastLine(runner ? runner->sinceSend() : QString()));
    shotLog(QStringLiteral("tab currentLine: ") + lastLine(tab->rawTail()));
    // Only the echoes' output counts: the typed lines hold "echo " before the word.
    QString screen = tab->screen().primaryString();
    shotLog(QStringLiteral("screen has STEP-ONE output: %1, STEP-TWO output: %2")
                .arg(yesNo(screen.contains(QStringLiteral("\nSTEP-ONE"))),
                     yesNo(screen.contains(QStringLiteral("\nSTEP-TWO")))));

    tab->steps().runSteps(
        stepsCommand(QStringLiteral("Timeout test"),
                     {step(QStringLiteral("NEVER-APPEARS-XYZ"), QStringLiteral("echo SHOULD-NOT-TYPE"), 2)}));
    // One second longer than the step's time-out.
    co_await run.clock->sleep(3000);
    runner = tab->steps().script();
    shotLog(QStringLiteral("timeout outcome: ") + stepsOutcomeText(runner.get()));
    screen = tab->screen().primaryString();
    // Searched without a leading newline, unlike the echoes above: here the typed command line
    // alone would show that the step sent its text.
    shotLog(QStringLiteral("typed after timeout: ")
            + yesNo(screen.contains(QStringLiteral("SHOULD-NOT-TYPE"))));
    // The exit code is 0 whatever was logged; only a tab that could not be made gives 1.
    run.quit(0);
}
