/*
 * Drives a real cheat sheet window over a real store, compose state and tab model, with time, file
 * choice and the network side replaced by test doubles. The fixture builds the store and compose
 * state before each test, and a test then makes its window from them, so store changes, searches,
 * edits and clicks act on the same objects the checks read. Commands sent to a tab end up as
 * strings in one shared list. Delayed effects appear only when a test advances the manual clock.
 */
#include "gui/bars/CheatSheetsWindow.h"
#include "core/bars/CheatStore.h"
#include "core/compose/ComposeState.h"
#include "core/model/WindowIDs.h"
#include "gui/bars/CheatLine.h"

#include "ManualWaitScheduler.h"
#include "RecordingTransport.h"
#include "TestAppModel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Starter sheets get the folder "Starter" and a test's own sheets an empty one; the window lists
// the latter under "My Sheets".
CheatSheet sheet(const QString& name, const QString& text, bool starter = false)
{
    CheatSheet s;
    s.name = name;
    s.text = text;
    s.starter = starter;
    s.folder = starter ? QStringLiteral("Starter") : QString();
    return s;
}

class CheatSheetsWindowTest : public ::testing::Test
{
protected:
    // Must stay the first member: tabs is bound through app.model, and members are initialised in
    // the order they are declared.
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    // One clock serves both the store and the compose state. It is declared before them, as is the
    // data folder, so both outlive the objects that use them: members are destroyed in reverse
    // order.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    QTemporaryDir data;
    std::unique_ptr<CheatStore> store;
    std::unique_ptr<ComposeState> compose;
    // Shared with the transport of every tab the fixture makes. Entries have the form "tab
    // name:bytes", such as "sw2:show version\r", so a check sees both what was sent and where.
    std::shared_ptr<QStringList> sent = std::make_shared<QStringList>();
    QStringList chosenFiles;
    int composeShown = 0;

    void SetUp() override
    {
        // No starter sheets: the store starts empty.
        store = std::make_unique<CheatStore>(
            CheatStore::Services {data.path(), *clock, [] { return std::optional<QByteArray>(); }});
        ComposeState::Services services;
        services.defaults = &app.defaults;
        services.dataFolder = data.path();
        services.clock = clock;
        services.tabs = &tabs;
        compose = std::make_unique<ComposeState>(services);

        // The current hooks are taken, only makeTab is replaced, and the set is put back, so the
        // other hooks stay as the model had them.
        TabsAndWindows::OpenHooks hooks = tabs.openHooks();
        hooks.makeTab = [this](const Session& session) {
            TabServices tab = quietTabServices(app.defaults);
            tab.planner = [this](const Session& s) {
                TabConnectPlan plan;
                plan.transport = makeTransport<RecordingTransport>(sent, s.name);
                // Connected from the start, so a test can send right after openSession without
                // driving a connection first.
                plan.connectedAtOnce = true;
                return plan;
            };
            return TerminalSession::create(session, tab);
        };
        tabs.setOpenHooks(hooks);
    }
    std::unique_ptr<CheatSheetsWindow> makeWindow()
    {
        CheatSheetsWindow::Hooks hooks;
        // The list is read through this at each call, so a test can change chosenFiles after the
        // window is made.
        hooks.chooseFiles = [this](QWidget*) { return chosenFiles; };
        hooks.showCompose = [this] { ++composeShown; };
        auto window = std::make_unique<CheatSheetsWindow>(*store, *compose, tabs, hooks);
        window->resize(760, 560);
        // Needed for showsHint: isVisible is false for a child of a window that was never shown,
        // whatever the hint's own state.
        window->show();
        return window;
    }
    // Gives one string per section, such as "My Sheets: Untitled,ospf.basics,bgp". Items are read
    // without asking whether they are hidden, so a search passes these checks only if it takes
    // non-matching sheets and empty sections out of the tree.
    static QStringList listed(const CheatSheetsWindow& window)
    {
        QStringList rows;
        QTreeWidget* list = window.list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* section = list->topLevelItem(i);
            QStringList names;
            for (int j = 0; j < section->childCount(); ++j)
                names.append(section->child(j)->text(0));
            rows.append(section->text(0) + ": " + names.join(","));
        }
        return rows;
    }
    static bool showsHint(const CheatSheetsWindow& window) { return window.pickHint()->isVisible(); }
};

TEST_F(CheatSheetsWindowTest, ListsSearchesAndShowsLines)
{
    auto empty = makeWindow();
    EXPECT_TRUE(showsHint(*empty));
    EXPECT_EQ(empty->pickHint()->text(), "Pick a cheat sheet, or click + to make your own.");
    EXPECT_TRUE(listed(*empty).isEmpty());
    EXPECT_FALSE(empty->deleteButton()->isEnabled());
    empty.reset();

    // The text covers each kind of row: "## word" becomes the heading "# word", a lone "#" an
    // empty heading, the line of blanks a gap, and the final newline one more gap. Only the two
    // commands count as lines, with their outer blanks kept.
    store->setSheets({sheet("Routing", "## word\n#\n \t\n  show ip route \nshow ip ospf neighbor\n", true),
                      sheet("Mine", "uptime"), sheet("Linux", "ip -br a", true)});
    auto window = makeWindow();
    EXPECT_EQ(listed(*window), QStringList({"My Sheets: Mine", "Starter: Routing,Linux"}));
    ASSERT_TRUE(window->selectedSheet()) << "the first sheet is chosen when the window shows";
    // First means first in the store: Routing is chosen although Mine stands above it in the list.
    EXPECT_EQ(window->selectedSheet()->name, "Routing");
    EXPECT_EQ(window->titleLabel()->text(), "Routing");
    EXPECT_EQ(window->shownRows(),
              QStringList({"# word", "# ", "gap", "  show ip route ", "show ip ospf neighbor", "gap"}));
    ASSERT_EQ(window->lines().size(), 2);
    EXPECT_EQ(window->lines()[0]->text(), "  show ip route ");

    // Matches the sheet's text without regard to case: "OSPF" finds "show ip ospf neighbor".
    window->searchField()->setText("OSPF");
    EXPECT_EQ(listed(*window), QStringList({"Starter: Routing"}));
    window->searchField()->setText("uptime");
    EXPECT_EQ(listed(*window), QStringList({"My Sheets: Mine"}));
    EXPECT_EQ(window->selectedSheet()->name, "Routing") << "the search hides it, the selection stays";
    EXPECT_FALSE(showsHint(*window));
    window->searchField()->setText("nothing like it");
    EXPECT_TRUE(listed(*window).isEmpty());
    EXPECT_EQ(window->titleLabel()->text(), "Routing");

    // Restoring the starters keeps the selection and any edit.
    window->searchField()->clear();
    window->startEditing();
    store->restoreStarterSheets();
    EXPECT_TRUE(window->editing());
    EXPECT_EQ(window->selectedSheet()->name, "Routing");
}

TEST_F(CheatSheetsWindowTest, NewEditImportAndDelete)
{
    auto window = makeWindow();
    window->newSheet();
    ASSERT_TRUE(window->selectedSheet());
    EXPECT_TRUE(window->editing());
    EXPECT_EQ(window->nameField()->text(), "New Cheat Sheet");
    EXPECT_EQ(window->textEditor()->toPlainText(), "# Heading\nshow version\n");
    EXPECT_EQ(listed(*window), QStringList({"My Sheets: New Cheat Sheet"}));

    // A name of nothing but blanks is stored as "Untitled", while the text is stored as typed.
    window->nameField()->setText("  \t ");
    window->textEditor()->setPlainText("show clock");
    window->saveButton()->click();
    EXPECT_FALSE(window->editing());
    EXPECT_EQ(store->sheets()[0].name, "Untitled");
    EXPECT_EQ(store->sheets()[0].text, "show clock");
    window->startEditing();
    window->nameField()->setText(" Core ");
    window->cancelButton()->click();
    EXPECT_EQ(store->sheets()[0].name, "Untitled") << "Cancel stores nothing";

    // Import: the name without the last extension; text that is not UTF-8 is skipped silently.
    QTemporaryDir files;
    // The file is closed when the lambda returns, so its bytes are on disk before importFiles
    // reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The byte E9 opens a three-byte UTF-8 sequence that never follows, so latin.txt is skipped
    // and three files give two new sheets.
    chosenFiles = {write("ospf.basics.md", "# OSPF\nshow ip ospf\n"), write("latin.txt", "caf\xe9"),
                   write("bgp.txt", "show bgp summary")};
    window->importFiles();
    EXPECT_EQ(listed(*window), QStringList({"My Sheets: Untitled,ospf.basics,bgp"}));
    EXPECT_EQ(window->selectedSheet()->name, "bgp") << "the last one imported";
    chosenFiles.clear();
    window->importFiles();
    EXPECT_EQ(store->sheets().size(), 3) << "a cancelled chooser does nothing";

    // Deleting while editing ends the edit; the first sheet is chosen next.
    window->startEditing();
    // The question comes back while still open, so the test can press its buttons itself; Cancel
    // must leave all three sheets.
    QMessageBox* question = window->confirmDelete();
    EXPECT_EQ(question->text(), "Delete “bgp”?");
    question->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(store->sheets().size(), 3);
    question = window->confirmDelete();
    for (QAbstractButton* button : question->buttons())
        if (button->text() == "Delete")
            button->click();
    EXPECT_FALSE(window->editing());
    EXPECT_EQ(window->selectedSheet()->name, "Untitled");

    // Deleting the only sheet shows the hint.
    store->setSheets({store->sheets()[0]});
    // Deletes at once, without the question confirmDelete puts first.
    window->deleteSelected();
    EXPECT_FALSE(window->selected());
    EXPECT_TRUE(showsHint(*window));
    EXPECT_FALSE(window->deleteButton()->isEnabled());
}

TEST_F(CheatSheetsWindowTest, AClickComposesADoubleClickSends)
{
    tabs.openSession(app.make("sw1"), mainWindowID);
    // The tab opened last is the selected one, which is why later single sends go to sw2.
    tabs.openSession(app.make("sw2"), mainWindowID);
    store->setSheets({sheet("Show", "show version\n  show clock ")});
    compose->setText("old draft");
    auto window = makeWindow();
    ASSERT_EQ(window->lines().size(), 2);
    CheatLine* line = window->lines()[1];
    // Taken from the platform rather than fixed. With 400 ms, for example, the click must still be
    // waiting at 399 and reach Compose at 400.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();

    // One click: Compose after the double-click interval, with the blanks.
    QTest::mouseClick(line, Qt::LeftButton);
    clock->advance(interval - 1);
    EXPECT_EQ(compose->text(), "old draft") << "not before the interval";
    clock->advance(1);
    ASSERT_EQ(compose->text(), "  show clock ");
    EXPECT_TRUE(compose->expanded());
    EXPECT_EQ(compose->tab(), ComposeState::PaneTab::compose);
    EXPECT_EQ(composeShown, 1);
    EXPECT_TRUE(sent->isEmpty()) << "nothing is sent";

    // A double click sends once, to the selected tab, and puts nothing into Compose.
    compose->setText("draft");
    QTest::mouseDClick(window->lines()[0], Qt::LeftButton);
    // A double click begins with an ordinary click. Running two intervals on proves that no wait
    // from it is left to overwrite the draft.
    clock->advance(interval * 2);
    EXPECT_EQ(compose->text(), "draft");
    EXPECT_EQ(*sent, QStringList({"sw2:show version\r"}));

    // With Send to All Tabs on, a double click reaches both; the menu's item only the current tab.
    sent->clear();
    tabs.setSendToAllTabs(true);
    // The clock is not advanced here: a double click sends immediately, once to each tab in tab
    // order.
    QTest::mouseDClick(window->lines()[0], Qt::LeftButton);
    EXPECT_EQ(*sent, QStringList({"sw1:show version\r", "sw2:show version\r"}));
    sent->clear();
    // Made without a parent, so the test owns the menu and deletes it.
    std::unique_ptr<QMenu> menu(window->lines()[0]->makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->text(), "Send to Current Tab");
    // Send to All Tabs is still on, so a single entry shows that this item ignores the setting.
    menu->actions()[1]->trigger();
    EXPECT_EQ(*sent, QStringList({"sw2:show version\r"}));
    menu->actions()[2]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "show version");
    // Unlike a click on the line, the menu item fills Compose without waiting for the clock.
    menu->actions()[0]->trigger();
    EXPECT_EQ(compose->text(), "show version");
}

} // namespace
