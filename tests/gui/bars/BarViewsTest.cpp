/*
 * Checks the button bars from the model up to the pixels: rows, chips, their menus, the button
 * editor and the colours behind them. Tests change ButtonBars or trigger a menu action, then look
 * at the model at once through layout() or at the view after settle(), because rows are rebuilt on
 * a later turn of the event loop. Dialogs asked for in a menu show up as requests in the shared
 * SheetRequests. One test goes all the way, from a mouse click on a chip to the bytes a TCP peer
 * receives.
 */
#include "core/bars/BarRules.h"
#include "core/model/JsonRead.h"
#include "core/model/WindowIDs.h"
#include "core/themes/CustomThemeStore.h"
#include "gui/bars/BarChip.h"
#include "gui/bars/BarPalette.h"
#include "gui/bars/ButtonEditorSheet.h"
#include "gui/bars/CommandBarRow.h"
#include "gui/bars/CommandBarsView.h"
#include "gui/commands/TemplateBadge.h"
#include "gui/editor/Stepper.h"
#include "gui/themes/AppChrome.h"

#include "CommandItems.h"
#include "InstalledCustomLook.h"
#include "TestAppModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

BarButton labelled(const QString& label, const QString& text = QStringLiteral("x"))
{
    BarButton b;
    b.label = label;
    b.text = text;
    return b;
}

// Matches the exact text, ellipsis included, among the menu's own actions; submenus aren't
// searched. Without a match it returns null, which callers dereference, so a renamed entry shows
// up as a crash.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Separators become "-", so one comparison covers the grouping as well as the entries and their
// order.
QStringList texts(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list.append(action->isSeparator() ? "-" : action->text());
    return list;
}

class BarViewsTest : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    ButtonBars& bars = model.buttonBars();
    CommandLibrary& library = model.commandLibrary();
    // Bundles references into the model above it, so it must be declared after the members it is
    // built from.
    BarModels models {bars, library, model.sessionLibrary(), model.tabsAndWindows(), model.sheetRequests()};

    // Begins without bars, so positions and layout() cover just what a test adds.
    void SetUp() override { bars.setBars({}); }

    // The views rebuild on a later turn of the event loop.
    static void settle()
    {
        // Several passes leave room for work that is itself posted during an earlier one.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::unique_ptr<CommandBarsView> makeView()
    {
        auto view = std::make_unique<CommandBarsView>(models, app.defaults, mainWindowID);
        view->resize(900, 80);
        return view;
    }
    // Writes the bars as one line, such as "B: | A(hidden): One Two | C:". A button without a
    // label still adds its leading blank, so it shows as an extra space.
    QString layout() const
    {
        QStringList rows;
        for (const CommandBar& bar : bars.bars()) {
            QString row = bar.name + (bar.visible ? ":" : "(hidden):");
            for (const BarButton& b : bar.buttons)
                row += " " + b.label;
            rows.append(row);
        }
        return rows.join(" | ");
    }
};

TEST_F(BarViewsTest, RowsFollowTheBarsAndTheSelectedTab)
{
    const QUuid main = bars.addBar("Main", true);
    const QUuid cisco = bars.addBar("Cisco", false);
    bars.putButton(labelled("Ping"), main);
    auto view = makeView();
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows()[0]->bar().name, "Main");
    ASSERT_EQ(view->rows()[0]->chips().size(), 1);
    EXPECT_FALSE(view->rows()[0]->hint());

    // A tab whose session names the hidden bar shows it alone; the empty bar shows the hint.
    Session sw = app.make("core-sw1");
    // The session points to the bar by id. That reference stays behind when the bar is deleted
    // further down, and the view has to cope with it.
    sw.buttonBarID = cisco;
    model.sessionLibrary().setSessions({sw});
    model.tabsAndWindows().openSession(sw, mainWindowID);
    settle();
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows()[0]->bar().name, "Cisco");
    ASSERT_TRUE(view->rows()[0]->hint());
    EXPECT_EQ(view->rows()[0]->hint()->text(), "Drag commands here, or click + to add a button");

    // The tab's bar deleted: the visible bars again.
    bars.deleteBar(cisco);
    settle();
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows()[0]->bar().name, "Main");
    bars.setBarVisible(main, false);
    settle();
    EXPECT_TRUE(view->rows().isEmpty());
}

TEST_F(BarViewsTest, BarMenuSwitchesMovesHidesAndDeletes)
{
    const QUuid a = bars.addBar("A", true);
    bars.addBar("B", false);
    bars.addBar("C", true);
    bars.putButton(labelled("One"), a);
    bars.putButton(labelled("Two"), a);
    auto view = makeView();
    ASSERT_EQ(view->rows().size(), 2);
    CommandBarRow* first = view->rows()[0];
    // The menu is filled on demand, so tests do that by hand instead of popping it up, and do it
    // again for a row made later.
    first->fillBarMenu();
    EXPECT_EQ(texts(first->barMenu()),
              QStringList({"A", "B", "C", "-", "Add Button…", "Rename Bar…", "-", "Move Bar Up",
                           "Move Bar Down", "Hide Bar", "-", "New Button Bar…", "Delete Bar…"}));
    EXPECT_FALSE(actionNamed(first->barMenu(), "A")->icon().isNull()) << "its own bar is checked";
    EXPECT_TRUE(actionNamed(first->barMenu(), "B")->icon().isNull());
    EXPECT_FALSE(actionNamed(first->barMenu(), "Move Bar Up")->isEnabled());
    EXPECT_TRUE(actionNamed(first->barMenu(), "Move Bar Down")->isEnabled());
    CommandBarRow* last = view->rows()[1];
    last->fillBarMenu();
    EXPECT_TRUE(actionNamed(last->barMenu(), "Move Bar Up")->isEnabled());
    EXPECT_FALSE(actionNamed(last->barMenu(), "Move Bar Down")->isEnabled());

    // The hidden bar chosen takes the row's place; the row's bar hides.
    actionNamed(first->barMenu(), "B")->trigger();
    // From A, B(hidden), C the choice of B in A's row swaps the two: B moves to the first place
    // and shows, while A comes second and hides. C keeps its place.
    EXPECT_EQ(layout(), "B: | A(hidden): One Two | C:");
    settle();
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_EQ(view->rows()[0]->bar().name, "B");

    // Add Button… and Rename Bar… become requests for the window's sheets.
    view->rows()[0]->fillBarMenu();
    actionNamed(view->rows()[0]->barMenu(), "Add Button…")->trigger();
    ASSERT_TRUE(model.sheetRequests().editingButton());
    EXPECT_TRUE(model.sheetRequests().editingButton()->isNew);
    // The request carries the id of the bar whose menu was used, so the sheet knows where the new
    // button goes.
    EXPECT_EQ(model.sheetRequests().editingButton()->barID, view->rows()[0]->bar().id);
    EXPECT_TRUE(model.sheetRequests().editingButton()->button.appendEnter);
    actionNamed(view->rows()[0]->barMenu(), "Rename Bar…")->trigger();
    ASSERT_TRUE(model.sheetRequests().namingBar());
    EXPECT_EQ(model.sheetRequests().namingBar()->name, "B");

    // Deleting asks first, with the number of buttons.
    bars.setBarVisible(a, true);
    settle();
    CommandBarRow* rowA = nullptr;
    for (CommandBarRow* row : view->rows())
        if (row->bar().id == a)
            rowA = row;
    ASSERT_TRUE(rowA);
    // The alert is returned instead of blocking, so the test can read it and click. Deletion
    // happens in response to the click.
    QMessageBox* alert = rowA->confirmDelete();
    EXPECT_EQ(alert->text(), "Delete the “A” bar?");
    EXPECT_EQ(alert->informativeText(), "Its 2 button(s) are removed. Saved commands are not affected.");
    alert->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(bars.bar(a));
    alert = rowA->confirmDelete();
    // The delete button is found by its text; Cancel is a standard button and can be asked for
    // directly.
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == "Delete Bar")
            button->click();
    EXPECT_FALSE(bars.bar(a));
}

TEST_F(BarViewsTest, ChipLooksAndMenu)
{
    const QUuid a = bars.addBar("A", true);
    library.setCommands({command("Show run", "Cisco", "show run"), command("", "Cisco", "show int {port}")});
    BarButton ping = labelled("Ping");
    ping.color = "Red";
    BarButton fromText;
    fromText.text = "show clock";
    // This button has neither label nor text of its own. What its chip shows comes from the linked
    // command, and as that has no name either, the command's text is used.
    BarButton linkedBlank;
    linkedBlank.commandID = library.commands()[1].id;
    bars.putButton(ping, a);
    bars.putButton(fromText, a);
    bars.putButton(linkedBlank, a);
    auto view = makeView();
    const QList<BarChip*> chips = view->rows()[0]->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_FALSE(barPaletteColor("Red")) << "only the lower-case names have colours";
    EXPECT_TRUE(barPaletteColor("red"));
    // A chip with a label uses the normal font; one that falls back to its command text uses a
    // fixed-width one.
    EXPECT_FALSE(QFontInfo(chips[0]->titleLabel()->font()).fixedPitch());
    EXPECT_TRUE(QFontInfo(chips[1]->titleLabel()->font()).fixedPitch());
    EXPECT_EQ(chips[2]->titleLabel()->text(), "show int {port}");
    // The view itself is not shown here, so isVisible() would be false for both badges.
    // isVisibleTo tells whether the badge would appear together with its chip.
    EXPECT_FALSE(chips[0]->badge()->isVisibleTo(chips[0]));
    EXPECT_TRUE(chips[2]->badge()->isVisibleTo(chips[2])) << "the linked command has a blank";

    // One bar: no Move to Bar.
    std::unique_ptr<QMenu> menu(chips[0]->makeMenu(nullptr));
    EXPECT_EQ(texts(menu.get()),
              QStringList(
                  {"Send", "Send to All Tabs", "-", "Edit…", "Duplicate", "Color", "-", "Remove from Bar"}));
    actionNamed(menu.get(), "Duplicate")->trigger();
    // The three blanks come from the two unlabelled buttons between Ping and its copy, which shows
    // that the duplicate goes to the end of the bar.
    EXPECT_EQ(layout(), "A: Ping   Ping copy");
    QMenu* colours = actionNamed(menu.get(), "Color")->menu();
    EXPECT_EQ(
        texts(colours),
        QStringList({"Plain", "Gray", "Red", "Orange", "Yellow", "Green", "Teal", "Blue", "Purple", "Pink"}));
    actionNamed(colours, "Teal")->trigger();
    EXPECT_EQ(bars.bars()[0].buttons[0].color, "teal");
    EXPECT_EQ(bars.bars()[0].buttons[0].label, "Ping") << "keeps its place and the rest";

    // Two bars: the other one alone.
    bars.addBar("B", false);
    // The entries depend on the bars that exist when the menu is made, so a new menu is needed
    // after adding B.
    menu.reset(chips[0]->makeMenu(nullptr));
    QMenu* move = actionNamed(menu.get(), "Move to Bar")->menu();
    EXPECT_EQ(texts(move), QStringList({"B"}));
    move->actions()[0]->trigger();
    EXPECT_EQ(layout(), "A:   Ping copy | B(hidden): Ping");

    // This menu was made while Ping was still on A. Its actions must find the button by its
    // identity, because it's on B by now.
    actionNamed(menu.get(), "Edit…")->trigger();
    ASSERT_TRUE(model.sheetRequests().editingButton());
    EXPECT_FALSE(model.sheetRequests().editingButton()->isNew);
    EXPECT_EQ(model.sheetRequests().editingButton()->button.id, ping.id);
    actionNamed(menu.get(), "Remove from Bar")->trigger();
    EXPECT_EQ(layout(), "A:   Ping copy | B(hidden):");
}

TEST_F(BarViewsTest, TheChipStripShowsTheColoursOfItsPlace)
{
    // The bars place gets the custom look's button-bar palette; the strip behind the chips must not
    // cover it with the application's colours.
    const QUuid a = bars.addBar("A", true);
    bars.putButton(labelled("Ping"), a);
    QWidget place;
    QPalette own = place.palette();
    own.setColor(QPalette::Window, QColor("#2a0e12"));
    place.setPalette(own);
    place.setAutoFillBackground(true);
    place.resize(900, 80);
    auto view = makeView();
    // The child inherits the palette of the place. The view is declared after it and so is
    // destroyed first, which removes it from its parent before the parent could delete it too.
    view->setParent(&place);
    settle();
    CommandBarRow* row = view->rows().value(0);
    ASSERT_TRUE(row);
    const QImage image = row->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    // Between the last chip and the + button.
    const QPoint free(int((row->width() - 80) * dpr), int(row->height() / 2 * dpr));
    EXPECT_EQ(image.pixelColor(free).rgb(), QColor("#2a0e12").rgb());
}

TEST_F(BarViewsTest, EditorValidatesLinksAndSaves)
{
    const QUuid a = bars.addBar("A", true);
    const QUuid b = bars.addBar("B", false);
    bars.putButton(labelled("Old"), b);
    const CommandItem run = command("Show run", "Core/Show", "show running-config");
    library.setCommands({run});

    ButtonEdit edit;
    edit.barID = a;
    edit.button = bars::newButton();
    edit.isNew = true;
    ButtonEditorSheet sheet(edit, bars, library);
    // A new button gives the sheet an Add button and nothing to remove; an existing one has a
    // Remove button, as the next test shows.
    EXPECT_EQ(sheet.saveButton()->text(), "Add");
    EXPECT_FALSE(sheet.removeButton());
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "an empty text";
    // Blanks, line breaks and tabs alone count as empty.
    sheet.textEditor()->setPlainText(" \n\t");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    sheet.textEditor()->setPlainText("x");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.textEditor()->clear();

    // Linking allows an empty text of its own; the menu groups by path.
    QMenu* saved = sheet.savedCommandButton()->menu();
    // The menu is filled when it is about to open. Sending the signal fills it without showing a
    // popup.
    Q_EMIT saved->aboutToShow();
    ASSERT_EQ(saved->actions().size(), 1);
    // The path "Core/Show" becomes a single submenu rather than two nested ones, and the command
    // sits directly inside it.
    EXPECT_EQ(saved->actions()[0]->text(), "Core ▸ Show");
    saved->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(sheet.isLinked());
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(sheet.linkLabel()->text(), "Linked to command “Show run”");

    // Unlink copies the command's text and keeps the button's own Enter and delay.
    sheet.enterSwitch()->setChecked(false);
    sheet.delayStepper()->stepBy(3);
    // Three steps make 300 ms, so one step is 100 ms.
    EXPECT_EQ(sheet.delayLabel()->text(), "Delay between lines: 300 ms");
    sheet.unlinkButton()->click();
    EXPECT_FALSE(sheet.isLinked());
    EXPECT_EQ(sheet.textEditor()->toPlainText(), "show running-config");
    EXPECT_FALSE(sheet.edit().button.appendEnter);
    EXPECT_EQ(sheet.edit().button.lineDelayMs, 300);
    sheet.delayStepper()->stepBy(200);
    // Two hundred steps more would give 20300 ms; the delay stops at its limit of 10000.
    EXPECT_EQ(sheet.edit().button.lineDelayMs, 10000);

    // The bar picker: the button goes to the end of that bar, which is shown.
    sheet.labelField()->setText("New");
    // setText and setCurrentIndex don't emit the signals that stand for user input, so textEdited
    // and activated are sent by hand here and below.
    Q_EMIT sheet.labelField()->textEdited("New");
    sheet.barPicker()->setCurrentIndex(1);
    Q_EMIT sheet.barPicker()->activated(1);
    sheet.swatches()[2]->click();
    sheet.saveButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // B was hidden before; the missing "(hidden)" shows that saving onto it made it visible. New
    // follows Old, at the end.
    EXPECT_EQ(layout(), "A: | B: Old New");
    // The third swatch is red, stored under its lower-case name, the form for which the palette
    // has a colour.
    EXPECT_EQ(bars.bars()[1].buttons[1].color, "red");
}

TEST_F(BarViewsTest, SavingOntoADeletedBarKeepsTheButtonAndTheSheet)
{
    const QUuid a = bars.addBar("A", true);
    const QUuid b = bars.addBar("B", true);
    BarButton button = labelled("Keep");
    bars.putButton(button, a);
    ButtonEdit edit;
    // The button is still on A while the edit names B as its bar, so saving would move it.
    edit.barID = b;
    edit.button = button;
    ButtonEditorSheet sheet(edit, bars, library);
    sheet.show();
    bars.deleteBar(b); // in another window
    // The picker must drop to no choice at all. Sliding over to A would let Save put the button on
    // a bar nobody picked.
    EXPECT_EQ(sheet.barPicker()->currentIndex(), -1);
    sheet.saveButton()->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.message()->text(), "That bar no longer exists. Choose another bar.");
    EXPECT_EQ(layout(), "A: Keep");
    sheet.barPicker()->setCurrentIndex(0);
    Q_EMIT sheet.barPicker()->activated(0);
    EXPECT_TRUE(sheet.message()->text().isEmpty());

    // Remove takes it off every bar.
    ButtonEditorSheet again(edit, bars, library);
    ASSERT_TRUE(again.removeButton());
    again.removeButton()->click();
    EXPECT_EQ(layout(), "A:");
}

TEST_F(BarViewsTest, AChipSendsItsTextThroughARawTcpTab)
{
    QTcpServer server;
    // Without a port given, the system picks a free one, which the session then takes from
    // serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    TabsAndWindows::OpenHooks hooks = model.tabsAndWindows().openHooks();
    // TestAppModel's own tab maker is replaced, because this test needs a session that really
    // connects. The other hooks are copied along.
    hooks.makeTab = [this](const Session& session) {
        return TerminalSession::create(session, quietTabServices(app.defaults));
    };
    model.tabsAndWindows().setOpenHooks(hooks);
    Session device = app.make("lab-device");
    device.proto = ConnProtocol::raw;
    device.host = "127.0.0.1";
    device.port = server.serverPort();
    model.tabsAndWindows().openSession(device, mainWindowID);
    ASSERT_TRUE(server.waitForNewConnection(5000));
    // The socket is a child of the server. Held in a pointer declared later, it's destroyed first
    // and leaves its parent in time.
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    const auto tab = model.tabsAndWindows().selectedTab(mainWindowID);
    ASSERT_TRUE(tab);
    // The tab counts as connected once the device says something.
    peer->write("lab> ");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tab->status().kind == TerminalSession::Status::Kind::connected; }));

    const QUuid a = bars.addBar("A", true);
    BarButton button = labelled("Uptime", "show version\nshow clock");
    bars.putButton(button, a);
    auto view = makeView();
    ASSERT_EQ(view->rows().size(), 1);
    BarChip* chip = view->rows()[0]->chips()[0];
    QTest::mouseClick(chip, Qt::LeftButton);
    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // TCP may deliver the text in pieces, so it is gathered until the end of the last command
        // has arrived.
        received += peer->readAll();
        return received.contains("show clock\r");
    })) << received.toStdString();
    // The line break inside the text is sent as a carriage return, and the button's Enter adds
    // another after the last line.
    EXPECT_EQ(received, "show version\rshow clock\r");
}

TEST_F(BarViewsTest, NewCustomColoursRepaintTheRowsAndKeepThem)
{
    const QUuid a = bars.addBar("A", true);
    bars.putButton(labelled("Ping"), a);
    InstalledCustomLook look(app.defaults);
    CustomTheme theme;
    // The first of the three colours is the one expected at the edge of the row.
    theme.parts.insert("buttonbar", ThemeColors {"#1a3324", "#dce8d2", "#e6c86e"});
    look.store.setTheme(theme);
    app.defaults.set("appearance", "custom");
    auto view = makeView();
    settle();
    CommandBarRow* row = view->rows().value(0);
    ASSERT_TRUE(row);
    // Samples a point three logical pixels from the left at half height, scaled to the image's
    // device pixels.
    auto leftEdge = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(int(3 * image.devicePixelRatio()), image.height() / 2).rgb();
    };
    EXPECT_EQ(leftEdge(row), QColor("#1a3324").rgb());

    // An edit of the theme, as the Theme Builder makes it: the same row, in the new colours.
    theme.parts.insert("buttonbar", ThemeColors {"#5a1020", "#dce8d2", "#e6c86e"});
    look.store.setTheme(theme);
    // Storing the theme is followed by the announcement, after which widgets already on screen are
    // expected to take the new colours.
    AppChrome::announceCustomColors();
    settle();
    // The same pointer means the row was repainted and not rebuilt, so references to it stay valid
    // through a colour edit.
    EXPECT_EQ(view->rows().value(0), row);
    EXPECT_EQ(leftEdge(row), QColor("#5a1020").rgb());
}

} // namespace
