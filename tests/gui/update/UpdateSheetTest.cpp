/*
 * Puts an Updater into chosen states and checks what UpdateSheet shows for each and what its
 * buttons and keys do in return. State flows from the updater to the sheet, and the user's choices
 * flow back as a new state, a stored skipped version or a cleared showSheet flag. The last test
 * adds real windows, where that flag decides whether the active window carries the sheet. Rebuilt
 * controls and closed sheets may wait for deferred deletion, so settle() often stands between a
 * change and the next look at the widgets.
 */
#include "gui/update/UpdateSheet.h"

#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/update/Updater.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetContents.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/WindowRegistry.h"

#include "ManualWaitScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes setState public, so a test can put the sheet in front of any state directly, without a
// server or a download.
class TestUpdater : public Updater
{
public:
    using Updater::setState;
    using Updater::Updater;
};

// Only the notes vary. The fixed version 1.5 is the one that the titles, the skipped version and
// the failure text are checked against.
Updater::Release release(std::optional<QString> notes)
{
    Updater::Release r;
    r.version = QStringLiteral("1.5");
    r.notes = std::move(notes);
    r.sha256 = QStringLiteral("ab");
    r.url = QStringLiteral("https://127.0.0.1/x");
    return r;
}

// updater is declared last and so is destroyed first, before the clock and the defaults it was
// built with.
class UpdateSheetTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    ManualWaitScheduler clock;
    std::unique_ptr<TestUpdater> updater;

    void SetUp() override
    {
        Updater::Services services {defaults, clock};
        services.serverName = QStringLiteral("updates.example");
        services.currentVersion = QStringLiteral("1.4.2");
        services.kind = QStringLiteral("deb");
        updater = std::make_unique<TestUpdater>(services);
    }

    // The first pass runs queued work, which may ask for deletions; those are then sent by hand,
    // since processEvents leaves them waiting outside an event loop. The last pass handles
    // whatever the deletions posted.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

TEST_F(UpdateSheetTest, TitleSubtitleAndControlsFollowTheState)
{
    struct Case
    {
        const char* name;
        Updater::State state;
        QString title;
        QString subtitle;
        QStringList buttons;
        bool busy;
    };
    // One sheet walks through all the rows in turn, so each row also checks that the controls of
    // the row before are gone.
    const Case cases[] = {
        {"idle", Updater::Idle {}, "Vornhelm", "", {"okButton"}, false},
        {"checking", Updater::Checking {}, "Checking for updates…", "Contacting updates.example.", {}, true},
        {"up to date",
         Updater::UpToDate {},
         "Vornhelm is up to date",
         "You have the newest version, 1.4.2.",
         {"okButton"},
         false},
        {"available",
         Updater::Available {release("Fixes.")},
         "Vornhelm 1.5 is available",
         "You have 1.4.2. Your sessions and settings are kept.",
         {"skipButton", "laterButton", "installButton"},
         false},
        {"downloading",
         Updater::Downloading {0.999},
         "Downloading update",
         "From updates.example. It’s checked before installing.",
         {},
         false},
        {"installing",
         Updater::Installing {},
         "Installing update…",
         "Verifying Brakwel’s signature, then Vornhelm restarts.",
         {},
         true},
        {"failed",
         Updater::Failed {"Couldn’t reach updates.example."},
         "Update didn’t finish",
         "Couldn’t reach updates.example.",
         {"okButton"},
         false},
    };
    UpdateSheet sheet(*updater);
    for (const Case& c : cases) {
        updater->setState(c.state);
        settle();
        EXPECT_EQ(sheet.titleLabel()->text(), c.title) << c.name;
        EXPECT_EQ(sheet.subtitleLabel()->text(), c.subtitle) << c.name;
        // Goes through all four names, not just the expected ones, so a button left over from
        // another state fails the row.
        for (const char* name : {"okButton", "skipButton", "laterButton", "installButton"})
            EXPECT_EQ(sheet.button(name) != nullptr, c.buttons.contains(name)) << c.name << " " << name;
        // A download counts as not busy here, because it has a progress bar of its own with a
        // known value.
        EXPECT_EQ(sheet.findChild<QProgressBar*>("busyIndicator") != nullptr, c.busy) << c.name;
    }
    // The download's percent is cut, never rounded up.
    updater->setState(Updater::Downloading {0.42});
    ASSERT_NE(sheet.progressBar(), nullptr);
    // The bar counts in thousandths, so 0.42 becomes 420, while the label shows whole percents.
    EXPECT_EQ(sheet.progressBar()->value(), 420);
    EXPECT_EQ(sheet.progressLabel()->text(), "Downloading… 42%");
    // 0.999 is 99.9 percent; rounded it would read 100% with part of the download still to come.
    updater->setState(Updater::Downloading {0.999});
    EXPECT_EQ(sheet.progressLabel()->text(), "Downloading… 99%");
    EXPECT_EQ(UpdateSheet::wholePercent(1.0), 100);
    EXPECT_EQ(sheet.width(), UpdateSheet::sheetWidth);
}

TEST_F(UpdateSheetTest, NotesArePlainTextInABoxOfAtMost160)
{
    UpdateSheet sheet(*updater);
    // Missing notes and notes that are present but null must look the same: no box at all.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        updater->setState(Updater::Available {release(none)});
        EXPECT_EQ(sheet.notesBox(), nullptr) << "no notes, no box";
    }

    // The tags must come out as typed characters. Read as rich text, they would turn into bold
    // type and an image to load.
    updater->setState(Updater::Available {release("<b>x</b> <img src=\"https://127.0.0.1/t.png\">")});
    ASSERT_NE(sheet.notesLabel(), nullptr);
    EXPECT_EQ(sheet.notesLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.notesLabel()->text(), "<b>x</b> <img src=\"https://127.0.0.1/t.png\">");
    EXPECT_TRUE(sheet.notesLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Short notes fit without scrolling.
    updater->setState(Updater::Available {release(
        "• One\n• Two, a line long enough to wrap once it meets the edge of the box\n• Three\n• Four")});
    // The box gets its real height only when the sheet is laid out, so it is shown and settled
    // before anything is measured.
    sheet.show();
    settle();
    // A scroll bar maximum of 0 means that the whole text fits.
    EXPECT_EQ(sheet.notesBox()->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(sheet.notesBox()->height(), UpdateSheet::notesMaxHeight);

    QStringList lines;
    // Sixty lines are far taller than the box may grow, which forces the scrolling case.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("Line %1 of the notes").arg(i);
    updater->setState(Updater::Available {release(lines.join('\n'))});
    sheet.show();
    settle();
    ASSERT_NE(sheet.notesBox(), nullptr);
    EXPECT_LE(sheet.notesBox()->height(), UpdateSheet::notesMaxHeight);
    EXPECT_GT(sheet.notesBox()->verticalScrollBar()->maximum(), 0) << "long notes scroll inside the box";
    // Limiting the box is what keeps the whole sheet small, however long the notes are.
    EXPECT_LT(sheet.height(), 400);
}

TEST_F(UpdateSheetTest, ButtonsAndKeys)
{
    // An older skipped version is stored first, so finding 1.5 later proves that Skip replaced the
    // value.
    defaults.set("skippedUpdateVersion", QStringLiteral("1.3"));
    UpdateSheet sheet(*updater);
    // Every way out below changes the state or hides the sheet, so each step starts with a fresh
    // offer.
    const auto offer = [this] {
        updater->setState(Updater::Available {release("Fixes.")});
        updater->setShowSheet(true);
    };

    offer();
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(updater->state(), Updater::State(Updater::Idle {})) << "Escape is Later";
    EXPECT_FALSE(updater->showSheet());

    offer();
    // Lets the controls of the previous round be deleted, so the lookup by name finds the button
    // that belongs to this offer.
    settle();
    sheet.button("skipButton")->click();
    EXPECT_EQ(defaults.string("skippedUpdateVersion"), QStringLiteral("1.5"));
    EXPECT_EQ(updater->state(), Updater::State(Updater::Idle {}));
    EXPECT_FALSE(updater->showSheet());

    offer();
    settle();
    sheet.button("laterButton")->click();
    EXPECT_FALSE(updater->showSheet());
    settle();

    offer();
    settle();
    EXPECT_TRUE(sheet.button("installButton")->isDefault());
    EXPECT_TRUE(sheet.button("installButton")->isEnabled());
    // This installation is the package manager's: the sheet stays and says so.
    sheet.button("installButton")->click();
    EXPECT_EQ(
        updater->state(),
        Updater::State(Updater::Failed {"Vornhelm was installed with the system’s package manager. Update it "
                                        "there to get version 1.5."}));
    EXPECT_TRUE(updater->showSheet());

    updater->setState(Updater::Failed {"No."});
    updater->setShowSheet(true);
    settle();
    EXPECT_TRUE(sheet.button("okButton")->isDefault());
    sheet.button("okButton")->click();
    // Unlike Later, which returns the updater to Idle, OK only hides the sheet and leaves the
    // state as it was.
    EXPECT_EQ(updater->state(), Updater::State(Updater::Failed {"No."})) << "OK keeps the failure";
    EXPECT_FALSE(updater->showSheet());

    // While something runs there is no way out.
    for (const Updater::State& busy :
         {Updater::State(Updater::Checking {}), Updater::State(Updater::Downloading {0.5})}) {
        updater->setState(busy);
        updater->setShowSheet(true);
        // reject() is what Escape leads to in a QDialog; during a check or a download it must
        // change neither the flag nor the state.
        sheet.reject();
        EXPECT_TRUE(updater->showSheet());
        EXPECT_EQ(updater->state(), busy);
    }
}

TEST_F(UpdateSheetTest, OneSheetInTheActiveMainWindowFollowsShowSheet)
{
    auto model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    // Registered before any window opens, so both windows have the sheet available and only the
    // active one may show it.
    UpdateSheet::registerSheet(model->sheetRequests(), *updater);
    {
        // The inner scope destroys the windows while the model and the updater still exist.
        WindowRegistry windows(*model);
        ContentView* main = windows.open(mainWindowID);
        const QUuid second = QUuid::createUuid();
        ContentView* other = windows.open(second);
        model->tabsAndWindows().setActiveWindowID(second);

        updater->setState(Updater::Available {release("Fixes.")});
        updater->setShowSheet(true);
        settle();
        EXPECT_EQ(main->sheets().sheet(SheetKind::update), nullptr);
        auto* sheet = qobject_cast<UpdateSheet*>(other->sheets().sheet(SheetKind::update));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->parentWidget(), other) << "a sheet of its window";
        // Counts visible sheets across the whole application, which would also catch a second one
        // outside the two windows.
        int shown = 0;
        for (QWidget* widget : QApplication::allWidgets())
            shown += qobject_cast<UpdateSheet*>(widget) && widget->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1);

        sheet->button("laterButton")->click();
        settle();
        EXPECT_EQ(other->sheets().sheet(SheetKind::update), nullptr) << "closing follows showSheet";

        // A user-started check shows it again at once, with the check under way.
        updater->setShowSheet(true);
        updater->setState(Updater::Checking {});
        settle();
        // Fetched again, because the earlier pointer belongs to a sheet that has been closed.
        sheet = qobject_cast<UpdateSheet*>(other->sheets().sheet(SheetKind::update));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->titleLabel()->text(), "Checking for updates…");
        updater->setState(Updater::UpToDate {});
        // Nothing is settled after the change of state, so the sheet must already have its OK
        // button when setState returns.
        sheet->button("okButton")->click();
        settle();
        EXPECT_FALSE(updater->showSheet());
        EXPECT_EQ(other->sheets().sheet(SheetKind::update), nullptr);
    }
    // Carries out the deletions left behind by the closed windows before the model goes.
    settle();
}

} // namespace
