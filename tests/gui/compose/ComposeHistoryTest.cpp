/*
 * Drives the compose history end to end: sample entries go into the shared state, and the tests
 * check what the list, its search, its menus and its buttons make of them. Entries stand newest
 * first in the state and in the rows, while copying and sending again work through a selection
 * oldest first. A search may finish later than the call that starts it, so a test settles the view
 * before it reads counts. The last test stands apart from the fixture and holds the search's
 * matcher against Qt's own caseless search.
 */
#include "ComposeFixture.h"
#include "gui/compose/ComposeHistoryView.h"

#include "gui/compose/ComposeConfirmation.h"
#include "gui/compose/ComposeHistoryModel.h"
#include "gui/compose/ComposePane.h"
#include "gui/compose/ComposeTextView.h"
#include "gui/compose/HistoryRow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The state, clock, tabs and sheets come from ComposeFixture, so a view, a pane and a confirmation
// made in one test work on the same objects. They are locals of the test body and go before the
// fixture does.
struct ComposeHistoryTest
    : ::testing::Test
    , ComposeFixture
{
    // Three entries, newest first: "c" (two lines more), "b" to an error target, "a".
    void seed()
    {
        // The clock is read once, so the entries lie exactly 60 seconds apart and their order does
        // not depend on how fast the lines run.
        const QDateTime now = clock->now();
        state->setHistory({
            {QUuid::createUuid(), now, QStringLiteral("interface Gi1/0/3\n description c\n shut"),
             QStringLiteral("core-sw1")},
            {QUuid::createUuid(), now.addSecs(-60), QStringLiteral("show log"), QStringLiteral("ERR-edge")},
            {QUuid::createUuid(), now.addSecs(-120), QStringLiteral("show errors"),
             QStringLiteral("core-sw1")},
        });
    }

    // The view can be made before or after seed(), and it picks up later changes of the state by
    // itself.
    std::unique_ptr<ComposeHistoryView> makeView()
    {
        auto view = std::make_unique<ComposeHistoryView>(*state, defaults, tabs, sheets);
        view->resize(700, 300);
        view->show();
        return view;
    }

    // Separators are left out here, so positions in this list can differ from positions in
    // menu->actions().
    static QStringList actionTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    }

    // The search's last batch has arrived.
    static void settle(ComposeHistoryView& view)
    {
        // Asked first because a search that has already ended sends no further signal, and the
        // wait would run into its five seconds. The assertion needs a void function and leaves
        // just this helper, not the calling test.
        if (view.filter()->isSearching()) {
            QSignalSpy finished(view.filter(), &ComposeHistoryFilter::searchFinished);
            ASSERT_TRUE(finished.wait(5000));
        }
    }

    // Rows count within the filter, not the model behind it; the two agree while no search is
    // active.
    void select(ComposeHistoryView& view, std::initializer_list<int> rows)
    {
        // The Select flag adds to what is selected, so without clearing, rows of an earlier call
        // would stay in.
        view.list()->clearSelection();
        for (int row : rows)
            view.list()->selectionModel()->select(view.filter()->index(row, 0), QItemSelectionModel::Select);
    }
};

TEST_F(ComposeHistoryTest, EmptyStatesAndSearch)
{
    // Made before any entry exists, so the checks after seed() also prove that an open view
    // follows the state.
    auto view = makeView();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle()->text(), "Nothing sent yet");
    EXPECT_EQ(view->countLabel()->text(), "0 sent");
    EXPECT_FALSE(view->clearButton()->isEnabled());

    seed();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(view->countLabel()->text(), "3 sent");
    EXPECT_TRUE(view->clearButton()->isEnabled());

    // One match by its target, one by its text, any letter case.
    view->searchField()->setText(QStringLiteral("ERR"));
    settle(*view);
    EXPECT_EQ(view->countLabel()->text(), "2 sent");
    // A query of blanks filters nothing, so all three entries return instead of the texts that
    // contain three spaces.
    view->searchField()->setText(QStringLiteral("   "));
    settle(*view);
    EXPECT_EQ(view->countLabel()->text(), "3 sent");
    view->searchField()->setText(QStringLiteral("nothing like it"));
    settle(*view);
    // The same empty state serves a search without matches, told apart by its title, and the count
    // is that of the matches, not of the history.
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle()->text(), "No matches");
    EXPECT_EQ(view->countLabel()->text(), "0 sent");
}

TEST_F(ComposeHistoryTest, ListFollowsTheHistoryRowByRow)
{
    seed();
    // Built after seeding, so the spies below see just the later changes.
    ComposeHistoryModel model(*state);
    // Checks the model's signals and indexes on every change and aborts at the first broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    addTab(QStringLiteral("core-sw1"));
    state->setText(QStringLiteral("show clock"));
    state->send();
    ASSERT_EQ(inserted.size(), 1);
    // The signal's arguments are parent, first row and last row, so index 1 is the first row: a
    // sent text enters at the top.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(model.entry(0).text, "show clock");
    // The history now reads "show clock", "interface…", "show log", "show errors", so index 2 is
    // "show log".
    auto kept = state->history();
    kept.removeAt(2);
    // The state gets a whole new list, yet the model must compare it with its rows and report one
    // removal. A reset would cost an attached view its selection and scroll position.
    state->setHistory(kept);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.entries(), state->history());
}

TEST_F(ComposeHistoryTest, RowsShowFirstLineMoreLinesAndDate)
{
    // Counts the lines after the first: two line feeds give "+2 lines", and a single line gives an
    // empty text.
    EXPECT_EQ(HistoryRow::moreLinesText(QStringLiteral("a\nb\nc")), "+2 lines");
    EXPECT_EQ(HistoryRow::moreLinesText(QStringLiteral("a")), "");
    // A fixed locale and a fixed "now" keep the expected texts the same on every machine and day.
    const QLocale c = QLocale::c();
    const QDateTime now(QDate(2026, 12, 16), QTime(21, 15, 0));
    EXPECT_EQ(HistoryRow::dateText(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)), now, c), "09:05:07");
    // An earlier day: month, day (in the locale's order) and hour:minute.
    EXPECT_EQ(HistoryRow::dateText(QDateTime(QDate(2026, 11, 3), QTime(14, 30, 59)), now, c), "3 Nov 14:30");
    // Tool tips accept rich text, so a sent command is escaped; otherwise its angle brackets would
    // be read as markup and vanish.
    const QString tip = ComposeHistoryModel::toolTip(
        {QUuid::createUuid(), now, QStringLiteral("<b>show</b>"), QStringLiteral("core-sw1")});
    EXPECT_TRUE(tip.contains(QStringLiteral("Sent to core-sw1 at ")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;show&lt;/b&gt;")));
}

TEST_F(ComposeHistoryTest, MenusCopyAndDelete)
{
    seed();
    auto view = makeView();
    select(*view, {0, 1, 2});
    // Row 1 is part of the selection, so the menu speaks for all three rows.
    QMenu* menu = view->contextMenu(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(menu), (QStringList {"Load 3 into Compose", "Copy 3", "Delete 3"}));
    // This index counts separators too, so it relies on none standing before "Copy 3".
    menu->actions()[1]->trigger();
    // Rows 2, 1 and 0 in that order, joined by line feeds: a pasted copy runs in the order it was
    // first sent.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "show errors\nshow log\ninterface Gi1/0/3\n description c\n shut");

    // A row outside the selection: its own menu; deleting it keeps the others and clears the selection.
    select(*view, {0, 1});
    menu = view->contextMenu(2);
    EXPECT_EQ(actionTexts(menu),
              (QStringList {"Send Again", "Load into Compose", "Add to End of Compose", "Copy",
                            "Save as Command…", "Delete"}));
    // Delete is the last action; it takes row 2, "show errors", and spares the two selected rows.
    menu->actions().last()->trigger();
    EXPECT_EQ(state->history().size(), 2);
    EXPECT_EQ(state->history().last().text, "show log");
    EXPECT_TRUE(view->selectedIDs().isEmpty());
}

TEST_F(ComposeHistoryTest, SaveAsCommandOnlyProposes)
{
    // The name is the first line cut to 40 characters, so 60 times "x" yields 40.
    EXPECT_EQ(ComposeHistoryView::commandName(QString(60, u'x') + QStringLiteral("\nmore")),
              QString(40, u'x'));
    EXPECT_EQ(ComposeHistoryView::commandName(QStringLiteral("\n\n")), "From history");
    // Empty lines are skipped, but a line of blanks is not empty and is taken untrimmed. With
    // nothing but empty lines, as above, the fixed name steps in.
    EXPECT_EQ(ComposeHistoryView::commandName(QStringLiteral("\n  \nshow")), "  ");
    auto view = makeView();
    // Compared again at the end: the command goes to the editing sheet as a proposal, and the
    // library stays as it was until someone saves it.
    const auto before = app.model->commandLibrary().commands().size();
    view->saveAsCommand(
        {QUuid::createUuid(), clock->now(), QStringLiteral("show run\nshow ver"), QStringLiteral("t")});
    ASSERT_TRUE(sheets.editingCommand().has_value());
    EXPECT_EQ(sheets.editingCommand()->name, "show run");
    EXPECT_EQ(sheets.editingCommand()->group, "Saved from Compose");
    EXPECT_EQ(sheets.editingCommand()->text, "show run\nshow ver");
    EXPECT_EQ(app.model->commandLibrary().commands().size(), before);
}

TEST_F(ComposeHistoryTest, SendAgainOldestFirstAndConfirmedInTurn)
{
    seed();
    auto view = makeView();
    addTab(QStringLiteral("core-sw1"));
    // A double-click on a selection of two sends both, the older first.
    select(*view, {1, 2});
    // The signal is emitted directly in place of a mouse event. Row 1 lies in the selection, so
    // both rows are sent.
    Q_EMIT view->list()->doubleClicked(view->filter()->index(1, 0));
    // Each line goes out with a carriage return, the way a terminal sends Return.
    EXPECT_EQ(*sent[0], "show errors\rshow log\r");
    EXPECT_EQ(state->history()[0].text, "show log");
    EXPECT_EQ(state->history()[1].text, "show errors");
    // Sending again adds new entries and leaves the old ones: three plus two.
    EXPECT_EQ(state->history().size(), 5);

    // Two targets: one alert per entry, in order.
    addTab(QStringLiteral("core-sw2"));
    tabs.setSendToAllTabs(true);
    // Has to exist before the send, since it turns the state's open question into the alert.
    ComposeConfirmation confirmation(*state);
    // The two new entries pushed the old ones down, so rows 3 and 4 are the first "show log" and
    // "show errors".
    select(*view, {3, 4});
    view->sendAgain(view->selectedIDs());
    ASSERT_NE(confirmation.alert(), nullptr);
    ASSERT_TRUE(state->confirm().has_value());
    EXPECT_EQ(state->confirm()->text, "show errors");
    for (QAbstractButton* button : confirmation.alert()->buttons())
        if (button->text() == QLatin1String("Send to 2 Tabs"))
            button->click();
    // Answering the first question brings up the next entry's; the second is not sent on the
    // strength of the first answer.
    ASSERT_TRUE(state->confirm().has_value());
    EXPECT_EQ(state->confirm()->text, "show log");
}

TEST_F(ComposeHistoryTest, LoadIsUndoableAndClearAsks)
{
    seed();
    // Loading is undone through the pane's editor, which keeps the undo steps, so a pane has to be
    // there before the button is clicked.
    ComposePane pane(*state, defaults, tabs, sheets, false);
    pane.show();
    auto view = makeView();
    state->setText(QStringLiteral("my draft"));
    select(*view, {0});
    view->loadButton()->click();
    EXPECT_EQ(state->text(), "interface Gi1/0/3\n description c\n shut");
    EXPECT_EQ(state->tab(), ComposeState::PaneTab::compose);
    pane.editor()->undo();
    EXPECT_EQ(state->text(), "my draft");

    // The box is returned while it is still open, so the test can read it and click its buttons.
    QMessageBox* ask = view->askClearAll();
    EXPECT_EQ(ask->text(), "Clear all history?");
    EXPECT_EQ(ask->informativeText(), "This removes all 3 entries.");
    ask->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(state->history().size(), 3);
    ask = view->askClearAll();
    for (QAbstractButton* button : ask->buttons())
        if (button->text() == QLatin1String("Clear History"))
            button->click();
    EXPECT_TRUE(state->history().isEmpty());
    // Has the history written out now, so that the file can be read at once.
    state->flush();
    QFile file(state->historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Clearing leaves a file with an empty array, not a missing file or the old entries.
    EXPECT_EQ(file.readAll(), "[]");
}

// The search's own matcher finds what a case-insensitive QString search finds, for ASCII queries
// (its skipping path) and others alike.
TEST(HistoryMatcher, FindsWhatACaselessSearchFinds)
{
    // Ignoring case, the Kelvin sign equals "k" and the long s equals "s". An ASCII query can
    // therefore match text outside ASCII, which a matcher comparing ASCII letters alone would
    // miss.
    const QString kelvin = QString(QChar(0x212A));
    const QString longS = QString(QChar(0x017F));
    // Besides plain hits, the table has texts that nearly match. "ababac" in "abababac" fails on
    // its sixth character at position 0 and fits at position 2, so a skip that is too long would
    // jump over it.
    const struct
    {
        QString text;
        QString query;
    } cases[] = {
        {"shutdown ERR-DISABLED", "err-disabled"},
        {"err-disable", "err-disabled"},
        {"ERR-DISABLED at the start", "Err-Disabled"},
        {"at the end: err-disabled", "ERR-disabled"},
        {"eeeeeeeerr-dis", "eerr"},
        {"abababac", "ababac"},
        {"x", "x"},
        {"", "x"},
        {"short", "a longer query than the text"},
        {"vlan 1\nvlan 10\n", "VLAN 10"},
        {"caf\u00E9 fail", "FAIL"},
        {"caf\u00C9", "caf\u00E9"},
        {"LIN" + kelvin + " up", "link"},
        {"ba" + longS + "e", "BASE"},
        {"\U0001F600 port 1", "PORT 1"},
        {"portk", "port" + kelvin},
        {"no match here", "zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.query.toStdString());
        // The expected answer is computed by Qt, so a new case needs just a text and a query.
        EXPECT_EQ(HistoryMatcher(c.query).contains(c.text),
                  QStringView(c.text).contains(c.query, Qt::CaseInsensitive));
    }
    // Every position of a long text, found and not found.
    QString text(5000, u'a');
    // The single "B" makes "aab" match at 4319, while "bb" would need two in a row and has to fail
    // after the whole text.
    text[4321] = u'B';
    EXPECT_TRUE(HistoryMatcher("aab").contains(text));
    EXPECT_FALSE(HistoryMatcher("bb").contains(text));
}

} // namespace
