/*
 * Checks the functions that turn a session's algorithm mode and lists into rows, check marks and
 * ssh arguments. Most cases run against a small hand-made catalog, so their results don't depend
 * on the machine. Others load the catalog of the installed OpenSSH client and are skipped if it
 * reports no ciphers. The last test closes the loop by giving the built command line to ssh itself
 * and reading back the configuration it resolved. A short test in between covers shortening paths
 * in the home folder to a tilde.
 */
#include "core/editor/AlgorithmChoice.h"
#include "core/model/Session.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace AlgorithmChoice;

// A small client: two default ciphers and a legacy one; kex with defaults; MACs known but without a
// default list; nothing of the two key kinds.
SSHAlgorithmCatalog smallClient()
{
    // The first map is what the client supports, the second its defaults. The supported ciphers
    // are deliberately in another order than the defaults, so a test can tell which order a result
    // follows.
    return SSHAlgorithmCatalog::fromLists(
        {{AlgorithmKind::cipher, {"aes128-cbc", "aes256-ctr", "chacha20-poly1305@openssh.com"}},
         {AlgorithmKind::kex, {"curve25519-sha256", "diffie-hellman-group1-sha1"}},
         {AlgorithmKind::mac, {"hmac-sha2-256", "hmac-md5"}}},
        {{AlgorithmKind::cipher, {"chacha20-poly1305@openssh.com", "aes256-ctr"}},
         {AlgorithmKind::kex, {"curve25519-sha256"}}},
        QStringLiteral("OpenSSH_test"));
}

TEST(AlgorithmChoiceTest, RowsAndChoicesPerMode)
{
    const SSHAlgorithmCatalog client = smallClient();
    // Defaults come first in the client's own order, then the remaining supported names. Supported
    // order alone would have put aes128-cbc on top.
    EXPECT_EQ(listed(client, AlgorithmKind::cipher),
              QStringList({"chacha20-poly1305@openssh.com", "aes256-ctr", "aes128-cbc"}));
    EXPECT_TRUE(listed(client, AlgorithmKind::hostKey).isEmpty());

    // Holds the three states a kind can be in: cipher with a list, kex with an empty one, and mac
    // without a key.
    SSHAlgorithms custom {AlgorithmMode::custom, {{"cipher", {"aes128-cbc"}}, {"kex", {}}}};
    const struct
    {
        AlgorithmMode mode;
        AlgorithmKind kind;
        const char* name;
        bool legacy;
        bool enabled;
    } cases[] = {
        {AlgorithmMode::openSSHDefault, AlgorithmKind::cipher, "aes256-ctr", false, true},
        {AlgorithmMode::openSSHDefault, AlgorithmKind::cipher, "aes128-cbc", true, false},
        {AlgorithmMode::allSupported, AlgorithmKind::cipher, "aes128-cbc", true, true},
        {AlgorithmMode::custom, AlgorithmKind::cipher, "aes128-cbc", true, true},
        {AlgorithmMode::custom, AlgorithmKind::cipher, "aes256-ctr", false, false},
        // An empty list chooses nothing; a kind without a key shows the defaults.
        {AlgorithmMode::custom, AlgorithmKind::kex, "curve25519-sha256", false, false},
        // Without a default list every name is legacy and none is chosen by default.
        {AlgorithmMode::openSSHDefault, AlgorithmKind::mac, "hmac-sha2-256", true, false},
        {AlgorithmMode::custom, AlgorithmKind::mac, "hmac-sha2-256", true, false},
    };
    for (const auto& c : cases) {
        // Only the mode changes per row; the lists stay. In the default mode aes256-ctr is enabled
        // although the custom list lacks it, so stored lists count in custom mode alone.
        SSHAlgorithms a = custom;
        a.mode = c.mode;
        const QString name = QString::fromUtf8(c.name);
        // Legacy depends on the client and not on the mode: aes128-cbc is legacy in all three,
        // because it is supported but not a default.
        EXPECT_EQ(isLegacy(client, c.kind, name), c.legacy) << c.name;
        EXPECT_EQ(isEnabled(a, client, c.kind, name), c.enabled)
            << c.name << " in " << toText(c.mode).toStdString();
    }
}

TEST(AlgorithmChoiceTest, EditsKeepListsAcrossModes)
{
    const SSHAlgorithmCatalog client = smallClient();
    SSHAlgorithms a {AlgorithmMode::openSSHDefault, {{"cipher", {"aes128-cbc"}}}};

    // Custom fills only the kinds without a key.
    setMode(a, client, AlgorithmMode::custom);
    EXPECT_EQ(a.enabled.value("cipher"), QStringList {"aes128-cbc"});
    EXPECT_EQ(a.enabled.value("kex"), QStringList {"curve25519-sha256"});
    // The mac key exists with an empty list, since the client gives no defaults to copy. Checking
    // the value alone would not do: value() returns an empty list for a missing key too.
    EXPECT_TRUE(a.enabled.contains("mac"));
    EXPECT_TRUE(a.enabled.value("mac").isEmpty());
    // One key for each kind: cipher, kex and mac, plus the two key kinds the small client knows
    // nothing about.
    EXPECT_EQ(a.enabled.size(), 5);

    // The first check of a kind without a key starts from the defaults.
    SSHAlgorithms fresh {AlgorithmMode::custom, {}};
    setChecked(fresh, client, AlgorithmKind::cipher, "aes128-cbc", true);
    EXPECT_EQ(fresh.enabled.value("cipher"),
              QStringList({"chacha20-poly1305@openssh.com", "aes256-ctr", "aes128-cbc"}));
    // Checking a name that is already checked must not list it twice.
    setChecked(fresh, client, AlgorithmKind::cipher, "aes128-cbc", true);
    EXPECT_EQ(fresh.enabled.value("cipher").count("aes128-cbc"), 1);
    // Unchecking the last name leaves the key with an empty list. Removing the key instead would
    // bring the defaults back, so the user could never choose nothing.
    for (const QString& name : listed(client, AlgorithmKind::cipher))
        setChecked(fresh, client, AlgorithmKind::cipher, name, false);
    EXPECT_TRUE(fresh.enabled.contains("cipher"));
    EXPECT_TRUE(fresh.enabled.value("cipher").isEmpty());

    // Switching back and forth keeps everything, changes included.
    setChecked(a, client, AlgorithmKind::kex, "diffie-hellman-group1-sha1", true);
    const SSHAlgorithms before = a;
    // The two other modes are passed through with lists in place. The comparison below covers mode
    // and lists, so it fails if either step rewrites one.
    setMode(a, client, AlgorithmMode::allSupported);
    setMode(a, client, AlgorithmMode::openSSHDefault);
    setMode(a, client, AlgorithmMode::custom);
    EXPECT_EQ(a, before);

    // Replaces the cipher list and leaves kex alone, in contrast to enableAllKinds, which fills
    // the other kinds as well.
    replaceCurrentKind(a, AlgorithmKind::cipher, client.supported(AlgorithmKind::cipher));
    EXPECT_EQ(a.enabled.value("kex"), before.enabled.value("kex"));
    enableAllKinds(a, client);
    EXPECT_EQ(a.enabled.value("kex"), client.supported(AlgorithmKind::kex));
    EXPECT_EQ(a.enabled.value("mac"), client.supported(AlgorithmKind::mac));
}

TEST(AlgorithmChoiceTest, DebianClientMarksCBCLegacy)
{
    const SSHAlgorithmCatalog client = SSHAlgorithmCatalog::load();
    if (client.supported(AlgorithmKind::cipher).isEmpty())
        GTEST_SKIP() << "no OpenSSH client";
    EXPECT_FALSE(client.version().isEmpty());
    for (const QString& name : listed(client, AlgorithmKind::cipher)) {
        if (name.endsWith(QLatin1String("-cbc")))
            EXPECT_TRUE(isLegacy(client, AlgorithmKind::cipher, name)) << name.toStdString();
    }
    for (const QString& name : client.defaults(AlgorithmKind::cipher))
        EXPECT_FALSE(isLegacy(client, AlgorithmKind::cipher, name)) << name.toStdString();
    SSHAlgorithms a;
    // Starting without keys, the switch to custom must copy the client's defaults for every kind,
    // so changing the mode alone does not change what is offered.
    setMode(a, client, AlgorithmMode::custom);
    for (const AlgorithmKind kind : allCases<AlgorithmKind>())
        EXPECT_EQ(a.enabled.value(toText(kind)), client.defaults(kind)) << toText(kind).toStdString();
}

TEST(AbbreviateTildeTest, OnlyTheHomeFolderAndBelow)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(abbreviateTilde(home), "~");
    EXPECT_EQ(abbreviateTilde(home + "/.ssh/id_ed25519"), "~/.ssh/id_ed25519");
    // The path begins with the same characters as the home folder but is a sibling of it. A plain
    // prefix test would wrongly turn it into "~2/.ssh/id_rsa".
    EXPECT_EQ(abbreviateTilde(home + "2/.ssh/id_rsa"), home + "2/.ssh/id_rsa");
    EXPECT_EQ(abbreviateTilde("/etc/ssh/key"), "/etc/ssh/key");
    EXPECT_EQ(expandTilde(abbreviateTilde(home + "/keys/a")), home + "/keys/a");
}

// The client itself reads the command line built for sessions made in the SSH, Forwarding and Ciphers
// tabs: it must accept it and see the chosen ciphers and forwards.
TEST(SSHArgumentsOracleTest, ClientAcceptsChosenCiphersAndForwards)
{
    const SSHAlgorithmCatalog client = SSHAlgorithmCatalog::load();
    if (client.supported(AlgorithmKind::cipher).isEmpty())
        GTEST_SKIP() << "no OpenSSH client";
    Session s;
    s.host = QStringLiteral("sw1.example");
    s.identityFile = QStringLiteral("~/.ssh/id_ed25519");
    s.jumpHost = QStringLiteral("admin@bastion:2222");
    s.algorithms.mode = AlgorithmMode::custom;
    // No cipher list exists yet, so this starts from the client's defaults and adds the CBC cipher
    // to them.
    setChecked(s.algorithms, client, AlgorithmKind::cipher, QStringLiteral("aes128-cbc"), true);
    // A name this client does not know leaves nothing to offer for the kind: its defaults then.
    s.algorithms.enabled.insert(QStringLiteral("kex"), {QStringLiteral("no-such-kex@example.com")});
    // The hosts cover IPv6 without brackets, IPv6 already in brackets, and IPv4. The dynamic
    // forward carries a host and port that its kind has no use for, and they must not reach the
    // command line.
    s.forwards
        = {PortForward {QUuid::createUuid(), ForwardType::local, 8080, QStringLiteral("::1"), 80},
           PortForward {QUuid::createUuid(), ForwardType::remote, 9000, QStringLiteral("[fe80::1]"), 22},
           PortForward {QUuid::createUuid(), ForwardType::local, 8443, QStringLiteral("10.0.0.5"), 443},
           PortForward {QUuid::createUuid(), ForwardType::dynamic, 1080, QStringLiteral("kept"), 1}};

    // The check looks for an argument that is exactly the option with nothing after the equals
    // sign, which is what joining an empty list would give.
    const QStringList arguments = sshArguments(s, client);
    EXPECT_FALSE(arguments.contains(QStringLiteral("KexAlgorithms="))) << arguments.join(' ').toStdString();
    QProcess ssh;
    // With -G ssh prints its resolved settings and exits without connecting, and -F /dev/null
    // keeps the configuration files of the machine out of the result.
    ssh.start(SSHAlgorithmCatalog::sshProgram(), QStringList {"-G", "-F", "/dev/null"} + arguments);
    ASSERT_TRUE(ssh.waitForFinished(10000));
    const QString config = QString::fromUtf8(ssh.readAllStandardOutput());
    ASSERT_EQ(ssh.exitCode(), 0) << ssh.readAllStandardError().toStdString()
                                 << arguments.join(' ').toStdString();
    const QStringList lines = config.split(u'\n');
    // The expected value goes through effectiveAlgorithms and is not the raw list, because names
    // the client lacks are left out of what is offered.
    const QString ciphers
        = client.effectiveAlgorithms(AlgorithmKind::cipher, s.algorithms.enabled.value("cipher")).join(u',');
    EXPECT_TRUE(lines.contains("ciphers " + ciphers)) << config.toStdString();
    EXPECT_TRUE(ciphers.contains("aes128-cbc"));
    // The one chosen kex name is unknown to the client, so the option was omitted and ssh must
    // report its own defaults.
    EXPECT_TRUE(lines.contains("kexalgorithms " + client.defaults(AlgorithmKind::kex).join(u',')))
        << config.toStdString();
    // ssh prints the target host in brackets whatever its form, so the bare ::1 and the bracketed
    // fe80::1 both end up with exactly one pair.
    EXPECT_TRUE(lines.contains("localforward 8080 [::1]:80")) << config.toStdString();
    EXPECT_TRUE(lines.contains("remoteforward 9000 [fe80::1]:22")) << config.toStdString();
    EXPECT_TRUE(lines.contains("localforward 8443 [10.0.0.5]:443")) << config.toStdString();
    EXPECT_TRUE(lines.contains("dynamicforward 1080")) << config.toStdString();
    EXPECT_TRUE(lines.contains("proxyjump admin@bastion:2222")) << config.toStdString();
    // Matched by its start and end, so the line passes whether ssh prints the tilde or the
    // expanded home folder.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("identityfile ") && line.endsWith("/.ssh/id_ed25519");
    })) << config.toStdString();
}

} // namespace
