/*
 * Checks the editor's serial port picker, serial line settings and logon steps, from the widgets
 * through the model to the saved session. The fixture tests feed the editor a port list and hidden
 * step texts from members that a test may change while the editor is open, and move time by hand
 * through the app's clock. The last test stands apart: it uses the test session's real keyring, a
 * store on disk and a socat peer, so its results arrive asynchronously and it waits for each
 * before going on. Its stages build on each other: save the hidden text, type it in a tab, then
 * move it back into the store.
 */
#include "EditorWidgets.h"
#include "ProcessServices.h"
#include "SocatProcess.h"
#include "TestAppModel.h"

#include "core/model/SerialBaudRates.h"
#include "core/model/SessionPasswords.h"
#include "gui/editor/SegmentedControl.h"
#include "gui/editor/SerialPortPicker.h"
#include "gui/editor/SessionEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace editortest;
using PortInfo = SerialTransport::PortInfo;

// Gives each test an app model, a port list and a fake keyring. The services made in open() point
// back to this fixture, so an editor must be gone before the fixture is.
struct SerialAndLogonTest : ::testing::Test
{
    TestAppModel app;
    // Read anew each time the picker asks, so a change here shows only after the next tick, a
    // rescan or refreshPorts().
    QList<PortInfo> ports;
    // Hidden step texts the fake keyring answers with, by step.
    QHash<QUuid, QString> keptSteps;

    std::unique_ptr<SessionEditor> open(const Session& session)
    {
        SessionEditorServices services;
        services.serialPorts = [this] { return ports; };
        services.clock = app.clock;
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  done(std::nullopt);
              };
        // Answers before the call returns, so hidden texts are in their fields without waiting. A
        // step the hash doesn't hold gets no value, which differs from an empty text.
        services.logonStepLookup = [this](const QUuid&, const QUuid& step, QObject*,
                                          std::function<void(std::optional<QString>)> done) {
            done(keptSteps.contains(step) ? std::optional<QString>(keptSteps.value(step)) : std::nullopt);
        };
        auto editor = std::make_unique<SessionEditor>(session, app.model->sessionLibrary(),
                                                      app.model->tabsAndWindows(), services);
        editor->show();
        // Focus moves as on screen, so fields finish their editing.
        QApplication::setActiveWindow(editor.get());
        return editor;
    }
};

TEST_F(SerialAndLogonTest, PortRowsFollowTheListerTheDeviceAndTyping)
{
    Session s(app.defaults);
    s.proto = ConnProtocol::serial;
    s.port = 0;
    auto editor = open(s);
    EXPECT_EQ(tabLabels(*editor), QStringList({"General", "Logon Steps", "Terminal"}));
    // The picker is found by its class, not by an object name, so child() can't be used and the
    // pointer is checked before use.
    auto* picker = editor->findChild<SerialPortPicker*>();
    ASSERT_TRUE(picker);
    auto* menu = picker->portMenu();
    auto* note = child<QLabel>(*editor, "serialPortNote");
    // The spy starts after the editor has opened, so the first reading of the ports isn't counted.
    QSignalSpy changes(picker, &SerialPortPicker::portsChanged);

    // No device, no ports: the hint row and the note.
    EXPECT_EQ(itemTexts(menu), QStringList({"Choose a port", "Other…"}));
    EXPECT_TRUE(rowShown(note));
    EXPECT_FALSE(rowShown(picker->pathField()));
    EXPECT_FALSE(child<QPushButton>(*editor, "saveButton")->isEnabled());
    EXPECT_TRUE(picker->isReading());

    // Plugged in: on the next tick, without a click; an unchanged list changes nothing.
    ports = {{"/dev/ttyUSB0", "USB Serial (ttyUSB0)"}};
    // Stops one millisecond short of the interval, then adds the last one: the refresh has to come
    // exactly at the interval, neither before nor much later.
    app.clock->advance(SerialPortPicker::refreshIntervalMs - 1);
    EXPECT_EQ(changes.size(), 0);
    app.clock->advance(1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(itemTexts(menu), QStringList({"Choose a port", "USB Serial (ttyUSB0)", "Other…"}));
    EXPECT_FALSE(rowShown(note));
    // Both ways of reading again, the rescan button and the next tick, find the same list, so the
    // count of changes stays at 1.
    QTest::mouseClick(child<QToolButton>(*editor, "serialPortRescan"), Qt::LeftButton);
    app.clock->advance(SerialPortPicker::refreshIntervalMs);
    EXPECT_EQ(changes.size(), 1);
    ASSERT_TRUE(choose(menu, "USB Serial (ttyUSB0)"));
    EXPECT_EQ(editor->model().session().serial.device, "/dev/ttyUSB0");
    EXPECT_TRUE(child<QPushButton>(*editor, "saveButton")->isEnabled());

    // Unplugged: the saved device stays chosen.
    ports.clear();
    // Reads the ports at once instead of moving the clock. The device is now in no port row, so
    // the menu has to make a row for it from the stored path.
    picker->refreshPorts();
    EXPECT_EQ(menu->currentText(), "/dev/ttyUSB0 (not connected)");
    EXPECT_EQ(editor->model().session().serial.device, "/dev/ttyUSB0");

    // Other…: the path field, without the special rows or the note; a typed pty path is kept.
    SocatProcess socat;
    QTemporaryDir dir;
    const QString pty = dir.filePath("console");
    // socat creates two linked pseudo terminals, reachable by the paths in the temporary folder.
    // It reports the transfer loop only once both are open, so the path exists when it is typed
    // below.
    ASSERT_TRUE(socat.start({"pty,raw,echo=0,link=" + pty, "pty,raw,echo=0,link=" + dir.filePath("far")},
                            "starting data transfer loop"))
        << socat.diagnostics().toStdString();
    ASSERT_TRUE(choose(menu, "Other…"));
    EXPECT_EQ(itemTexts(menu), QStringList({"Other…"}));
    EXPECT_FALSE(rowShown(note));
    EXPECT_TRUE(rowShown(picker->pathField()));
    EXPECT_TRUE(QFontInfo(picker->pathField()->font()).fixedPitch());
    replaceText(picker->pathField(), pty);
    // A refresh falls due while the path field is in use; it must not overwrite the typed path or
    // put the menu back to a port.
    app.clock->advance(SerialPortPicker::refreshIntervalMs);
    EXPECT_EQ(picker->pathField()->text(), pty);
    QTest::mouseClick(child<QPushButton>(*editor, "saveButton"), Qt::LeftButton);
    ASSERT_EQ(app.model->sessionLibrary().sessions().size(), 1);
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().serial.device, pty);
    // No name was typed, so the saved session is named after the last part of its device path,
    // here console.
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().name, "console");
}

// The picker reads ports on a timer, so it has to stop whenever it can't be seen: on another tab,
// under another protocol, or in a hidden window.
TEST_F(SerialAndLogonTest, ThePickerReadsPortsOnlyWhileShown)
{
    Session s(app.defaults);
    s.proto = ConnProtocol::serial;
    auto editor = open(s);
    auto* picker = editor->findChild<SerialPortPicker*>();
    EXPECT_TRUE(picker->isReading());
    selectTab(*editor, "Logon Steps");
    EXPECT_FALSE(picker->isReading());
    selectTab(*editor, "General");
    EXPECT_TRUE(picker->isReading());
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "protocolPicker"), "Telnet"));
    EXPECT_FALSE(picker->isReading());
    EXPECT_FALSE(child<QWidget>(*editor, "serialSection")->isVisible());
    // With the window hidden, choosing Serial makes its section the current one, yet nothing is on
    // screen. The picker must go by real visibility, not by the protocol alone.
    editor->hide();
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "protocolPicker"), "Serial"));
    EXPECT_FALSE(picker->isReading());
}

TEST_F(SerialAndLogonTest, BaudRatesAndLineSettings)
{
    Session s(app.defaults);
    s.proto = ConnProtocol::serial;
    s.serial.device = QStringLiteral("/dev/ttyUSB0");
    auto editor = open(s);
    auto* baud = child<QComboBox>(*editor, "baudPicker");
    auto* custom = child<QLineEdit>(*editor, "customBaudField");
    QStringList standard;
    for (int rate : serialBaudRates)
        standard.append(QString::number(rate));
    EXPECT_EQ(itemTexts(baud), standard);
    EXPECT_EQ(baud->currentText(), "9600");
    EXPECT_EQ(custom->text(), "9600");

    // The text goes in key by key, passing through 2, 25, 250 and so on. Just one row is added to
    // the standard speeds, so the values on the way must not leave rows behind.
    replaceText(custom, QStringLiteral("250000"));
    EXPECT_EQ(itemTexts(baud), standard + QStringList {"250000"});
    EXPECT_EQ(baud->currentText(), "250000");
    EXPECT_EQ(editor->model().session().serial.baud, 250000);
    // Once a standard speed is chosen, the row for 250000 goes away again.
    ASSERT_TRUE(choose(baud, "115200"));
    EXPECT_EQ(itemTexts(baud), standard);
    EXPECT_EQ(editor->model().session().serial.baud, 115200);

    // A speed below 1 is refused, and the stored one shows again once editing ends.
    for (const QString& refused : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("fast")}) {
        // The old text is deleted first, so an empty field must not change the speed either. For
        // -1, a field that merely dropped the minus sign would store 1 and fail here.
        replaceText(custom, refused);
        EXPECT_EQ(editor->model().session().serial.baud, 115200) << refused.toStdString();
    }
    child<QComboBox>(*editor, "flowControlPicker")->setFocus();
    EXPECT_EQ(custom->text(), "115200");

    const auto click = [&](const char* control, int segment) {
        child<SegmentedControl>(*editor, control)->segment(segment)->click();
    };
    // Segments count from 0: index 2 of the data bits is 7, index 2 of the parity is even, and
    // index 1 of the stop bits is 2.
    click("dataBitsPicker", 2);
    click("parityPicker", 2);
    click("stopBitsPicker", 1);
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "flowControlPicker"), "RTS/CTS (hardware)"));
    const SerialSettings& line = editor->model().session().serial;
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.parity, Parity::even);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_EQ(line.flow, FlowControl::rtsCts);
    EXPECT_EQ(child<SegmentedControl>(*editor, "parityPicker")->segment(0)->text(), "None");
}

TEST_F(SerialAndLogonTest, LogonRowsAddRemoveAndHide)
{
    Session s(app.defaults);
    s.host = QStringLiteral("sw1");
    auto editor = open(s);
    EXPECT_TRUE(tabLabels(*editor).contains("Logon Steps"));
    selectTab(*editor, "Logon Steps");
    auto* note = child<QLabel>(*editor, "logonNote");
    EXPECT_TRUE(note->text().startsWith("When a saved password is set"));
    // A plain findChild is used where a widget should be absent, because child() throws when it
    // finds nothing.
    EXPECT_EQ(editor->findChild<QLineEdit*>("logonExpect0"), nullptr);

    auto* add = child<QPushButton>(*editor, "addLogonStepButton");
    add->click();
    add->click();
    type(child<QLineEdit>(*editor, "logonExpect0"), QStringLiteral(">"));
    type(child<QLineEdit>(*editor, "logonSend0"), QStringLiteral("enable"));
    type(child<QLineEdit>(*editor, "logonExpect1"), QStringLiteral("#"));
    type(child<QLineEdit>(*editor, "logonSend1"), QStringLiteral("terminal length 0"));
    EXPECT_EQ(child<QLineEdit>(*editor, "logonSend1")->placeholderText(), "terminal length 0");
    // Row names only give a position, so the id is kept to prove which step is left: after row 0
    // is removed, the remaining step must still be the second one, with its id unchanged.
    const QUuid second = editor->model().session().logonSteps[1].id;
    QTest::mouseClick(child<QToolButton>(*editor, "removeLogonStep0"), Qt::LeftButton);
    ASSERT_EQ(editor->model().session().logonSteps.size(), 1);
    EXPECT_EQ(editor->model().session().logonSteps[0],
              (ExpectSend {second, "#", "terminal length 0", false}));
    // Rows are numbered anew after a removal: the text that was in logonSend1 is now in
    // logonSend0, and no logonSend1 remains.
    EXPECT_EQ(child<QLineEdit>(*editor, "logonSend0")->text(), "terminal length 0");
    EXPECT_EQ(editor->findChild<QLineEdit*>("logonSend1"), nullptr);

    // Both pointers are used across the clicks below, so toggling Hide has to keep the row's
    // widgets and only change how the text is shown.
    auto* send = child<QLineEdit>(*editor, "logonSend0");
    auto* hide = child<QCheckBox>(*editor, "logonHide0");
    hide->click();
    EXPECT_EQ(send->echoMode(), QLineEdit::Password);
    EXPECT_EQ(send->text(), "terminal length 0");
    EXPECT_TRUE(editor->model().session().logonSteps[0].hidden);
    hide->click();
    EXPECT_EQ(send->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(send->text(), "terminal length 0");

    ASSERT_TRUE(choose(child<QComboBox>(*editor, "protocolPicker"), "Telnet"));
    selectTab(*editor, "Logon Steps");
    EXPECT_TRUE(note->text().startsWith("Vornhelm answers login/username and password prompts"));
    // A local shell has no logon, so the whole tab goes away, not just its content.
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "protocolPicker"), "Local Shell"));
    EXPECT_FALSE(tabLabels(*editor).contains("Logon Steps"));
}

TEST_F(SerialAndLogonTest, HiddenTextsLoadFromTheKeyringAndUnchangedOnesStayOutOfTheStore)
{
    Session s(app.defaults);
    s.host = QStringLiteral("sw1");
    // This is how a hidden step looks in the store: the hidden flag is set and the text is empty,
    // because the text itself is kept under the step's id in the keyring.
    const ExpectSend kept {QUuid::createUuid(), "Password:", "", true};
    s.logonSteps = {kept};
    keptSteps.insert(kept.id, QStringLiteral("en4ble-secret"));
    app.model->sessionLibrary().saveSession(s);

    auto editor = open(s);
    selectTab(*editor, "Logon Steps");
    auto* send = child<QLineEdit>(*editor, "logonSend0");
    EXPECT_EQ(send->text(), "en4ble-secret");
    EXPECT_EQ(send->echoMode(), QLineEdit::Password);
    QTest::mouseClick(child<QPushButton>(*editor, "saveButton"), Qt::LeftButton);
    // The field showed the loaded text, but the saved step has to equal the original in full, with
    // its send text still empty. Otherwise merely opening and saving a session would write the
    // secret into the store.
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().logonSteps, QList<ExpectSend> {kept});
}

// With the keyring of the test session: a hidden text leaves sessions.json, a tab types it at its
// step, and turning Hide off brings it back into the store and takes it out of the keyring.
TEST(HiddenLogonStepKeyringTest, SavedHiddenTextIsTypedFromTheKeyringAndHideOffMovesItBack)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    // The model is declared after the folder and the settings it uses, so it is destroyed before
    // them.
    auto model = startQuietAppModel(defaults, dir);
    // Starting from an empty list makes first() below mean the session this test saves.
    model->sessionLibrary().setSessions({});
    SessionPasswords& keyring = testPasswords();
    SessionLibrary::PasswordHooks hooks;
    // Sends the library's step saves and removals to the real keyring. The done callback is passed
    // on, as the library learns through it whether the text was stored.
    hooks.saveStep
        = [&](const QString& text, const QUuid& id, const QUuid& step, std::function<void(bool)> done) {
              keyring.saveLogonStep(text, id, step, model.get(), std::move(done));
          };
    hooks.removeStep = [&](const QUuid& id, const QUuid& step) { keyring.deleteLogonStep(id, step); };
    model->sessionLibrary().setPasswordHooks(hooks);
    // Asks the keyring and runs the event loop until it answers or ten seconds pass. The outer
    // optional tells whether an answer came, the inner one whether there is a text; no answer
    // fails the test and counts as no text.
    const auto stepInKeyring = [&](const QUuid& id, const QUuid& step) {
        std::optional<std::optional<QString>> answer;
        keyring.logonStep(id, step, model.get(), [&](std::optional<QString> text) { answer = text; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(std::nullopt);
    };
    // Waits for pending writes before reading, so the bytes reflect every save made so far. A file
    // that can't be opened gives an empty result.
    const auto storeText = [&] {
        model->stores().waitForWrites();
        QFile file(model->stores().filePath(DataStores::sessionsFile));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // A raw peer that shows a prompt and echoes what it gets.
    const quint16 port = SocatProcess::freePort();
    SocatProcess peer;
    // Each connection gets its own child process, which prints the prompt "sw1# " and then runs
    // cat, so whatever a client sends comes back to it. Waiting for the listening message avoids
    // connecting too early.
    ASSERT_TRUE(peer.start({QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port),
                            "SYSTEM:printf 'sw1# '; exec cat"},
                           "listening on"))
        << peer.diagnostics().toStdString();

    // The port is part of the text, so a text left in the keyring by a run on another port can't
    // pass for this one.
    const QString secret = QStringLiteral("Hidden-3nable-%1").arg(port);
    Session s(defaults);
    s.proto = ConnProtocol::raw;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    {
        SessionEditor editor(s, model->sessionLibrary(), model->tabsAndWindows());
        editor.show();
        selectTab(editor, "Logon Steps");
        child<QPushButton>(editor, "addLogonStepButton")->click();
        type(child<QLineEdit>(editor, "logonExpect0"), QStringLiteral("#"));
        type(child<QLineEdit>(editor, "logonSend0"), secret);
        // Hide is turned on after the text was typed, so the typed text has to survive the switch
        // and reach the keyring on Save.
        child<QCheckBox>(editor, "logonHide0")->click();
        QTest::mouseClick(child<QPushButton>(editor, "saveButton"), Qt::LeftButton);
    }
    const QUuid step = model->sessionLibrary().sessions().first().logonSteps.first().id;
    // The store gives up the text some time after Save. Reading the file before this wait ends
    // could still find the secret in it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->sessionLibrary().sessions().first().logonSteps.first().send.isEmpty(); }, 10000))
        << "the keyring did not take the hidden text";
    EXPECT_FALSE(storeText().contains(secret.toUtf8()));
    EXPECT_EQ(stepInKeyring(s.id, step), secret);

    // A real tab of the saved session types the text when the prompt shows.
    TabsAndWindows::OpenHooks open = model->tabsAndWindows().openHooks();
    // The hooks are a copy that is changed here and set back as a whole, so the ones not touched
    // stay as they were.
    open.makeTab = nullptr;
    open.completeTabServices = [&](TabServices& services) {
        // The saved step holds an empty text by now, so the tab has to fetch the real one from the
        // keyring when the step is due.
        services.stepLookup = [&](const QUuid& id, const QUuid& step, QObject* context,
                                  std::function<void(std::optional<QString>)> done) {
            keyring.logonStep(id, step, context, std::move(done));
        };
    };
    model->tabsAndWindows().setOpenHooks(open);
    model->tabsAndWindows().openSession(model->sessionLibrary().sessions().first());
    ASSERT_EQ(model->tabsAndWindows().tabs().size(), 1);
    const auto tab = model->tabsAndWindows().tabs().first();
    // The "#" in the prompt matches the step's expected text, and cat sends back what the tab
    // types, so the secret in the output shows that it reached the peer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains(secret); }, 20000))
        << tab->outputText().toStdString();
    model->tabsAndWindows().closeTab(*tab);

    // Reopened, the editor shows the text; Hide off puts it in the store and out of the keyring.
    {
        SessionEditorServices services;
        services.logonStepLookup = [&](const QUuid& id, const QUuid& step, QObject* context,
                                       std::function<void(std::optional<QString>)> done) {
            keyring.logonStep(id, step, context, std::move(done));
        };
        SessionEditor editor(model->sessionLibrary().sessions().first(), model->sessionLibrary(),
                             model->tabsAndWindows(), services);
        editor.show();
        selectTab(editor, "Logon Steps");
        auto* send = child<QLineEdit>(editor, "logonSend0");
        // The text arrives later than the window. Turning Hide off before it is there would act on
        // a field that isn't filled yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return send->text() == secret; }, 10000));
        child<QCheckBox>(editor, "logonHide0")->click();
        QTest::mouseClick(child<QPushButton>(editor, "saveButton"), Qt::LeftButton);
    }
    // Saving without Hide puts the text straight into the session, so waiting for the file write
    // is enough here.
    EXPECT_TRUE(storeText().contains(secret.toUtf8()));
    // The removal is asynchronous too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stepInKeyring(s.id, step); }, 10000));
}

} // namespace
