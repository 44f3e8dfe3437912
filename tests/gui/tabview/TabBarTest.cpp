/*
 * Tests the strip of tabs above a window, its menus, and the drag-and-drop helper the tabs use.
 * The model owns the order of tabs, their windows and the selection; the bar mirrors it, so tests
 * change one side and compare both. Drags are simulated by sending enter and drop events straight
 * to widgets, followed by a turn of the event loop because the drop is handled later. Tests that
 * need real layout show the bar and wait until it is exposed. The remaining tests cover the drop
 * helper's middle rule, its highlight and its watchdog without any model.
 */
#include "gui/tabs/TabBar.h"
#include "ManualWaitScheduler.h"
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/platform/Symbols.h"
#include "gui/tabs/TabItem.h"

#include <QApplication>
#include <QDropEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A fixed id for a second window. Windows are just ids to the model here, so no real window has to
// exist.
const QUuid otherWindow = QUuid::fromString(QStringLiteral("{6d1c2f3e-8a47-4d1b-9a53-3f0c2b9e7d10}"));

// The model uses the settings, and the settings file lies in the temporary folder. The fields are
// declared in that order so that they are destroyed in reverse.
struct BarFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    const QUuid window = mainWindowID;

    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    void TearDown() override
    {
        // Tabs end with the model; a bar made by a test goes first.
        QCoreApplication::processEvents();
    }

    // Appends an unconnected tab to the end of the model's list and places it in the given window.
    // The window is set before the tab joins the list, so a bar that is already watching never
    // sees it in the wrong one.
    std::shared_ptr<TerminalSession> addTab(const QString& name, const QUuid& inWindow,
                                            ConnProtocol proto = ConnProtocol::ssh)
    {
        Session session;
        session.name = name;
        session.host = QStringLiteral("demo");
        session.proto = proto;
        session.port = defaultPort(proto);
        TerminalSession::Services services;
        services.defaults = &defaults;
        auto tab = TerminalSession::create(session, services);
        tab->setWindowID(inWindow);
        auto tabs = model->tabsAndWindows().tabs();
        tabs.append(tab);
        model->tabsAndWindows().setTabs(tabs);
        return tab;
    }

    // The selection is a map from window to tab. It is copied, changed for this tab's window and
    // set back, so other windows keep theirs.
    void select(const std::shared_ptr<TerminalSession>& tab)
    {
        auto selection = model->tabsAndWindows().selectedTabIDs();
        selection.insert(tab->windowID(), tab->id());
        model->tabsAndWindows().setSelectedTabIDs(selection);
    }

    // The order according to the model. Compared with itemTitles, it tells a wrong move from a bar
    // that failed to follow a right one.
    QStringList titlesIn(const QUuid& inWindow) const
    {
        QStringList out;
        for (const auto& tab : model->tabsAndWindows().tabsInWindow(inWindow))
            out << tab->title();
        return out;
    }

    static QStringList itemTitles(const TabBar& bar)
    {
        QStringList out;
        for (TabItem* item : bar.items())
            out << item->tab()->title();
        return out;
    }

    // A drag of `text` entering the item and dropped on its left or right half.
    static void dropOn(TabItem* item, const QString& text, bool rightHalf)
    {
        QMimeData mime;
        mime.setText(text);
        // Three quarters and one quarter of the width lie well clear of the middle, where the side
        // of the drop is decided.
        const QPointF at(rightHalf ? item->width() * 0.75 : item->width() * 0.25, item->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(item, &enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(item, &drop);
        // The drop's handler runs on a later turn of the event loop.
        QApplication::processEvents();
    }
};

TEST_F(BarFixture, DragReordersWithinTheWindow)
{
    auto a = addTab("A", window);
    auto b = addTab("B", window);
    auto c = addTab("C", window);
    select(b);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    ASSERT_EQ(itemTitles(bar), (QStringList {"A", "B", "C"}));

    // Dropping A on the right half of C puts it after C, so A B C becomes B C A. The dragged tab
    // also takes the selection from B.
    dropOn(bar.item(c->id()), TabItem::dragText(a->id()), true);
    EXPECT_EQ(titlesIn(window), (QStringList {"B", "C", "A"}));
    EXPECT_EQ(itemTitles(bar), (QStringList {"B", "C", "A"}));
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(window), a->id());
    EXPECT_TRUE(bar.item(a->id())->isSelected());
    EXPECT_FALSE(ReorderDropState::shared().target().has_value()) << "no insertion line left behind";

    // The left half means before the target: A goes in front of B, and B C A becomes A B C again.
    dropOn(bar.item(b->id()), TabItem::dragText(a->id()), false);
    EXPECT_EQ(titlesIn(window), (QStringList {"A", "B", "C"}));

    // Onto itself, foreign texts, and "tab:" with no id: nothing moves.
    const QStringList refused {TabItem::dragText(a->id()), "s:" + a->id().toString(QUuid::WithoutBraces),
                               "tab:not-an-id", "tab:"};
    // Every text is dropped on A, where A's own drag text must do nothing. On B that text would be
    // a valid move, so texts starting with tab: and longer than ten characters are replaced by x
    // there. The bare tab: has four characters and is sent as it is.
    for (const QString& text : refused) {
        dropOn(bar.item(a->id()), text, true);
        dropOn(bar.item(b->id()), text.startsWith("tab:") && text.size() > 10 ? QString("x") : text, true);
    }
    EXPECT_EQ(titlesIn(window), (QStringList {"A", "B", "C"}));
}

TEST_F(BarFixture, DropTakesTheFirstTabText)
{
    auto a = addTab("A", window);
    auto b = addTab("B", window);
    // The first text with the tab prefix decides alone. If its id cannot be read the drop is
    // refused, even when a good one follows; texts with other prefixes before it are passed over,
    // and later ones are ignored.
    EXPECT_FALSE(TabItem::dropTab(model->tabsAndWindows(), *a, {"hello", "f:Lab"}, false));
    EXPECT_FALSE(
        TabItem::dropTab(model->tabsAndWindows(), *a, {"tab:zzz", TabItem::dragText(b->id())}, false));
    EXPECT_TRUE(
        TabItem::dropTab(model->tabsAndWindows(), *a, {"s:1", TabItem::dragText(b->id()), "tab:zzz"}, false));
    EXPECT_EQ(titlesIn(window), (QStringList {"B", "A"}));
}

TEST_F(BarFixture, DragMovesATabToAnotherWindow)
{
    auto x = addTab("X", window);
    auto y = addTab("Y", window);
    auto z = addTab("Z", otherWindow);
    // Each window has its own selection, so both can have a selected tab at once.
    select(x);
    select(z);
    TabBar first(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
                 window);
    TabBar second(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
                  otherWindow);

    // X was selected in the first window. After the move it is selected in the second, and the
    // first falls back to Y, its one remaining tab.
    dropOn(second.item(z->id()), TabItem::dragText(x->id()), false);
    EXPECT_EQ(titlesIn(window), QStringList {"Y"});
    EXPECT_EQ(titlesIn(otherWindow), (QStringList {"X", "Z"}));
    EXPECT_EQ(x->windowID(), otherWindow);
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(otherWindow), x->id());
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(window), y->id());
    QApplication::processEvents();
    EXPECT_EQ(itemTitles(first), QStringList {"Y"});
    EXPECT_EQ(itemTitles(second), (QStringList {"X", "Z"}));
    EXPECT_TRUE(first.openTabsButton()->parentWidget()->isHidden()) << "one tab: no open-tabs menu";
}

TEST_F(BarFixture, OpenTabsMenuNumbersTheFirstNine)
{
    QList<std::shared_ptr<TerminalSession>> tabs;
    tabs << addTab("T1", window);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    EXPECT_TRUE(bar.openTabsButton()->parentWidget()->isHidden());
    // These tabs are added while the bar exists, so the button must appear as the count passes
    // one. T2 uses telnet to give the menu a second symbol.
    for (int i = 2; i <= 10; ++i)
        tabs << addTab(QStringLiteral("T%1").arg(i), window,
                       i == 2 ? ConnProtocol::telnet : ConnProtocol::ssh);
    // Index 3 is T4. In the menu the selected tab carries a check mark in place of its protocol
    // symbol.
    select(tabs[3]);
    EXPECT_FALSE(bar.openTabsButton()->parentWidget()->isHidden());

    QMenu menu;
    bar.fillOpenTabsMenu(&menu);
    QStringList titles;
    QStringList symbols;
    for (QAction* action : menu.actions()) {
        titles << action->text();
        symbols << action->property("symbol").toString();
    }
    // Numbers stop at nine; the tenth entry is its bare title but can still be chosen, as the
    // trigger below shows.
    EXPECT_EQ(titles,
              (QStringList {"1.  T1", "2.  T2", "3.  T3", "4.  T4", "5.  T5", "6.  T6", "7.  T7", "8.  T8",
                            "9.  T9", "T10"}));
    EXPECT_EQ(symbols[3], "checkmark");
    EXPECT_EQ(symbols[0], symbolName(ConnProtocol::ssh));
    EXPECT_EQ(symbols[1], symbolName(ConnProtocol::telnet));

    menu.actions()[9]->trigger();
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(window), tabs[9]->id());
}

TEST_F(BarFixture, SelectingAHiddenTabScrollsItIntoView)
{
    QList<std::shared_ptr<TerminalSession>> tabs;
    for (int i = 1; i <= 12; ++i)
        tabs << addTab(QStringLiteral("Tab %1").arg(i), window);
    select(tabs[0]);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    // Twelve tabs do not fit in 600 pixels, so the strip has something to scroll.
    bar.resize(600, TabBar::barHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QScrollBar* scroller = bar.strip()->horizontalScrollBar();
    EXPECT_EQ(scroller->value(), 0);

    model->tabsAndWindows().selectTab(tabs[11]->id(), window);
    // The scroll is animated, so its end position is waited for and not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroller->value() == scroller->maximum(); }, 2000));
    const TabItem* last = bar.item(tabs[11]->id());
    // The item's right edge, in strip coordinates, must not pass the right edge of the visible
    // part.
    EXPECT_LE(last->x() + last->width(), scroller->value() + bar.strip()->viewport()->width());

    const int before = scroller->value();
    model->tabsAndWindows().selectTab(std::nullopt, window);
    // A scroll would start from a queued call.
    QApplication::processEvents();
    // An unchanged value alone could mean that an animation has started but not yet moved, so the
    // animations are checked as well.
    for (const QPropertyAnimation* animation : bar.findChildren<QPropertyAnimation*>())
        EXPECT_NE(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(scroller->value(), before) << "clearing the selection scrolls nothing";
}

TEST_F(BarFixture, NewTabButtonOpensALocalShellAndHoldsRecents)
{
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    QMenu menu;
    // Without recent sessions the menu must not end in a lone separator.
    model->sessionLibrary().setRecentIDs({});
    bar.fillNewTabMenu(&menu);
    QStringList entries;
    for (QAction* action : menu.actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(entries, (QStringList {"Local Shell", "Quick Connect…"}));

    QList<Session> sessions;
    QList<QUuid> recents;
    for (int i = 1; i <= 8; ++i) {
        Session s;
        s.name = QStringLiteral("Router %1").arg(i);
        sessions << s;
        recents << s.id;
    }
    model->sessionLibrary().setSessions(sessions);
    model->sessionLibrary().setRecentIDs(recents);
    // The entry exists before its sheet does, but is disabled until the sheet is registered.
    EXPECT_FALSE(menu.actions()[1]->isEnabled()) << "no Quick Connect sheet yet";
    model->sheetRequests().registerSheet(SheetKind::quickConnect);
    // The same menu is filled again. The expected list shows that old entries are replaced, not
    // added to.
    bar.fillNewTabMenu(&menu);
    entries.clear();
    for (QAction* action : menu.actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    // Eight recents are stored and the first six are listed, in their stored order.
    EXPECT_EQ(entries,
              (QStringList {"Local Shell", "Quick Connect…", "-", "Router 1", "Router 2", "Router 3",
                            "Router 4", "Router 5", "Router 6"}));
    menu.actions()[1]->trigger();
    EXPECT_TRUE(model->sheetRequests().showQuickConnect());

    // A local shell from the plus button is neither saved nor counted as recent, so both lists are
    // compared with their earlier state.
    const int savedBefore = int(model->sessionLibrary().sessions().size());
    QTest::mouseClick(bar.newTabButton(), Qt::LeftButton);
    ASSERT_EQ(model->tabsAndWindows().tabs().size(), 1);
    const auto& tab = model->tabsAndWindows().tabs().first();
    EXPECT_EQ(tab->session().name, "Local Shell");
    EXPECT_EQ(tab->session().proto, ConnProtocol::local);
    EXPECT_EQ(tab->windowID(), model->tabsAndWindows().activeWindowID());
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(window), tab->id());
    EXPECT_EQ(model->sessionLibrary().sessions().size(), savedBefore);
    EXPECT_EQ(model->sessionLibrary().recentIDs(), recents);
    // Ends the shell this test opened instead of leaving it to the teardown.
    tab->disconnect();
}

TEST_F(BarFixture, ItemShowsShortcutOrCloseButtonAndAFourLineTooltip)
{
    QList<std::shared_ptr<TerminalSession>> tabs;
    for (int i = 1; i <= 10; ++i)
        tabs << addTab(QStringLiteral("core-sw%1").arg(i), window, ConnProtocol::telnet);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    TabItem* ninth = bar.item(tabs[8]->id());
    TabItem* tenth = bar.item(tabs[9]->id());
    // The hint and the close button take turns: while the close button shows, the hint is empty.
    // The tenth tab has no hint at all.
    EXPECT_EQ(ninth->shortcutHint(), "9");
    EXPECT_EQ(tenth->shortcutHint(), "");
    EXPECT_FALSE(ninth->showsCloseButton());

    // The pointer is simulated by events sent to the item, so the result does not depend on where
    // the real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(ninth, &enter);
    EXPECT_TRUE(ninth->showsCloseButton());
    EXPECT_EQ(ninth->shortcutHint(), "");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ninth, &leave);
    EXPECT_FALSE(ninth->showsCloseButton());

    // Once selected, the tab shows its close button without being hovered.
    QTest::mouseClick(ninth, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(window), tabs[8]->id());
    EXPECT_TRUE(ninth->isSelected());
    EXPECT_TRUE(ninth->showsCloseButton());

    // The status is reached asynchronously, so the tooltip can be compared only after the wait.
    tabs[0]->connect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tabs[0]->status().kind == TerminalSession::Status::Kind::connected; }, 3000));
    EXPECT_EQ(bar.item(tabs[0]->id())->tooltipText(),
              "core-sw1\nTelnet · demo\n● Connected\nRight-click for reconnect, logging, and more\nShortcut: "
                  + keySequence(KeyShortcut::selectTab1).toString(QKeySequence::NativeText));
    // Three line breaks make four lines. The first nine tabs have a fifth line that names their
    // shortcut.
    EXPECT_EQ(tenth->tooltipText().count('\n'), 3) << "no key for the tenth tab";
    EXPECT_EQ(TabItem::statusLine(TerminalSession::Status::disconnected("Connection refused")),
              "● Connection refused — press Enter in the terminal to reconnect");
    // With an empty reason the sentence keeps its form, which leaves two spaces after the dot.
    EXPECT_EQ(TabItem::statusLine(TerminalSession::Status::disconnected("")),
              "●  — press Enter in the terminal to reconnect");
}

TEST_F(BarFixture, ItemKeepsItsSizeAndElidesLongTitlesInTheMiddle)
{
    auto shortTab = addTab("a", window);
    auto longTab = addTab("edge-router-in-the-far-datacenter-building-seven-rack-twelve-east", window);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    bar.resize(1200, TabBar::barHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The bar is much wider than two tabs need, so this shows that items do not stretch beyond
    // their maximum.
    for (TabItem* item : bar.items()) {
        EXPECT_GE(item->width(), TabItem::minimumWidth);
        EXPECT_LE(item->width(), TabItem::maximumWidth);
        EXPECT_EQ(item->height(), TabItem::itemHeight);
    }
    // The cut is made in the middle, so both ends of a long device name stay readable. 0x2026 is
    // the single ellipsis character.
    const QString shown = bar.item(longTab->id())->elidedTitle();
    EXPECT_TRUE(shown.startsWith("edge-")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("east")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(BarFixture, RenameTrimsSpacesAndTabsAndBlankRestoresTheSessionName)
{
    Session saved;
    saved.name = QStringLiteral("core-sw1");
    model->sessionLibrary().setSessions({saved});
    TerminalSession::Services services;
    services.defaults = &defaults;
    auto tab = TerminalSession::create(saved, services);
    // The tab gets no window id here, yet the main window's bar holds an item for it, so a new tab
    // belongs to that window by default.
    model->tabsAndWindows().setTabs({tab});
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    TabItem* item = bar.item(tab->id());

    // Spaces and tabs are removed at both ends, while the single space inside the name stays.
    item->rename(" \tuplink A\t ");
    EXPECT_EQ(tab->title(), "uplink A");
    EXPECT_EQ(tab->customTitle(), "uplink A");
    // A blank name clears the custom title altogether, so title falls back to the name of the
    // session.
    item->rename("  ");
    EXPECT_EQ(tab->title(), "core-sw1");
    EXPECT_FALSE(tab->customTitle().has_value());
    // The newline inside the title is kept; just the trailing space goes.
    item->rename("two\nlines ");
    EXPECT_EQ(tab->title(), "two\nlines");
    // Renaming touches the tab alone, never the saved session.
    EXPECT_EQ(model->sessionLibrary().sessions().first().name, "core-sw1");

    // Editing starts from the tab's current title, not from the session's name.
    item->startRename();
    EXPECT_EQ(item->renameText(), "two\nlines");
}

TEST(ReorderDrop, AfterPastTheMiddleAlongTheAxis)
{
    using Axis = ReorderDrop::Axis;
    struct Case
    {
        Axis axis;
        QPointF at;
        QSizeF size;
        bool after;
    };
    // A point counts as after only when it is strictly past half the size: 50 of 100 is still
    // before, 51 is after. The other coordinate is ignored, as in {90, 9} on a vertical axis of
    // 20, where 9 is less than 10. With a size of zero the middle is 0, so 1 is after and 0 is
    // not.
    const Case cases[] = {
        {Axis::horizontal, {49, 40}, {100, 30}, false}, {Axis::horizontal, {51, 0}, {100, 30}, true},
        {Axis::horizontal, {50, 0}, {100, 30}, false},  {Axis::vertical, {90, 9}, {100, 20}, false},
        {Axis::vertical, {0, 11}, {100, 20}, true},     {Axis::vertical, {0, 1}, {0, 0}, true},
        {Axis::horizontal, {0, 5}, {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReorderDrop::isAfter(c.axis, c.at, c.size), c.after) << c.at.x() << "," << c.at.y();
}

// A cancelled drag may send no leave event, so the state itself looks at the mouse buttons at
// intervals while a target is set. Both the clock and the button query are replaced here, which
// lets the test decide when a check happens and what it sees.
TEST(ReorderDrop, WatchdogClearsALineLeftByACancelledDrag)
{
    const auto clock = std::make_shared<ManualWaitScheduler>();
    ReorderDropState state(clock);
    Qt::MouseButtons held = Qt::LeftButton;
    state.mouseButtons = [&] { return held; };
    state.setTarget(QStringLiteral("a"));
    EXPECT_TRUE(state.isWatching());
    // Time passes with the button down, so the checks made meanwhile must leave the line alone.
    clock->advance(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.target(), QStringLiteral("a")) << "a held button keeps it";
    held = Qt::NoButton;
    // One interval after the release is enough for the next check to see it. The clearing may need
    // a turn of the event loop, hence the wait.
    clock->advance(ReorderDropState::watchMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.target().has_value(); }, 1000));
    // Watching ends together with the target, so no timer keeps running between drags.
    EXPECT_FALSE(state.isWatching());
}

TEST(ReorderDrop, AnotherItemKeepsTheHighlightWhenTheFirstExitsLate)
{
    // The state is declared before the widgets, so it is destroyed after them and the drop helpers
    // never outlive it.
    ReorderDropState state;
    QWidget first;
    QWidget second;
    QStringList dropped;
    QObject* dropA = new ReorderDrop(&first, "a", ReorderDrop::Axis::horizontal, {}, state);
    QObject* dropB = new ReorderDrop(
        &second, "b", ReorderDrop::Axis::horizontal,
        [&](const QStringList& texts, bool) {
            dropped = texts;
            return true;
        },
        state);
    first.resize(100, 30);
    second.resize(100, 30);
    QMimeData mime;
    // The comma and the line break would split the text if the helper treated it as a list; the
    // handler must receive one whole string.
    mime.setText("tab:1,\nsecond line");
    QDragEnterEvent enterFirst(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&first, &enterFirst);
    // 80 of 100 is past the middle, so the state should name b with the insertion line after it.
    QDragEnterEvent enterSecond(QPoint(80, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&second, &enterSecond);
    // Straight to the item's filter: the application would route a leave to the newest target.
    QDragLeaveEvent leaveFirst;
    // The first item's leave arrives after the second item has taken over. An item may clear the
    // target only while it is its own, otherwise the line on b would vanish.
    dropA->eventFilter(&first, &leaveFirst);
    QApplication::processEvents();
    EXPECT_EQ(state.target(), "b");
    EXPECT_TRUE(state.after());

    QDropEvent drop(QPointF(80, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drop reports the text to the handler and clears the shared target.
    dropB->eventFilter(&second, &drop);
    QApplication::processEvents();
    EXPECT_EQ(dropped, QStringList {"tab:1,\nsecond line"});
    EXPECT_FALSE(state.target().has_value());
}

TEST_F(BarFixture, TooltipShowsImportedNamesAsPlainLines)
{
    // The name holds tags and a ready-made entity. Both must appear letter for letter, so neither
    // dropping the tags nor decoding the entity would pass.
    auto tab = addTab("<b>core</b> &amp; edge", window, ConnProtocol::telnet);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    const QString tip = bar.item(tab->id())->toolTip();
    // What the tooltip shows: Qt reads it as markup when it looks like markup.
    QTextDocument shown;
    // The tooltip is read here by the same rule Qt uses to choose between markup and plain text,
    // so the test checks what a person would see, not how the string was escaped.
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QString text = shown.toPlainText();
    // Line breaks in a rich text document come out as special separators and its fixed spaces as
    // no-break ones. They are mapped to ordinary characters so that both forms can be split alike.
    text.replace(QChar::LineSeparator, '\n')
        .replace(QChar::ParagraphSeparator, '\n')
        .replace(QChar::Nbsp, ' ');
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0], "<b>core</b> &amp; edge");
    EXPECT_EQ(lines[1], "Telnet · demo");
    EXPECT_EQ(lines[3], "Right-click for reconnect, logging, and more");
    QTextCursor first(&shown);
    // Selects the first three characters, the literal opening tag, to make sure it is not set in
    // bold.
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 3);
    EXPECT_NE(first.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(BarFixture, AmpersandsInNamesStayInTheMenus)
{
    // In a QAction text a single ampersand marks the next letter as a mnemonic and is not shown,
    // so names must have theirs doubled on the way into a menu.
    auto a = addTab("R&D core", window);
    addTab("Lab", window);
    Session recent;
    recent.name = QStringLiteral("R&D edge");
    recent.host = QStringLiteral("demo");
    model->sessionLibrary().setSessions({recent});
    model->sessionLibrary().setRecentIDs({recent.id});
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);

    // iconText is the entry's text as the menu shows it, mnemonic marks taken out.
    QMenu tabsMenu;
    bar.fillOpenTabsMenu(&tabsMenu);
    EXPECT_EQ(tabsMenu.actions()[0]->iconText(), "1.  R&D core");
    QMenu newTab;
    bar.fillNewTabMenu(&newTab);
    EXPECT_EQ(newTab.actions().last()->iconText(), "R&D edge");
    // The opened tab must carry the original name, not the doubled form made for the menu.
    newTab.actions().last()->trigger();
    EXPECT_EQ(model->tabsAndWindows().tabsInWindow(window).last()->title(), "R&D edge");
    model->tabsAndWindows().tabsInWindow(window).last()->disconnect();
}

TEST_F(BarFixture, SixTabsAt1280KeepTheirTitlesAndShowTheDigit)
{
    QList<std::shared_ptr<TerminalSession>> tabs;
    for (int i = 1; i <= 6; ++i)
        tabs << addTab(QStringLiteral("core-sw%1").arg(i), window);
    select(tabs[0]);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    // A 1280-point window less its 260-point sidebar.
    bar.resize(1020, TabBar::barHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (int i = 0; i < 6; ++i) {
        TabItem* item = bar.item(tabs[i]->id());
        EXPECT_EQ(item->elidedTitle(), tabs[i]->title()) << "width " << item->width();
        // The first tab is selected and shows its close button, so a digit is expected from the
        // second tab on.
        if (i > 0)
            EXPECT_EQ(item->shortcutHint(), QString::number(i + 1));
        EXPECT_TRUE(item->tooltipText().endsWith(
            keySequence(selectTabShortcut(i + 1)).toString(QKeySequence::NativeText)));
    }

    // Squeezed to its least width, a long title keeps eight characters or more: the hint goes first.
    auto crowded = addTab("distribution-switch-building-seven", window);
    bar.resize(400, TabBar::barHeight);
    QCoreApplication::processEvents();
    TabItem* item = bar.item(crowded->id());
    // The width is set by hand to the least allowed, whatever the layout would have given.
    item->resize(TabItem::minimumWidth, TabItem::itemHeight);
    const QString shown = item->elidedTitle();
    // Nine is eight characters of the title plus the ellipsis.
    EXPECT_GE(shown.size(), 9) << shown.toStdString();
}

TEST_F(BarFixture, TabDragsAreRefusedByTextFieldsAndTakenByTabs)
{
    auto a = addTab("A", window);
    auto b = addTab("B", window);
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    // No QDrag takes over the data here, so the test owns it and must keep it alive for all four
    // events.
    std::unique_ptr<QMimeData> mime(TabItem::dragData(a->id()));
    // The tab travels under a format of its own. A line edit accepts dropped text, so plain text
    // here would let a tab's id be typed into any field.
    EXPECT_FALSE(mime->hasText()) << "nothing a text field would type";

    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // The drop is sent even though the enter was refused, to show that the field stays empty in
    // that case too.
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &drop);
    EXPECT_EQ(field.text(), "");

    TabItem* target = bar.item(b->id());
    const QPointF right(target->width() * 0.75, target->height() / 2.0);
    QDragEnterEvent onTab(right.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &onTab);
    EXPECT_TRUE(onTab.isAccepted());
    QDropEvent dropOnTab(right, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropOnTab);
    // The drop takes effect on a later turn of the event loop; on the right half of B it puts A
    // after B.
    QApplication::processEvents();
    EXPECT_EQ(titlesIn(window), (QStringList {"B", "A"}));
}

TEST_F(BarFixture, SymbolsShowWithoutADesktopIconTheme)
{
    // Theme settings belong to the whole process, so they are kept and put back for the tests that
    // follow.
    const QString theme = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    // An icon counts as drawn once any pixel is not fully transparent. An icon that was not found
    // gives an empty image, so the loops do not run and the answer is false.
    auto drawn = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16, 16).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0)
                    return true;
        return false;
    };
    // Goes through the table of all protocols, so one added there without a symbol fails here.
    for (const auto& [proto, text] : EnumTexts<ConnProtocol>::items)
        EXPECT_TRUE(drawn(symbolIcon(symbolName(proto)))) << symbolName(proto).toStdString();

    addTab("A", window, ConnProtocol::serial);
    addTab("B", window, ConnProtocol::local);
    // Two tabs are open, so the open-tabs button is in use and its icon can be checked with the
    // others.
    TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
               window);
    QMenu menu;
    bar.fillOpenTabsMenu(&menu);
    for (QAction* action : menu.actions())
        EXPECT_TRUE(drawn(action->icon())) << action->text().toStdString();
    EXPECT_TRUE(drawn(bar.newTabButton()->icon()));
    EXPECT_TRUE(drawn(bar.openTabsButton()->icon()));
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}

TEST_F(BarFixture, StripIsPaintedInTheChromeColour)
{
    // The palette is shared by the application and is restored after both looks have been tried.
    const QPalette original = QApplication::palette();
    for (const char* look : {"light", "oled"}) {
        SCOPED_TRACE(look);
        QPalette light = original;
        // A known window colour is set so that a strip left in the palette's colour can be told
        // from one painted in the chrome colour.
        light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::WindowText, Qt::black);
        QApplication::setPalette(light);
        defaults.set("appearance", look);
        // Tabs stay in the model between rounds, so the second look is tested with two tabs.
        addTab(QStringLiteral("T-%1").arg(look), window);
        TabBar bar(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                   model->sheetRequests(), window);
        bar.setChrome(AppChrome::current(defaults));
        bar.resize(900, TabBar::barHeight);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        const QColor chrome = AppChrome::current(defaults).chromeColor;
        // If the two colours were equal, the pixel checks below would pass without anything being
        // painted.
        ASSERT_NE(chrome.rgb(), QColor(0xef, 0xef, 0xef).rgb());
        const QImage image = bar.grab().toImage();
        // Left of the first tab, in the strip's empty end, and around the new-tab button.
        const QPoint empty = bar.strip()->mapTo(&bar, QPoint(bar.strip()->width() - 20, 4));
        // Points are given in the child's coordinates and mapped to the bar, since the grabbed
        // image covers the whole bar.
        const QPoint besidePlus = bar.newTabButton()->parentWidget()->mapTo(&bar, QPoint(2, 2));
        for (const QPoint& at : {QPoint(3, 10), empty, besidePlus})
            EXPECT_EQ(image.pixelColor(at).rgb(), chrome.rgb()) << at.x() << "," << at.y();
    }
    QApplication::setPalette(original);
}

} // namespace
