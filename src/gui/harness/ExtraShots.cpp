/*
 * Walks the application through a fixed sequence of views and saves a picture of each, using a
 * prepared command, web session, HTML page and log files. `runExtraShots` is a coroutine: it asks
 * the model for a view, sleeps so that the event loop can build and draw it, captures, and for a
 * sheet clears the request and sleeps again before the next one. The terminal tab opened at the
 * start also serves the selection picture and the log request.
 */
#include "gui/harness/ExtraShots.h"

#include "core/app/AppModel.h"
#include "core/harness/DemoTranscripts.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TabLogs.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/harness/DefaultScenes.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/web/WebPageModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

namespace {

const QString coreSwitchName = QStringLiteral("core-sw1");
const QString webSessionName = QStringLiteral("core-sw1 web");
const QString webAddress = QStringLiteral("https://10.10.0.2/");

} // namespace

CommandItem extraShotsStepsCommand()
{
    const auto step = [](const char* wait, const char* send) {
        CommandStep s;
        s.wait = QString::fromUtf8(wait);
        s.match = CommandStep::Match::lineEnd;
        s.send = QString::fromUtf8(send);
        s.pressEnter = true;
        s.timeoutSeconds = 15;
        s.delayMs = 0;
        return s;
    };
    CommandItem command;
    command.name = QStringLiteral("Enable + config t");
    command.group = QStringLiteral("Cisco");
    command.text = QString();
    command.appendEnter = true;
    command.lineDelayMs = 0;
    command.charDelayMs = 0;
    command.inButtonBar = false;
    command.useSteps = true;
    // The steps follow the device's dialogue: ">" is answered with "enable", "Password:" with the
    // text "{password}" and "#" with "configure terminal". The braces are stored as written;
    // nothing is filled in here.
    command.steps = {step(">", "enable"), step("Password:", "{password}"), step("#", "configure terminal")};
    return command;
}

Session extraShotsWebSession()
{
    Session session;
    session.name = webSessionName;
    session.folder = QStringLiteral("Data Center/Core");
    session.proto = ConnProtocol::web;
    session.webAddresses = {webAddress};
    return session;
}

QString deviceManagerPage()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>core-sw1 \u00B7 Device Manager</title>"
        "<style>body{margin:0;font-family:system-ui,sans-serif;background:#eef2f6}"
        "header{background:#1f4e79;color:#fff;font-size:18px;font-weight:600;padding:14px 20px}"
        ".main{display:flex}nav{background:#fff;width:200px;min-height:600px;padding:12px 0}"
        "nav div{padding:8px 20px;color:#1f4e79}section{flex:1;padding:20px}"
        ".card{background:#fff;border-radius:8px;padding:16px;margin-bottom:16px}"
        ".card b{display:block;margin-bottom:6px}</style></head><body>"
        "<header>core-sw1 \u00B7 Device Manager</header><div class=\"main\"><nav>"
        "<div>Dashboard</div><div>Interfaces</div><div>VLANs</div><div>Routing</div><div>System</div>"
        "<div>Logs</div></nav><section>"
        "<div class=\"card\"><b>System</b>Model C9300-48P \u00B7 Uptime 41 weeks \u00B7 CPU 7% \u00B7 Memory "
        "38%"
        "</div><div class=\"card\"><b>Interfaces</b>48 ports \u00B7 39 up \u00B7 2 err-disabled \u00B7 PoE "
        "412 W "
        "of 715 W</div></section></div></body></html>");
}

QList<ExtraShotsLogFile> extraShotsLogFiles()
{
    // Three minutes after the start in each name, in local time.
    const auto at = [](int year, int month, int day, int hour, int minute) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute)).addSecs(180);
    };
    // Name and time are given separately, so a changed name needs its numbers changed too. Seconds
    // do not count: the command log's 14-02-10 is entered as 14:02 and gives 14:05:00, the same
    // time as the first session log.
    return {{QStringLiteral("core-sw1 2026-11-05 14-02.log"), at(2026, 11, 5, 14, 2)},
            {QStringLiteral("core-sw1 2026-11-04 22-15.log"), at(2026, 11, 4, 22, 15)},
            {QStringLiteral("core-sw1 2026-11-03 09-41.log"), at(2026, 11, 3, 9, 41)},
            {QStringLiteral("Commands/core-sw1_2026-11-05_14-02-10.log"), at(2026, 11, 5, 14, 2)}};
}

void writeExtraShotsLogs(const QString& logsFolder)
{
    const QDir logs(logsFolder);
    // `mkpath` also makes missing parents, so this one call yields the logs folder too. It has to
    // come first: `QSaveFile` makes no folders, and the last name starts with "Commands/".
    QDir().mkpath(logs.filePath(QStringLiteral("Commands")));
    const QByteArray transcript = coreSwitchTranscript().toUtf8();
    const QList<ExtraShotsLogFile> files = extraShotsLogFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = logs.filePath(files[i].name);
        // The content goes to a temporary file that takes the final name only at `commit`, so a
        // failed write leaves an earlier file of that name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        // Gives each file a different length: position 0 holds 3 copies, position 3 holds 6.
        file.write(transcript.repeated(3 + i));
        if (!file.commit())
            continue;
        // The time is set last, on the committed file, because writing would change it again.
        // `ReadWrite` does not truncate, so the content stays.
        QFile written(path);
        if (written.open(QIODevice::ReadWrite))
            written.setFileTime(files[i].modified, QFileDevice::FileModificationTime);
    }
}

HarnessTask runExtraShots(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    SheetRequests& sheets = model.sheetRequests();
    // The window may be destroyed during a wait; the guarded pointer then turns null, and a
    // capture of it logs a line instead of reading freed memory.
    const QPointer<QWidget> window(mainWindow);
    const auto wait = [&run](qint64 ms) { return run.clock->sleep(ms); };
    // `folder` is a by-value parameter and so lives in the coroutine's frame, which keeps this
    // reference valid across the waits.
    const auto capture = [&folder](QWidget* shown, const char* name) {
        saveWindowScreenshot(shown, QString::fromLatin1(name), folder);
    };
    if (window) {
        window->raise();
        window->activateWindow();
    }

    const QHash<QString, Session> sessions = demoSessionsByName(model.sessionLibrary().sessions());
    const auto core = openDemoTab(coreSwitchName, coreSwitchTranscript(), sessions, model);
    if (!core) {
        run.quit(1);
        co_return;
    }
    tabs.selectTab(core->id(), core->windowID());
    co_await wait(1200);

    const std::pair<const char*, const char*> editors[] = {
        {"Core Switch Console", "vornhelm-serial"},
        {"Office PC", "vornhelm-rdp"},
    };
    for (const auto& [name, scene] : editors) {
        const auto session = sessions.constFind(QString::fromUtf8(name));
        // A session missing from the library requests no editor, but the waits and the capture
        // still run under the same picture name.
        if (session != sessions.cend())
            sheets.setEditingSession(*session);
        co_await wait(1400);
        capture(attachedSheetOr(window), scene);
        sheets.setEditingSession(std::nullopt);
        co_await wait(700);
    }

    sheets.setEditingCommand(extraShotsStepsCommand());
    co_await wait(1400);
    capture(attachedSheetOr(window), "vornhelm-steps");
    sheets.setEditingCommand(std::nullopt);
    co_await wait(700);

    TerminalScreen& screen = core->screen();
    // The end column is capped at the screen's last one: 80 columns give 79, 120 columns give 80.
    screen.setSelection({3, 0}, {13, std::min(80, screen.columns() - 1)});
    co_await wait(800);
    capture(window, "vornhelm-copy-select");
    if (screen.hasSelection())
        screen.clearSelection();
    co_await wait(400);

    // The setting and the files come before the request, so that the prepared folder is in place
    // when the sheet opens.
    const QString logs = QDir(model.stores().folder()).filePath(QStringLiteral("logs"));
    model.defaults().set(settingKeys::logFolderPath.name, logs);
    writeExtraShotsLogs(logs);
    const QString logPath = core->logs().logPath();
    tabs.requestShareLog(core->session().name,
                         logPath.isEmpty() ? std::nullopt : std::optional<QString>(logPath));
    co_await wait(1500);
    capture(attachedSheetOr(window), "vornhelm-share-log");
    sheets.setShareLogRequest(std::nullopt);
    co_await wait(700);

    tabs.openSession(extraShotsWebSession());
    co_await wait(600);
    const QList<std::shared_ptr<TerminalSession>> open = tabs.tabs();
    // Searching from the end gives the page to the last tab in the list with this name. The loop
    // stops there even when that tab has no web model.
    for (auto tab = open.crbegin(); tab != open.crend(); ++tab) {
        if (!*tab || (*tab)->session().name != webSessionName)
            continue;
        if (WebPageModel* web = WebPageModel::of(**tab))
            web->showHtml(deviceManagerPage(), QUrl(webAddress));
        break;
    }
    co_await wait(2000);
    capture(window, "vornhelm-web-tab");

    // The Logging options live in the Settings window, opened on that pane.
    sheets.openWindow(QStringLiteral("settings"), QStringLiteral("logging"));
    co_await wait(1200);
    // The window can only be found by title once it shows, hence the wait before. When none is
    // found, the capture logs a line and the run still ends with 0.
    QPointer<QWidget> settings = findVisibleWindow(QStringLiteral("Settings"));
    capture(settings, "vornhelm-logging");
    if (settings)
        settings->close();
    run.quit(0);
}
