/*
 * Checks how the harness chooses menu items and photographs tool windows. Menu tests run at once
 * against a real menu bar, while the window tests step a manual clock to pin the moments of
 * picture, closing and return. Failures are expected as log lines, with the task still running to
 * its end.
 */
#include "gui/harness/ToolWindowShots.h"
#include "gui/harness/HarnessClock.h"

#include "ManualWaitScheduler.h"
#include "StandardErrorCapture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void settle()
{
    // Deferred deletions need sending by hand, as processEvents does not deliver them.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(HarnessMenuClick, ChoosesANestedItemOfTheMainMenuAndSaysWhenThereIsNone)
{
    QMainWindow main;
    main.resize(1000, 700);
    auto* bar = new QMenuBar(&main);
    main.setMenuBar(bar);
    QMenu* tools = bar->addMenu("&Tools");
    // The doubled ampersand is how Qt writes a literal one, so the title searched for has just
    // one.
    QAction* nested = tools->addMenu("Network")->addMenu("Monitoring")->addAction("Monitoring && Alarms…");
    // An item that exists only once its menu has been opened, as the application's menus are made.
    QMenu* window = bar->addMenu("&Window");
    QObject::connect(window, &QMenu::aboutToShow, window, [window] {
        if (window->actions().isEmpty())
            window->addAction("Cheat Sheets…");
    });
    main.show();
    settle();

    QSignalSpy nestedChosen(nested, &QAction::triggered);
    StandardErrorCapture captured;
    clickMenuItem("Monitoring & Alarms…");
    EXPECT_EQ(nestedChosen.size(), 1);

    // The item does not exist yet; opening the menu creates it. Only then can a spy be attached,
    // which is why the same item is clicked again below.
    clickMenuItem("Cheat Sheets…");
    ASSERT_EQ(window->actions().size(), 1);
    QSignalSpy lateChosen(window->actions().first(), &QAction::triggered);
    clickMenuItem("Cheat Sheets…");
    EXPECT_EQ(lateChosen.size(), 1);

    clickMenuItem("Compare Configs…");
    // With no menu to search, the result is the same line as for a missing item.
    clickMenuItem(nullptr, "Theme Builder…");
    captured.restore();
    EXPECT_EQ(captured.text(),
              "[shots] menu not found: Compare Configs…\n"
              "[shots] menu not found: Theme Builder…\n");
    EXPECT_EQ(nestedChosen.size(), 1);
    EXPECT_EQ(harnessMainMenu(), bar);
    main.hide();
    EXPECT_EQ(harnessMainMenu(), nullptr) << "only a shown window's menu";
}

// Runs `inner` and notes when it has returned.
HarnessTask markEnd(HarnessTask inner, bool& ended)
{
    co_await inner;
    ended = true;
}

struct Clocked
{
    // Declared before the clock, which is built from it.
    std::shared_ptr<ManualWaitScheduler> scheduler = std::make_shared<ManualWaitScheduler>();
    HarnessClock clock {scheduler};
};

TEST(HarnessToolWindow, SavesAndClosesTheWindowThatShowsDuringTheWait)
{
    Clocked clocked;
    QTemporaryDir out;
    // The pointer becomes null when the window is deleted, which lets the test tell closed from
    // deleted.
    QPointer<QWidget> tool = new QWidget;
    tool->setAttribute(Qt::WA_DeleteOnClose);
    tool->setWindowTitle("Compare Configs");
    tool->resize(900, 600);

    StandardErrorCapture captured;
    bool ended = false;
    markEnd(captureToolWindow(clocked.clock, "Compare Configs", "vornhelm-compare", out.path()), ended)
        .start();
    clocked.scheduler->advance(1000);
    tool->show();
    settle();
    // The window appears at 1000 ms, well after the start, and the picture is due at 1000 + 799 +
    // 1 = 1800 ms.
    clocked.scheduler->advance(799);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("vornhelm-compare.png")));
    clocked.scheduler->advance(1);
    // Closing hides the window at once, but its deletion is deferred until events are settled.
    EXPECT_TRUE(tool && tool->isHidden()) << "closed after the picture";
    settle();
    EXPECT_TRUE(tool.isNull());
    EXPECT_FALSE(QImage(out.filePath("vornhelm-compare.png")).isNull());
    // Another 500 ms pass after closing, so the whole task takes 2300 ms.
    clocked.scheduler->advance(499);
    EXPECT_FALSE(ended);
    clocked.scheduler->advance(1);
    EXPECT_TRUE(ended);
    captured.restore();
    EXPECT_TRUE(captured.text().startsWith("[shots] saved vornhelm-compare "))
        << captured.text().toStdString();
}

TEST(HarnessToolWindow, AWindowNeverShownIsReportedAfterTheWholeWait)
{
    Clocked clocked;
    QTemporaryDir out;
    // The title matches but the window is never shown, so it must not count. The task still takes
    // the full 2300 ms, keeping later steps on the same timing.
    QWidget hidden;
    hidden.setWindowTitle("Theme Builder");
    StandardErrorCapture captured;
    bool ended = false;
    markEnd(captureToolWindow(clocked.clock, "Theme Builder", "vornhelm-theme-builder", out.path()), ended)
        .start();
    clocked.scheduler->advance(2299);
    EXPECT_FALSE(ended);
    clocked.scheduler->advance(1);
    EXPECT_TRUE(ended);
    captured.restore();
    EXPECT_EQ(captured.text(), "[shots] window not found: Theme Builder\n");
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

} // namespace
