/*
 * Tests how the harness picks a run from the command line and how it starts it. The first test
 * compares the function returned for each set of arguments; the others start runScreenshotHarness
 * on a manual clock with a seeded library. Their pattern is to advance to a chosen moment, look at
 * the tabs, settings and window size, and then cancel the clock, which lets the rest of the run
 * finish without waiting.
 */
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/harness/DefaultScenes.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/ExtraShots.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/HolidayClip.h"
#include "gui/harness/NewFeatureShots.h"
#include "gui/harness/SceneVideos.h"
#include "gui/harness/TourVideo.h"
#include "gui/harness/V19Shots.h"

#include "ManualWaitScheduler.h"
#include "StandardErrorCapture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Deferred deletions need their own call, as processEvents leaves them pending when no event loop
// is running; the second pass handles events they cause.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(HarnessDispatchTable, EveryOptionReachesItsRunInTheDispatchOrder)
{
    struct Case
    {
        QStringList options;
        HarnessRunFunction run;
    };
    // The mixed cases pin the precedence: new features before the tour, videos and the holiday
    // clip before the v19 shots, and extras before v19 but after videos. Without a known option
    // the default scenes run.
    const Case cases[] = {
        {{}, &runDefaultScenes},
        {{"--light"}, &runDefaultScenes},
        {{"--screenshots", "out"}, &runDefaultScenes},
        {{"--new-features"}, &runNewFeatureShots},
        {{"--tour"}, &runTourRecording},
        {{"--video"}, &runSceneVideos},
        {{"--holiday-clip", "--light"}, &runHolidayClip},
        {{"--extras"}, &runExtraShots},
        {{"--v19"}, &runV19Shots},
        {{"--light", "--v19"}, &runV19Shots},
        // The dispatch order decides, not the order of the arguments.
        {{"--tour", "--new-features"}, &runNewFeatureShots},
        {{"--new-features", "--tour"}, &runNewFeatureShots},
        {{"--v19", "--extras", "--video"}, &runSceneVideos},
        {{"--v19", "--holiday-clip"}, &runHolidayClip},
        {{"--v19", "--extras"}, &runExtraShots},
        // Whole arguments only, compared as written.
        {{"--V19"}, &runDefaultScenes},
        {{"--v19=1"}, &runDefaultScenes},
    };
    for (const Case& c : cases) {
        const QStringList arguments = QStringList {"vornhelm"} + c.options;
        EXPECT_EQ(harnessRunFor(arguments), c.run) << c.options.join(' ').toStdString();
    }
    // Every option has a run of its own, and the default scenes are none of them.
    QSet<HarnessRunFunction> runs;
    // Goes through the harness's own list, so an option added there is covered here too.
    for (const QString& option : harnessRunOptions()) {
        const HarnessRunFunction run = harnessRunFor({"vornhelm", option});
        EXPECT_NE(run, nullptr) << option.toStdString();
        EXPECT_NE(run, &runDefaultScenes) << option.toStdString();
        runs.insert(run);
    }
    // A set drops duplicates, so equal sizes mean that no two options share a run.
    EXPECT_EQ(runs.size(), harnessRunOptions().size());
}

// The dispatch on a manual clock over the demo library; quits recorded.
class HarnessDispatchRuns : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ManualWaitScheduler> scheduler = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<HarnessClock> clock = std::make_shared<HarnessClock>(scheduler);
    QList<int> quits;
    QWidget main;
    // A run may change the look of the whole application. The palette belongs to the process and
    // not to the fixture, so it is saved here and put back for the tests that follow.
    QPalette original;

    void SetUp() override
    {
        original = QApplication::palette();
        ASSERT_TRUE(seedScreenshotData(defaults, dir.filePath("data")));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        main.resize(1000, 700);
        main.show();
        settle();
    }

    void TearDown() override
    {
        // Cancelled first, so a run still waiting can finish while the model and window exist; its
        // deletions are then settled before the palette is restored.
        clock->cancel();
        settle();
        QApplication::setPalette(original);
    }

    HarnessRun makeRun(const QStringList& options, const QString& folder)
    {
        return HarnessRun {*model, clock, QStringList {"vornhelm", "--screenshots", folder} + options, folder,
                           [this](int status) { quits << status; }};
    }
};

TEST_F(HarnessDispatchRuns, StepsSelfTestRunsAloneWithoutAFolder)
{
    const QString folder = dir.filePath("out");
    StandardErrorCapture captured;
    runScreenshotHarness(makeRun({"--tour", "--test-steps", "--v19"}, folder)).start();
    // The self-test's tab at once, its shell's 3 s wait, no 1.5 s dispatch wait.
    const auto tabs = model->tabsAndWindows().tabs();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0]->session().name, "Step test");
    // One wait is pending, the shell's. A second would mean that the normal dispatch had started
    // as well.
    EXPECT_EQ(scheduler->pending(), 1u);
    // The normal dispatch would have given the window its 1440 by 900 size by this time.
    scheduler->advance(1500);
    EXPECT_EQ(main.size(), QSize(1000, 700)) << "the window keeps its frame";
    // Cancelled while standard error is still captured, since the run then goes on to print its
    // outcome and quit.
    clock->cancel();
    captured.restore();
    EXPECT_EQ(quits, QList<int> {0});
    // Only the start of the line is checked, because the outcome after a cancelled wait isn't the
    // subject here.
    EXPECT_TRUE(captured.text().startsWith("[shots] steps outcome: ")) << captured.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(defaults.string("appearance"), "dark");
}

TEST_F(HarnessDispatchRuns, TheChosenRunStartsAfterTheSetUp)
{
    struct Case
    {
        QStringList options;
        // What the chosen run has done by its first wait.
        std::function<bool()> started;
    };
    const Case cases[] = {
        // The default scenes open their four demo tabs.
        {{"--light"}, [this] { return model->tabsAndWindows().tabs().size() == 4; }},
        // The feature-tour shots set the look first and open the core tab.
        {{"--light", "--v19"},
         [this] {
             return defaults.string("appearance") == "light" && model->tabsAndWindows().tabs().size() == 1;
         }},
    };
    for (const Case& c : cases) {
        // The cases share one model, and the checks count tabs exactly, so tabs of the previous
        // case must go.
        model->tabsAndWindows().setTabs({});
        // Back to dark, so that light in the second case can come only from its run.
        defaults.set("appearance", "dark");
        const QString folder = dir.filePath("out" + c.options.join(""));
        // The previous clock was cancelled and can't time another run. Both are replaced before
        // makeRun, which hands over the current clock.
        scheduler = std::make_shared<ManualWaitScheduler>();
        clock = std::make_shared<HarnessClock>(scheduler);
        StandardErrorCapture captured;
        runScreenshotHarness(makeRun(c.options, folder)).start();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // Stopping 1 ms short and then adding it pins the wait to exactly 1500 ms.
        scheduler->advance(1499);
        EXPECT_TRUE(model->tabsAndWindows().tabs().isEmpty()) << "nothing before 1.5 s";
        scheduler->advance(1);
        EXPECT_TRUE(c.started()) << c.options.join(' ').toStdString() << captured.text().toStdString();
        EXPECT_EQ(main.size(), QSize(1440, 900));
        // The rest of the run at once.
        clock->cancel();
        settle();
        captured.restore();
        EXPECT_EQ(quits.size(), 1);
        quits.clear();
        // Restores the smaller size, or the next case would pass the 1440 by 900 check without a
        // resize.
        main.resize(1000, 700);
    }
}

} // namespace
