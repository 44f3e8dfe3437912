/*
 * Runs an FTP client against a scripted server and checks both the outcome and the commands the
 * server received, in order. A test sets the server's replies, builds a session from its port,
 * waits for the client's asynchronous result and then compares. The fixture's prompt hands out
 * queued answers and records the questions asked, so answers must be queued before connecting, and
 * tests that loop must reset it. The last test uses a real vsftpd instead, for a TLS rule that
 * concerns the data connection.
 */
#include "FTPTestSupport.h"

#include "FakeFTPServer.h"
#include "TLSTestCertificates.h"
#include "VsftpdServer.h"

using Encryption = FTPClientSettings::Encryption;
using Logon = FTPClientSettings::Logon;
using Response = FakeFTPServer::Response;
using Action = FakeFTPServer::Response::Action;

namespace {

class FTPLogin : public FTPClientTestBase
{
protected:
    // Connects a new client and returns the error text, or "" on success.
    QString connect(FakeFTPServer& server, const Session& s, std::optional<QString> saved = std::nullopt)
    {
        auto c = client(s, saved);
        const RemoteResult<void> result = waitFor(c->connect());
        // The client is local to this call, so the value is kept in the fixture, where the test
        // can check it afterwards.
        encrypted = c->isEncrypted();
        c->disconnect();
        // Success and failure share one string, so a table can state the expected outcome in a
        // single field and compare it directly.
        return result ? QString() : result.error().text();
    }
    bool encrypted = false;
};

// What follows the login when the server keeps its default FEAT reply; no OPTS command is among
// it.
const QStringList kTail = {"FEAT", "TYPE I"};

} // namespace

TEST_F(FTPLogin, PasswordSources)
{
    struct Case
    {
        const char* name;
        Logon logon;
        QString username;
        bool savePassword;
        // The stored password given to the client; nullopt means that none is stored.
        std::optional<QString> saved;
        // The answer queued in the prompt for a password question.
        std::optional<QString> typed;
        QStringList commands;
        QString question; // "" when nothing is asked
    };
    // A stored password is used only with the normal logon and savePassword on; otherwise the user
    // is asked, even if one exists. An anonymous logon ignores both user name and stored password.
    // An empty user name also logs in as "anonymous", but under the normal logon it still asks for
    // a password, with no "name@" in the question.
    const QList<Case> cases = {
        {"anonymous ignores the user name",
         Logon::anonymous,
         "bob",
         true,
         "saved",
         std::nullopt,
         {"USER anonymous", "PASS anonymous@"},
         ""},
        {"saved password asks nothing",
         Logon::normal,
         "bob",
         true,
         "saved",
         std::nullopt,
         {"USER bob", "PASS saved"},
         ""},
        {"no saved item asks",
         Logon::normal,
         "bob",
         true,
         std::nullopt,
         "typed",
         {"USER bob", "PASS typed"},
         "Password for bob@localhost:"},
        {"saving off asks",
         Logon::normal,
         "bob",
         false,
         "saved",
         "typed",
         {"USER bob", "PASS typed"},
         "Password for bob@localhost:"},
        {"ask always asks",
         Logon::ask,
         "bob",
         true,
         "saved",
         "typed",
         {"USER bob", "PASS typed"},
         "Password for bob@localhost:"},
        {"empty user name",
         Logon::normal,
         "",
         false,
         std::nullopt,
         "typed",
         {"USER anonymous", "PASS typed"},
         "Password for localhost:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts with an empty command list, so the whole list can be
        // compared.
        FakeFTPServer server;
        // The prompt belongs to the fixture and outlives the case; without this, questions from
        // earlier cases would be counted again.
        prompt.questions.clear();
        prompt.secrets = {c.typed};
        Session s = session(server.port());
        s.ftp.logon = c.logon;
        s.username = c.username;
        s.savePassword = c.savePassword;
        EXPECT_EQ(connect(server, s, c.saved), QString());
        EXPECT_EQ(server.commands(), c.commands + kTail);
        EXPECT_EQ(prompt.questions, c.question.isEmpty() ? QStringList() : QStringList {c.question});
        if (!c.question.isEmpty()) {
            // The flags aren't cleared between cases, so only the last one belongs to the question
            // just asked.
            EXPECT_TRUE(prompt.secretFlags.last());
        }
    }
}

// No answer is queued, so the password question counts as cancelled. Zero connections shows that
// the client asks before it opens a socket, not after the greeting.
TEST_F(FTPLogin, CancelledPasswordOpensNoConnection)
{
    FakeFTPServer server;
    EXPECT_EQ(connect(server, session(server.port())), QStringLiteral("Login cancelled"));
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(FTPLogin, RepliesAndRefusals)
{
    struct Case
    {
        const char* name;
        QString greeting;
        // Each pair is a command and the replies to it; cases leave out commands for which the
        // server's default reply will do.
        QList<std::pair<QString, QList<Response>>> script;
        QString error;
        QStringList commands = {}; // empty: not checked
    };
    // One line of 70,004 characters, to hit the limit on a single line.
    const QString longLine = QStringLiteral("220 ") + QString(70000, QLatin1Char('x'));
    QString endlessReply = QStringLiteral("220-Welcome");
    // Each of these lines has only 64 characters, but together they make about 1.3 million, so the
    // limit on the whole reply is hit and not the one on a line.
    for (int i = 0; i < 20000; ++i)
        endlessReply += QStringLiteral("\n220-") + QString(60, QLatin1Char('x'));
    endlessReply += QStringLiteral("\n220 End");
    // A multi-line reply starts with code and hyphen and ends at a line with the same code
    // followed by a space or by nothing. The code is cut from the first and the last line only:
    // "120-Welcome", "120-Second line", "120 Done" turns into "Welcome", "120-Second line",
    // "Done". A reply that doesn't start with three digits is reported whole.
    const QList<Case> cases = {
        {"bare code", "220", {}, "", {"USER bob", "PASS pw", "FEAT", "TYPE I"}},
        {"greeting refused",
         "120-Welcome\n120-Second line\n120 Done",
         {},
         "Server refused the connection: Welcome\n120-Second line\nDone"},
        {"multi-line ends at bare code", "120-a\n120", {}, "Server refused the connection: a\n"},
        {"two characters", "22", {}, "Unexpected reply: 22"},
        {"letters", "abc hello", {}, "Unexpected reply: abc hello"},
        {"line too long", longLine, {}, "Reply line too long"},
        {"reply too long", endlessReply, {}, "The server’s reply is too long."},
        {"login refused",
         "220 hi",
         {{"PASS", {Response("530 Login incorrect.")}}},
         "Login failed: Login incorrect."},
        {"USER 230 skips PASS",
         "220 hi",
         {{"USER", {Response("230 Welcome")}}},
         "",
         {"USER bob", "FEAT", "TYPE I"}},
        {"OPTS closes the connection",
         "220 hi",
         {{"FEAT", {Response("211-Features:\n UTF8\n211 End")}},
          {"OPTS", {Response("", Action::closeSilently)}}},
         "The server closed the connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFTPServer server;
        server.setGreeting(c.greeting);
        for (const auto& [key, responses] : c.script)
            server.on(key, responses);
        // The password is asked before the connection opens, so even cases that fail at the
        // greeting need an answer.
        prompt.secrets = {QStringLiteral("pw")};
        EXPECT_EQ(connect(server, session(server.port())), c.error);
        if (!c.commands.isEmpty()) {
            EXPECT_EQ(server.commands(), c.commands);
        }
    }
}

TEST_F(FTPLogin, FeaturesAndCharset)
{
    // The lines that name a feature start with a space, between the opening "211-" line and the
    // closing "211 " line.
    const QString feat = QStringLiteral("211-Features:\n MLST type*;size*;modify*;\n UTF8\n211 End");
    struct Case
    {
        FTPClientSettings::Charset charset;
        QString reply;
        bool opts;
    };
    using C = FTPClientSettings::Charset;
    // With auto_, OPTS UTF8 ON is sent only if FEAT listed UTF8. utf8 sends it even when FEAT is
    // refused, and latin1 leaves it out even when UTF8 is offered.
    const QList<Case> cases = {
        {C::auto_, feat, true},
        {C::auto_, "211 No features", false},
        {C::auto_, "500 FEAT not understood", false},
        {C::utf8, "500 FEAT not understood", true},
        {C::latin1, feat, false},
    };
    for (const Case& c : cases) {
        FakeFTPServer server;
        server.on(QStringLiteral("FEAT"), c.reply);
        Session s = session(server.port());
        s.ftp.logon = Logon::anonymous;
        s.ftp.charset = c.charset;
        auto cl = client(s);
        ASSERT_TRUE(waitFor(cl->connect()).has_value());
        // MLSD is chosen exactly when FEAT announced MLST.
        const auto listed = waitFor(cl->list(QStringLiteral("/")));
        // No listing is scripted, so the call fails; the test only needs the command that the
        // client chose.
        EXPECT_FALSE(listed.has_value());
        EXPECT_EQ(server.commands().contains(QStringLiteral("OPTS UTF8 ON")), c.opts)
            << c.reply.toStdString();
        // The charset plays no part here: the latin1 row has the same FEAT reply as the first row
        // and also expects MLSD.
        EXPECT_EQ(server.commands().contains(QStringLiteral("MLSD /")), c.reply == feat)
            << c.reply.toStdString();
    }
}

TEST_F(FTPLogin, EncryptionChoices)
{
    struct Case
    {
        const char* name;
        Encryption encryption;
        // TLS starts with the connection itself, so the client sends no AUTH TLS.
        bool implicitServer;
        // Empty when the case doesn't use AUTH.
        QString authReply;
        QString error;
        QStringList commands;
        bool encrypted;
    };
    const QString explicitRefusal = QStringLiteral(
        "The server doesn’t support FTP over TLS (AUTH not understood). Choose “Use explicit FTP over TLS if "
        "available” or plain FTP in the session settings.");
    // AUTH TLS has to come before USER, so that name and password travel encrypted. PBSZ 0 and
    // PROT P, which protect the data connections, follow the login and are sent only on an
    // encrypted session. When AUTH is refused, explicit_ stops there, with AUTH TLS as the only
    // command, while explicitIfAvailable goes on in plain text.
    const QList<Case> cases = {
        {"explicit",
         Encryption::explicit_,
         false,
         "234 Proceed",
         "",
         {"AUTH TLS", "USER anonymous", "PASS anonymous@", "PBSZ 0", "PROT P", "FEAT", "TYPE I"},
         true},
        {"explicit if available, offered",
         Encryption::explicitIfAvailable,
         false,
         "234 Proceed",
         "",
         {"AUTH TLS", "USER anonymous", "PASS anonymous@", "PBSZ 0", "PROT P", "FEAT", "TYPE I"},
         true},
        {"explicit if available, refused",
         Encryption::explicitIfAvailable,
         false,
         "500 AUTH not understood",
         "",
         {"AUTH TLS", "USER anonymous", "PASS anonymous@", "FEAT", "TYPE I"},
         false},
        {"explicit, refused",
         Encryption::explicit_,
         false,
         "500 AUTH not understood",
         explicitRefusal,
         {"AUTH TLS"},
         false},
        {"implicit",
         Encryption::implicit,
         true,
         "",
         "",
         {"USER anonymous", "PASS anonymous@", "PBSZ 0", "PROT P", "FEAT", "TYPE I"},
         true},
        {"plain",
         Encryption::plain,
         false,
         "",
         "",
         {"USER anonymous", "PASS anonymous@", "FEAT", "TYPE I"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFTPServer server(serverIdentity());
        server.setImplicitTLS(c.implicitServer);
        // The server may start its TLS handshake only after a 234 reply. After a refusal it must
        // keep reading plain text, or the fallback's USER command would be lost.
        if (!c.authReply.isEmpty())
            server.on(
                QStringLiteral("AUTH TLS"),
                {Response(c.authReply,
                          c.authReply.startsWith(QLatin1String("234")) ? Action::startTLS : Action::none)});
        Session s = session(server.port(), c.encryption);
        s.ftp.logon = Logon::anonymous;
        EXPECT_EQ(connect(server, s), c.error);
        EXPECT_EQ(server.commands(), c.commands);
        if (c.error.isEmpty()) {
            // Checked for successful logins only; a failed one is covered by its error text and
            // command list.
            EXPECT_EQ(encrypted, c.encrypted);
        }
        // Falling back to plain text asks nothing here because the logon is anonymous. With a real
        // password the client asks first, as PasswordIsNotSentInTheClearWithoutConsent shows.
        EXPECT_TRUE(prompt.questions.isEmpty());
    }
}

// Declining the certificate must end the login before USER, so the server learns neither name nor
// password: AUTH TLS stays the only command.
TEST_F(FTPLogin, UntrustedCertificateFailsBeforeTheUserName)
{
    const auto pair = TLSTestCertificates::selfSignedA();
    FakeFTPServer server(*TLSIdentity::fromPEM(pair.certificate, pair.key));
    server.on(QStringLiteral("AUTH TLS"), {Response("234 Proceed", Action::startTLS)});
    // The password is asked first and the certificate second, so the certificate question is
    // questions[1].
    prompt.secrets = {QStringLiteral("pw")};
    prompt.decisions = {QStringLiteral("no")};
    EXPECT_EQ(connect(server, session(server.port(), Encryption::explicit_)),
              QStringLiteral("The secure (TLS) connection failed or the certificate wasn’t trusted."));
    EXPECT_EQ(server.commands(), QStringList({"AUTH TLS"}));
    // ASSERT, not EXPECT, because the next line indexes the second question and would read past
    // the end of a shorter list.
    ASSERT_EQ(prompt.questions.size(), 2);
    EXPECT_TRUE(prompt.questions[1].startsWith(
        QStringLiteral("The server localhost:%1 uses a certificate").arg(server.port())));
}

// When AUTH is refused, explicitIfAvailable would continue unencrypted. With a password logon that
// takes a yes from the user, so PASS may reach the server only in the second round.
TEST_F(FTPLogin, PasswordIsNotSentInTheClearWithoutConsent)
{
    for (const QString& answer : {QStringLiteral("no"), QStringLiteral("yes")}) {
        FakeFTPServer server;
        server.on(QStringLiteral("AUTH TLS"), QStringLiteral("500 AUTH not understood"));
        prompt.questions.clear();
        prompt.secrets = {QStringLiteral("pw")};
        prompt.decisions = {answer};
        auto c = client(session(server.port(), Encryption::explicitIfAvailable));
        const RemoteResult<void> result = waitFor(c->connect());
        EXPECT_EQ(result.has_value(), answer == QLatin1String("yes"));
        EXPECT_EQ(server.commands().contains(QStringLiteral("PASS pw")), answer == QLatin1String("yes"));
        // First the password, then the consent. The second isn't a secret input, hence the false
        // flag below.
        ASSERT_EQ(prompt.questions.size(), 2);
        EXPECT_FALSE(prompt.secretFlags[1]);
        EXPECT_TRUE(prompt.questions[1].contains(
            QStringLiteral("doesn’t support FTP over TLS (AUTH not understood)")));
        EXPECT_FALSE(c->isEncrypted());
        if (answer == QLatin1String("yes")) {
            // The consent holds for the client's later connections, such as a transfer's.
            const QString local = dir.filePath(QStringLiteral("x"));
            // Added after the login, to the server that is already running; the three bytes match
            // the size of 3 passed to download().
            server.on(QStringLiteral("RETR"), {Response("150 Here", Action::sendData, "abc")});
            EXPECT_TRUE(waitFor(c->download(QStringLiteral("/x"), local, 3, {}, {})).has_value());
            // Still two: the download raised no question of its own.
            EXPECT_EQ(prompt.questions.size(), 2);
        } else {
            EXPECT_EQ(result.error().text(), QStringLiteral("Login cancelled"));
        }
        c->disconnect();
    }
}

// The second disconnect() must not call the callback again. Afterwards the client stays closed:
// neither an operation nor connect() brings it back, unlike a connection lost on the server's
// side, which is opened again.
TEST_F(FTPLogin, DisconnectIsReportedOnceAndIsFinal)
{
    FakeFTPServer server;
    Session s = session(server.port());
    s.ftp.logon = Logon::anonymous;
    auto c = client(s);
    QStringList reasons;
    c->setOnDisconnect([&](const QString& reason) { reasons << reason; });
    ASSERT_TRUE(waitFor(c->connect()).has_value());
    c->disconnect();
    c->disconnect();
    EXPECT_EQ(reasons, QStringList({"Disconnected"}));
    const auto after = waitFor(c->realPath(QStringLiteral(".")));
    ASSERT_FALSE(after.has_value());
    // The flag is true when the connection is gone. Refusals on a working connection carry false,
    // as in PassiveReplies.
    EXPECT_EQ(after.error(), RemoteError(FTPError {QStringLiteral("Disconnected"), true}));
    EXPECT_FALSE(waitFor(c->exists(QStringLiteral("/"))));
    EXPECT_FALSE(waitFor(c->connect()).has_value());
}

// A 421 reply means that the server is closing the connection. The client then connects and logs
// in anew and repeats the command, but just once, so a server that stays down can't keep it in a
// loop.
TEST_F(FTPLogin, LostConnectionLogsInAgainOnce)
{
    {
        FakeFTPServer server;
        // The replies are used up across connections: the first PWD gets the 421, the repeated one
        // on the second connection gets the path.
        server.on(QStringLiteral("PWD"), {Response("421 Timeout."), Response("257 \"/home\"")});
        auto c = client(session(server.port()));
        // Called before connect: logs in with the user name and an empty password.
        const auto path = waitFor(c->realPath(QStringLiteral(".")));
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, QStringLiteral("/home"));
        EXPECT_EQ(server.connections(), 2);
        // sessions() keeps the commands of each connection apart; index 0 is the one that was
        // lost.
        EXPECT_EQ(server.sessions()[0].mid(0, 2), QStringList({"USER bob", "PASS "}));
    }
    {
        FakeFTPServer server;
        server.on(QStringLiteral("PWD"), {Response("421 Timeout."), Response("421 Still down.")});
        auto c = client(session(server.port()));
        const auto path = waitFor(c->realPath(QStringLiteral(".")));
        ASSERT_FALSE(path.has_value());
        // The error of the second attempt is reported, not the "Timeout." that caused the retry.
        EXPECT_EQ(path.error(), RemoteError(FTPError {QStringLiteral("Still down."), true}));
        EXPECT_EQ(server.connections(), 2);
    }
}

TEST_F(FTPLogin, PassiveReplies)
{
    struct Case
    {
        const char* name;
        QList<std::pair<QString, QList<Response>>> script;
        QString error;
        QStringList passiveCommands;
    };
    // EPSV is tried first, and a refusal or an unusable reply leads to PASV; if that fails too,
    // the listing ends with an error. EPSV takes any delimiter but needs the parentheses in order
    // and a port other than 0. PASV can do without parentheses but needs six numbers up to 255:
    // four for the address and two for the port, high byte first. So 300 is rejected, and "0,0" is
    // port 0. In the last row passive mode works and LIST itself is refused, so PASV isn't tried.
    const QList<Case> cases = {
        {"EPSV", {}, "", {"EPSV"}},
        {"EPSV with other delimiters",
         {{"EPSV", {Response("229 Extended (!!!%1!)", Action::passive)}}},
         "",
         {"EPSV"}},
        {"EPSV without parentheses", {{"EPSV", {Response("229 Extended |||1234|")}}}, "", {"EPSV", "PASV"}},
        {"EPSV parentheses reversed",
         {{"EPSV", {Response("229 Extended )|||1234|(")}}},
         "",
         {"EPSV", "PASV"}},
        {"EPSV port 0", {{"EPSV", {Response("229 Extended (|||0|)")}}}, "", {"EPSV", "PASV"}},
        {"EPSV refused", {{"EPSV", {Response("500 No")}}}, "", {"EPSV", "PASV"}},
        {"PASV without parentheses",
         {{"EPSV", {Response("500 No")}},
          {"PASV", {Response("227 Entering Passive Mode 127,0,0,2,%2", Action::passive)}}},
         "",
         {"EPSV", "PASV"}},
        {"PASV refused",
         {{"EPSV", {Response("500 No")}}, {"PASV", {Response("425 No passive")}}},
         "The server refused passive mode: No passive",
         {"EPSV", "PASV"}},
        {"PASV without numbers",
         {{"EPSV", {Response("500 No")}}, {"PASV", {Response("227 nothing")}}},
         "The server refused passive mode: nothing",
         {"EPSV", "PASV"}},
        {"PASV three numbers",
         {{"EPSV", {Response("500 No")}}, {"PASV", {Response("227 (127,0,0)")}}},
         "Bad passive reply: (127,0,0)",
         {"EPSV", "PASV"}},
        {"PASV number over 255",
         {{"EPSV", {Response("500 No")}}, {"PASV", {Response("227 (127,0,0,1,300,1)")}}},
         "Bad passive reply: (127,0,0,1,300,1)",
         {"EPSV", "PASV"}},
        {"PASV port 0",
         {{"EPSV", {Response("500 No")}}, {"PASV", {Response("227 (127,0,0,1,0,0)")}}},
         "Bad passive reply: (127,0,0,1,0,0)",
         {"EPSV", "PASV"}},
        {"data command refused",
         {{"LIST -a /pub", {Response("550 No such folder.")}}},
         "No such folder.",
         {"EPSV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFTPServer server;
        // Set before the case's own script, so that the row which refuses LIST can replace this
        // reply.
        server.on(QStringLiteral("LIST -a /pub"),
                  {Response("150 Here", Action::sendData, "-rw-r--r-- 1 a b 3 Jan 5 2023 f\r\n")});
        for (const auto& [key, responses] : c.script)
            server.on(key, responses);
        auto cl = client(session(server.port()));
        const auto listed = waitFor(cl->list(QStringLiteral("/pub")));
        if (c.error.isEmpty()) {
            // The message is built only when the assertion fails, so error() isn't called on a
            // successful result.
            ASSERT_TRUE(listed.has_value()) << listed.error().text().toStdString();
            ASSERT_EQ(listed->size(), 1);
            EXPECT_EQ(listed->first().path, QStringLiteral("/pub/f"));
        } else {
            ASSERT_FALSE(listed.has_value());
            EXPECT_EQ(listed.error(), RemoteError(FTPError {c.error, false}));
        }
        // Login commands and LIST are left out, so a row states only which passive commands were
        // tried and in which order.
        QStringList passive;
        for (const QString& command : server.commands()) {
            if (command == QLatin1String("EPSV") || command == QLatin1String("PASV"))
                passive << command;
        }
        EXPECT_EQ(passive, c.passiveCommands);
    }
}

// An FTP command ends at its line break, so sending "a\r\nDELE x" as a name would make the server
// run DELE x as a command of its own. Such names must fail in the client.
TEST_F(FTPLogin, LineBreaksInNamesAreNeverSent)
{
    FakeFTPServer server;
    auto c = client(session(server.port()));
    for (const QString& bad : {QStringLiteral("a\r\nDELE x"), QStringLiteral("a\nDELE x"),
                               QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
        EXPECT_FALSE(waitFor(c->removeFile(bad)).has_value());
        // The source name is fine and only the target is bad. A rename takes two commands, RNFR
        // and RNTO, so the target has to be checked before the first one goes out; the loop below
        // looks for RNFR for this reason.
        EXPECT_FALSE(waitFor(c->rename(QStringLiteral("/ok"), bad)).has_value());
        EXPECT_FALSE(waitFor(c->list(bad)).has_value());
    }
    for (const QString& command : server.commands())
        EXPECT_FALSE(command.startsWith(QLatin1String("DELE")) || command.startsWith(QLatin1String("RNFR")))
            << command.toStdString();
}

TEST_F(FTPLogin, VsftpdOverExplicitTLS)
{
    const auto pair = TLSTestCertificates::caSigned();
    VsftpdServer server(VsftpdServer::TLS::explicit_, pair.certificateFile, pair.keyFile);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QFile file(server.root() + QStringLiteral("/hello.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    // Closing writes out the buffered bytes; the listing would otherwise show size 0 instead of 5.
    file.close();

    Session s = session(server.port(), Encryption::explicit_);
    s.ftp.logon = Logon::anonymous;
    auto c = client(s);
    const auto connected = waitFor(c->connect());
    ASSERT_TRUE(connected.has_value()) << connected.error().text().toStdString();
    EXPECT_TRUE(c->isEncrypted());
    const auto home = waitFor(c->realPath(QStringLiteral(".")));
    ASSERT_TRUE(home.has_value());
    // This server reports the real path on disk as the home folder, not "/", so the listing below
    // asks for that path.
    EXPECT_EQ(*home, server.root());
    // The listing's data connection must resume the control connection's TLS session for vsftpd.
    const auto listed = waitFor(c->list(*home));
    ASSERT_TRUE(listed.has_value()) << listed.error().text().toStdString();
    ASSERT_EQ(listed->size(), 1);
    EXPECT_EQ(listed->first().name, QStringLiteral("hello.txt"));
    EXPECT_EQ(listed->first().size, 5u);
    // Neither the anonymous logon nor the CA-signed certificate may raise a question.
    EXPECT_TRUE(prompt.questions.isEmpty());
    c->disconnect();
}
