/*
 * Drives the SSH, Forwarding and Ciphers tabs of a SessionEditor through their widgets, looked up
 * by object name, and reads the resulting session back from the editor's model. The fixture builds
 * the editor on a test app model and puts lambdas in place of outside services: no serial ports,
 * no saved password, a key file chooser that returns a preset path, and an algorithm catalogue
 * whose answer is delivered by hand. A test therefore sets chosenKey before clicking the chooser
 * button, and calls catalogReply only once the editor has asked for the catalogue.
 */
#include "EditorWidgets.h"
#include "TestAppModel.h"

#include "core/editor/AlgorithmChoice.h"
#include "gui/editor/AlgorithmsEditor.h"
#include "gui/editor/SegmentedControl.h"
#include "gui/editor/SessionEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace editortest;

// The first map lists what the client supports, the second what it turns on by default. aes128-cbc
// and diffie-hellman-group1-sha1 are only in the first, so they have rows but start unticked. The
// cipher order differs between the maps too, so a test can tell which of them a custom list was
// built from.
SSHAlgorithmCatalog testClient()
{
    return SSHAlgorithmCatalog::fromLists(
        {{AlgorithmKind::cipher, {"aes128-cbc", "aes256-ctr", "chacha20-poly1305@openssh.com"}},
         {AlgorithmKind::kex, {"curve25519-sha256", "diffie-hellman-group1-sha1"}}},
        {{AlgorithmKind::cipher, {"chacha20-poly1305@openssh.com", "aes256-ctr"}},
         {AlgorithmKind::kex, {"curve25519-sha256"}}},
        QStringLiteral("OpenSSH_9.2p1 test"));
}

struct SshTabsTest : ::testing::Test
{
    TestAppModel app;
    // Returned by the key file chooser on its next call; a null string plays the part of a
    // cancelled dialog.
    QString chosenKey;
    // Counts chooser calls, which tells a cancelled choice apart from a click that never asked.
    int panels = 0;
    // The catalogue answer, held back until the test gives it.
    std::function<void(const SSHAlgorithmCatalog&)> catalogReply;

    // The service lambdas capture this and the editor refers to parts of app, so the returned
    // editor must be destroyed before the fixture. A local variable in the test body meets that.
    std::unique_ptr<SessionEditor> open(const Session& session)
    {
        SessionEditorServices services;
        services.serialPorts = [] { return QList<SerialTransport::PortInfo>(); };
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  // Answers inside the call itself, so no saved password is ever pending.
                  done(std::nullopt);
              };
        // Keeps the callback instead of calling it, which leaves the editor in its waiting state
        // for as long as the test wants. A second request would overwrite the first callback.
        services.algorithmCatalog = [this](QObject*, std::function<void(const SSHAlgorithmCatalog&)> done) {
            catalogReply = std::move(done);
        };
        auto editor = std::make_unique<SessionEditor>(session, app.model->sessionLibrary(),
                                                      app.model->tabsAndWindows(), services);
        FileChoosers choosers;
        choosers.keyFile = [this](QWidget*) {
            ++panels;
            return chosenKey;
        };
        editor->setFileChoosers(choosers);
        editor->show();
        // A widget gets keyboard focus from setFocus() only while its window is active, as in the
        // extra options step.
        QApplication::setActiveWindow(editor.get());
        return editor;
    }
    Session sshSession() const
    {
        // Starts from the app's defaults and changes only the host, so a field the test doesn't
        // set holds its default value.
        Session s(app.defaults);
        s.host = QStringLiteral("sw1");
        return s;
    }
};

// A path below the home directory is stored with a leading ~, and picking a file turns the
// automatic method into public key. A method the user set explicitly stays as it was.
TEST_F(SshTabsTest, KeyFileChooserKeepsHomePathsShortAndSwitchesAutomaticToPublicKey)
{
    auto editor = open(sshSession());
    selectTab(*editor, "SSH");
    auto* choose = child<QPushButton>(*editor, "chooseKeyFileButton");
    const QString home = QDir::homePath();
    // Each row holds the method before the click, the picked path, and the path and method
    // expected afterwards. The home + "2" row is a sibling directory that only shares its first
    // characters with home: with /home/me, the path /home/me2/keys/id_rsa must stay whole, so
    // comparing prefixes without the slash would fail here.
    const struct
    {
        SSHAuthMethod before;
        QString chosen;
        QString stored;
        SSHAuthMethod after;
    } cases[] = {
        {SSHAuthMethod::auto_, home + "/.ssh/id_ed25519", "~/.ssh/id_ed25519", SSHAuthMethod::publicKey},
        {SSHAuthMethod::password, "/etc/ssh/lab_key", "/etc/ssh/lab_key", SSHAuthMethod::password},
        {SSHAuthMethod::keyboardInteractive, home + "2/keys/id_rsa", home + "2/keys/id_rsa",
         SSHAuthMethod::keyboardInteractive},
        // Cancelled: nothing changes.
        {SSHAuthMethod::auto_, QString(), "kept", SSHAuthMethod::auto_},
    };
    for (const auto& c : cases) {
        // Puts both fields back for each row, so no row sees the result of the one before. "kept"
        // is also what the cancelled row expects to find untouched.
        editor->model().edit([&](Session& s) {
            s.auth = c.before;
            s.identityFile = QStringLiteral("kept");
        });
        chosenKey = c.chosen;
        choose->click();
        EXPECT_EQ(editor->model().session().identityFile, c.stored);
        EXPECT_EQ(editor->model().session().auth, c.after) << c.chosen.toStdString();
        EXPECT_EQ(child<QLineEdit>(*editor, "keyFileField")->text(), c.stored);
    }
    // Four rows make four calls, so the cancelled row did reach the chooser.
    EXPECT_EQ(panels, 4);
    EXPECT_EQ(child<QComboBox>(*editor, "authMethodPicker")->currentText(),
              "Automatic (key, agent, then password)");
}

// Keep-alive moves by 15 up to 600 and shows 0 as "off"; the connect timeout moves by 5 up to 120.
// A step past either end leaves the value alone.
TEST_F(SshTabsTest, SteppersMoveByTheirStepWithinTheirRange)
{
    Session s = sshSession();
    s.keepAliveSeconds = 0;
    auto editor = open(s);
    selectTab(*editor, "SSH");
    auto* keepAlive = child<QSpinBox>(*editor, "keepAliveStepper");
    auto* timeout = child<QSpinBox>(*editor, "connectTimeoutStepper");
    EXPECT_EQ(keepAlive->text(), "off");
    keepAlive->stepDown();
    EXPECT_EQ(editor->model().session().keepAliveSeconds, 0);
    keepAlive->stepUp();
    EXPECT_EQ(editor->model().session().keepAliveSeconds, 15);
    EXPECT_EQ(keepAlive->text(), "15 s");

    // A stored value off the step stays until pressed, then moves by the step.
    editor->model().edit([](Session& s) {
        s.keepAliveSeconds = 45;
        s.connectTimeout = 120;
    });
    EXPECT_EQ(keepAlive->text(), "45 s");
    EXPECT_EQ(editor->model().session().keepAliveSeconds, 45);
    keepAlive->stepUp();
    EXPECT_EQ(editor->model().session().keepAliveSeconds, 60);
    // 120 is already the top, so the step up changes nothing and the step down gives 120 - 5 =
    // 115.
    timeout->stepUp();
    EXPECT_EQ(editor->model().session().connectTimeout, 120);
    timeout->stepDown();
    EXPECT_EQ(editor->model().session().connectTimeout, 115);
    editor->model().edit([](Session& s) { s.keepAliveSeconds = 600; });
    keepAlive->stepUp();
    EXPECT_EQ(editor->model().session().keepAliveSeconds, 600);

    // The other controls of the tab.
    child<QCheckBox>(*editor, "compressionToggle")->click();
    type(child<QLineEdit>(*editor, "jumpHostField"), QStringLiteral("admin@bastion:22"));
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "hostKeyPicker"), "Accept new keys automatically"));
    EXPECT_TRUE(editor->model().session().compression);
    EXPECT_EQ(editor->model().session().jumpHost, "admin@bastion:22");
    EXPECT_EQ(editor->model().session().hostKeyPolicy, HostKeyPolicy::acceptNew);
}

// Row widgets carry their index in their names, so after a removal the same name belongs to a
// different forward. The checks therefore cover both the model's list and the renumbered widgets.
TEST_F(SshTabsTest, ForwardRowsAddHideAndRemove)
{
    auto editor = open(sshSession());
    selectTab(*editor, "Forwarding");
    auto* add = child<QPushButton>(*editor, "addForwardButton");
    add->click();
    ASSERT_EQ(editor->model().session().forwards.size(), 1);
    // A copy, because the later clicks change the list it comes from.
    const PortForward first = editor->model().session().forwards.first();
    EXPECT_EQ(first.type, ForwardType::local);
    EXPECT_EQ(first.bindPort, 8080);
    EXPECT_EQ(first.destHost, "localhost");
    EXPECT_EQ(first.destPort, 80);
    EXPECT_EQ(child<QComboBox>(*editor, "forwardType0")->currentText(), "Local (-L)");
    EXPECT_EQ(child<QLineEdit>(*editor, "forwardPort0")->text(), "8080");
    EXPECT_EQ(child<QLineEdit>(*editor, "forwardHost0")->text(), "localhost");
    EXPECT_EQ(child<QLineEdit>(*editor, "forwardDestPort0")->text(), "80");

    add->click();
    add->click();
    // Rows 1 and 2 get different values so that they can be told apart once row 0 is gone.
    replaceText(child<QLineEdit>(*editor, "forwardHost1"), QStringLiteral("10.0.0.5"));
    replaceText(child<QLineEdit>(*editor, "forwardDestPort1"), QStringLiteral("443"));
    replaceText(child<QLineEdit>(*editor, "forwardPort2"), QStringLiteral("1080"));
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "forwardType2"), "Dynamic SOCKS (-D)"));
    // The pointer is used across two type changes, so the row must hide its field rather than
    // rebuild it. A dynamic forward has no fixed destination; going on to Remote brings the field
    // back with "localhost" still in it.
    auto* host2 = child<QLineEdit>(*editor, "forwardHost2");
    EXPECT_FALSE(host2->isVisible());
    EXPECT_TRUE(child<QLineEdit>(*editor, "forwardPort2")->isVisible());
    ASSERT_TRUE(choose(child<QComboBox>(*editor, "forwardType2"), "Remote (-R)"));
    EXPECT_TRUE(host2->isVisible());
    EXPECT_EQ(host2->text(), "localhost");

    QTest::mouseClick(child<QToolButton>(*editor, "removeForward0"), Qt::LeftButton);
    const QList<PortForward>& left = editor->model().session().forwards;
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].destHost, "10.0.0.5");
    EXPECT_EQ(left[0].destPort, 443);
    EXPECT_EQ(left[1].type, ForwardType::remote);
    EXPECT_EQ(left[1].bindPort, 1080);
    EXPECT_EQ(child<QLineEdit>(*editor, "forwardHost0")->text(), "10.0.0.5");
    EXPECT_EQ(editor->findChild<QLineEdit*>("forwardHost2"), nullptr);

    // Agent and X11 together; extra options kept as typed, with a warning for local commands.
    child<QCheckBox>(*editor, "agentForwardingToggle")->click();
    child<QCheckBox>(*editor, "x11ForwardingToggle")->click();
    EXPECT_TRUE(editor->model().session().agentForwarding);
    EXPECT_TRUE(editor->model().session().x11Forwarding);
    auto* extra = child<QPlainTextEdit>(*editor, "extraOptionsEditor");
    auto* warning = child<QLabel>(*editor, "localCommandWarning");
    extra->setFocus();
    QTest::keyClicks(extra, "RequiredRSASize=768");
    QTest::keyClick(extra, Qt::Key_Return);
    // The line break from the Return key is part of the stored text; nothing is trimmed.
    EXPECT_EQ(editor->model().session().extraOptions, "RequiredRSASize=768\n");
    EXPECT_FALSE(warning->isVisible());
    QTest::keyClicks(extra, "ProxyCommand=nc %h %p");
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains("ProxyCommand")) << warning->text().toStdString();
}

// Without a catalogue there are no names to list or tick, so the list is empty and Custom is off
// until the answer arrives.
TEST_F(SshTabsTest, CiphersTabWaitsForTheCatalogueThenEditsCustomLists)
{
    auto editor = open(sshSession());
    selectTab(*editor, "Ciphers");
    auto* list = child<QListWidget>(*editor, "algorithmList");
    auto* custom = child<QRadioButton>(*editor, "algorithmMode.custom");
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(custom->isEnabled());
    // Calling an empty std::function throws, so the test stops here if the editor hasn't asked by
    // now.
    ASSERT_TRUE(catalogReply);
    catalogReply(testClient());
    EXPECT_TRUE(custom->isEnabled());
    // All three supported ciphers get a row, though only two are on by default.
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(child<QLabel>(*editor, "sshVersion")->text(), "OpenSSH_9.2p1 test");
    EXPECT_EQ(list->findChildren<QLabel*>("legacyBadge").size(), 1);
    EXPECT_FALSE(child<QPushButton>(*editor, "enableAllButton")->isVisible());
    EXPECT_TRUE(
        child<QLabel>(*editor, "algorithmHelp")->text().startsWith("Uses OpenSSH's secure defaults."));

    custom->click();
    const SSHAlgorithms& chosen = editor->model().session().algorithms;
    EXPECT_EQ(chosen.mode, AlgorithmMode::custom);
    // The map is keyed by kind name, so 5 counts kinds and not algorithms; the catalogue itself
    // names only cipher and kex.
    EXPECT_EQ(chosen.enabled.size(), 5);
    EXPECT_TRUE(child<QPushButton>(*editor, "enableAllButton")->isVisible());
    auto* cbc = child<QCheckBox>(*editor, "algorithm:aes128-cbc");
    EXPECT_FALSE(cbc->isChecked());
    // The custom list starts as the defaults in their own order, and a newly ticked name goes to
    // the end. In the supported order aes128-cbc would come first.
    cbc->click();
    EXPECT_EQ(editor->model().session().algorithms.enabled.value("cipher"),
              QStringList({"chacha20-poly1305@openssh.com", "aes256-ctr", "aes128-cbc"}));

    // The kinds: Key Exchange shows its own names; Enable All changes that kind only.
    child<SegmentedControl>(*editor, "algorithmKindPicker")->segment(1)->click();
    EXPECT_EQ(list->count(), 2);
    child<QPushButton>(*editor, "enableAllButton")->click();
    EXPECT_EQ(editor->model().session().algorithms.enabled.value("kex"),
              QStringList({"curve25519-sha256", "diffie-hellman-group1-sha1"}));
    EXPECT_EQ(editor->model().session().algorithms.enabled.value("cipher").size(), 3);

    // All supported shows every row chosen, and the lists stay for a return to Custom.
    child<QRadioButton>(*editor, "algorithmMode.allSupported")->click();
    EXPECT_FALSE(child<QPushButton>(*editor, "enableAllButton")->isVisible());
    // Rows have no checkbox in this mode, so there is nothing to untick.
    EXPECT_EQ(editor->findChild<QCheckBox*>("algorithm:curve25519-sha256"), nullptr);
    custom->click();
    // Two names are left from Enable All; a list rebuilt from the defaults would have one.
    EXPECT_EQ(editor->model().session().algorithms.enabled.value("kex").size(), 2);
}

} // namespace
