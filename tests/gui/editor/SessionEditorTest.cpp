/*
 * Tests the address field and the web address list on their own, then the whole session editor:
 * its buttons, password field, web page texts, SSH command, Cancel and Save. The fixture logs the
 * library's password saves and removals instead of using a keyring, and gives the editor "stored"
 * as the password of every session. The editor tests change widgets, then look at the editor's
 * model for unsaved edits and at the library, the sessions file and the log for what was really
 * stored. Cancel must leave those three untouched.
 */
#include "EditorWidgets.h"
#include "TestAppModel.h"

#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"
#include "gui/editor/AddressInputModifier.h"
#include "gui/editor/GeneralTab.h"
#include "gui/editor/SessionEditor.h"
#include "gui/editor/WebAddressList.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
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

// Filtering happens with each key, while the warning waits for a pause in typing, so a half-typed
// address isn't reported. The test runs in real time and needs a shown window.
TEST(AddressInputModifierTest, FiltersAtOnceAndWarnsOnlyAfterThePause)
{
    auto* field = new QLineEdit;
    AddressInputModifier modifier(field, false);
    QStringList edits;
    QObject::connect(&modifier, &AddressInputModifier::edited, &modifier,
                     [&](const QString& text) { edits.append(text); });
    modifier.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modifier));

    type(field, QStringLiteral("10,0,0 ,1"));
    EXPECT_EQ(field->text(), "10.0.0.1");
    EXPECT_EQ(edits.last(), "10.0.0.1");
    EXPECT_FALSE(modifier.warning());
    // Waits out the whole 1.6 seconds on purpose: a valid address must still have no warning after
    // the pause.
    EXPECT_FALSE(QTest::qWaitFor([&] { return modifier.warning().has_value(); }, 1600));

    // The field now holds 10.0.0.1.5, which has five parts. No warning may show right after the
    // last key, only once the pause is over.
    type(field, QStringLiteral(".5"));
    EXPECT_FALSE(modifier.warning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modifier.warning().has_value(); }, 3000));
    EXPECT_EQ(modifier.warning(), "Invalid IP address");
    EXPECT_TRUE(modifier.findChild<QWidget*>("addressWarning")->isVisible());

    // One edit clears the warning at once, although the text left, "10.0.0.1.", is still no full
    // address; the pause starts over.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(modifier.warning());
    EXPECT_FALSE(modifier.findChild<QWidget*>("addressWarning")->isVisible());

    // A subnet field filters its own characters and never warns.
    auto* subnetField = new QLineEdit;
    AddressInputModifier subnet(subnetField, true);
    subnet.show();
    type(subnetField, QStringLiteral("255,255,x255.0/24"));
    EXPECT_EQ(subnetField->text(), "255.255.255.0/24");
    EXPECT_FALSE(QTest::qWaitFor([&] { return subnet.warning().has_value(); }, 1600));
}

// The note under the list depends on the number of rows: the empty note with none, no note with
// one, and the first note once there are two.
TEST(WebAddressListTest, RowsNotesAndAdd)
{
    WebAddressList list;
    QStringList emitted;
    QObject::connect(&list, &WebAddressList::addressesChanged, &list,
                     [&](const QStringList& addresses) { emitted = addresses; });
    // The fill is the address that Add puts into the first row of an empty list.
    list.setFill(QStringLiteral("https://sw1"));
    list.setFirstNote(QStringLiteral("first"));
    list.show();
    auto* note = child<QLabel>(list, "webAddressNote");
    EXPECT_FALSE(note->isVisible());

    list.setEmptyNote(QStringLiteral("empty"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "empty");

    QTest::mouseClick(child<QToolButton>(list, "addWebAddressButton"), Qt::LeftButton);
    EXPECT_EQ(emitted, QStringList {"https://sw1"});
    EXPECT_FALSE(note->isVisible());

    replaceText(child<QLineEdit>(list, "webAddressField0"), QStringLiteral("10.0.0.5:8443/login"));
    QTest::mouseClick(child<QToolButton>(list, "addWebAddressButton"), Qt::LeftButton);
    EXPECT_EQ(emitted, (QStringList {"10.0.0.5:8443/login", "https://10.0.0.5"}));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "first");

    // The label belongs to whichever row is first.
    QTest::mouseClick(child<QToolButton>(list, "removeWebAddressButton0"), Qt::LeftButton);
    // The second row moves up and takes over index 0 in its object name, so fields have to be
    // looked up again after a removal.
    EXPECT_EQ(emitted, QStringList {"https://10.0.0.5"});
    EXPECT_EQ(child<QLineEdit>(list, "webAddressField0")->text(), "https://10.0.0.5");
    EXPECT_EQ(list.findChild<QLineEdit*>("webAddressField1"), nullptr);
    const auto labels = list.findChildren<QLabel*>();
    // Finds the label through its buddy, the field it belongs to, so the check doesn't depend on
    // where the label sits in the layout.
    const auto first = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->buddy() == list.findChild<QLineEdit*>("webAddressField0");
    });
    ASSERT_NE(first, labels.end());
    EXPECT_EQ((*first)->text(), "Web address");

    // Edits and removals past the end change nothing.
    list.edit(5, QStringLiteral("x"));
    list.remove(5);
    EXPECT_EQ(list.addresses(), QStringList {"https://10.0.0.5"});
}

// Shared setup for the editor tests. The password hooks and the editor's lookup answer before they
// return and never touch a real keyring.
struct SessionEditorTest : ::testing::Test
{
    TestAppModel app;
    // A log of the hook calls in order, not the passwords now held; saving twice gives two
    // entries.
    QStringList keyring;

    // The hooks are set before a test body runs, so the saves a test makes for its own setup are
    // logged too and may have to be cleared.
    SessionEditorTest()
    {
        SessionLibrary::PasswordHooks hooks;
        hooks.save = [this](const QString& password, const QUuid&) { keyring.append("save " + password); };
        hooks.remove = [this](const QUuid&) { keyring.append("remove"); };
        app.model->sessionLibrary().setPasswordHooks(hooks);
    }
    std::unique_ptr<SessionEditor> open(const Session& session)
    {
        SessionEditorServices services;
        services.serialPorts = [] { return QList<SerialTransport::PortInfo>(); };
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  done(QStringLiteral("stored"));
              };
        auto editor = std::make_unique<SessionEditor>(session, app.model->sessionLibrary(),
                                                      app.model->tabsAndWindows(), services);
        editor->show();
        return editor;
    }
    // Picks the row by the protocol stored as its data, not by its text. Setting the index from
    // code doesn't emit activated, which a user's choice would, so it is emitted by hand.
    void chooseProtocol(SessionEditor& editor, ConnProtocol protocol)
    {
        auto* picker = child<QComboBox>(editor, "protocolPicker");
        const int index = picker->findData(int(protocol));
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
};

TEST_F(SessionEditorTest, ButtonsFollowTheHostAndTheProtocol)
{
    auto editor = open(Session(app.defaults));
    EXPECT_EQ(editor->size(), QSize(640, 600));
    auto* save = child<QPushButton>(*editor, "saveButton");
    auto* connect = child<QPushButton>(*editor, "openButton");
    auto* saveAndOpen = child<QPushButton>(*editor, "saveAndOpenButton");
    auto* host = child<QLineEdit>(*editor, "hostField");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(saveAndOpen->isDefault());

    // Both look like IP addresses but aren't: one has three parts, the other a part above 255.
    // They must not pass as host names, which would enable the buttons.
    for (const char* bad : {"10.0.0", "10.0.0.256"}) {
        replaceText(host, QString::fromUtf8(bad));
        EXPECT_FALSE(save->isEnabled()) << bad;
        EXPECT_FALSE(connect->isEnabled()) << bad;
        EXPECT_FALSE(saveAndOpen->isEnabled()) << bad;
    }
    replaceText(host, QStringLiteral("router 1"));
    EXPECT_EQ(host->text(), "router1");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(connect->text(), "Connect");
    // A single & in a button's text marks the shortcut letter, so the doubled one shows as "Save &
    // Connect".
    EXPECT_EQ(saveAndOpen->text(), "Save && Connect");
    EXPECT_TRUE(child<QPushButton>(*editor, "copySSHCommandButton")->isVisible());

    chooseProtocol(*editor, ConnProtocol::vnc);
    EXPECT_FALSE(connect->isVisible());
    EXPECT_EQ(saveAndOpen->text(), "Save && Open");
    EXPECT_FALSE(child<QPushButton>(*editor, "copySSHCommandButton")->isVisible());
    EXPECT_TRUE(child<QLabel>(*editor, "externalAppNote")->text().startsWith("Opens in your VNC viewer."));
    EXPECT_EQ(editor->model().session().port, 5900);

    // Web: the address group gives way to the session's own list, which keeps the addresses.
    chooseProtocol(*editor, ConnProtocol::web);
    // The two address lists belong to different groups, and only the one that fits the protocol
    // may show.
    EXPECT_FALSE(child<QGroupBox>(*editor, "addressGroup")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(*editor, "webPagesGroup")->isVisible());
    EXPECT_TRUE(child<QGroupBox>(*editor, "webSessionGroup")->isVisible());
    EXPECT_FALSE(saveAndOpen->isEnabled());
    auto* webList = child<WebAddressList>(*editor, "webSessionAddresses");
    QTest::mouseClick(child<QToolButton>(*webList, "addWebAddressButton"), Qt::LeftButton);
    // A new row alone isn't enough to open a web session; the buttons wait until it holds an
    // address.
    EXPECT_FALSE(saveAndOpen->isEnabled());
    replaceText(child<QLineEdit>(*webList, "webAddressField0"), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(saveAndOpen->isEnabled());
    EXPECT_EQ(connect->text(), "Open");
    chooseProtocol(*editor, ConnProtocol::ssh);
    // Both lists name their first field webAddressField0, so the search starts at the right list;
    // from the editor it could find the other one.
    EXPECT_EQ(
        child<QLineEdit>(*child<WebAddressList>(*editor, "webPagesAddresses"), "webAddressField0")->text(),
        "10.0.0.5");

    chooseProtocol(*editor, ConnProtocol::local);
    EXPECT_TRUE(saveAndOpen->isEnabled());
    EXPECT_EQ(child<QTabWidget>(*editor, "editorTabs")->tabText(0), "General");
}

TEST_F(SessionEditorTest, PasswordFieldFollowsTheToggleAndTheLoginKind)
{
    Session s(app.defaults);
    s.host = QStringLiteral("router1");
    s.savePassword = true;
    s.auth = SSHAuthMethod::publicKey;
    auto editor = open(s);
    auto* password = child<QLineEdit>(*editor, "passwordField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return password->text() == "stored"; }, 2000));
    EXPECT_TRUE(password->isVisible());
    // The label isn't looked up by name but through the form row of the password field. With
    // public key login the same field holds the key's passphrase.
    auto* form = qobject_cast<QFormLayout*>(child<QGroupBox>(*editor, "addressGroup")->layout());
    EXPECT_EQ(qobject_cast<QLabel*>(form->labelForField(password))->text(), "Key passphrase");

    auto* toggle = child<QCheckBox>(*editor, "savePasswordToggle");
    // A check box reacts only on its box and text. The click goes near the left edge, as the
    // middle of a wide widget may lie past the text.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, toggle->height() / 2));
    EXPECT_FALSE(password->isVisible());
    // Turning the toggle off hides the field but keeps the password in the model; only the wish to
    // save it changes.
    EXPECT_EQ(editor->model().password(), "stored");
    EXPECT_FALSE(editor->model().session().savePassword);
}

TEST_F(SessionEditorTest, WebPagesTextsFollowTheHostAsTyped)
{
    auto editor = open(Session(app.defaults));
    auto* hint = child<QLabel>(*editor, "webPagesHint");
    auto* pages = child<WebAddressList>(*editor, "webPagesAddresses");
    auto* note = child<QLabel>(*pages, "webAddressNote");
    EXPECT_TRUE(hint->text().endsWith("https://10.0.0.5:8443."));
    EXPECT_FALSE(note->isVisible());
    type(child<QLineEdit>(*editor, "hostField"), QStringLiteral("fe80::1"));
    EXPECT_TRUE(hint->text().endsWith("https://[fe80::1]:8443."));
    EXPECT_EQ(note->text(), "None listed: Open Web Page uses https://[fe80::1].");
    QTest::mouseClick(child<QToolButton>(*pages, "addWebAddressButton"), Qt::LeftButton);
    EXPECT_EQ(editor->model().session().webAddresses, QStringList {"https://[fe80::1]"});
}

TEST_F(SessionEditorTest, CopySSHCommandUsesTheUnsavedEdits)
{
    Session s(app.defaults);
    s.host = QStringLiteral("router1");
    app.model->sessionLibrary().saveSession(s);
    auto editor = open(s);
    replaceText(child<QLineEdit>(*editor, "portField"), QStringLiteral("2222"));
    QTest::mouseClick(child<QPushButton>(*editor, "copySSHCommandButton"), Qt::LeftButton);
    // The expected command comes from a copy of the session with only the port changed, run
    // through the same function, so the test doesn't repeat the command's format.
    Session edited = s;
    edited.port = 2222;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sshCommandText(edited, SSHAlgorithmCatalog()));
    EXPECT_TRUE(editor->isVisible());
    // Copying uses the edits but doesn't save them: the library still has port 22.
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().port, 22);
}

TEST_F(SessionEditorTest, CancelStoresNothingAndSaveStoresTheEdits)
{
    Session s(app.defaults);
    s.host = QStringLiteral("router1");
    s.savePassword = true;
    app.model->sessionLibrary().saveSession(s);
    // The file has to be settled before its bytes are taken for comparison, and the log is cleared
    // so that it shows only what the editor does.
    app.model->stores().waitForWrites();
    keyring.clear();
    const QString file = app.model->stores().filePath(DataStores::sessionsFile);
    const auto read = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = read();
    // An unreadable file would read as empty both times and make the comparison after Cancel
    // meaningless.
    ASSERT_FALSE(before.isEmpty());

    auto editor = open(s);
    QSignalSpy finished(editor.get(), &QDialog::finished);
    replaceText(child<QLineEdit>(*editor, "nameField"), QStringLiteral("Edge"));
    replaceText(child<QLineEdit>(*editor, "passwordField"), QStringLiteral("new"));
    QTest::mouseClick(child<QPushButton>(*editor, "cancelButton"), Qt::LeftButton);
    EXPECT_EQ(finished.size(), 1);
    // A write started by mistake could still be pending; waiting lets it reach the file, where the
    // comparison would catch it.
    app.model->stores().waitForWrites();
    EXPECT_EQ(read(), before);
    EXPECT_TRUE(keyring.isEmpty());

    auto again = open(s);
    replaceText(child<QLineEdit>(*again, "nameField"), QStringLiteral("Edge"));
    // The folder path is split at the slashes, each part is trimmed and empty parts are dropped:
    // "Lab / Core // Edge" becomes Lab/Core/Edge.
    replaceText(child<QLineEdit>(*again, "folderField"), QStringLiteral("Lab / Core // Edge"));
    // Return in a field presses the dialog's default button, Save & Connect, so this one key
    // saves, closes and opens.
    QTest::keyClick(child<QLineEdit>(*again, "usernameField"), Qt::Key_Return);
    EXPECT_FALSE(again->isVisible());
    ASSERT_EQ(app.model->sessionLibrary().sessions().size(), 1);
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().name, "Edge");
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().folder, "Lab/Core/Edge");
    // Save & Connect opened it; the stored password stays (the field was not changed from it).
    EXPECT_EQ(app.opened, QStringList {"tab Edge"});
    EXPECT_EQ(keyring, QStringList {"save stored"});
}

} // namespace
