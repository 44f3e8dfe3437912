/*
 * Builds a WelcomeView over a test application model and checks which cards it shows and what a
 * click, a menu action or a drop changes. Saved sessions and recent IDs go into the session
 * library, the view draws its cards from there, and the checks read the result back from the
 * cards, the library or the list of opened tabs. Recents that match a saved session put the view
 * in recent mode; otherwise it lists the saved sessions. Tests therefore add sessions first, then
 * set the recents that refer to them by name.
 */
#include "gui/tabs/WelcomeView.h"
#include "TestAppModel.h"

#include "gui/platform/KeyShortcuts.h"
#include "gui/tabs/TerminalArea.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct WelcomeViewTest : ::testing::Test
{
    TestAppModel app;
    // Bound to the model inside app, so it has to stay declared after app.
    SessionLibrary& library = app.model->sessionLibrary();

    // The caller holds the view in a local, so it is destroyed before the fixture's app and
    // library that it was built from. It is shown at a fixed size because the column count and
    // card widths depend on a real layout.
    std::unique_ptr<WelcomeView> makeView()
    {
        auto view = std::make_unique<WelcomeView>(app.defaults, library, app.model->tabsAndWindows(),
                                                  app.model->sheetRequests());
        view->resize(1000, 800);
        view->show();
        return view;
    }

    // Replaces the library's sessions with s0, s1 and so on up to count - 1, in that order.
    void addSessions(int count)
    {
        QList<Session> sessions;
        for (int i = 0; i < count; ++i)
            sessions.append(app.make(QString("s%1").arg(i)));
        library.setSessions(sessions);
    }

    void setRecents(const QStringList& names)
    {
        QList<QUuid> ids;
        for (const QString& name : names)
            ids.append(app.idOf(name));
        library.setRecentIDs(ids);
    }

    // Reads the recents through the sessions they resolve to, so an ID without a saved session
    // would not appear here although recentIDs() may still hold it.
    QStringList recentNames() const
    {
        QStringList names;
        for (const Session& s : library.recentSessions())
            names << s.name;
        return names;
    }

    static QStringList cardNames(const WelcomeView& view)
    {
        QStringList names;
        for (RecentCard* card : view.sessionCards())
            names << card->session().name;
        return names;
    }
};

TEST_F(WelcomeViewTest, EmptyLibraryShowsTheHeaderAndTheActionCardsOnly)
{
    auto view = makeView();
    EXPECT_EQ(view->findChild<QLabel*>("productName")->text(), "Vornhelm");
    EXPECT_EQ(view->findChild<QLabel*>("kindsLine")->text(), "SSH · Telnet · Serial · Remote Desktop");
    ASSERT_EQ(view->actionCards().size(), 3);
    // The expected shortcut is formatted from the same key sequence at run time, so the check
    // holds wherever the native text differs.
    EXPECT_EQ(view->actionCards()[2]->toolTip(),
              "Local Shell — Open a shell on this computer ("
                  + keySequence(KeyShortcut::newLocalShellTab).toString(QKeySequence::NativeText) + ")");
    EXPECT_TRUE(view->sectionTitle().isEmpty());
    EXPECT_TRUE(view->sessionCards().isEmpty());

    // The cards whose sheets nobody presents are disabled; they follow the registrations.
    EXPECT_FALSE(view->actionCards()[0]->isEnabled());
    EXPECT_FALSE(view->actionCards()[1]->isEnabled());
    EXPECT_TRUE(view->actionCards()[2]->isEnabled());
    // Registering the two sheets has to enable their cards: click() on a disabled button does
    // nothing, so the requests checked below could not arise otherwise.
    app.model->sheetRequests().registerSheet(SheetKind::quickConnect);
    app.model->sheetRequests().registerSheet(SheetKind::sessionEditor);
    view->actionCards()[0]->click();
    EXPECT_TRUE(app.model->sheetRequests().showQuickConnect());
    view->actionCards()[1]->click();
    ASSERT_TRUE(app.model->sheetRequests().editingSession().has_value());
    EXPECT_FALSE(library.contains(app.model->sheetRequests().editingSession()->id)) << "a new session";
}

TEST_F(WelcomeViewTest, SavedModeShowsTheFirstSixWithoutRemoving)
{
    addSessions(8);
    // Recents that name only deleted sessions count as none.
    library.setRecentIDs({QUuid::createUuid()});
    auto view = makeView();
    EXPECT_FALSE(view->isRecentMode());
    EXPECT_EQ(view->sectionTitle(), "SAVED SESSIONS");
    // isHidden() reports the button's own hidden state, whatever its parents' visibility.
    EXPECT_TRUE(view->clearRecentButton()->isHidden());
    // Eight sessions are saved and six fit, so s6 and s7 are left out.
    EXPECT_EQ(cardNames(*view), (QStringList {"s0", "s1", "s2", "s3", "s4", "s5"}));
    for (RecentCard* card : view->sessionCards())
        EXPECT_EQ(card->removeButton(), nullptr);
    // Made without a parent, so the test has to own the menu. Saved mode offers only Connect,
    // while recent mode adds a second action.
    std::unique_ptr<QMenu> menu(view->makeCardMenu(*view->sessionCards()[0], nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Connect");
    menu->actions()[0]->trigger();
    EXPECT_EQ(app.opened, QStringList {"tab s0"});

    // No drop is taken in saved mode.
    const QList<QUuid> recents = library.recentIDs();
    // The second argument is the recent mode flag and the last one picks the right half of the
    // card. The library still holds the unknown ID set above, so an unchanged list shows that the
    // refused drop wrote nothing.
    EXPECT_FALSE(WelcomeView::dropOnCard(library, false, app.idOf("s1"),
                                         {RecentCard::dragText(app.idOf("s2"))}, false));
    EXPECT_EQ(library.recentIDs(), recents);
}

TEST_F(WelcomeViewTest, RecentModeRemovesReordersAndClears)
{
    addSessions(8);
    // The reverse of the saved order, so cards listed in saved order could not pass for recents.
    setRecents({"s7", "s6", "s5", "s4", "s3", "s2", "s1", "s0"});
    auto view = makeView();
    EXPECT_TRUE(view->isRecentMode());
    EXPECT_EQ(view->sectionTitle(), "RECENT");
    EXPECT_EQ(cardNames(*view), (QStringList {"s7", "s6", "s5", "s4", "s3", "s2"}));
    ASSERT_NE(view->sessionCards()[1]->removeButton(), nullptr);
    EXPECT_EQ(view->sessionCards()[1]->objectName(),
              "recent-" + app.idOf("s6").toString(QUuid::WithoutBraces).toUpper());
    // Removing s6 leaves seven recents: s1 takes the sixth place and s0 still waits outside.
    view->sessionCards()[1]->removeButton()->click();
    EXPECT_EQ(cardNames(*view), (QStringList {"s7", "s5", "s4", "s3", "s2", "s1"})) << "the seventh moves in";
    EXPECT_EQ(library.sessions().size(), 8) << "the saved session stays";
    std::unique_ptr<QMenu> menu(view->makeCardMenu(*view->sessionCards()[0], nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Remove from Recent");

    // Reordering: D onto the left or right half of B.
    setRecents({"s0", "s1", "s2", "s3"});
    const QString dragged = RecentCard::dragText(app.idOf("s3"));
    // The prefix "recent:" is seven characters long, so mid(7) is the ID alone, which has to be in
    // upper case.
    EXPECT_TRUE(dragged.startsWith("recent:") && dragged.mid(7) == dragged.mid(7).toUpper());
    // Text that is no recent card, here "tab:x", is passed over and the next entry is used.
    // Dropped on the left half of s1, s3 lands before it.
    EXPECT_TRUE(WelcomeView::dropOnCard(library, true, app.idOf("s1"), {"tab:x", dragged}, false));
    EXPECT_EQ(recentNames(), (QStringList {"s0", "s3", "s1", "s2"}));
    setRecents({"s0", "s1", "s2", "s3"});
    // Read in any case.
    EXPECT_TRUE(WelcomeView::dropOnCard(library, true, app.idOf("s1"), {dragged.toLower()}, true));
    // With the right half chosen, s3 lands after s1 instead of before it.
    EXPECT_EQ(recentNames(), (QStringList {"s0", "s1", "s3", "s2"}));
    EXPECT_FALSE(WelcomeView::dropOnCard(library, true, app.idOf("s1"), {"recent:not-an-id", dragged}, true))
        << "a bad id refuses the drop and nothing later is read";
    EXPECT_FALSE(WelcomeView::dropOnCard(library, true, app.idOf("s1"), {"plain text"}, true));
    // Neither refused drop moved anything: this is still the order left by the last accepted one.
    EXPECT_EQ(recentNames(), (QStringList {"s0", "s1", "s3", "s2"}));

    // The real drop on a card, on its right half.
    RecentCard* target = view->sessionCards()[0];
    // The drop position is computed from the card's width, so the layout must have given the card
    // its real size first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->width() > 100; }, 2000));
    QMimeData mime;
    mime.setText(RecentCard::dragText(app.idOf("s2")));
    // Three quarters across lies in the right half, so s2 should land just after s0, the first
    // card.
    const QPointF at(target->width() * 0.75, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Polled for up to two seconds, so a reorder applied only after the drop event returns also
    // passes.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return recentNames() == QStringList {"s0", "s2", "s1", "s3"};
        },
        2000))
        << recentNames().join(' ').toStdString();

    view->clearRecentButton()->click();
    EXPECT_EQ(app.defaults.stringList("recentSessions"), QStringList {});
    // Clearing stores an empty list instead of removing the key; the list check alone could not
    // tell the two apart.
    EXPECT_TRUE(app.defaults.contains("recentSessions"));
    EXPECT_FALSE(view->isRecentMode());
    EXPECT_EQ(view->sectionTitle(), "SAVED SESSIONS");
}

TEST_F(WelcomeViewTest, LocalShellOpensAnUnsavedTabAndLeavesTheRecents)
{
    addSessions(2);
    setRecents({"s1"});
    auto view = makeView();
    view->actionCards()[2]->click();
    EXPECT_EQ(app.opened, QStringList {"tab Local Shell"});
    ASSERT_EQ(app.model->tabsAndWindows().tabs().size(), 1);
    EXPECT_EQ(app.model->tabsAndWindows().tabs()[0]->session().proto, ConnProtocol::local);
    // The tab's session exists only in the tab: it is neither saved in the library nor added to
    // the recents.
    EXPECT_FALSE(library.contains(app.model->tabsAndWindows().tabs()[0]->session().id));
    EXPECT_EQ(recentNames(), QStringList {"s1"});

    // A card connects its session.
    view->sessionCards()[0]->click();
    // The only recent is s1, so the first card is s1 and not the first saved session.
    EXPECT_EQ(app.opened.last(), "tab s1");
}

TEST_F(WelcomeViewTest, ColumnsAreAtLeastTheirMinimumWide)
{
    // Even a width below one card gives one column. 472 holds two cards of 230 with 12 left
    // between them, and 760 holds three but not four, which would need at least 920.
    EXPECT_EQ(WelcomeView::columnsFor(229), 1);
    EXPECT_EQ(WelcomeView::columnsFor(230), 1);
    EXPECT_EQ(WelcomeView::columnsFor(472), 2);
    EXPECT_EQ(WelcomeView::columnsFor(760), 3);
    addSessions(6);
    auto view = makeView();
    EXPECT_EQ(view->columnCount(), 3);
    for (RecentCard* card : view->sessionCards())
        EXPECT_GE(card->width(), 230 - 8) << "the card surface is at least 230 wide with its shadow room";
    // Two cards need at least 460, so 420 leaves room for one column. The new count may come only
    // once the resize is handled, hence the wait.
    view->resize(420, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->columnCount() == 1; }, 2000));
}

} // namespace
