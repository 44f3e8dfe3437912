/*
 * Records one movie: the holiday decorations over a terminal tab, one part after another, then a
 * game in its own window. Settings choose what the main window shows, sleeps leave time for
 * drawing, and `holdFrames` passes the chosen window to the one recorder that all parts share. The
 * movie is completed by `finish` at the end, and its result decides the exit status.
 */
#include "gui/harness/HolidayClip.h"

#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/harness/DemoTranscripts.h"
#include "core/holiday/HolidayShow.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/games/GameCard.h"
#include "gui/games/GamesView.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/TourRecorder.h"
#include "gui/holiday/HolidayOverlay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

namespace {

// The games window while it shows.
GamesView* shownGamesWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* games = qobject_cast<GamesView*>(widget); games && games->isVisible())
            return games;
    return nullptr;
}

} // namespace

HarnessTask runHolidayClip(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    Defaults& defaults = model.defaults();
    SheetRequests& sheets = model.sheetRequests();
    // Either window can be destroyed during a wait, so both are held by guarded pointers and
    // tested again before use.
    const QPointer<QWidget> window(mainWindow);
    HarnessClock& clock = *run.clock;

    if (window) {
        window->raise();
        window->activateWindow();
    }
    const QHash<QString, Session> sessions = demoSessionsByName(model.sessionLibrary().sessions());
    const auto core = openDemoTab(QStringLiteral("core-sw1"), coreSwitchTranscript(), sessions, model);
    if (!core) {
        run.quit(1);
        co_return;
    }
    model.tabsAndWindows().selectTab(core->id(), core->windowID());
    sheets.setShowCommandManager(false);
    defaults.set(HolidayShow::modeKey, QStringLiteral("full"));
    co_await clock.sleep(1500);

    TourRecorder recorder(QDir(folder).filePath(QString::fromLatin1(holidayClipMovieName)), 15, 1440, 900,
                          false);
    // Removes the movie of an earlier run before the first frame, so that a failed recording does
    // not leave the old one looking like the new.
    QFile::remove(recorder.path());
    for (const HolidayClipPart& part : holidayClipParts) {
        defaults.set(HolidayShow::pickKey, QString::fromLatin1(part.pick));
        // Time for the new holiday's decorations to be drawn.
        co_await clock.sleep(1200);
        // Play the Animation Now.
        if (HolidayOverlay* overlay = window ? HolidayOverlay::of(*window) : nullptr)
            overlay->holidays().preview();
        // The animation gets 300 ms to start, so the part's first frame does not show the
        // decorations alone.
        co_await clock.sleep(300);
        co_await holdFrames(part.seconds, recorder, window, clock);
    }
    // The show is switched off before the games part, which is recorded from another window.
    defaults.set(HolidayShow::modeKey, QStringLiteral("off"));

    // View ▸ Games…, then Firewall Defender from its card, as a user would.
    MenuFeatures::of(sheets).run(MenuFeature::games);
    co_await clock.sleep(1500);
    QPointer<GamesView> games = shownGamesWindow();
    if (games)
        if (GameCard* card = games->card(QStringLiteral("firewall")))
            card->click();
    co_await clock.sleep(2500);
    // Without a games window this part is left out, but the movie is still finished with the
    // holiday parts, and the exit status depends on the saving alone.
    if (games)
        co_await holdFrames(3.5, recorder, games, clock);

    const auto saved = recorder.finish();
    if (saved)
        shotLog(QStringLiteral("holiday clip saved, %1 frames").arg(recorder.count()));
    else
        shotLog(QStringLiteral("holiday clip not saved: ") + saved.error());
    run.quit(saved ? 0 : 1);
}
