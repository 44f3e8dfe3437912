/*
 * Drives the session editor through its public calls and checks what comes out at its edges. A
 * test builds a Session, gives it to an editor, changes it through setSession or setPassword, and
 * then reads the editor's state, the library's saved sessions, the keyring log or the opened tabs.
 * Nothing here touches a real keyring or serial port: the fixture replaces both with lists that
 * the test controls. One test leaves the process and runs the copied ssh command in a real shell.
 */
#include "TestAppModel.h"

#include "core/editor/SessionEditorModel.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Editor = SessionEditorModel;

// The fixture's lambdas capture this, so the lists below are shared between the test body, the
// library and the editors it makes. A test may change serialPorts after an editor is built,
// because the lambda reads the list again on each call.
struct SessionEditorModelTest : ::testing::Test
{
    TestAppModel app;
    QList<SerialTransport::PortInfo> serialPorts;
    QStringList keyring; // "save ID PASSWORD", "remove ID"
    // Pending keyring reads, answered by the test.
    QList<std::function<void(std::optional<QString>)>> reads;

    SessionEditorModelTest()
    {
        SessionLibrary::PasswordHooks hooks;
        // The hook gets the password first and the id second, but the log line puts the id first,
        // so that save and remove lines both start with the verb and the id.
        hooks.save = [this](const QString& password, const QUuid& id) {
            keyring.append(QStringLiteral("save %1 %2").arg(id.toString(), password));
        };
        hooks.remove
            = [this](const QUuid& id) { keyring.append(QStringLiteral("remove %1").arg(id.toString())); };
        app.model->sessionLibrary().setPasswordHooks(hooks);
    }

    // Builds an editor on the shared library and tabs. The password lookup never answers by
    // itself: it parks the callback in reads until the test calls it. It also ignores the QObject
    // pointer it is given, so a late answer still reaches the callback after the editor has been
    // destroyed.
    std::unique_ptr<Editor> editor(const Session& session)
    {
        SessionEditorServices services;
        services.serialPorts = [this] { return serialPorts; };
        services.passwordLookup
            = [this](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  reads.append(std::move(done));
              };
        return std::make_unique<Editor>(session, app.model->sessionLibrary(), app.model->tabsAndWindows(),
                                        services);
    }
    // A new session with the given protocol. proto is a plain field and setting it moves nothing
    // else, so the matching port has to be set here as well.
    Session fresh(ConnProtocol proto = ConnProtocol::ssh) const
    {
        Session s(app.defaults);
        s.proto = proto;
        s.port = defaultPort(proto);
        return s;
    }
    const QList<Session>& saved() const { return app.model->sessionLibrary().sessions(); }
};

TEST_F(SessionEditorModelTest, TabsFollowTheProtocol)
{
    // The expected labels are compared as whole lists, so a missing tab, an extra one or a changed
    // order fails the row.
    const struct
    {
        ConnProtocol proto;
        QStringList labels;
    } cases[] = {
        {ConnProtocol::ssh, {"General", "SSH", "Ciphers", "Forwarding", "Logon Steps", "Terminal"}},
        {ConnProtocol::sftp, {"General", "SSH", "Ciphers", "Folders"}},
        {ConnProtocol::ftp, {"General", "FTP", "Folders"}},
        {ConnProtocol::telnet, {"General", "Logon Steps", "Terminal"}},
        {ConnProtocol::raw, {"General", "Logon Steps", "Terminal"}},
        {ConnProtocol::serial, {"General", "Logon Steps", "Terminal"}},
        {ConnProtocol::local, {"General", "Terminal"}},
        {ConnProtocol::rdp, {"General", "Display"}},
        {ConnProtocol::vnc, {"General"}},
        {ConnProtocol::web, {"General"}},
    };
    for (const auto& c : cases) {
        QStringList labels;
        for (const QString& tab : Editor::tabsFor(c.proto))
            labels.append(Editor::tabLabel(tab));
        EXPECT_EQ(labels, c.labels) << displayName(c.proto).toStdString();
    }
    // The tab's key differs from its label: the key is "rdp" while the user sees "Display".
    EXPECT_EQ(Editor::tabsFor(ConnProtocol::rdp).last(), "rdp");
}

TEST_F(SessionEditorModelTest, ProtocolChangeMovesTheDefaultPortOnlyAndReturnsToGeneral)
{
    // A port that equals the old protocol's default follows the change, so ssh 22 becomes telnet
    // 23, while ssh 2222 stays 2222. Zero moves too: vnc with port 0 becomes web 443, although
    // vnc's own default is 5900. Serial and local take no port and end at 0.
    const struct
    {
        ConnProtocol from;
        int port;
        ConnProtocol to;
        int expected;
    } cases[] = {
        {ConnProtocol::ssh, 22, ConnProtocol::telnet, 23},
        {ConnProtocol::ssh, 2222, ConnProtocol::telnet, 2222},
        {ConnProtocol::telnet, 23, ConnProtocol::serial, 0},
        {ConnProtocol::serial, 0, ConnProtocol::ssh, 22},
        {ConnProtocol::raw, 23, ConnProtocol::telnet, 23},
        {ConnProtocol::ssh, 22, ConnProtocol::rdp, 3389},
        {ConnProtocol::rdp, 3389, ConnProtocol::vnc, 5900},
        {ConnProtocol::vnc, 0, ConnProtocol::web, 443},
        {ConnProtocol::web, 443, ConnProtocol::ftp, 21},
        {ConnProtocol::ftp, 21, ConnProtocol::local, 0},
    };
    for (const auto& c : cases) {
        Session s = fresh(c.from);
        s.port = c.port;
        auto e = editor(s);
        // The editor has to leave General first, or the check of the tab below would pass without
        // any reset.
        e->setTab(Editor::sshTab);
        // s still carries the old port when it is handed back, so the new number can come from
        // nowhere but the editor's comparison of the two protocols.
        s.proto = c.to;
        e->setSession(s);
        EXPECT_EQ(e->session().port, c.expected) << c.port << " to " << displayName(c.to).toStdString();
        EXPECT_EQ(e->tab(), Editor::generalTab);
    }

    // Other edits leave the tab alone; a serial session without a device gets the first port present.
    auto e = editor(fresh());
    e->setTab(Editor::sshTab);
    Session s = e->session();
    s.port = 2200;
    e->setSession(s);
    EXPECT_EQ(e->tab(), Editor::sshTab);
    s.proto = ConnProtocol::serial;
    e->setSession(s);
    // With no ports present the device stays empty, and that blocks saving.
    EXPECT_EQ(e->session().serial.device, "");
    EXPECT_FALSE(e->canSave());
    // Ports turn up after the editor was built. The trip to telnet and back gives it a new change
    // to serial with something to pick from. It takes the first in list order, ttyUSB1, and does
    // not sort.
    serialPorts = {{"/dev/ttyUSB1", "USB Serial"}, {"/dev/ttyS0", "ttyS0"}};
    s = e->session();
    s.proto = ConnProtocol::telnet;
    e->setSession(s);
    // Read the session back before editing it again: the editor may have moved the port, and a
    // stale copy would undo that.
    s = e->session();
    s.proto = ConnProtocol::serial;
    e->setSession(s);
    EXPECT_EQ(e->session().serial.device, "/dev/ttyUSB1");
    EXPECT_TRUE(e->canSave());
}

TEST_F(SessionEditorModelTest, SaveRule)
{
    // Web addresses and device default to empty, so a row names little more than the fields its
    // protocol is judged by.
    const auto with
        = [this](ConnProtocol proto, const char* host, QStringList web = {}, const char* device = "") {
              Session s = fresh(proto);
              s.host = QString::fromUtf8(host);
              s.webAddresses = web;
              s.serial.device = QString::fromUtf8(device);
              return s;
          };
    const struct
    {
        Session session;
        bool canSave;
    } cases[] = {
        {with(ConnProtocol::ssh, ""), false},
        {with(ConnProtocol::ssh, " \t"), false},
        {with(ConnProtocol::ssh, "  router1  "), true},
        {with(ConnProtocol::ssh, "10.0.0"), false},
        {with(ConnProtocol::telnet, "10.0.0.256"), false},
        {with(ConnProtocol::rdp, "[2001:db8::1]"), true},
        {with(ConnProtocol::vnc, "router:5900"), false},
        {with(ConnProtocol::web, "router1"), false},
        {with(ConnProtocol::web, "", {"https://", "bad address"}), false},
        {with(ConnProtocol::web, "", {"https://", "10.0.0.5:8443"}), true},
        {with(ConnProtocol::serial, "", {}, ""), false},
        {with(ConnProtocol::serial, "", {}, " "), true},
        {with(ConnProtocol::local, ""), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor(c.session)->canSave(), c.canSave)
            << displayName(c.session.proto).toStdString() << " " << c.session.host.toStdString();

    // No label means that the protocol offers no way to open without saving; vnc can still be
    // saved and opened in one step.
    EXPECT_EQ(editor(fresh(ConnProtocol::vnc))->openLabel(), std::nullopt);
    EXPECT_EQ(editor(fresh(ConnProtocol::vnc))->saveAndOpenLabel(), "Save & Open");
    EXPECT_EQ(editor(fresh(ConnProtocol::web))->openLabel(), "Open");
    EXPECT_EQ(editor(fresh(ConnProtocol::ssh))->openLabel(), "Connect");
    EXPECT_EQ(editor(fresh(ConnProtocol::ssh))->saveAndOpenLabel(), "Save & Connect");
}

TEST_F(SessionEditorModelTest, SaveNormalisesNameFolderAndHost)
{
    const struct
    {
        ConnProtocol proto;
        const char* name;
        const char* folder;
        const char* host;
        const char* device;
        const char* savedName;
        const char* savedFolder;
        const char* savedHost;
    } cases[] = {
        {ConnProtocol::ssh, "New Session", "Sessions", " router1\t", "", "router1", "Sessions", "router1"},
        {ConnProtocol::ssh, "   ", "Lab / Core // Edge", "router1", "", "router1", "Lab/Core/Edge",
         "router1"},
        {ConnProtocol::ssh, " Core ", "", "r", "", " Core ", "Sessions", "r"},
        {ConnProtocol::telnet, "New Session", " / // ", "192.168.01.010", "", "192.168.1.10", "Sessions",
         "192.168.1.10"},
        {ConnProtocol::serial, "New Session", "Sessions", "", "/dev/cu.usbserial-1", "cu.usbserial-1",
         "Sessions", ""},
        {ConnProtocol::ssh, "Edge", "Sessions", "[2001:db8::1]", "", "Edge", "Sessions", "[2001:db8::1]"},
    };
    for (const auto& c : cases) {
        Session s = fresh(c.proto);
        s.name = QString::fromUtf8(c.name);
        s.folder = QString::fromUtf8(c.folder);
        s.host = QString::fromUtf8(c.host);
        s.serial.device = QString::fromUtf8(c.device);
        auto e = editor(s);
        e->save(false);
        // Stop here if the newest entry is not this row's session, since the checks below would
        // then compare another row's values.
        ASSERT_EQ(saved().last().id, s.id);
        EXPECT_EQ(saved().last().name, QString::fromUtf8(c.savedName)) << c.name;
        EXPECT_EQ(saved().last().folder, QString::fromUtf8(c.savedFolder)) << c.folder;
        EXPECT_EQ(saved().last().host, QString::fromUtf8(c.savedHost)) << c.host;
    }
    // save(false) ran for all the rows, and none of them may have opened a tab.
    EXPECT_TRUE(app.opened.isEmpty());
}

TEST_F(SessionEditorModelTest, SaveAndConnectOpensTheSavedSessionAndCloses)
{
    Session s = fresh();
    s.host = QStringLiteral(" 010.0.0.1 ");
    auto e = editor(s);
    int finished = 0;
    // Connect before saving, because finished has already been emitted by the time save returns.
    QObject::connect(e.get(), &Editor::finished, e.get(), [&] { ++finished; });
    e->save(true);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(app.opened, QStringList {"tab 10.0.0.1"});
    ASSERT_EQ(app.model->tabsAndWindows().tabs().size(), 1);
    EXPECT_EQ(app.model->tabsAndWindows().tabs().first()->session().id, s.id);
    EXPECT_EQ(saved().first().host, "10.0.0.1");
}

TEST_F(SessionEditorModelTest, ConnectSavesNothingAndANewSessionLooksForNoPassword)
{
    Session s = fresh();
    s.host = QStringLiteral("router1");
    s.folder = QStringLiteral(" Lab / ");
    s.savePassword = true;
    auto e = editor(s);
    e->setPassword(QStringLiteral("typed"));
    e->openWithoutSaving();
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(keyring.isEmpty());
    ASSERT_EQ(app.model->tabsAndWindows().tabs().size(), 1);
    const Session opened = app.model->tabsAndWindows().tabs().first()->session();
    // The session was never saved, so no password is stored under its id. With the flag left on,
    // the tab would go looking for one.
    EXPECT_FALSE(opened.savePassword);
    EXPECT_EQ(opened.name, "router1");
    // The folder is cleaned up on saving only, so it arrives here as typed, although the name has
    // already been filled in from the host.
    EXPECT_EQ(opened.folder, " Lab / ");

    // A saved session opens its edited copy with its stored password; the saved one stays.
    Session kept = fresh();
    kept.host = QStringLiteral("core1");
    kept.savePassword = true;
    // Going straight to the library makes this session a known one before the editor sees it. That
    // is what separates this half of the test from the first.
    app.model->sessionLibrary().saveSession(kept);
    auto edit = editor(kept);
    Session changed = kept;
    changed.port = 2222;
    edit->setSession(changed);
    edit->openWithoutSaving();
    // Comparing the whole list catches both a changed port in the stored session and an extra
    // entry for the edited copy.
    EXPECT_EQ(saved(), QList<Session> {kept});
    const Session second = app.model->tabsAndWindows().tabs().last()->session();
    EXPECT_TRUE(second.savePassword);
    EXPECT_EQ(second.port, 2222);
}

TEST_F(SessionEditorModelTest, PasswordGoesToTheKeyringOnlyWhenKept)
{
    Session s = fresh();
    s.host = QStringLiteral("router1");
    s.savePassword = true;
    const QString id = s.id.toString();

    auto e = editor(s);
    e->setPassword(QStringLiteral("secret"));
    e->save(false);
    EXPECT_EQ(keyring, QStringList {"save " + id + " secret"});

    // Kept with an empty field: the stored password stays.
    keyring.clear();
    // A new editor starts with an empty password field and nothing has loaded the stored one.
    // Empty therefore has to mean "unchanged", or each save without a retyped password would wipe
    // it.
    editor(s)->save(false);
    EXPECT_TRUE(keyring.isEmpty());

    // Not kept: the stored one goes, whatever the field says.
    s.savePassword = false;
    auto off = editor(s);
    off->setPassword(QStringLiteral("ignored"));
    off->save(false);
    EXPECT_EQ(keyring, QStringList {"remove " + id});
}

TEST_F(SessionEditorModelTest, SavedPasswordLoadsUnlessTypedMeanwhile)
{
    Session s = fresh();
    s.host = QStringLiteral("router1");
    // Without savePassword there is nothing to look up, so no read may even be started.
    editor(s)->loadSavedPassword();
    EXPECT_TRUE(reads.isEmpty());

    s.savePassword = true;
    auto e = editor(s);
    e->loadSavedPassword();
    ASSERT_EQ(reads.size(), 1);
    // takeFirst removes the callback before it is called. reads is then empty again, and the next
    // takeFirst gets the callback of the next editor.
    reads.takeFirst()(QStringLiteral("stored"));
    EXPECT_EQ(e->password(), "stored");

    auto missing = editor(s);
    missing->loadSavedPassword();
    // An answer without a value stands for no stored password and leaves the field empty.
    reads.takeFirst()(std::nullopt);
    EXPECT_EQ(missing->password(), "");

    auto typed = editor(s);
    typed->loadSavedPassword();
    // Typing happens between the request and the answer. The late answer must not overwrite it.
    typed->setPassword(QStringLiteral("mine"));
    reads.takeFirst()(QStringLiteral("stored"));
    EXPECT_EQ(typed->password(), "mine");

    // An answer after the editor went is dropped.
    auto gone = editor(s);
    gone->loadSavedPassword();
    // The callback now runs without its editor. There is no value to check: the step passes if the
    // call touches nothing that was destroyed.
    gone.reset();
    reads.takeFirst()(QStringLiteral("stored"));
}

// The copied line, run by a POSIX shell, hands ssh exactly the arguments the tab would use.
TEST_F(SessionEditorModelTest, CopiedCommandLineRunsWithTheSameArguments)
{
    QTemporaryDir bin;
    const QString fake = bin.filePath(QStringLiteral("ssh"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done\n");
    // Closing writes out the buffered script; the shell would otherwise find an empty or partial
    // file.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Each row holds characters a shell would act on if they were not quoted: a single quote, a
    // command substitution, a semicolon, backticks, wildcards and brackets.
    const struct
    {
        const char* user;
        const char* host;
        const char* options;
    } cases[] = {
        {"o'brien", "router1", ""},
        {"$(touch pwned)", "core;reboot", "ServerAliveCountMax 3"},
        {"a b", "[2001:db8::1]", "SetEnv X=\"a b\""},
        {"`id`", "r*1?", "RemoteCommand echo 'hi'; ls"},
    };
    for (const auto& c : cases) {
        Session s = fresh();
        s.username = QString::fromUtf8(c.user);
        s.host = QString::fromUtf8(c.host);
        s.port = 2222;
        s.extraOptions = QString::fromUtf8(c.options);
        auto e = editor(s);
        QProcess shell;
        // If "$(touch pwned)" were expanded, the file would land in this folder, where the last
        // check looks for it.
        shell.setWorkingDirectory(bin.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The temporary folder comes first, so that "ssh" finds the script and not the real
        // client. The system folders stay on the path because touch must be able to run for the
        // check on pwned to mean anything.
        env.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("dash"), {QStringLiteral("-c"), e->sshCommandLine()});
        ASSERT_TRUE(shell.waitForFinished(10000));
        QStringList argv = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
        // The output ends with a zero byte, so the split leaves one empty string too many: "a",
        // zero, "b", zero gives "a", "b" and "".
        argv.removeLast();
        EXPECT_EQ(argv, sshArguments(s, SSHAlgorithmCatalog())) << e->sshCommandLine().toStdString();
        EXPECT_FALSE(QFile::exists(bin.filePath(QStringLiteral("pwned"))));
    }
}

} // namespace

namespace {

TEST_F(SessionEditorModelTest, GeneralTabTextsFollowTheHost)
{
    Session s = fresh();
    auto e = editor(s);
    EXPECT_EQ(e->webPagesFill(), "https://");
    EXPECT_EQ(e->webPagesEmptyNote(), std::nullopt);
    EXPECT_EQ(e->webPagesHint(),
              "Right-click the session \u25B8 Open Web Page. Add more for other ports, e.g. "
              "https://10.0.0.5:8443.");
    s.host = QStringLiteral(" sw1 ");
    e->setSession(s);
    // These texts use the host exactly as typed, spaces included; trimming belongs to saving.
    EXPECT_EQ(e->webPagesFill(), "https:// sw1 ");
    EXPECT_EQ(e->webPagesEmptyNote(), "None listed: Open Web Page uses https:// sw1 .");
    // A bare IPv6 address gets brackets, since a port such as :8443 after it would otherwise read
    // as one more group of the address.
    s.host = QStringLiteral("2001:db8::1");
    e->setSession(s);
    EXPECT_EQ(e->webPagesFill(), "https://[2001:db8::1]");
    EXPECT_TRUE(e->webPagesHint().endsWith("https://[2001:db8::1]:8443."));

    EXPECT_EQ(e->passwordLabel(), "Password");
    // The same password field serves both login methods, so its label has to say which secret is
    // wanted.
    s.auth = SSHAuthMethod::publicKey;
    e->setSession(s);
    EXPECT_EQ(e->passwordLabel(), "Key passphrase");
    EXPECT_EQ(e->externalAppNote(), std::nullopt);
    s.proto = ConnProtocol::rdp;
    e->setSession(s);
    EXPECT_TRUE(e->externalAppNote()->startsWith("Opens in an RDP client."));
    EXPECT_EQ(Editor::folderMenuTitle(QStringLiteral("Lab/Core")), "Lab \u25B8 Core");
}

} // namespace
