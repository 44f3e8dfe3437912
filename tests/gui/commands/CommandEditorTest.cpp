/*
 * Drives the command editor, its steps list and the command panel through clicks, key events and
 * direct calls, then checks what reaches the command library or a terminal tab. An editor works on
 * a command handed to it, and the library learns of the changes when a save goes through. The
 * command carries a text and a list of steps side by side, with useSteps telling which of the two
 * counts. The last test joins the parts: a command written in an editor is stored, selected in the
 * panel and run against the demo switch.
 */
#include "gui/commands/CommandEditor.h"

#include "TestAppModel.h"

#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/model/WindowIDs.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TabSteps.h"
#include "gui/commands/CommandActions.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/commands/ScriptStatusChip.h"
#include "gui/commands/StepsEditor.h"
#include "gui/platform/DelayPicker.h"
#include "gui/window/SheetContents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The app has to stay declared before the library reference, because members are initialised in
// declaration order and the reference is taken from the app's model.
struct CommandEditorTest : ::testing::Test
{
    TestAppModel app;
    CommandLibrary& library = app.model->commandLibrary();

    void SetUp() override
    {
        // The first command's group is the one the group menu test picks later, so renaming it
        // breaks that test.
        library.setCommands({makeCommand("Cisco/Switching", "show vlan", "show vlan brief"),
                             makeCommand("Linux", "uptime", "uptime")});
        library.setSavedGroupPaths({});
    }

    // Selecting the old text first makes the first key replace it. Key events are used because
    // QLineEdit does not emit textEdited for setText(). An empty string sends no key, so it would
    // leave the old text in place.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The alert that Save put up, closed again.
    static bool alerted(CommandEditor& editor)
    {
        // Returns false when no alert is up, so callers can check for a refused save and for an
        // accepted one. The wording is checked with EXPECT, so a mismatch still lets the alert be
        // closed.
        QMessageBox* alert = editor.emptyBlankAlert();
        if (!alert)
            return false;
        EXPECT_EQ(alert->text(), "Empty { }");
        EXPECT_EQ(alert->informativeText(),
                  "Put a name inside the { }, like {port} or {vlan}. Vornhelm asks for it each time you run "
                  "the command.");
        // Deferred deletions wait for an event loop, and control does not return to one before the
        // caller's next step. Sending them by hand keeps an object that is closed but not yet
        // deleted from lingering into the next check.
        alert->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
    // Returns null when no command has the id, which is how a refused save is recognised. The
    // result is an address and not a copy, so don't keep it across a change to the library; the
    // save test copies the item before it saves again.
    const CommandItem* stored(const QUuid& id) const
    {
        for (const CommandItem& c : library.commands())
            if (c.id == id)
                return &c;
        return nullptr;
    }
};

} // namespace

TEST_F(CommandEditorTest, SaveFollowsTheModeAndStoresTextAndStepsTogether)
{
    QWidget window;
    CommandEditor editor(commandrows::newCommand("Linux"), library, &window);
    window.show();
    editor.show();
    EXPECT_EQ(editor.size(), CommandEditor::textSize);
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // Text mode: a name alone is enough.
    type(editor.nameField(), "Backup");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    // A name of spaces counts as no name, and the text is still empty, so Save goes off again.
    type(editor.nameField(), "  ");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // The name is still blank here, so this shows that text alone enables Save as well.
    editor.textEditor()->setPlainText("show run\n");
    EXPECT_TRUE(editor.saveButton()->isEnabled());

    // Steps mode: only a step enables Save.
    editor.stepsModeButton()->click();
    EXPECT_EQ(editor.size(), CommandEditor::stepsSize);
    type(editor.nameField(), "Backup");
    // Name and text are both filled by now, yet neither counts in steps mode.
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // The new step's send field is still empty; the presence of the step is what enables Save.
    editor.stepsEditor()->addButton()->click();
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    type(editor.stepsEditor()->rows()[0]->sendField(), "terminal length 0");

    // The hidden text holds a "{ }": not checked in steps mode; a step's is.
    editor.textModeButton()->click();
    // Braces with just a space between them have no name to ask for. The save is refused: the
    // alert shows, the editor stays open and the library gets nothing.
    editor.textEditor()->setPlainText("interface { }");
    editor.saveButton()->click();
    EXPECT_TRUE(alerted(editor));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(stored(editor.command().id), nullptr);
    editor.stepsModeButton()->click();
    // Braces with nothing between them are refused like braces around a space.
    type(editor.stepsEditor()->rows()[0]->sendField(), "vlan {}");
    editor.saveButton()->click();
    EXPECT_TRUE(alerted(editor));
    type(editor.stepsEditor()->rows()[0]->sendField(), "terminal length 0");
    // The path is cleaned on saving: the parts are " Cisco ", " " and " Switching ", and trimming
    // them and dropping the empty one gives "Cisco/Switching".
    type(editor.groupField(), " Cisco / / Switching ");
    editor.saveButton()->click();
    EXPECT_FALSE(alerted(editor));
    EXPECT_EQ(editor.result(), QDialog::Accepted);

    const CommandItem* saved = stored(editor.command().id);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->name, "Backup");
    EXPECT_EQ(saved->group, "Cisco/Switching");
    EXPECT_TRUE(saved->useSteps);
    EXPECT_EQ(saved->text, "interface { }");
    ASSERT_EQ(saved->steps.size(), 1);
    EXPECT_EQ(saved->steps[0].send, "terminal length 0");

    // Reopened in text mode, both are there; saved in text mode, the steps stay.
    CommandItem textMode = *saved;
    // The copy keeps the id, so saving it updates the stored command, and it keeps the step that
    // the reopened editor has to show.
    textMode.useSteps = false;
    textMode.text = "show run";
    CommandEditor again(textMode, library, &window);
    EXPECT_EQ(again.textEditor()->toPlainText(), "show run");
    again.stepsModeButton()->click();
    ASSERT_EQ(again.stepsEditor()->rows().size(), 1);
    EXPECT_EQ(again.stepsEditor()->rows()[0]->sendField()->text(), "terminal length 0");
    again.textModeButton()->click();
    // A lone slash has no part with a name in it, so the group falls back to "General".
    type(again.groupField(), "/");
    again.save();
    EXPECT_EQ(stored(textMode.id)->group, "General");
    EXPECT_FALSE(stored(textMode.id)->useSteps);
    EXPECT_EQ(stored(textMode.id)->steps.size(), 1);
}

TEST_F(CommandEditorTest, GroupMenuDelayPickersAndInsertBlank)
{
    // No command of the fixture is in this group, so the library knows it just as a saved path.
    library.setSavedGroupPaths({"Cisco/Routing"});
    QWidget window;
    CommandEditor editor(commandrows::newCommand("Linux"), library, &window);
    window.show();
    editor.show();
    // The arrow belongs to the menu titles alone; picking one puts the path with its slash into
    // the field.
    EXPECT_EQ(editor.groupMenuTitles(), library.allCommandGroups().replaceInStrings("/", " \u25B8 "));
    EXPECT_TRUE(editor.groupMenuTitles().contains("Cisco \u25B8 Switching"));
    // popup() returns at once, unlike exec(), so the test can trigger an action itself while the
    // menu is open.
    editor.groupMenuButton()->menu()->popup({});
    for (QAction* action : editor.groupMenuButton()->menu()->actions()) {
        if (action->text() == "Cisco \u25B8 Switching")
            action->trigger();
    }
    editor.groupMenuButton()->menu()->hide();
    EXPECT_EQ(editor.groupField()->text(), "Cisco/Switching");

    // Both delays at 0 read "Default (Settings)"; a pick goes to the command.
    for (DelayPicker* picker : {editor.lineDelayPicker(), editor.charDelayPicker()}) {
        EXPECT_EQ(picker->picker()->currentText(), "Default (Settings)");
        EXPECT_FALSE(picker->field()->isVisible());
    }
    // setCurrentIndex() does not emit activated, which Qt keeps for a user's pick, so the lambda
    // emits it. A text that is not listed gives index -1 and clears the choice, so the texts must
    // match the picker exactly.
    auto choose = [](DelayPicker* picker, const QString& text) {
        const int index = picker->picker()->findText(text);
        picker->picker()->setCurrentIndex(index);
        Q_EMIT picker->picker()->activated(index);
    };
    choose(editor.lineDelayPicker(), "250 ms");
    EXPECT_EQ(editor.command().lineDelayMs, 250);
    // This entry opens the number field, and the delay then comes from the value set there.
    choose(editor.charDelayPicker(), "Custom\u2026");
    EXPECT_TRUE(editor.charDelayPicker()->field()->isVisible());
    editor.charDelayPicker()->field()->setValue(75);
    EXPECT_EQ(editor.command().charDelayMs, 75);

    // Insert blank: around the selected word in the editor, which keeps the focus.
    editor.activateWindow();
    editor.textEditor()->setFocus();
    editor.textEditor()->setPlainText("interface port");
    QTextCursor cursor = editor.textEditor()->textCursor();
    // "interface " fills positions 0 to 9, so moving from 10 to 14 with the anchor kept selects
    // "port".
    cursor.setPosition(10);
    cursor.setPosition(14, QTextCursor::KeepAnchor);
    editor.textEditor()->setTextCursor(cursor);
    // The window system may grant focus late, and the target of the insertion depends on it, so
    // the test stops here if the editor does not get it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor.textEditor(); }, 2000));
    {
        // click() does not move the focus to the button, so the text editor is still the target.
        editor.insertBlankButton()->click();
        EXPECT_EQ(editor.command().text, "interface {port}");
    }
    // Nothing editable focused: "{name}" goes at the end.
    editor.textEditor()->clearFocus();
    // A button holds the focus but takes no text, which leads to the fallback at the end of the
    // command's text.
    editor.saveButton()->setFocus();
    editor.textEditor()->setPlainText("vlan ");
    editor.insertBlankButton()->click();
    EXPECT_EQ(editor.command().text, "vlan {name}");
    EXPECT_EQ(editor.textEditor()->toPlainText(), "vlan {name}");
}

// Uses the steps list on its own, without a command or library. rows() gives the widgets in their
// shown order and steps() the data, and the test checks that the two stay in step.
TEST_F(CommandEditorTest, StepsEditorAddsMovesAndRemovesRows)
{
    StepsEditor steps({});
    steps.show();
    EXPECT_TRUE(steps.rows().isEmpty());
    EXPECT_EQ(steps.hint()->toolTip(),
              "{password} is the session\u2019s password saved in the keyring; it\u2019s never stored in the "
              "command.");
    steps.addButton()->click();
    ASSERT_EQ(steps.rows().size(), 1);
    StepRow* first = steps.rows()[0];
    // With no step before it, a new step waits for "#" and presses Enter.
    EXPECT_EQ(first->waitField()->text(), "#");
    EXPECT_EQ(first->sendField()->text(), "");
    EXPECT_TRUE(first->enterBox()->isChecked());
    EXPECT_EQ(first->menuTitles(), QStringList {"Remove Step"});

    first->waitField()->setFocus();
    first->waitField()->selectAll();
    QTest::keyClicks(first->waitField(), "Password:");
    EXPECT_EQ(steps.steps()[0].wait, "Password:");
    // An added step takes over the wait text of the step before it, so "Password:" passes from the
    // first row to the second and on to the third.
    steps.addButton()->click();
    steps.addButton()->click();
    ASSERT_EQ(steps.rows().size(), 3);
    EXPECT_EQ(steps.rows()[2]->waitField()->text(), "Password:");
    QTest::keyClicks(steps.rows()[1]->sendField(), "second");
    // The first row cannot go up and the last cannot go down, so the position of an action depends
    // on the row. Remove Step stays last, which the removal loop below relies on.
    EXPECT_EQ(steps.rows()[0]->menuTitles(), (QStringList {"Move Down", "Remove Step"}));
    EXPECT_EQ(steps.rows()[1]->menuTitles(), (QStringList {"Move Up", "Move Down", "Remove Step"}));
    EXPECT_EQ(steps.rows()[2]->menuTitles(), (QStringList {"Move Up", "Remove Step"}));

    // Moving the second up makes it step 1; its row goes with it.
    StepRow* second = steps.rows()[1];
    second->moreButton()->menu()->popup({});
    // The row is in the middle, so its first action is Move Up; on the top row it would be Move
    // Down.
    second->moreButton()->menu()->actions().first()->trigger();
    second->moreButton()->menu()->hide();
    EXPECT_EQ(steps.rows()[0], second);
    EXPECT_EQ(second->numberLabel()->text(), "1");
    EXPECT_EQ(first->numberLabel()->text(), "2");
    EXPECT_EQ(steps.steps()[0].send, "second");

    // Options: the steppers hold their ranges.
    second->showOptions();
    StepOptions* options = second->options();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->timeoutLabel()->text(), "Give up after 15 s");
    // The presses are more than it takes to get from 15 to the lower limit of 1. click() does
    // nothing on a disabled button, so the surplus has no effect.
    for (int i = 0; i < 20; ++i)
        options->timeoutStepper()->downButton()->click();
    EXPECT_EQ(steps.steps()[0].timeoutSeconds, 1);
    EXPECT_FALSE(options->timeoutStepper()->downButton()->isEnabled());
    options->timeoutStepper()->setValue(599);
    // Five steps up from 599 would pass the limit, so the value is held at 600 and not refused.
    options->timeoutStepper()->stepBy(5);
    EXPECT_EQ(steps.steps()[0].timeoutSeconds, 600);
    options->delayStepper()->upButton()->click();
    EXPECT_EQ(steps.steps()[0].delayMs, 100);
    EXPECT_EQ(options->delayLabel()->text(), "Pause before typing: 100 ms");
    options->delayStepper()->setValue(9950);
    // 9950 is 50 short of the limit, so the step is cut off at 10000, and a further step leaves it
    // there.
    options->delayStepper()->stepBy(1);
    EXPECT_EQ(steps.steps()[0].delayMs, 10000);
    options->delayStepper()->stepBy(1);
    EXPECT_EQ(steps.steps()[0].delayMs, 10000);
    // setValue() moves the stepper without telling the step, so the stepper stands at 0 while the
    // step keeps 10000. That old number makes it visible that a press which cannot move the value
    // reports nothing.
    options->delayStepper()->setValue(0);
    options->delayStepper()->stepBy(-1);
    EXPECT_EQ(steps.steps()[0].delayMs, 10000) << "no press below 0 reports anything";
    options->matchPicker()->setCurrentIndex(1);
    EXPECT_EQ(steps.steps()[0].match, CommandStep::Match::anywhere);
    options->hide();

    for (int i = 0; i < 3; ++i) {
        // Rows are fetched afresh in each round because the last one goes away. The removed row is
        // still used to hide its menu, so a removal must not delete the row at once.
        StepRow* last = steps.rows().last();
        last->moreButton()->menu()->popup({});
        last->moreButton()->menu()->actions().last()->trigger();
        last->moreButton()->menu()->hide();
    }
    EXPECT_TRUE(steps.rows().isEmpty());
    EXPECT_TRUE(steps.steps().isEmpty());
    EXPECT_TRUE(steps.addButton()->isVisible());
}

// Takes a command from the editor to a live tab. The tab has to be open and at its prompt before
// the command is sent, and the saved command has to be selected before Send can be pressed.
TEST_F(CommandEditorTest, AStepsCommandWrittenInTheEditorRunsOnTheDemoSwitch)
{
    SheetContents::of(app.model->sheetRequests()); // the sheets of this model
    CommandEditor::registerSheet(app.model->sheetRequests(), library);
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    // The current hooks are copied and just makeTab is replaced, so the others stay as the model
    // set them.
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.makeTab = [this](const Session& session) {
        TabServices services = quietTabServices(app.defaults);
        return TerminalSession::create(session, services);
    };
    tabs.setOpenHooks(hooks);
    Session demo = app.make("Demo switch");
    demo.host = "demo";
    demo.proto = ConnProtocol::telnet;
    tabs.openSession(demo, mainWindowID);
    const auto tab = tabs.selectedTab(mainWindowID);
    ASSERT_TRUE(tab);
    // Waits for the switch's first prompt, because the first step below looks for ">" and needs a
    // session that is already talking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->rawTail().contains("demo-sw1>"); }, 5000));

    CommandManagerView panel(app.defaults, library, app.model->buttonBars(), tabs,
                             app.model->sheetRequests());
    panel.show();
    panel.actions().newCommand();
    // newCommand() hands over nothing directly; the command to edit is left with the sheet
    // requests, and the editor below is built from it.
    ASSERT_TRUE(app.model->sheetRequests().editingCommand());
    QWidget window;
    CommandEditor editor(*app.model->sheetRequests().editingCommand(), library, &window);
    type(editor.nameField(), "Version");
    editor.stepsModeButton()->click();
    // Both steps are added before ">" is typed, so the second keeps the default wait "#". The run
    // is then: at ">" send "enable", at "#" send "show version".
    editor.stepsEditor()->addButton()->click();
    editor.stepsEditor()->addButton()->click();
    const QList<StepRow*> rows = editor.stepsEditor()->rows();
    type(rows[0]->waitField(), ">");
    type(rows[0]->sendField(), "enable");
    type(rows[1]->sendField(), "show version");
    editor.save();
    ASSERT_EQ(library.commands().last().name, "Version");

    // The chip is attached before the run starts, so that it can follow the script from its first
    // step.
    ScriptStatusChip chip(tab->steps());
    panel.state().setSelection({commandrows::commandRowID(library.commands().last().id)});
    ASSERT_TRUE(panel.sendButton()->isEnabled());
    panel.sendButton()->click();
    // A new step gives up after 15 s, longer than the 10 s allowed here, so a prompt that does not
    // match fails this wait first, with the chip's text as the message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip.text() == "\u201CVersion\u201D done"; }, 10000))
        << chip.text().toStdString();
}
