/*
 * Writes ssh configuration files into the test home folder and compares the sessions that
 * sshConfigSessions makes of them with the expected ones. Two tests write the config file in the
 * .ssh folder and call the form that takes no path; the others pass the path of a file. The
 * Session handed in is the template for values the file does not set. The tests that index into
 * the result first compare the names with ASSERT, so a wrong count ends the test before it can
 * read past the list.
 */
#include "core/session/SSHConfigImport.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Makes missing parent folders first, because QFile::open does not, and truncates, so a config
// left in the shared home by an earlier test is replaced. A failed ASSERT leaves just this helper:
// the calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QString sshFolder()
{
    return TestEnvironment::home() + QStringLiteral("/.ssh");
}

QStringList names(const QList<Session>& sessions)
{
    QStringList result;
    for (const Session& session : sessions)
        result.append(session.name);
    return result;
}

} // namespace

TEST(SSHConfigImport, HostBlocksBecomeSessions)
{
    // One text mixes the spellings the parser must take: "=" after a keyword, a tab indent, a
    // quoted value with a blank, CR LF line ends and keywords in lower case.
    writeFile(sshFolder() + QStringLiteral("/config"),
              "User ignored-before-any-host\n"
              "Host core1 core2\n"
              "    HostName 10.1.1.1\n"
              "    User = netops\n"
              "    Port 2222\n"
              "\tIdentityFile \"~/.ssh/id core\"\n"
              "    ForwardAgent YES\n"
              "    Compression no\n"
              "    User admin\n"
              "\n"
              "# a comment\n"
              "Host *\n"
              "    User everyone\n"
              "    Port 1\n"
              "Host lab-* edge ?x !neg\r\n"
              "  port +2200\r\n"
              "  ProxyJump jump@bastion:22\r\n"
              "  Compression yes\r\n"
              "Host badport\n"
              "  Port 22x\n"
              "Match host edge\n"
              "  User matched\n"
              "  Port 9\n"
              "Host last\n");
    const QList<Session> sessions = sshConfigSessions(Session());
    // Names with * or ? are patterns and give no session, so "*", "lab-*" and "?x" are missing,
    // while "!neg" counts as a plain name. The Match line ends the badport block without adding a
    // session.
    ASSERT_EQ(names(sessions), QStringList({"core1", "core2", "edge", "!neg", "badport", "last"}));

    for (const Session& core : sessions.first(2)) {
        EXPECT_EQ(core.host, QStringLiteral("10.1.1.1"));
        EXPECT_EQ(core.username, QStringLiteral("admin")); // the later line wins
        // The Port 1 under "Host *" must not replace this.
        EXPECT_EQ(core.port, 2222);
        EXPECT_EQ(core.identityFile, QStringLiteral("~/.ssh/id core"));
        // The block names a key file, which is what turns the method to publicKey; edge has none
        // and stays at auto_.
        EXPECT_EQ(core.auth, SSHAuthMethod::publicKey);
        EXPECT_TRUE(core.agentForwarding);
        EXPECT_FALSE(core.compression);
        EXPECT_EQ(core.folder, QStringLiteral("Imported from ssh config"));
        EXPECT_EQ(core.proto, ConnProtocol::ssh);
    }
    EXPECT_NE(sessions[0].id, sessions[1].id);

    const Session& edge = sessions[2];
    EXPECT_EQ(edge.host, QStringLiteral("edge"));
    // Written as "port +2200" with CR LF: the sign is accepted and the CR is not taken as part of
    // the number.
    EXPECT_EQ(edge.port, 2200);
    EXPECT_EQ(edge.username, QString()); // neither "Host *" nor the Match block reach it
    EXPECT_EQ(edge.jumpHost, QStringLiteral("jump@bastion:22"));
    EXPECT_TRUE(edge.compression);
    EXPECT_EQ(edge.auth, SSHAuthMethod::auto_);
    EXPECT_EQ(sessions[3].port, 2200);
    // "22x" is not a number, so the port keeps its default instead of becoming 22 by partial
    // reading or 0.
    EXPECT_EQ(sessions[4].port, 22);
    EXPECT_EQ(sessions[5].host, QStringLiteral("last"));
    EXPECT_EQ(sessions[5].port, 22);
}

TEST(SSHConfigImport, FollowsIncludes)
{
    // Relative names in an Include are looked up in the .ssh folder, also when they hold a
    // wildcard.
    writeFile(sshFolder() + QStringLiteral("/config"),
              "Include config.d/*.conf\n"
              "Host main\n"
              "  Include extra\n"
              "  Port 2000\n"
              "Include config\n" // a loop is not followed
              "Include /nonexistent/file\n");
    writeFile(sshFolder() + QStringLiteral("/config.d/b.conf"), "Host b\n  User bee\n");
    writeFile(sshFolder() + QStringLiteral("/config.d/a.conf"), "Host a\n  HostName a.example\n");
    writeFile(sshFolder() + QStringLiteral("/config.d/ignored.txt"), "Host ignored\n");
    writeFile(sshFolder() + QStringLiteral("/extra"), "  User from-extra\nHost inner\n");
    // Only regular files of at most 1 MiB are read: a FIFO would block, a device never end.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(sshFolder() + QStringLiteral("/config.d/fifo.conf")).constData(), 0600),
        0);
    ASSERT_TRUE(QFile::link("/dev/zero", sshFolder() + QStringLiteral("/config.d/zero.conf")));
    // Ten bytes for the Host line plus 1048576 fill bytes: ten over the limit, so no session
    // "huge" may appear.
    writeFile(sshFolder() + QStringLiteral("/config.d/huge.conf"), "Host huge\n" + QByteArray(1 << 20, '#'));
    const QList<Session> sessions = sshConfigSessions(Session());
    // b.conf was written before a.conf, yet a comes first: matches are taken in name order. The
    // Include inside the main block opens the block "inner" after adding a user to main.
    ASSERT_EQ(names(sessions), QStringList({"a", "b", "main", "inner"}));
    EXPECT_EQ(sessions[0].host, QStringLiteral("a.example"));
    EXPECT_EQ(sessions[1].username, QStringLiteral("bee"));
    EXPECT_EQ(sessions[2].username, QStringLiteral("from-extra"));
    EXPECT_EQ(sessions[2].port, 2000); // lines after the Include still belong to the block
    EXPECT_EQ(sessions[3].port, 22);
}

TEST(SSHConfigImport, UnreadableFilesGiveNothing)
{
    EXPECT_TRUE(sshConfigSessions(TestEnvironment::home() + QStringLiteral("/missing"), Session()).isEmpty());
    const QString bad = TestEnvironment::home() + QStringLiteral("/bad-utf8");
    // The bytes FF and FE cannot occur in UTF-8. The valid first line is lost with them, because
    // the file is refused as a whole.
    writeFile(bad, "Host ok\nHost \xff\xfe\n");
    EXPECT_TRUE(sshConfigSessions(bad, Session()).isEmpty());
}

TEST(SSHConfigImport, SessionsStartFromTheNewSessionWithIdsOfTheirOwn)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/fresh-config");
    writeFile(path, "Host one two\n  Port 2200\n");
    Session fresh;
    fresh.themeName = QStringLiteral("Paper");
    fresh.fontName = QStringLiteral("Iosevka");
    fresh.fontSize = 20;
    const QList<Session> sessions = sshConfigSessions(path, fresh);
    ASSERT_EQ(names(sessions), QStringList({"one", "two"}));
    for (const Session& s : sessions) {
        EXPECT_EQ(s.themeName, fresh.themeName);
        EXPECT_EQ(s.fontName, fresh.fontName);
        EXPECT_EQ(s.fontSize, fresh.fontSize);
        EXPECT_EQ(s.port, 2200);
        // A copied id would make an imported session pass for the template, so the id is the one
        // thing here that must not be carried over.
        EXPECT_NE(s.id, fresh.id);
    }
    EXPECT_NE(sessions[0].id, sessions[1].id);
}
