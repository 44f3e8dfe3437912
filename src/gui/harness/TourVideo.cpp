/*
 * Plays a scripted demo in the main window and records it frame by frame. The script is one
 * coroutine: it opens its tabs, lets the views settle, then alternates a change to the models with
 * either single steps or a held stretch of frames, both of which go to the same recorder. Each
 * change comes before the frames that should show it, so the order of the statements is the cut of
 * the movie. The movie is finished before the run quits, and the exit code tells whether it was
 * saved.
 */
#include "gui/harness/TourVideo.h"

#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/compose/ComposeState.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/harness/DemoTranscripts.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "gui/harness/DefaultScenes.h"
#include "gui/harness/DemoFileBrowser.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/TourRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

namespace {

void feed(TerminalSession& tab, const QString& text)
{
    tab.screen().feed(text.toUtf8());
}

} // namespace

HarnessTask runTourRecording(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    SheetRequests& sheets = model.sheetRequests();
    // The coroutine is suspended many times; a QPointer turns null if the window is destroyed
    // meanwhile.
    const QPointer<QWidget> window(mainWindow);
    HarnessClock& clock = *run.clock;
    const auto select = [&tabs](const std::shared_ptr<TerminalSession>& tab) {
        if (tab)
            tabs.selectTab(tab->id(), tab->windowID());
    };

    if (window) {
        window->raise();
        window->activateWindow();
    }
    const QHash<QString, Session> sessions = demoSessionsByName(model.sessionLibrary().sessions());
    const auto core = openDemoTab(QStringLiteral("core-sw1"), QString(), sessions, model);
    if (!core) {
        run.quit(1);
        co_return;
    }
    const auto web = openDemoTab(QStringLiteral("web-01"), serverShellTranscript(), sessions, model);
    const auto files = openDemoTab(QStringLiteral("web-01 files"), QString(), sessions, model);
    if (auto* browser = files ? dynamic_cast<FileBrowserModel*>(files->fileBrowser()) : nullptr)
        seedDemoFileBrowser(*browser, model.stores().folder());
    select(core);
    sheets.setShowCommandManager(true);
    co_await clock.sleep(1500);

    TourRecorder recorder(QDir(folder).filePath(QString::fromLatin1(tourMovieName)), 15, 1440, 900, false);
    // Clears a movie left by an earlier run, so a failed run cannot leave the old one behind. It
    // must come before the first frame, which is when the recorder makes its file.
    QFile::remove(recorder.path());
    // One frame, then time for the views to draw the next change.
    const auto step = [&recorder, &window, &clock] {
        recorder.appendFrame(window);
        return clock.sleep(66);
    };

    feed(*core, QStringLiteral("core-sw1#"));
    // One frame per character, so the 23 characters of the command give 23 frames. With holds of
    // 37, 37, 52, 45 and 52 frames and the copy's 54, that makes 300.
    for (const QChar character : QString::fromLatin1(tourTypedCommand)) {
        feed(*core, character);
        co_await step();
    }
    feed(*core, QStringLiteral("\r\n") + coreSwitchTranscript());
    co_await holdFrames(2.5, recorder, window, clock);

    select(web);
    co_await holdFrames(2.5, recorder, window, clock);

    select(core);
    sheets.setShowCommandManager(false);
    if (run.compose) {
        run.compose->setText(QString::fromUtf8(defaultSceneComposeTextA));
        run.compose->saveDraft();
        run.compose->setExpanded(true);
    }
    co_await holdFrames(3.5, recorder, window, clock);

    if (run.compose)
        run.compose->setExpanded(false);
    select(files);
    co_await holdFrames(3, recorder, window, clock);

    // The wait clock timing a copy to a TFTP server, with the copy's usual time in its history.
    select(core);
    model.defaults().set(settingKeys::waitClockOn.name, true);
    const QString copy = QString::fromLatin1(tourCopyCommand);
    // These times average 22 s. They are filed under the same command text and session that the
    // clock is started with below, which ties them to this copy.
    for (const double seconds : {21.0, 23.0, 22.0}) {
        WaitRecord record;
        record.command = copy;
        record.seconds = seconds;
        record.ended = QDateTime::currentDateTimeUtc();
        core->waitClock().historyStore().add(record, core->session().id);
    }
    feed(*core,
         QStringLiteral("\r\ncore-sw1#") + copy
             + QStringLiteral("\r\nAccessing tftp://10.10.0.50/core-sw1.cfg...\r\n"));
    core->waitClock().start(copy);
    // Six pairs of marks, each held for nine frames: 54 frames, or 3.6 s of movie.
    for (int marks = 0; marks < 6; ++marks) {
        feed(*core, QStringLiteral("!!"));
        for (int i = 0; i < 9; ++i)
            co_await step();
    }

    // A break: "Be Right Back · 10 min", the third preset.
    core->waitClock().cancel();
    model.defaults().set(settingKeys::breakTimeOn.name, true);
    const MenuFeatures::BreakTime* breakTime = MenuFeatures::of(sheets).breakTime();
    if (breakTime && breakTime->start)
        breakTime->start(2);
    co_await holdFrames(3.5, recorder, window, clock);

    if (breakTime && breakTime->stop)
        breakTime->stop();
    // Drains the encoder and writes the trailer, so it has to come before quitting; its result
    // also decides the exit code.
    const auto saved = recorder.finish();
    if (saved)
        shotLog(QStringLiteral("tour saved, %1 frames").arg(recorder.count()));
    else
        shotLog(QStringLiteral("tour not saved: ") + saved.error());
    run.quit(saved ? 0 : 1);
}
