/*
 * Takes the new-feature pictures in one pass through the live application and then quits it. The
 * tables of holidays and breaks drive both the coroutine that takes the pictures and the list of
 * their names, so a row added to a table reaches both. The coroutine changes settings and feeds a
 * demo tab, waits on the run's clock for the window to draw, and captures. Since the window can go
 * away during a wait, it and its overlays are looked up again after each one.
 */
#include "gui/harness/NewFeatureShots.h"

#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/breaktime/BreakPreset.h"
#include "core/breaktime/BreakTime.h"
#include "core/harness/DemoTranscripts.h"
#include "core/holiday/HolidayShow.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "gui/breaktime/BreakTimeOverlay.h"
#include "gui/games/GamesWindow.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/holiday/HolidayOverlay.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>

namespace {

// The history records, the echoed line on the screen and the clock's start share this one string,
// so all three name the same command.
const QString tftpCommand = QStringLiteral("copy running-config tftp://10.10.0.50/core-sw1.cfg");
const QString& waitClockOnKey = settingKeys::waitClockOn.name;

struct HolidayShot
{
    // The value stored under HolidayShow::pickKey and also the end of the picture's name, so
    // changing it renames the picture.
    const char* id;
    bool show;
};
constexpr HolidayShot holidayShots[] = {
    {"halloween", true}, {"christmas", true}, {"july4", true}, {"thanksgiving", false}, {"easter", true},
};

struct BreakShot
{
    // Goes through sceneName() and becomes the file name; it has no effect on what the break
    // shows.
    const char* scene;
    // Which of the default presets, or -1 for a screen saver over `background`.
    int defaultPreset;
    // Read only when defaultPreset is negative, so the preset rows can leave it null.
    const char* background;
};
constexpr BreakShot breakShots[] = {
    {"away-do-not-disturb", 0, nullptr},
    {"away-be-right-back", 2, nullptr},
    {"away-at-lunch", 3, nullptr},
    {"screensaver-clock", -1, "clock"},
    {"screensaver-fish-tank", -1, "fishTank"},
    {"screensaver-network-map", -1, "network"},
    {"screensaver-aurora", -1, "aurora"},
    {"screensaver-lava-lamp", -1, "lavaLamp"},
    {"screensaver-code-rain", -1, "codeRain"},
};

// A screen saver: the art alone, no sign, no return time. Made here, never stored.
BreakPreset screenSaver(const char* background)
{
    // Each field that could put words or a time on the screen is set here, so the defaults of
    // BreakPreset cannot add a sign to the art.
    BreakPreset preset;
    preset.name.clear();
    preset.message = QStringLiteral("hidden");
    preset.custom.clear();
    preset.minutes = 0;
    preset.background = QString::fromLatin1(background);
    return preset;
}

QString sceneName(const char* name)
{
    return QStringLiteral("1.8.0-") + QString::fromLatin1(name);
}

} // namespace

QStringList newFeatureShotNames()
{
    // Must follow runNewFeatureShots() step by step: 1 wait clock, 5 holidays with 4 shows, 9
    // breaks and 1 games window make 20 names.
    QStringList names {sceneName("wait-clock")};
    for (const HolidayShot& holiday : holidayShots) {
        names << sceneName("holiday-") + QString::fromLatin1(holiday.id);
        if (holiday.show)
            names << sceneName("holiday-") + QString::fromLatin1(holiday.id) + QStringLiteral("-show");
    }
    for (const BreakShot& shot : breakShots)
        names << sceneName(shot.scene);
    names << sceneName("games");
    return names;
}

HarnessTask runNewFeatureShots(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    Defaults& defaults = model.defaults();
    // The coroutine is suspended for many seconds in all; a window closed in that time turns this
    // null instead of leaving a dangling pointer.
    const QPointer<QWidget> window(mainWindow);
    const auto wait = [&run](qint64 ms) { return run.clock->sleep(ms); };
    const auto capture
        = [&folder](QWidget* shown, const QString& name) { saveWindowScreenshot(shown, name, folder); };

    const QHash<QString, Session> sessions = demoSessionsByName(model.sessionLibrary().sessions());
    const std::shared_ptr<TerminalSession> tab
        = openDemoTab(QStringLiteral("core-sw1"), coreSwitchTranscript(), sessions, model);
    // Checked before the first setting is written, so this way out leaves the settings as they
    // were.
    if (!tab) {
        shotLog(QStringLiteral("no session named core-sw1"));
        run.quit(1);
        co_return;
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
    tabs.selectTab(tab->id(), tab->windowID());
    model.sheetRequests().setShowCommandManager(false);

    // The wait clock over a copy that has run three times before (the history lists 22, 23, 21).
    defaults.set(waitClockOnKey, true);
    WaitHistoryStore& history = tab->waitClock().historyStore();
    for (const double seconds : {21.0, 23.0, 22.0}) {
        WaitRecord record;
        record.command = tftpCommand;
        record.seconds = seconds;
        record.ended = QDateTime::currentDateTimeUtc();
        history.add(record, tab->session().id);
    }
    tab->screen().feed(
        QStringLiteral("\r\ncore-sw1#%1\r\nAccessing tftp://10.10.0.50/core-sw1.cfg...\r\n!!!!!!!!")
            .arg(tftpCommand)
            .toUtf8());
    tab->waitClock().start(tftpCommand);
    // 14 s is short of the 21 to 23 s of the three records, so the picture shows a copy still
    // within its usual time.
    co_await wait(14000);
    capture(window, sceneName("wait-clock"));
    // The text fed above ends in the middle of the transfer with no new prompt after it, so the
    // clock is ended by hand.
    tab->waitClock().cancel();
    defaults.set(waitClockOnKey, false);

    // The decorations, each also during its show where it has one worth a picture.
    defaults.set(HolidayShow::modeKey, QStringLiteral("full"));
    for (const HolidayShot& holiday : holidayShots) {
        const QString name = sceneName("holiday-") + QString::fromLatin1(holiday.id);
        // The mode is already "full" here, so changing the pick is enough to change the
        // decoration; "thanksgiving" then gives one picture, "halloween" two.
        defaults.set(HolidayShow::pickKey, QString::fromLatin1(holiday.id));
        co_await wait(2000);
        capture(window, name);
        if (!holiday.show)
            continue;
        // Play the Animation Now: the show starts (holidayPreview) in every decorated window.
        if (HolidayOverlay* overlay = window ? HolidayOverlay::of(*window) : nullptr)
            overlay->holidays().preview();
        co_await wait(2600);
        capture(window, name + QStringLiteral("-show"));
    }
    defaults.set(HolidayShow::modeKey, QStringLiteral("off"));
    defaults.set(HolidayShow::pickKey, QStringLiteral("auto"));

    // Breaks start only while break time is on; the presets are the defaults and screen savers
    // made here, so the user's own list is neither read nor changed.
    defaults.set(BreakTime::onKey, true);
    QList<std::pair<QString, BreakPreset>> breaks;
    for (const BreakShot& shot : breakShots) {
        // value() gives a default-made preset when the index is past the end, so a shorter list of
        // defaults cannot crash the run.
        const QList<BreakPreset>& presets = BreakPreset::defaults();
        breaks.append(
            {sceneName(shot.scene),
             shot.defaultPreset >= 0 ? presets.value(shot.defaultPreset) : screenSaver(shot.background)});
    }
    // The application's break state, as the main window's overlay shows it.
    const auto breakTime = [&window]() -> BreakTime* {
        // Searched for on each call, because the window may have gone during the wait between
        // start and stop.
        auto* overlay = window ? window->findChild<BreakTimeOverlay*>() : nullptr;
        return overlay ? &overlay->breakTime() : nullptr;
    };
    for (const auto& [name, preset] : breaks) {
        if (BreakTime* state = breakTime())
            state->start(preset);
        co_await wait(3500);
        capture(window, name);
        if (BreakTime* state = breakTime())
            state->stop();
        // Lets the ended break leave the window before the next one starts, so that two breaks do
        // not mix in a picture.
        co_await wait(600);
    }

    // The games window, by its title: no picture when it did not open.
    MenuFeatures& features = MenuFeatures::of(model.sheetRequests());
    if (features.has(MenuFeature::games))
        features.run(MenuFeature::games);
    co_await wait(2500);
    if (QWidget* games = findVisibleWindow(GamesWindow::title))
        capture(games, sceneName("games"));
    // Status 0 means that the run came to its end; a games window that did not open does not
    // change it.
    run.quit(0);
}
