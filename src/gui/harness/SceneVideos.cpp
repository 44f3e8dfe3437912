/*
 * Records the eight feature clips one after another against the live application. For each clip
 * the main coroutine puts the window into its starting state, makes a recording task with an
 * optional per-frame callback, awaits it and then undoes what would show in the next clip. The
 * recording loop is bound to a media clock, not to a number of frames, so a clip keeps its length
 * on a slow computer. The recorder and the clock can be passed in; empty ones are replaced by the
 * real ones.
 */
#include "gui/harness/SceneVideos.h"

#include "core/app/AppModel.h"
#include "core/breaktime/BreakPreset.h"
#include "core/breaktime/BreakTime.h"
#include "core/compose/ComposeState.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/harness/DemoTranscripts.h"
#include "core/network/NetworkModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/servers/ServersModel.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitRecord.h"
#include "gui/breaktime/BreakTimeOverlay.h"
#include "gui/harness/DefaultScenes.h"
#include "gui/harness/DemoFileBrowser.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/TourRecorder.h"
#include "gui/network/NetworkAdaptersView.h"
#include "gui/servers/ServersView.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// Fits TourRecorder to the small interface the recording loop uses, so the loop also runs with
// another recorder.
class TourClipRecorder final : public SceneClipRecorder
{
public:
    TourClipRecorder(const QString& path, std::function<double()> now, double seconds)
        : m_recorder(path, 30, 1920, 1200, true, std::move(now))
    {
        // The length is given before the first frame; it is the same number of seconds that the
        // recording loop runs for.
        m_recorder.setLength(seconds);
    }
    void appendFrame(QWidget* window) override { m_recorder.appendFrame(window); }
    void finish() override { (void)m_recorder.finish(); }
    int count() const override { return m_recorder.count(); }

private:
    TourRecorder m_recorder;
};

void feed(const std::shared_ptr<TerminalSession>& tab, const QString& text)
{
    // A null tab is skipped, so callers need not test for a session that did not open.
    if (tab)
        tab->screen().feed(text.toUtf8());
}

const QString copyCommand = QStringLiteral("copy running-config tftp://10.10.0.50/core-sw1.cfg");

} // namespace

HarnessTask recordSceneClip(int number, QWidget* window, std::function<void(int frame)> tick, QString folder,
                            double seconds, HarnessClock& clock, SceneClipServices services)
{
    // The services are the coroutine's own copy, so the defaults filled in here last until the
    // clip ends and the caller's are untouched.
    if (!services.now)
        services.now = &monotonicSeconds;
    if (!services.makeRecorder) {
        services.makeRecorder = [seconds](const QString& path, std::function<double()> now) {
            return std::unique_ptr<SceneClipRecorder>(
                std::make_unique<TourClipRecorder>(path, std::move(now), seconds));
        };
    }
    const QString path = QDir(folder).filePath(QStringLiteral("mac-%1.mp4").arg(number));
    std::unique_ptr<SceneClipRecorder> recorder = services.makeRecorder(path, services.now);
    // The recorder exists already at this point. One that created its file in the constructor
    // would lose it here, so the file must be opened later than that.
    QFile::remove(path);
    // Turns null when the window is destroyed during the clip; the recorder is then handed null
    // and has to cope with it.
    const QPointer<QWidget> recorded(window);
    // The end is fixed once. With 15 ms for a capture and the 25 ms sleep a frame takes 40 ms, so
    // 8 s give about 200 frames; at 55 ms a capture it is about 100 frames in the same 8 s.
    const double end = services.now() + seconds;
    for (int frame = 0; services.now() < end; ++frame) {
        if (tick)
            tick(frame);
        // Captured after the tick, so what the tick fed into the tab can already be in the frame
        // of the same index.
        recorder->appendFrame(recorded);
        co_await clock.sleep(25);
    }
    // The recorder is finished before its count is read for the log line.
    recorder->finish();
    shotLog(QStringLiteral("scene mac-%1: %2 frames").arg(number).arg(recorder->count()));
}

std::expected<void, BindError> startLoopbackTFTP(ServersModel& servers)
{
    ServersModel::TFTPSettings settings = servers.tftp();
    // Settings that already name this address are not written again.
    if (settings.address != QLatin1String("127.0.0.1")) {
        settings.address = QStringLiteral("127.0.0.1");
        servers.setTftp(settings);
    }
    return servers.startTFTP();
}

// Clips are made in declarations and then awaited: GCC 12 destroys temporaries of a co_await
// expression twice, and a tick's captures must not be among them.
HarnessTask runSceneVideos(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    SheetRequests& sheets = model.sheetRequests();
    Defaults& defaults = model.defaults();
    const QPointer<QWidget> window(mainWindow);
    const auto wait = [&run](qint64 ms) { return run.clock->sleep(ms); };
    const QString clips = QDir(folder).filePath(QStringLiteral("video"));
    // Takes its folder and clock from variables of the coroutine below, so the lambda must not
    // outlive it; each clip is awaited there before the next is made.
    const auto record
        = [&run, &clips](int number, QWidget* shown, std::function<void(int)> tick, double seconds) {
              return recordSceneClip(number, shown, std::move(tick), clips, seconds, *run.clock);
          };
    const auto select = [&tabs](const std::shared_ptr<TerminalSession>& tab) {
        if (tab)
            tabs.selectTab(tab->id(), tab->windowID());
    };
    if (window) {
        window->raise();
        window->activateWindow();
    }
    // Made before the first clip, since the recording loop only builds a path in it and does not
    // create the folder.
    QDir().mkpath(clips);

    const QHash<QString, Session> sessions = demoSessionsByName(model.sessionLibrary().sessions());
    const auto core = openDemoTab(
        QStringLiteral("core-sw1"),
        QStringLiteral("Connecting: ssh -l admin 10.10.0.2\r\n\r\ncore-sw1 \u2014 Data Center core switch. "
                       "Authorized access only.\r\n\r\ncore-sw1#"),
        sessions, model);
    const auto serial
        = openDemoTab(QStringLiteral("Core Switch Console"),
                      QStringLiteral("Opened /dev/ttyUSB0 at 9600 8N1\r\n\r\n"), sessions, model);
    const auto files = openDemoTab(QStringLiteral("web-01 files"), QString(), sessions, model);
    // Null when the tab did not open or its browser is of another kind; clip 5 is then recorded
    // without the seeded files.
    if (auto* browser = files ? dynamic_cast<FileBrowserModel*>(files->fileBrowser()) : nullptr)
        seedDemoFileBrowser(*browser, model.stores().folder());
    if (!core) {
        run.quit(1);
        co_return;
    }
    select(core);
    sheets.setShowCommandManager(true);
    co_await wait(1500);

    // mac-1: "show ip interface brief" typed on the core switch, then its answer.
    feed(core,
         QStringLiteral("\x1b[2J\x1b[Hcore-sw1 \u2014 Data Center core switch. Authorized access only."
                        "\r\n\r\ncore-sw1#"));
    // One string per key press: 23 of them for this command. The tick gets its own copy of the
    // list and picks from it by frame index.
    QStringList characters;
    for (const QChar c : QStringLiteral("show ip interface brief"))
        characters << QString(c);
    HarnessTask typing = record(
        1, window, [core, characters](int frame) { typeInterfaceBriefFrame(frame, characters, *core); }, 8);
    co_await typing;

    // mac-2: a switch answering on its serial console.
    if (serial) {
        select(serial);
        const QStringList lines = {
            QStringLiteral("\r\nPress RETURN to get started!\r\n\r\n"),
            QStringLiteral("Switch>"),
            QStringLiteral("enable\r\n"),
            QStringLiteral("Switch#"),
            QStringLiteral("show version | include uptime\r\n"),
            QStringLiteral("Switch uptime is 12 weeks, 3 days, 4 hours\r\nSwitch#"),
        };
        HarnessTask console = record(
            2, window, [serial, lines](int frame) { feedLinesFrame(frame, lines, *serial); }, 8);
        co_await console;
    }

    // mac-3: Compose cleans up a block pasted from an email, about 4.5 s in.
    select(core);
    sheets.setShowCommandManager(false);
    // Stays empty without a Compose model. The recording loop skips an empty tick, so clip 3 is
    // still made and the numbering holds.
    std::function<void(int)> cleanUp;
    if (ComposeState* state = run.compose) {
        state->setText(QString::fromUtf8(defaultSceneComposeTextB));
        state->saveDraft();
        state->setExpanded(true);
        // Shared because a std::function needs a copyable target and calls a const lambda: all
        // copies of the tick must see the same state of the trigger.
        auto trigger = std::make_shared<FixAllTrigger>();
        // Read from the same clock that the clip uses by default, and halfway through its 9 s, so
        // the text is seen both before and after the clean-up.
        const double deadline = monotonicSeconds() + 4.5;
        cleanUp = [state, trigger, deadline](int) { fixAllWhenDue(*trigger, deadline, *state); };
    }
    HarnessTask compose = record(3, window, std::move(cleanUp), 9);
    co_await compose;

    // mac-4: the TFTP server running, in the servers window.
    if (run.compose)
        run.compose->setExpanded(false);
    sheets.setShowCommandManager(true);
    // Set before the window is asked for, so that it can open on this tab.
    serversInitialTab = QStringLiteral("tftp");
    if (run.servers)
        run.servers->setShowWindow(true);
    co_await wait(1200);
    // The result is dropped on purpose: a port that cannot be bound must not stop the clips that
    // follow.
    if (run.servers)
        (void)startLoopbackTFTP(*run.servers);
    co_await wait(500);
    HarnessTask tftp = record(4, attachedSheetOr(window), {}, 7);
    co_await tftp;
    if (run.servers) {
        run.servers->stopTFTP();
        run.servers->setShowWindow(false);
    }
    co_await wait(800);

    // mac-5: the file browser.
    select(files);
    HarnessTask browser = record(5, window, {}, 7);
    co_await browser;

    // mac-6: the network adapters window on the demo adapters (nothing is read from this computer).
    if (NetworkModel* network = run.network) {
        network->setDemo(true);
        network->setServices(defaultSceneNetServices());
        network->setProfiles(defaultSceneNetProfiles());
        // The view deletes itself on closing, which may happen during the clip; the guarded
        // pointer keeps the close() at the end from touching a deleted view.
        QPointer<QWidget> adapters
            = new NetworkAdaptersView(*network, defaultSceneNetServices().first().name);
        adapters->setAttribute(Qt::WA_DeleteOnClose);
        adapters->setWindowTitle(QStringLiteral("Network Adapters"));
        adapters->resize(860, 700);
        // Centres the window. On an available area of 1920 × 1080 at the origin: (959, 539) less
        // (429, 349) gives (530, 190).
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            adapters->move(screen->availableGeometry().center() - adapters->rect().center());
        adapters->show();
        adapters->raise();
        adapters->activateWindow();
        co_await wait(1500);
        HarnessTask adaptersClip = record(6, adapters, {}, 7);
        co_await adaptersClip;
        if (adapters)
            adapters->close();
    }

    // mac-7: the wait clock while the switch copies its configuration.
    select(core);
    defaults.set(settingKeys::waitClockOn.name, true);
    WaitHistoryStore& history = core->waitClock().historyStore();
    for (const double seconds : {21.0, 23.0, 22.0}) {
        WaitRecord finished;
        finished.command = copyCommand;
        finished.seconds = seconds;
        finished.ended = QDateTime::currentDateTime();
        history.add(finished, core->session().id);
    }
    feed(core,
         QStringLiteral("\r\ncore-sw1#") + copyCommand
             + QStringLiteral("\r\nAccessing tftp://10.10.0.50/core-sw1.cfg...\r\n"));
    core->waitClock().start(copyCommand);
    HarnessTask copying = record(
        7, window,
        [core](int frame) {
            // Two more marks at frames 0, 20, 40 and so on. At 40 ms a frame that is every 0.8 s,
            // so the pace follows the capture speed.
            if (frame % 20 == 0)
                feed(core, QStringLiteral("!!"));
        },
        8);
    co_await copying;

    // mac-8: a break sign over the window.
    core->waitClock().cancel();
    defaults.set(BreakTime::onKey, true);
    // The application's break state, as the main window's overlay shows it.
    auto* overlay = window ? window->findChild<BreakTimeOverlay*>() : nullptr;
    // The overlay belongs to the window and could go with it during the 6 s clip, so it is tested
    // again before the break is stopped.
    const QPointer<BreakTimeOverlay> breakShown(overlay);
    if (breakShown)
        breakShown->breakTime().start(BreakPreset::defaults().value(2));
    co_await wait(800);
    HarnessTask away = record(8, window, {}, 6);
    co_await away;
    if (breakShown)
        breakShown->breakTime().stop();
    run.quit(0);
}
