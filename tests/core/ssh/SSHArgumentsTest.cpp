/*
 * Checks how a session's settings become the argument list for the OpenSSH client, its SFTP
 * variant and a command line that can be pasted into a shell. Most tests change a few fields of a
 * minimal session and compare the complete list, so order and omissions count as much as content.
 * Fixed lists stand in for the installed client's algorithms where exact output matters. Other
 * tests pass the arguments to the real client or to /bin/sh and examine what these understood, so
 * both programs must be installed. The last tests cover spotting options that run local commands
 * and expanding a leading tilde.
 */
#include "core/session/SSHArguments.h"

#include "core/model/Session.h"
#include "core/session/SSHAlgorithmCatalog.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Splits at spaces and drops empty parts, so an empty text gives an empty list, not a list holding
// one empty name.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// Sets nothing but the host, so any other argument a test sees comes from the defaults of Session
// or from a field that test changed.
Session baseSession()
{
    Session session;
    session.host = QStringLiteral("router1");
    return session;
}

// The supported ciphers are listed in the reverse of their default order, so a result shows which
// order was used. The kinds differ on purpose: kex has a supported name that is no default, mac
// and pubkey have no defaults, and hostKey has nothing at all.
const SSHAlgorithmCatalog& fakeCatalog()
{
    // Static, because callers receive a reference, also through the source lambdas, that must
    // outlive the call.
    static const SSHAlgorithmCatalog catalog = SSHAlgorithmCatalog::fromLists(
        {{AlgorithmKind::cipher, words("aes256-ctr aes128-ctr chacha20-poly1305@openssh.com")},
         {AlgorithmKind::kex, words("curve25519-sha256 diffie-hellman-group14-sha256")},
         {AlgorithmKind::mac, words("hmac-sha2-256 hmac-sha1")},
         {AlgorithmKind::hostKey, {}},
         {AlgorithmKind::pubkey, words("ssh-ed25519")}},
        {{AlgorithmKind::cipher, words("chacha20-poly1305@openssh.com aes128-ctr aes256-ctr")},
         {AlgorithmKind::kex, words("curve25519-sha256")}});
    return catalog;
}

// What the client makes of a command line: "ssh -G" prints the options that would apply, lower-case
// keyword first, without connecting anywhere.
QMap<QString, QStringList> clientView(const QStringList& arguments)
{
    QProcess process;
    // Keeps diagnostics out of the text parsed below; on a failing exit code they are printed with
    // the failed check.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(SSHAlgorithmCatalog::sshProgram(), QStringList {QStringLiteral("-G")} + arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QMap<QString, QStringList> view;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        // The first space ends the keyword: "port 2022" is stored as "port" with the value "2022",
        // and later spaces stay in the value. Lines without a space, including the empty one after
        // the last newline, are dropped. A repeated keyword collects its values in order, which is
        // why the tests compare lists.
        const qsizetype space = line.indexOf(u' ');
        if (space > 0)
            view[line.left(space)].append(line.mid(space + 1));
    }
    return view;
}

// Runs shell text with "ssh" defined as a function that prints its arguments, each ended by a zero
// byte; gives them back with "ssh" in front.
QStringList shellArguments(const QString& commandText)
{
    // "for a" without a list walks the function's own arguments. A zero byte can't occur inside an
    // argument, so it separates them reliably even when one contains newlines or spaces. The
    // doubled backslash leaves \000 for printf to turn into that byte.
    const QString script
        = QStringLiteral("ssh() { for a; do printf '%s\\000' \"$a\"; done; }\n") + commandText + u'\n';
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The shell function sees only what follows its name, so the program name is put back for
    // comparison with a full command.
    QStringList arguments {QStringLiteral("ssh")};
    const QByteArray output = process.readAllStandardOutput();
    for (const QByteArray& argument : output.split('\0'))
        arguments.append(QString::fromUtf8(argument));
    arguments.removeLast(); // after the last zero byte
    return arguments;
}

} // namespace

TEST(SSHArguments, DefaultSession)
{
    const Session session = baseSession();
    // Neither a port, a user nor an authentication option appears for the untouched fields. The
    // "--" ends option parsing, so what follows can only be the destination.
    EXPECT_EQ(sshArguments(session, fakeCatalog()),
              QStringList({"-o", "StrictHostKeyChecking=ask", "-o", "ServerAliveInterval=30", "-o",
                           "ServerAliveCountMax=4", "-o", "ConnectTimeout=15", "--", "router1"}));
    // A session that keeps the client's algorithms never asks for the catalogue (which may still
    // be loading).
    int asked = 0;
    // The explicit return type matters: without it the lambda would return a copy of the catalogue
    // instead of a reference to the static one.
    const SSHAlgorithmSource source = [&asked]() -> const SSHAlgorithmCatalog& {
        ++asked;
        return fakeCatalog();
    };
    EXPECT_EQ(sshArguments(session, source), sshArguments(session, fakeCatalog()));
    EXPECT_EQ(sftpArguments(session, source), sftpArguments(session, fakeCatalog()));
    EXPECT_EQ(asked, 0);
}

TEST(SSHArguments, ASourceIsAskedOnlyForSessionsThatChooseAlgorithms)
{
    Session session = baseSession();
    session.algorithms.mode = AlgorithmMode::allSupported;
    int asked = 0;
    const SSHAlgorithmSource source = [&asked]() -> const SSHAlgorithmCatalog& {
        ++asked;
        return fakeCatalog();
    };
    EXPECT_EQ(sshArguments(session, source), sshArguments(session, fakeCatalog()));
    EXPECT_EQ(sshCommandText(session, source), sshCommandText(session, fakeCatalog()));
    // One request for each of the two calls above that were given the source; the calls taking the
    // catalogue directly don't count.
    EXPECT_EQ(asked, 2);
    // No source: the client's own defaults, as with an empty catalogue.
    EXPECT_EQ(sshArguments(session, SSHAlgorithmSource()), sshArguments(session, SSHAlgorithmCatalog()));
    // The equality above would also hold if both sides passed the same list, so this rules out
    // that any cipher option was passed.
    EXPECT_FALSE(sshArguments(session, SSHAlgorithmSource()).join(u' ').contains(QStringLiteral("Ciphers")));
}

TEST(SSHArguments, EveryFieldInOrder)
{
    Session session = baseSession();
    session.port = 2222;
    session.username = QStringLiteral("admin");
    session.identityFile = QStringLiteral("~/.ssh/id_lab");
    session.auth = SSHAuthMethod::publicKey;
    session.hostKeyPolicy = HostKeyPolicy::acceptNew;
    // Zero leaves out both ServerAliveInterval and the ServerAliveCountMax that goes with it, so
    // the only count in the expected list is the one from the extra options.
    session.keepAliveSeconds = 0;
    session.connectTimeout = 5;
    session.compression = true;
    session.agentForwarding = true;
    session.x11Forwarding = true;
    session.jumpHost = QStringLiteral(" \tbastion.example.net \t");
    PortForward dynamic;
    dynamic.type = ForwardType::dynamic;
    dynamic.bindPort = 1080;
    PortForward local; // 8080 to localhost:80
    PortForward remote;
    remote.type = ForwardType::remote;
    remote.bindPort = 9000;
    remote.destHost = QStringLiteral("10.0.0.5");
    remote.destPort = 22;
    session.forwards = {dynamic, local, remote};
    // Each remaining line becomes one "-o" argument. Comment and blank lines vanish and the ends
    // are trimmed, including the carriage return, but the inside is untouched: "
    // ServerAliveCountMax 9 \r" becomes "ServerAliveCountMax 9". Compression is passed again
    // although "-C" is already there, as duplicates aren't filtered.
    session.extraOptions = QStringLiteral("# comment\n\n  ServerAliveCountMax 9 \r\nCompression yes\r\n");
    const QString key = QDir::homePath() + QStringLiteral("/.ssh/id_lab");
    // The extras come after the options built from fields, which matters because the client keeps
    // the first value it gets for such an option. IdentitiesOnly is there because public key
    // authentication is combined with an identity file.
    EXPECT_EQ(sshArguments(session, fakeCatalog()),
              QStringList({"-p",
                           "2222",
                           "-l",
                           "admin",
                           "-i",
                           key,
                           "-o",
                           "PreferredAuthentications=publickey",
                           "-o",
                           "IdentitiesOnly=yes",
                           "-o",
                           "StrictHostKeyChecking=accept-new",
                           "-o",
                           "ConnectTimeout=5",
                           "-C",
                           "-A",
                           "-X",
                           "-J",
                           "bastion.example.net",
                           "-D",
                           "1080",
                           "-L",
                           "8080:localhost:80",
                           "-R",
                           "9000:10.0.0.5:22",
                           "-o",
                           "ServerAliveCountMax 9",
                           "-o",
                           "Compression yes",
                           "--",
                           "router1"}));
}

TEST(SSHArguments, AuthenticationAndHostKeyTables)
{
    struct Case
    {
        SSHAuthMethod auth;
        QString identityFile;
        QStringList expected;
    };
    const QString key = QDir::homePath() + QStringLiteral("/k");
    // IdentitiesOnly needs both the public key method and a file; without a file the client may
    // still offer its other keys. The password method also switches public keys off.
    const Case auths[] = {
        {SSHAuthMethod::auto_, {}, {}},
        {SSHAuthMethod::password,
         {},
         {"-o", "PreferredAuthentications=password,keyboard-interactive", "-o", "PubkeyAuthentication=no"}},
        {SSHAuthMethod::publicKey, {}, {"-o", "PreferredAuthentications=publickey"}},
        {SSHAuthMethod::publicKey,
         QStringLiteral("~/k"),
         {"-i", key, "-o", "PreferredAuthentications=publickey", "-o", "IdentitiesOnly=yes"}},
        {SSHAuthMethod::keyboardInteractive,
         {},
         {"-o", "PreferredAuthentications=keyboard-interactive,password"}},
    };
    for (const Case& c : auths) {
        Session session = baseSession();
        session.auth = c.auth;
        session.identityFile = c.identityFile;
        // Zero drops the keep-alive and timeout options, leaving only the authentication part, the
        // host key policy and the destination to compare.
        session.keepAliveSeconds = 0;
        session.connectTimeout = 0;
        EXPECT_EQ(sshArguments(session, fakeCatalog()),
                  c.expected + QStringList({"-o", "StrictHostKeyChecking=ask", "--", "router1"}))
            << toText(c.auth).toStdString();
    }

    // Turning checking off takes two options: with /dev/null as the known hosts file, the client
    // has no stored user keys to compare with and keeps none.
    const std::pair<HostKeyPolicy, QStringList> policies[] = {
        {HostKeyPolicy::ask, {"-o", "StrictHostKeyChecking=ask"}},
        {HostKeyPolicy::acceptNew, {"-o", "StrictHostKeyChecking=accept-new"}},
        {HostKeyPolicy::off, {"-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null"}},
    };
    for (const auto& [policy, expected] : policies) {
        Session session = baseSession();
        session.hostKeyPolicy = policy;
        session.keepAliveSeconds = 0;
        session.connectTimeout = 0;
        EXPECT_EQ(sshArguments(session, fakeCatalog()), expected + QStringList({"--", "router1"}));
    }
}

TEST(SSHArguments, AlgorithmModes)
{
    struct Case
    {
        const char* name;
        AlgorithmMode mode;
        // Keyed by the stored text of each kind, such as "cipher", not by the enum value.
        QMap<QString, QStringList> enabled;
        QStringList expected;
    };
    // With everything supported, defaults come first and the rest follow, so the ciphers appear as
    // chacha20, aes128, aes256 although the supported list runs the other way. The macs have no
    // defaults and keep their supported order. A custom selection is sorted the same way: aes256,
    // chacha20 comes out as chacha20, aes256. The empty mac list and the unknown kex name produce
    // no option.
    const Case cases[] = {
        {"default ignores stored lists",
         AlgorithmMode::openSSHDefault,
         {{"cipher", words("aes256-ctr")}},
         {}},
        {"all supported, empty families left out",
         AlgorithmMode::allSupported,
         {},
         {"-o", "Ciphers=chacha20-poly1305@openssh.com,aes128-ctr,aes256-ctr", "-o",
          "KexAlgorithms=curve25519-sha256,diffie-hellman-group14-sha256", "-o",
          "MACs=hmac-sha2-256,hmac-sha1", "-o", "PubkeyAcceptedAlgorithms=ssh-ed25519"}},
        // Names the client does not know leave the kind to its defaults: "KexAlgorithms=" stops it.
        {"custom in the client's order",
         AlgorithmMode::custom,
         {{"cipher", words("aes256-ctr chacha20-poly1305@openssh.com")},
          {"mac", {}},
          {"kex", words("bogus")}},
         {"-o", "Ciphers=chacha20-poly1305@openssh.com,aes256-ctr"}},
    };
    for (const Case& c : cases) {
        Session session = baseSession();
        session.keepAliveSeconds = 0;
        session.connectTimeout = 0;
        session.hostKeyPolicy = HostKeyPolicy::acceptNew;
        session.algorithms.mode = c.mode;
        session.algorithms.enabled = c.enabled;
        EXPECT_EQ(sshArguments(session, fakeCatalog()),
                  QStringList({"-o", "StrictHostKeyChecking=accept-new"}) + c.expected
                      + QStringList({"--", "router1"}))
            << c.name;
    }

    // With a client that could not be run, all-supported passes nothing.
    Session session = baseSession();
    session.algorithms.mode = AlgorithmMode::allSupported;
    EXPECT_FALSE(sshArguments(session, SSHAlgorithmCatalog()).join(u' ').contains(QStringLiteral("Ciphers")));
}

TEST(SSHArguments, SftpDropsForwardsAndEndsWithTheSubsystem)
{
    Session session = baseSession();
    session.port = 2200;
    session.agentForwarding = true;
    session.x11Forwarding = true;
    // A default forward would add "-L" to a normal session, so its absence below shows that
    // forwards were dropped.
    session.forwards = {PortForward()};
    session.compression = true;
    const QStringList arguments = sftpArguments(session, fakeCatalog());
    for (const char* flag : {"-A", "-X", "-L"})
        EXPECT_FALSE(arguments.contains(QString::fromLatin1(flag))) << flag;
    EXPECT_TRUE(arguments.contains(QStringLiteral("-C")));
    EXPECT_EQ(arguments.first(2), QStringList({"-p", "2200"}));
    // With "-s" the client takes the word after the host as the name of a subsystem, not as a
    // command. ClearAllForwardings also cancels forwards that come from the client's own
    // configuration files, which leaving out "-L" alone would not.
    EXPECT_EQ(arguments.last(7),
              QStringList({"-T", "-o", "ClearAllForwardings=yes", "-s", "--", "router1", "sftp"}));
}

TEST(SSHArguments, TheClientReadsTheIntendedOptions)
{
    Session session = baseSession();
    session.host = QStringLiteral("Router1.Lab");
    session.port = 2022;
    session.username = QStringLiteral("netops");
    session.auth = SSHAuthMethod::password;
    session.hostKeyPolicy = HostKeyPolicy::off;
    session.jumpHost = QStringLiteral("jump@bastion:2201");
    // Must not be zero here, or the builder would pass no ServerAliveCountMax for the extra one to
    // compete with.
    session.keepAliveSeconds = 20;
    session.algorithms.mode = AlgorithmMode::custom;
    session.algorithms.enabled = {{"cipher", words("aes256-ctr aes128-ctr")}};
    // Covers both spellings the client accepts, a space and an equals sign. The count of 7 clashes
    // with the builder's 4 on purpose, while LogLevel has no rival and must get through.
    session.extraOptions = QStringLiteral("ServerAliveCountMax 7\nLogLevel=ERROR");
    PortForward forward;
    forward.type = ForwardType::dynamic;
    forward.bindPort = 1081;
    session.forwards = {forward};
    // The real catalogue: the client must accept the names it gave.
    const auto view = clientView(sshArguments(session, SSHAlgorithmCatalog::shared()));
    // The client prints the host name in lower case, so "Router1.Lab" doesn't come back as typed.
    EXPECT_EQ(view.value("hostname"), QStringList({"router1.lab"}));
    EXPECT_EQ(view.value("port"), QStringList({"2022"}));
    EXPECT_EQ(view.value("user"), QStringList({"netops"}));
    EXPECT_EQ(view.value("preferredauthentications"), QStringList({"password,keyboard-interactive"}));
    // The arguments say "no", but "ssh -G" prints "false" for this option and for the host key
    // check below.
    EXPECT_EQ(view.value("pubkeyauthentication"), QStringList({"false"}));
    EXPECT_EQ(view.value("stricthostkeychecking"), QStringList({"false"}));
    EXPECT_EQ(view.value("userknownhostsfile"), QStringList({"/dev/null"}));
    EXPECT_EQ(view.value("proxyjump"), QStringList({"jump@bastion:2201"}));
    EXPECT_EQ(view.value("serveraliveinterval"), QStringList({"20"}));
    // An option given twice: the first one counts, so the builder's own value wins over extras.
    EXPECT_EQ(view.value("serveralivecountmax"), QStringList({"4"}));
    EXPECT_EQ(view.value("loglevel"), QStringList({"ERROR"}));
    // Selected as aes256, aes128 but sent in the order of the installed client's defaults.
    EXPECT_EQ(view.value("ciphers"), QStringList({"aes128-ctr,aes256-ctr"}));
    EXPECT_EQ(view.value("dynamicforward"), QStringList({"1081"}));

    const auto sftp = clientView(sftpArguments(session, SSHAlgorithmCatalog::shared()));
    EXPECT_EQ(sftp.value("hostname"), QStringList({"router1.lab"}));
    EXPECT_EQ(sftp.value("clearallforwardings"), QStringList({"yes"}));
    EXPECT_FALSE(sftp.contains("dynamicforward"));
}

// The editor keeps "[2001:db8::1]" as typed; the client refuses the brackets.
TEST(SSHArguments, ABracketedIPv6HostReachesTheClientBare)
{
    Session session = baseSession();
    session.host = QStringLiteral("[2001:db8::1]");
    EXPECT_EQ(clientView(sshArguments(session, fakeCatalog())).value("hostname"),
              QStringList({"2001:db8::1"}));
    // The SFTP list ends with the subsystem name, so the bare address is the last but one.
    EXPECT_EQ(sftpArguments(session, fakeCatalog()).last(2), QStringList({"2001:db8::1", "sftp"}));
}

TEST(SSHArguments, AHostIsNeverReadAsAnOption)
{
    Session session = baseSession();
    // Without the "--" in front of it, this would be read as "-o" with its value attached, and the
    // client would take on a proxy command.
    session.host = QStringLiteral("-oProxyCommand=touch pwned");
    for (const QStringList& arguments :
         {sshArguments(session, fakeCatalog()), sftpArguments(session, fakeCatalog())}) {
        QProcess process;
        // The refusal goes to standard error and the options of "-G" to standard output; merged,
        // one text serves both checks below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(SSHAlgorithmCatalog::sshProgram(), QStringList {QStringLiteral("-G")} + arguments);
        // Stops the test here if the client hangs or can't start, as the exit code would mean
        // nothing then.
        ASSERT_TRUE(process.waitForFinished(20000));
        const QString output = QString::fromUtf8(process.readAll());
        // Read as the destination, which the client refuses as a host name.
        EXPECT_NE(process.exitCode(), 0);
        EXPECT_TRUE(output.contains(QStringLiteral("hostname contains invalid characters")))
            << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("proxycommand")));
    }
}

TEST(SSHArguments, CommandTextQuotesForAPosixShell)
{
    // Each text holds something a shell treats specially: blanks, quotes, expansions, separators,
    // a comment sign, a leading tilde, globs or line breaks. The last one is empty, as an empty
    // argument vanishes unless it is quoted.
    const QString hostile[] = {
        QStringLiteral("plain-host.example.net"),
        QStringLiteral("two words"),
        QStringLiteral("it's"),
        QStringLiteral("'"),
        QStringLiteral("a\"b"),
        QStringLiteral("$(touch pwned)"),
        QStringLiteral("`id`"),
        QStringLiteral("x;rm -rf ~"),
        QStringLiteral("a|b&c"),
        QStringLiteral("line\nbreak\r"),
        QStringLiteral("tab\there"),
        QStringLiteral("#comment"),
        QStringLiteral("~root"),
        QStringLiteral("*?[a]{b,c}"),
        QStringLiteral("back\\slash!"),
        QStringLiteral("<in>(out)"),
        QStringLiteral("ünïcödé"),
        QString(),
    };
    for (const QString& text : hostile) {
        Session session = baseSession();
        session.host = text;
        // The prefix moves the text away from the start of the argument, where characters such as
        // "#" and "~" have another effect than in the middle.
        session.username = text.isEmpty() ? QString() : QStringLiteral("u ") + text;
        // A line break in the text splits the extras: "line\nbreak\r" gives the two options
        // "SetEnv X=line" and "break".
        session.extraOptions = text.isEmpty() ? QString() : QStringLiteral("SetEnv X=") + text;
        // Taken from the argument builder itself, so this loop tests the quoting alone: the shell
        // must give back exactly the list that was quoted.
        const QStringList expected
            = QStringList {QStringLiteral("ssh")} + sshArguments(session, fakeCatalog());
        const QString commandText = sshCommandText(session, fakeCatalog());
        EXPECT_TRUE(commandText.startsWith(QStringLiteral("ssh ")));
        EXPECT_EQ(shellArguments(commandText), expected) << commandText.toStdString();
    }

    Session session = baseSession();
    session.port = 2222;
    session.auth = SSHAuthMethod::password;
    // Pins the readable form, which the round trip can't see: only the argument with a comma is
    // quoted, while plain words, "=" and "-" stay bare.
    EXPECT_EQ(
        sshCommandText(session, fakeCatalog()),
        QStringLiteral("ssh -p 2222 -o 'PreferredAuthentications=password,keyboard-interactive' -o "
                       "PubkeyAuthentication=no -o StrictHostKeyChecking=ask -o ServerAliveInterval=30 -o "
                       "ServerAliveCountMax=4 -o ConnectTimeout=15 -- router1"));
}

TEST(SSHArguments, LocalCommandOptions)
{
    // Keywords match in any case and with either separator, and come back as typed:
    // "proxycommand=nc" reports "proxycommand". A comment line doesn't count. For Match, exec must
    // be a whole word, so "executive" is ignored, but a negated "!exec=true" still counts because
    // the command has to run to be evaluated.
    const std::pair<const char*, QStringList> cases[] = {
        {"Compression yes\nServerAliveInterval=5", {}},
        {"# ProxyCommand nc %h %p\n", {}},
        {"ProxyCommand nc %h %p", {"ProxyCommand"}},
        {"  proxycommand=nc %h %p", {"proxycommand"}},
        {"LocalCommand id\r\nPermitLocalCommand yes", {"LocalCommand", "PermitLocalCommand"}},
        {"KnownHostsCommand /bin/true", {"KnownHostsCommand"}},
        {"Match exec \"test -f /x\"", {"Match exec"}},
        {"Match host x !exec=true", {"Match exec"}},
        {"Match host executive", {}},
        {"ProxyJump bastion", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(localCommandOptions(QString::fromUtf8(text)), expected) << text;
        // The yes-or-no form must agree with the list for every case, true exactly when something
        // was reported.
        EXPECT_EQ(runsLocalCommands(QString::fromUtf8(text)), !expected.isEmpty()) << text;
    }
}

TEST(SSHArguments, TildeExpansion)
{
    EXPECT_EQ(expandTilde(QStringLiteral("~")), QDir::homePath());
    EXPECT_EQ(expandTilde(QStringLiteral("~/id")), QDir::homePath() + QStringLiteral("/id"));
    // Relies on an account named root whose home is /root. A user that doesn't exist leaves the
    // path as typed, and so does a tilde that isn't the first character.
    EXPECT_EQ(expandTilde(QStringLiteral("~root/id")), QStringLiteral("/root/id"));
    EXPECT_EQ(expandTilde(QStringLiteral("~no-such-user-here/id")), QStringLiteral("~no-such-user-here/id"));
    EXPECT_EQ(expandTilde(QStringLiteral("/abs/~/id")), QStringLiteral("/abs/~/id"));
}
