/*
 * Checks how blanks such as {port} are filled in, inserted and sent, and how the command window
 * sends typed lines. Tabs are opened with a transport that records what is written, and wire()
 * hands the record over after moving the test clock on. A template request goes through the sheet,
 * which fills the blanks and passes the text to the selected tab or to Compose. Blank insertion is
 * tried on two kinds of editor and on a plain string.
 */
#include "core/commands/Templates.h"
#include "core/compose/ComposeState.h"
#include "core/model/WindowIDs.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/commands/CommandWindow.h"
#include "gui/commands/InsertBlank.h"
#include "gui/commands/TemplateSheet.h"

#include "RecordingTransport.h"
#include "TestAppModel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The list of sent lines is held by shared pointer because the recording transports write to it
// too. The fixture's hooks must be in place before open() is called.
class FillInBlanksTest : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    Defaults& defaults = app.defaults;
    std::shared_ptr<QStringList> sent = std::make_shared<QStringList>();

    void SetUp() override
    {
        TabsAndWindows::OpenHooks hooks;
        hooks.makeTab = [this](const Session& session) {
            // The tabs run on the test clock, so spaced lines wait until wire() moves it on.
            TabServices services = quietTabServices(defaults, app.clock);
            services.planner = [this](const Session& s) {
                TabConnectPlan plan;
                // Each recorded entry starts with the session's name and a colon, which shows the
                // tab a line went to.
                plan.transport = makeTransport<RecordingTransport>(sent, s.name);
                // The tab counts as connected from the start, so a test can send right after
                // open().
                plan.connectedAtOnce = true;
                return plan;
            };
            return TerminalSession::create(session, services);
        };
        tabs.setOpenHooks(hooks);
    }
    // The tab opened last is the selected one, as the tests that send to the current tab expect.
    void open(const QString& name, const QString& user = {})
    {
        Session session = app.make(name);
        session.username = user;
        tabs.openSession(session, mainWindowID);
    }
    // Moves the clock far past the line delays used here, so that queued lines are out. The list
    // is then emptied, and each call returns just what was sent since the one before.
    QStringList wire()
    {
        app.clock->advance(1'000'000);
        return std::exchange(*sent, {});
    }
    static TemplateRequest request(const QString& text)
    {
        TemplateRequest r;
        r.command.name = "Describe";
        r.command.text = text;
        return r;
    }
};

TEST_F(FillInBlanksTest, SendNeedsEveryBlankAndSendsTheFilledText)
{
    open("sw1", "admin");
    defaults.set("composeLineDelay", 40);
    TemplateRequest asked = request("interface {port}\n description {text} by {username}");
    // "gone" is not a blank of this text: the sheet shows no field for it, and sending drops it
    // from the stored values.
    saveTemplateValues(defaults, asked.command.id, {{"port", " Gi1/0/1 "}, {"gone", "x"}});
    TemplateSheet sheet(asked, defaults, tabs, nullptr);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The last values as typed, the first field focused.
    EXPECT_EQ(sheet.names(), QStringList({"port", "text"}));
    EXPECT_EQ(sheet.field("port")->text(), " Gi1/0/1 ");
    EXPECT_TRUE(sheet.field("port")->hasFocus());
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    EXPECT_EQ(sheet.fillInLabel()->text(), "\u26A0 Fill in: text");
    // Blanks only count as empty; the preview shows the tab's user name.
    QTest::keyClicks(sheet.field("text"), "   ");
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    sheet.field("text")->setText("AP east");
    EXPECT_TRUE(sheet.sendButton()->isEnabled());
    EXPECT_FALSE(sheet.composeButton()->isEnabled()) << "no Compose model";
    // Values are trimmed when filled in, so " Gi1/0/1 " becomes "Gi1/0/1", while the field and the
    // stored value keep their spaces. The space that opens the second line is part of the template
    // and stays.
    EXPECT_EQ(sheet.previewText(), "interface Gi1/0/1\n description AP east by admin");

    QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // {username} goes out as written; the lines are spaced by the Compose delay.
    EXPECT_EQ(wire(), QStringList({"sw1:interface Gi1/0/1\r", "sw1: description AP east by {username}\r"}))
        << "line by line, each with its Enter";
    EXPECT_EQ(loadTemplateValues(defaults, asked.command.id),
              (QHash<QString, QString> {{"port", " Gi1/0/1 "}, {"text", "AP east"}}));
}

TEST_F(FillInBlanksTest, CancelStoresNothingAndComposeTakesTheText)
{
    open("sw1");
    TemplateRequest asked = request("vlan {vlan}");
    // Storing values for some other command gives the settings file contents to compare, byte for
    // byte, after the sheet is cancelled.
    defaults.set("templateValues", QVariantMap {{"other", QVariantMap {{"a", "b"}}}});
    const QByteArray before = [&] {
        QFile file(defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // The sheet lives in its own block, so the file is read after its destruction, and a write
        // made while closing would be noticed too.
        TemplateSheet sheet(asked, defaults, tabs, nullptr);
        sheet.field("vlan")->setText("20");
        sheet.reject();
    }
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(wire().isEmpty());

    ComposeState::Services services;
    services.defaults = &defaults;
    services.dataFolder = app.dir.filePath("data");
    services.clock = std::make_shared<SystemWaitScheduler>();
    services.tabs = &tabs;
    ComposeState compose(services);
    // The old draft shows that the filled text replaces what Compose held and is not added to it.
    compose.setText("old draft");
    // Passing a Compose model is what makes its button usable; with a null pointer, as in the test
    // above, it stays disabled.
    TemplateSheet sheet(asked, defaults, tabs, &compose);
    sheet.field("vlan")->setText("30");
    QTest::mouseClick(sheet.composeButton(), Qt::LeftButton);
    EXPECT_EQ(compose.text(), "vlan 30");
    EXPECT_EQ(defaults.string("composeDraft"), "vlan 30");
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(FillInBlanksTest, InsertBlankWorksOnTheFocusedEditor)
{
    QWidget window;
    // The window owns both fields as their parent, so they are not deleted here.
    auto* editor = new QPlainTextEdit(&window);
    auto* field = new QLineEdit(&window);
    window.show();
    // insertBlankAtCursor() goes by the focused widget, and focus needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Positions count UTF-16 units, as Qt's cursors do. Equal from and to mean a caret without a
    // selection, and selected is the text left highlighted afterwards.
    struct Case
    {
        QString text;
        int from, to;
        QString result;
        QString selected;
    };
    // A selection that can serve as a name is wrapped: "vlan" becomes {vlan}, with nothing left
    // selected. "a.b" cannot, so {name} replaces it, with "name" selected to be typed over. A bare
    // caret gets the same {name}. The emoji takes two units, so position 2 is right behind it.
    const Case cases[] = {
        {"vlan 10", 0, 4, "{vlan} 10", ""},
        {"a.b x", 0, 3, "{name} x", "name"},
        {"int ", 4, 4, "int {name}", "name"},
        {"\U0001F600 x", 2, 2, "\U0001F600{name} x", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        editor->setPlainText(c.text);
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        QString own;
        // The string is the fallback target, so it has to stay empty while an editor has the
        // focus.
        insertBlankAtCursor(own);
        EXPECT_EQ(editor->toPlainText(), c.result);
        EXPECT_EQ(editor->textCursor().selectedText(), c.selected);
        EXPECT_TRUE(own.isEmpty());
        editor->undo();
        EXPECT_EQ(editor->toPlainText(), c.text) << "one undoable edit";

        field->setText(c.text);
        field->setFocus();
        field->setSelection(c.from, c.to - c.from);
        if (c.from == c.to)
            field->setCursorPosition(c.from);
        insertBlankAtCursor(own);
        EXPECT_EQ(field->text(), c.result);
        EXPECT_EQ(field->selectedText(), c.selected);
    }
    window.setFocus();
    // With no field focused and the window hidden, the blank is added to the end of the string:
    // "show" becomes "show{name}".
    field->clearFocus();
    QString own = "show";
    window.hide();
    insertBlankAtCursor(own);
    EXPECT_EQ(own, "show{name}");
}

TEST_F(FillInBlanksTest, CommandWindowSendsLinesAndKeepsTheirHistory)
{
    // "two" is opened last and so is the current tab, which gets the lines until sending to all
    // tabs is switched on.
    open("one");
    open("two");
    CommandWindow window(tabs, AppChrome::current(defaults));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLineEdit* field = window.field();
    // Return in an empty field sends a bare Enter and records nothing.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(wire(), QStringList({"two:\r"}));
    EXPECT_TRUE(window.history().isEmpty());
    // Arrows with no history are swallowed.
    field->setText("ab");
    // The caret stands between the letters, so a move in either direction would be noticed.
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->cursorPosition(), 1);
    field->clear();

    // A line equal to the one just before it is not recorded again, but an older equal one does
    // not matter: A, A, B, A is stored as A, B, A. All four lines are still sent.
    for (const char* line : {"A", "A", "B", "A"}) {
        QTest::keyClicks(field, line);
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(window.history(), QStringList({"A", "B", "A"}));
    EXPECT_EQ(wire(), QStringList({"two:A\r", "two:A\r", "two:B\r", "two:A\r"}));
    const auto up = [&] {
        QTest::keyClick(field, Qt::Key_Up);
        return field->text();
    };
    const auto down = [&] {
        QTest::keyClick(field, Qt::Key_Down);
        return field->text();
    };
    // Up starts at the newest entry and walks A, B, A to the oldest. Down comes back over B and
    // the newest A, and one more press leaves the history with an empty field.
    EXPECT_EQ(up(), "A");
    EXPECT_EQ(up(), "B");
    EXPECT_EQ(up(), "A");
    EXPECT_EQ(up(), "A") << "stops at the oldest";
    EXPECT_EQ(down(), "B");
    EXPECT_EQ(down(), "A");
    EXPECT_EQ(down(), "");
    EXPECT_EQ(down(), "") << "stops after the newest";

    // The indicator and the placeholder follow the switch; the Send chip sends to every tab.
    EXPECT_EQ(field->placeholderText(), "Send to current tab\u2026");
    tabs.setSendToAllTabs(true);
    EXPECT_EQ(field->placeholderText(), "Send to all connected tabs\u2026");
    EXPECT_EQ(window.indicator()->toolTip(), "Sending to all connected tabs");
    // The spaces are sent as typed; lines are not trimmed, unlike the values of blanks.
    field->setText(" x ");
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);
    EXPECT_EQ(wire(), QStringList({"one: x \r", "two: x \r"}));
}

} // namespace
