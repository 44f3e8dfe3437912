/*
 * Takes a fixed series of screenshots by driving the application's models, settings and menu items
 * from one coroutine. Each step changes some state, waits for the views to follow and then
 * captures the main window, a tool window or a sheet. Settings and panels carry over from step to
 * step, so moving a step changes what later pictures show. Data meant for a tool window is put in
 * place before the menu item that opens it is clicked. The scene is built around the core switch's
 * tab, without which the run stops at once with exit code 1.
 */
#include "gui/harness/V19Shots.h"

#include "core/app/AppModel.h"
#include "core/compare/CompareState.h"
#include "core/harness/DemoTranscripts.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/AppAppearance.h"
#include "core/themes/KeywordHighlighter.h"
#include "gui/app/AppStyle.h"
#include "gui/harness/DefaultScenes.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/ToolWindowShots.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>

namespace {

// Matched exactly against the session names in the library; a name with no session is simply left
// out.
const char* const watchedNames[] = {"core-sw1", "core-sw2", "edge-rtr1", "db-01", "Branch firewall"};
const char* const runOnManyNames[] = {"core-sw1", "core-sw2", "edge-rtr1"};
// Each string serves both as the page requested from the monitoring model and as the end of the
// picture's file name.
const char* const monitoringPages[] = {"devices", "alarms", "syslog"};
const char* const demoSwitchCommands[] = {"enable", "show interfaces status", "show vlan brief"};

// Used twice: on the terminal as they stand, and as syslog messages without their first character.
// Each entry must therefore keep its leading asterisk, or the syslog copy would lose a letter of
// the month.
const char* const deviceLines[] = {
    "*Nov 29 08:41:12: %LINK-3-UPDOWN: Interface GigabitEthernet1/0/3, changed state to down",
    "*Nov 29 08:41:13: %LINEPROTO-5-UPDOWN: Line protocol on Interface GigabitEthernet1/0/3, changed state "
    "to down",
    "*Nov 29 08:42:07: %PM-4-ERR_DISABLE: bpduguard error detected on Gi1/0/5, putting Gi1/0/5 in "
    "err-disable state",
    "*Nov 29 08:42:31: %SYS-5-CONFIG_I: Configured from console by netadmin on vty0 (10.10.0.50)",
    "*Nov 29 08:43:02: %ILPOWER-3-CONTROLLER_PORT_ERR: Interface Gi1/0/7: Power Controller reports power "
    "Imax error detected",
    "*Nov 29 08:44:19: %LINK-3-UPDOWN: Interface GigabitEthernet1/0/3, changed state to up",
};

const char* const configBefore[] = {
    "hostname core-sw1",
    "!",
    "vlan 10",
    " name SERVERS",
    "vlan 20",
    " name USERS",
    "!",
    "interface GigabitEthernet1/0/3",
    " description Desk 3-114",
    " switchport access vlan 20",
    " switchport mode access",
    " shutdown",
    "!",
    "interface GigabitEthernet1/0/4",
    " description Camera-Lobby",
    " switchport access vlan 20",
    "!",
    "ip access-list extended MGMT",
    " permit tcp 10.10.0.0 0.0.0.255 any eq 22",
    " deny ip any any log",
    "!",
    "ntp server 10.10.0.5",
    "end",
};

// The same configuration after the change: a camera VLAN, Gi1/0/3 enabled, the lobby camera moved
// to it, a second management range and a second time server.
const char* const configAfter[] = {
    "hostname core-sw1",
    "!",
    "vlan 10",
    " name SERVERS",
    "vlan 20",
    " name USERS",
    "vlan 30",
    " name CAMERAS",
    "!",
    "interface GigabitEthernet1/0/3",
    " description Desk 3-114",
    " switchport access vlan 20",
    " switchport mode access",
    "!",
    "interface GigabitEthernet1/0/4",
    " description Camera-Lobby",
    " switchport access vlan 30",
    "!",
    "ip access-list extended MGMT",
    " permit tcp 10.10.0.0 0.0.0.255 any eq 22",
    " permit tcp 10.20.0.0 0.0.255.255 any eq 22",
    " deny ip any any log",
    "!",
    "ntp server 10.10.0.5",
    "ntp server 10.10.0.6",
    "end",
};

const char* const runCommands
    = "terminal length 0\nshow version\nshow interfaces status\nshow running-config";

// `value` is what the panel layout setting is given; `suffix` ends the file name, so that
// combinedLeft is saved as "v19-layout-combined-left".
struct Layout
{
    const char* value;
    const char* suffix;
};
const Layout layoutShots[] = {
    {"split", "split"},
    {"swapped", "swapped"},
    {"combinedLeft", "combined-left"},
    {"pairRight", "pair-right"},
};

// Takes the array by reference so that its length is deduced and no end marker is needed. The
// lines are joined by single newlines, with none after the last.
template<std::size_t N>
QString joined(const char* const (&lines)[N])
{
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list.join(u'\n');
}

template<std::size_t N>
QSet<QString> names(const char* const (&list)[N])
{
    QSet<QString> set;
    for (const char* name : list)
        set.insert(QString::fromUtf8(name));
    return set;
}

// The monitoring window by its title; the title carries the open-alarm count while there is one,
// "Monitoring & Alarms (2)".
QWidget* findMonitoringWindow()
{
    const QString title = QStringLiteral("Monitoring & Alarms");
    if (QWidget* window = findVisibleWindow(title))
        return window;
    // The title with a count is looked for among the QWindows, while a capture needs the QWidget,
    // so the match is led back to the widget that owns that window handle. The " (" in the prefix
    // keeps out windows whose titles merely begin with the same words.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->title().startsWith(title + QStringLiteral(" (")))
            continue;
        for (QWidget* widget : widgets)
            if (widget->windowHandle() == window)
                return widget;
    }
    return nullptr;
}

} // namespace

// `folder` is taken by value because the coroutine must keep its own copy across suspensions.
// `run` is a reference, so it has to outlive the whole run.
HarnessTask runV19Shots(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    SheetRequests& sheets = model.sheetRequests();
    SessionLibrary& library = model.sessionLibrary();
    Defaults& defaults = model.defaults();
    const QPointer<QWidget> window(mainWindow);
    const auto wait = [&run](qint64 ms) { return run.clock->sleep(ms); };
    const auto capture
        = [&folder](QWidget* shown, const QString& name) { saveWindowScreenshot(shown, name, folder); };
    const auto select = [&tabs](const std::shared_ptr<TerminalSession>& tab) {
        if (tab)
            tabs.selectTab(tab->id(), tab->windowID());
    };
    const auto layout = [&defaults](const char* value) {
        defaults.set(settingKeys::panelLayout.name, QString::fromLatin1(value));
    };

    if (window) {
        window->raise();
        window->activateWindow();
    }
    defaults.set(settingKeys::autoLogAll.name, false);
    if (run.hasOption(QStringLiteral("--light"))) {
        defaults.set(settingKeys::appearance.name, QStringLiteral("light"));
        applyAppAppearance(AppAppearance::light);
        // One change of the list: one write of the sessions file.
        QList<Session> sessions = library.sessions();
        // This changes a copy of the list; nothing reaches the library until `setSessions` below.
        for (Session& session : sessions)
            if (session.proto != ConnProtocol::rdp)
                session.themeName = QStringLiteral("Classic Light");
        library.setSessions(std::move(sessions));
    } else {
        defaults.set(settingKeys::appearance.name, QStringLiteral("dark"));
    }

    // Looked up only after the light look has rewritten the sessions, so that the tabs are opened
    // from sessions that already carry the new theme.
    const QHash<QString, Session> byName = demoSessionsByName(library.sessions());
    const auto core = openDemoTab(QStringLiteral("core-sw1"), coreSwitchTranscript(), byName, model);
    if (!core) {
        // Without the core switch there is nothing to show.
        run.quit(1);
        co_return;
    }
    select(core);

    defaults.set(settingKeys::commandPanelMode.name, QStringLiteral("docked"));
    sheets.setShowCommandManager(true);
    layout("pairLeft");

    if (MonitoringModel* monitoring = run.monitoring) {
        // A copy of the configuration: a change to it counts only once it is handed back with
        // `setConfig`. Both values are set before the monitoring starts.
        MonitorConfig config = monitoring->config();
        config.failAfter = 1;
        monitoring->setConfig(config);
        config.interval = 5;
        monitoring->setConfig(config);
        monitoring->start();
        const QSet<QString> watched = names(watchedNames);
        QList<QUuid> ids;
        for (const Session& session : library.sessions())
            if (watched.contains(session.name))
                ids << session.id;
        monitoring->setWatched(ids, true);
    }
    // The longest wait written out here, as the monitoring has only just been started and the
    // terminal and panels are still to be drawn.
    co_await wait(7000);

    capture(window, QStringLiteral("v19-side-by-side"));
    defaults.set(settingKeys::pairSwapped.name, true);
    co_await wait(1000);

    capture(window, QStringLiteral("v19-side-by-side-swapped"));
    // Put back at once, because the setting would otherwise carry over to the paired layout
    // pictured at the end.
    defaults.set(settingKeys::pairSwapped.name, false);
    layout("split");
    sheets.setShowCommandManager(false);
    co_await wait(800);

    // Device output as it would come in: through the highlighter, then onto the screen.
    QStringList lines;
    for (const char* line : deviceLines)
        lines << QString::fromUtf8(line);
    // The leading line break ends the prompt line already on the screen, and the closing prompt
    // leaves the terminal looking ready for input again.
    const QString output
        = QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\ncore-sw1#");
    core->screen().feed(highlightKeywords(output.toUtf8(), defaults));
    co_await wait(1200);

    capture(window, QStringLiteral("v19-keywords"));
    sheets.setShowCommandManager(true);
    // A syslog priority is facility × 8 + severity: 187 is 23 × 8 + 3 (local7, error) and 188 is
    // 23 × 8 + 4 (local7, warning). `mid(1)` drops the asterisk, so "*Nov 29 08:41:12: …" is sent
    // as "<187>Nov 29 08:41:12: …". The second argument is the sender's address, which differs for
    // the two switches.
    if (MonitoringModel* monitoring = run.monitoring) {
        // The same lines as the core switch sends them to the syslog receiver, then a CPU warning
        // from the second switch.
        for (const QString& line : std::as_const(lines))
            monitoring->handleSyslog(QStringLiteral("<187>") + line.mid(1), QStringLiteral("10.10.0.2"));
        monitoring->handleSyslog(
            QStringLiteral("<188>%SYS-4-THRESHOLD: CPU utilization 82% for the last 5 seconds"),
            QStringLiteral("10.10.0.3"));
    }
    clickMenuItem(QStringLiteral("Monitoring & Alarms…"));
    co_await wait(2000);

    for (const char* page : monitoringPages) {
        if (run.monitoring)
            run.monitoring->requestPage(QString::fromLatin1(page));
        co_await wait(1200);
        // Found anew for each page, since the title changes with the number of open alarms and the
        // window may have been closed during the wait. When it is not found, that page is skipped
        // and the run goes on.
        if (QWidget* monitoringWindow = findMonitoringWindow())
            capture(monitoringWindow, QStringLiteral("v19-monitoring-") + QString::fromLatin1(page));
    }
    if (QWidget* monitoringWindow = findMonitoringWindow())
        monitoringWindow->close();
    co_await wait(500);

    // Set before the click, so that both texts are in place when the window opens.
    CompareState::pendingComparison = std::pair(joined(configBefore), joined(configAfter));
    clickMenuItem(QStringLiteral("Compare Configs…"));
    co_await captureToolWindow(*run.clock, QStringLiteral("Compare Configs"), QStringLiteral("v19-compare"),
                               folder);

    if (RunOnManyModel* runOnMany = run.runOnMany) {
        const QSet<QString> picked = names(runOnManyNames);
        QSet<QUuid> ids;
        for (const Session& session : library.sessions())
            if (picked.contains(session.name))
                ids.insert(session.id);
        // Like the comparison, the chosen sessions and the commands are handed over before the
        // window is opened. Sessions are passed by id, found from their names in the library.
        runOnMany->setPreselect(ids);
        runOnMany->setPendingRunCommands(QString::fromLatin1(runCommands));
    }
    clickMenuItem(QStringLiteral("Run on Many…"));
    co_await captureToolWindow(*run.clock, QStringLiteral("Run on Many"), QStringLiteral("v19-run-on-many"),
                               folder);

    clickMenuItem(QStringLiteral("Cheat Sheets…"));
    co_await captureToolWindow(*run.clock, QStringLiteral("Cheat Sheets"), QStringLiteral("v19-cheat-sheets"),
                               folder);

    clickMenuItem(QStringLiteral("Theme Builder…"));
    co_await captureToolWindow(*run.clock, QStringLiteral("Theme Builder"),
                               QStringLiteral("v19-theme-builder"), folder);

    sheets.setShowImport(true);
    co_await wait(1500);

    capture(attachedSheetOr(window), QStringLiteral("v19-import"));
    // Taken down before the next step, so that the sheet does not cover the main window in the
    // pictures that follow.
    sheets.setShowImport(false);
    co_await wait(800);

    layout("swapped");
    co_await wait(600);

    // The offline demo switch, as a user would try it: three commands typed at its prompt.
    const QList<Session> sessions = library.sessions();
    const auto demo = std::find_if(sessions.cbegin(), sessions.cend(), [](const Session& session) {
        return session.host.toLower() == QLatin1String("demo");
    });
    std::shared_ptr<TerminalSession> demoTab;
    if (demo != sessions.cend())
        demoTab = makeHarnessTab(model, *demo);
    if (demoTab) {
        // The window id comes first: `select` passes it on together with the tab's own id, and the
        // tab must be in the list by then. The connection is made last, once the tab is in place.
        demoTab->setWindowID(tabs.activeWindowID());
        tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {demoTab});
        select(demoTab);
        demoTab->connect();
        co_await wait(1500);
        for (const char* command : demoSwitchCommands) {
            // The pause after each command leaves time for its answer, so that the three exchanges
            // appear in order.
            demoTab->sendText(QString::fromLatin1(command), true, 0, 0);
            co_await wait(800);
        }
        co_await wait(1000);
        capture(window, QStringLiteral("v19-demo-switch"));
    } else {
        shotLog(QStringLiteral("no Demo switch session"));
    }
    // The demo tab stays open, so the core switch is selected again for the layout pictures.
    select(core);

    for (const Layout& shot : layoutShots) {
        layout(shot.value);
        co_await wait(1000);
        capture(window, QStringLiteral("v19-layout-") + QString::fromLatin1(shot.suffix));
    }
    // A missing demo session or monitoring model does not fail the run; only a missing core switch
    // does.
    run.quit(0);
}
