/*
 * Puts demo tabs into the model and plays scripted text into them without a connection. A tab is
 * made from a library session, added to the active window, fed its transcript and marked
 * connected. The frame functions keep no state: the caller counts frames, and each function works
 * out from the number alone what is due.
 */
#include "gui/harness/DemoTabs.h"

#include "core/app/AppModel.h"
#include "core/compose/ComposeState.h"
#include "core/harness/DemoTranscripts.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"

#include <chrono>

namespace {

void feed(TerminalSession& tab, const QString& text)
{
    tab.screen().feed(text.toUtf8());
}

} // namespace

QHash<QString, Session> demoSessionsByName(const QList<Session>& sessions)
{
    QHash<QString, Session> byName;
    // The first session of a name wins; a later duplicate is ignored.
    for (const Session& session : sessions)
        if (!byName.contains(session.name))
            byName.insert(session.name, session);
    return byName;
}

std::shared_ptr<TerminalSession> makeHarnessTab(AppModel& model, const Session& session)
{
    const TabsAndWindows::OpenHooks& hooks = model.tabsAndWindows().openHooks();
    // A hook replaces the whole construction below, including the emptied typing services, and may
    // return null, which openDemoTab checks.
    if (hooks.makeTab)
        return hooks.makeTab(session);
    TabServices services = model.tabsAndWindows().tabServices();
    services.typing.clear();
    return TerminalSession::create(session, std::move(services));
}

std::shared_ptr<TerminalSession> openDemoTab(const QString& name, const QString& transcript,
                                             const QHash<QString, Session>& sessions, AppModel& model)
{
    const auto session = sessions.constFind(name);
    if (session == sessions.cend())
        return nullptr;
    std::shared_ptr<TerminalSession> tab = makeHarnessTab(model, *session);
    if (!tab)
        return nullptr;
    TabsAndWindows& tabs = model.tabsAndWindows();
    // Set before the tab joins the list, so whoever reacts to the new list finds it already
    // assigned to a window.
    tab->setWindowID(tabs.activeWindowID());
    tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {tab});
    if (!tab->fileBrowser())
        feed(*tab, transcript);
    tab->setStatus(TerminalSession::Status::connected());
    return tab;
}

// Types one character per frame from frame 8, pauses, then prints the output once. With 23
// characters, frames 8 to 30 type and frame 35 prints. The return value is that last frame, the
// same on each call. A caller that skips a frame loses its text.
int typeInterfaceBriefFrame(int frame, const QStringList& characters, TerminalSession& tab)
{
    const int count = int(characters.size());
    if (frame >= 8 && frame < 8 + count) {
        feed(tab, characters[frame - 8]);
    } else if (frame == count + 12) {
        const QString command = QStringLiteral(" show ip interface brief\r\n");
        const QString& transcript = coreSwitchTranscript();
        // The output is all of the transcript after the command's line; if the command is not
        // found, only line breaks are fed.
        const qsizetype at = transcript.indexOf(command);
        feed(tab,
             QStringLiteral("\r\n") + (at < 0 ? QString() : transcript.mid(at + command.size()))
                 + QStringLiteral("\r\n"));
    }
    return count + 12;
}

void feedLinesFrame(int frame, const QStringList& lines, TerminalSession& tab)
{
    // One line every 22 frames, at frames 5, 27, 49 and so on: frame 27 gives index 1.
    if (frame < 0 || frame % 22 != 5 || frame / 22 >= lines.size())
        return;
    feed(tab, lines[frame / 22]);
}

double monotonicSeconds()
{
    // Counts from an arbitrary start and ignores changes to the wall clock, so values only make
    // sense compared with each other.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void fixAllWhenDue(FixAllTrigger& trigger, double deadline, ComposeState& compose, double now)
{
    if (trigger.fired || now <= deadline)
        return;
    // Marked before the call, so a nested call during fixAll does nothing. A time equal to the
    // deadline is not yet due.
    trigger.fired = true;
    compose.fixAll();
}
