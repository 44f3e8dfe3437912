/*
 * Drives a running FTP server command by command and compares its replies, its log lines and the
 * files left on disk with what is expected. A test prepares settings and files first, calls
 * start(), then opens a Control to port() and reads the greeting before sending anything, or lets
 * login() hand it a session. Commands on one connection share state such as the login, the current
 * folder and a pending RNFR, so the order of the exchanges is part of what is tested. Plain
 * sockets carry the exchanges; curl steps in where TLS is needed.
 */
#include "FTPTestSupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

using namespace ftptest;

namespace {

class FTPCommandsTest : public FTPFixture
{ };

// One command and the full reply it must get. The command pointer is borrowed, so it has to
// outlive the call; the string literals used here do.
struct Exchange
{
    const char* command;
    QString reply;
};

// Sends the commands in order over one connection, each waiting for its reply. A mismatch is
// recorded with the command's text but does not stop the list, so one wrong reply early on can
// cause further failures in later entries that depend on its effect.
void expectReplies(Control& control, std::initializer_list<Exchange> exchanges)
{
    for (const auto& e : exchanges)
        EXPECT_EQ(control.command(e.command), e.reply) << e.command;
}

TEST_F(FTPCommandsTest, BeforeLoginOnlyTheTwelveVerbsAreAnswered)
{
    start(FTPSettings::Security::explicitOptional);
    Control control(port());
    // Takes the greeting off the connection. Left unread, it would be returned as the answer to
    // the first command, and every later reply would be one step behind.
    control.reply();
    // An unknown verb such as XYZZY gets the same 530 as a real one that needs a login. PROT P is
    // refused while PROT C is accepted, because this connection has not been through AUTH and its
    // data would be unencrypted anyway.
    expectReplies(control,
                  {
                      {"SYST", "215 UNIX Type: L8"},
                      {"HELP", "214 Vornhelm FTP server"},
                      {"NOOP", "200 OK"},
                      {"CLNT curl", "200 OK"},
                      {"OPTS UTF8 ON", "200 UTF8 mode is always on"},
                      {"OPTS utf8 off", "200 UTF8 mode is always on"},
                      {"OPTS MLST type", "501 Option not supported"},
                      {"PWD", "530 Please log in with USER and PASS"},
                      {"ALLO 10", "530 Please log in with USER and PASS"},
                      {"TYPE I", "530 Please log in with USER and PASS"},
                      {"XYZZY", "530 Please log in with USER and PASS"},
                      {"PASS x", "503 Send USER first"},
                      {"PBSZ 0", "503 Use AUTH TLS first"},
                      {"PROT P", "503 PROT not available"},
                      {"PROT C", "200 Data connections are not encrypted"},
                      {"AUTH TLS-P", "504 AUTH not available"},
                  });
    // The lines of a multi-line reply come back joined with a newline. AUTH, PBSZ and PROT are
    // listed because this listener offers TLS; the next test checks that they vanish in plain
    // mode.
    EXPECT_EQ(control.command("FEAT"),
              "211-Features:\n211- AUTH TLS\n211- PBSZ\n211- PROT\n211- UTF8\n211- EPSV\n"
              "211- PASV\n211- SIZE\n211- MDTM\n211- REST STREAM\n"
              "211- MLST type*;size*;modify*;perm*;\n211 End");
    EXPECT_EQ(control.command("QUIT"), "221 Goodbye");
    EXPECT_TRUE(control.closedByServer());
}

TEST_F(FTPCommandsTest, FeaturesAndTLSRulesFollowTheListenerMode)
{
    start(FTPSettings::Security::plain);
    {
        // The inner block ends this client before its server is stopped and started again in
        // another mode.
        Control control(port());
        control.reply();
        const QString feat = control.command("FEAT");
        EXPECT_FALSE(feat.contains("AUTH") || feat.contains("PBSZ") || feat.contains("PROT"))
            << feat.toStdString();
        EXPECT_EQ(control.command("AUTH TLS"), "504 AUTH not available");
    }
    server->stop();
    start(FTPSettings::Security::explicitRequired);
    Control control(port());
    control.reply();
    EXPECT_EQ(control.command("USER dev"), "530 TLS required: use FTP over TLS (AUTH TLS) first");
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: refused “dev” — TLS required"));
    // The USER refused for lack of TLS must not be remembered, so PASS is answered as if no name
    // had been sent.
    EXPECT_EQ(control.command("PASS x"), "503 Send USER first");
    // The TLS side of this exchange is done by curl: USER only after AUTH.
    const auto listing = curl({"--ssl-reqd", "-k", url()});
    EXPECT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    // Without --ssl-reqd curl logs in unencrypted, which this mode refuses. Only failure is
    // checked, not which exit code curl picks.
    const auto refused = curl({url()});
    EXPECT_NE(refused.exitCode, 0);
}

TEST_F(FTPCommandsTest, LoginCountsFailuresAndPausesAfterEach)
{
    FTPSettings::User open;
    open.name = "guest";
    open.enabled = true;
    open.needsPassword = false;
    open.mounts[0].folder = shared;
    FTPSettings::User empty;
    empty.name = "nofolders";
    empty.enabled = true;
    empty.needsPassword = false;
    // The mount entry stays but names no folder, which has to count as having nothing shared.
    empty.mounts[0].folder.clear();
    settings.users << open << empty;
    start(FTPSettings::Security::plain);

    Control control(port());
    control.reply();
    // USER asks for a password even though guest needs none, and the empty PASS then logs in.
    EXPECT_EQ(control.command("USER guest"), "331 Password required for guest");
    EXPECT_EQ(control.command("PASS"), "230 Logged in");
    EXPECT_EQ(control.command("USER nofolders"), "331 Password required for nofolders");
    // This refusal is not a failed login. If it counted, the second wrong password for dev below
    // would be the third failure and would close the connection too early.
    EXPECT_EQ(control.command("PASS anything"), "530 No shared folders for this user");
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: “nofolders” has no shared folders"));
    // USER logged the guest out.
    EXPECT_EQ(control.command("PWD"), "530 Please log in with USER and PASS");

    EXPECT_EQ(control.command("USER dev"), "331 Password required for dev");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(control.command("PASS wrong"), "530 Login incorrect");
    // The pause is one second; 950 ms leaves a little room for timer rounding.
    EXPECT_GE(timer.elapsed(), 950);
    // The right password with a space after it must fail, so the server may not trim the argument
    // of PASS.
    EXPECT_EQ(control.command(QStringLiteral("PASS %1 ").arg(password)), "530 Login incorrect");
    EXPECT_FALSE(control.closedByServer(100));
    EXPECT_EQ(control.command("PASS Dev"), "530 Login incorrect");
    EXPECT_TRUE(control.closedByServer());
    // Exactly three entries: one for each wrong password, and the third is the one that closed the
    // connection.
    EXPECT_EQ(sink->all().count("FTP 127.0.0.1: login failed for “dev”"), 3);
}

// Processor time used so far by all threads of this process, in seconds: 2 s and 500,000,000 ns
// give 2.5. Only differences between two calls are meaningful.
double processSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TEST_F(FTPCommandsTest, AWrongPasswordCostsTheSameWorkWhetherTheNameExistsOrNot)
{
    start(FTPSettings::Security::plain);
    // Processor time, not elapsed time: the one-second pause and a busy machine do not count.
    // The cheapest of a few derivations, timed after a first one has paid for any set-up (large
    // under sanitizers). A skipped derivation costs well under a tenth of one, so a quarter
    // leaves room for a loaded machine's slower or faster cores.
    const QString hash = *FTPSettings::hashPassword("y");
    FTPSettings::verifyPassword("x", hash);
    // Starts far above any real measurement, so the first pass of the loop always replaces it.
    double oneDerivation = 1e9;
    double before = 0;
    for (int i = 0; i < 3; ++i) {
        before = processSeconds();
        FTPSettings::verifyPassword("x", hash);
        oneDerivation = std::min(oneDerivation, processSeconds() - before);
    }
    Control control(port());
    control.reply();
    for (const char* name : {"dev", "nobody"}) {
        // Both names get 331, so the reply to USER does not tell whether the account exists.
        EXPECT_EQ(control.command(QStringLiteral("USER %1").arg(name)).left(3), "331");
        // Read after USER has been answered, so that only the work done for PASS is measured.
        before = processSeconds();
        EXPECT_EQ(control.command("PASS wrong"), "530 Login incorrect");
        // Only a lower bound: if the cheapest derivation took 0.08 s, PASS must use more than 0.02
        // s. An unknown name answered without deriving a hash would fall below that.
        EXPECT_GT(processSeconds() - before, oneDerivation * 0.25) << name;
    }
}

TEST_F(FTPCommandsTest, ControlCharactersInArgumentsAreRefusedOrEscaped)
{
    writeFile(shared + "/hello.txt", "hi");
    start(FTPSettings::Security::plain);
    auto control = login();
    // A NUL would end the name early in the file system: hello.txt must survive.
    control->sendRaw(QByteArray("DELE hello.txt\0.bak\r\n", 22));
    EXPECT_EQ(control->reply(), "501 Invalid character in the argument");
    control->sendRaw("MKD a\rb\r\n");
    EXPECT_EQ(control->reply(), "501 Invalid character in the argument");
    EXPECT_EQ(readFile(shared + "/hello.txt"), "hi");
    EXPECT_EQ(control->command("NOOP"), "200 OK");

    // Other control characters reach the log only as escapes.
    Control other(port());
    other.reply();
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows, and \x85b would be read as one character. The bytes c2 85 are the UTF-8 form of the
    // control character U+0085, which the log shows by its code point as \x85.
    other.sendRaw("USER a\x1b[2J\x0b\xc2\x85"
                  "b\r\n");
    other.reply();
    EXPECT_EQ(other.command("PASS x"), "530 Login incorrect");
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: login failed for “a\\x1b[2J\\x0b\\x85b”"))
        << sink->all().join("|").toStdString();
}

TEST_F(FTPCommandsTest, FolderAndFileCommands)
{
    // The nested folder makes sub non-empty, so RMD sub below shows that a folder is removed
    // together with its contents.
    QDir().mkpath(shared + "/sub/deeper");
    QDir().mkpath(shared + "/say \"hi\"");
    writeFile(shared + "/five.txt", "12345");
    start(FTPSettings::Security::plain);
    auto control = login();
    // A failed CWD leaves the current folder alone, as XPWD shows. Quotes are doubled in 257
    // replies only, not in the 250 of CWD. A REST offset that is no number or too large for 64
    // bits becomes 0 instead of an error. RNTO uses up the pending RNFR even when it fails, hence
    // the 503 for six.txt after the refused rename onto sub.
    expectReplies(*control,
                  {
                      {"PWD", "257 \"/\" is the current directory"},
                      {"CDUP", "250 Directory changed to /"},
                      {"CWD sub/deeper", "250 Directory changed to /sub/deeper"},
                      {"CWD ../../five.txt", "550 Not a folder"},
                      {"CWD /nothing", "550 Not a folder"},
                      {"XPWD", "257 \"/sub/deeper\" is the current directory"},
                      {"CDUP", "250 Directory changed to /sub"},
                      {"CWD /say \"hi\"", "250 Directory changed to /say \"hi\""},
                      {"PWD", "257 \"/say \"\"hi\"\"\" is the current directory"},
                      {"CWD /", "250 Directory changed to /"},
                      {"TYPE a n", "200 Type set to A"},
                      {"TYPE L 8", "200 Type set to I"},
                      {"MODE s", "200 Mode S"},
                      {"MODE B", "504 Only stream mode"},
                      {"STRU F", "200 Structure F"},
                      {"STRU R", "504 Only file structure"},
                      {"SIZE five.txt", "213 5"},
                      {"SIZE sub", "550 File not found"},
                      {"SIZE missing", "550 File not found"},
                      {"REST 100", "350 Restarting at 100"},
                      {"REST -0", "350 Restarting at 0"},
                      {"REST abc", "350 Restarting at 0"},
                      {"REST 99999999999999999999", "350 Restarting at 0"},
                      {"STAT", "211 Vornhelm FTP server, logged in as dev"},
                      {"ABOR", "226 No transfer to abort"},
                      {"SITE CHMOD 777 five.txt", "502 Command not implemented"},
                      {"MKD new", "257 \"/new\" created"},
                      {"MKD new", "550 Couldn’t create the folder"},
                      {"MKD a/b", "550 Couldn’t create the folder"},
                      {"XMKD q\"uote", "257 \"/q\"\"uote\" created"},
                      {"RNTO x", "503 Send RNFR first"},
                      {"RNFR missing", "550 File not found"},
                      {"RNFR five.txt", "350 Ready for RNTO"},
                      {"RNTO sub", "550 Couldn’t rename: File exists"},
                      {"RNTO six.txt", "503 Send RNFR first"},
                      {"RNFR five.txt", "350 Ready for RNTO"},
                      {"RNTO new/six.txt", "250 Renamed"},
                      {"DELE new/six.txt", "250 Deleted"},
                      {"RMD sub", "250 Folder removed"},
                      {"DELE missing", "550 Couldn’t delete: No such file or directory"},
                  });
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: deleted /new/six.txt"));
    EXPECT_FALSE(QFileInfo::exists(shared + "/sub"));
    // The doubled quote belongs to the reply; the folder on disk has a single one.
    EXPECT_TRUE(QFileInfo(shared + "/q\"uote").isDir());
    const QString mdtm = control->command("MDTM new");
    // The time itself varies, so only its form of fourteen digits is checked. Unlike SIZE, MDTM
    // also answers for a folder.
    EXPECT_TRUE(QRegularExpression("^213 \\d{14}$").match(mdtm).hasMatch()) << mdtm.toStdString();
}

TEST_F(FTPCommandsTest, SharedFolderRootsAndLinksAreProtected)
{
    const QString outside = base + "/outside";
    QDir().mkpath(outside);
    writeFile(outside + "/keep.txt", "keep");
    QDir().mkpath(base + "/readonly");
    writeFile(base + "/readonly/r.txt", "r");
    QDir().mkpath(shared + "/dir");
    writeFile(shared + "/dir/inner.txt", "inner");
    QFile::link(outside + "/keep.txt", shared + "/link-out.txt");
    QFile::link(outside, shared + "/link-dir");
    QFile::link(shared + "/dir", shared + "/link-in");
    // Only the virtual path and the folder are set, so the test relies on a new Mount being
    // read-only unless told otherwise.
    FTPSettings::Mount readOnly;
    readOnly.virtual_ = "/ro";
    readOnly.folder = base + "/readonly";
    settings.users[0].mounts << readOnly;
    start(FTPSettings::Security::plain);
    auto control = login();
    const QString root = "550 Permission denied (a shared folder itself can’t be changed)";
    const QString readOnlyReply = "550 Permission denied (read-only folder)";
    // For /ro, which is both a shared root and read-only, the read-only reply wins. RNTO checks
    // the destination too: a file from the writable share may not be moved into /ro. SIZE through
    // link-in gives 5, the length of "inner", so links that stay within the share are followed.
    expectReplies(*control,
                  {
                      {"DELE /", root},
                      {"RMD /", root},
                      {"RNFR /", root},
                      {"DELE /ro", readOnlyReply},
                      {"DELE /ro/r.txt", readOnlyReply},
                      {"MKD /ro/x", readOnlyReply},
                      {"RNFR /ro/r.txt", readOnlyReply},
                      {"RNFR /dir/inner.txt", "350 Ready for RNTO"},
                      {"RNTO /ro/inner.txt", readOnlyReply},
                      {"CWD /ro", "250 Directory changed to /ro"},
                      {"SIZE r.txt", "213 1"},
                      {"CWD /", "250 Directory changed to /"},
                      // A link leading out is removed as a link; its target stays.
                      {"DELE link-out.txt", "250 Deleted"},
                      {"RMD link-dir", "250 Folder removed"},
                      {"SIZE link-in/inner.txt", "213 5"},
                      {"DELE link-in", "250 Deleted"},
                      {"DELE ../../outside/keep.txt", "550 No such file or folder"},
                  });
    EXPECT_TRUE(QFileInfo::exists(shared));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(QFileInfo::exists(shared + "/dir/inner.txt"));
    EXPECT_FALSE(QFileInfo(shared + "/link-in").isSymLink());
    EXPECT_EQ(readFile(base + "/readonly/r.txt"), "r");
}

TEST_F(FTPCommandsTest, SecondSessionCannotSwapLinksIntoAPendingUploadOrRename)
{
    // A link that leads out of the share, placed there by someone with a shell: renaming it is
    // allowed, but no later operation may reach through it.
    const QString outside = base + "/outside";
    QDir().mkpath(outside);
    writeFile(outside + "/keep.txt", "keep");
    writeFile(outside + "/x.txt", "outside x");
    QDir().mkpath(shared + "/dir");
    writeFile(shared + "/dir/x.txt", "inside x");
    QFile::link(outside + "/keep.txt", shared + "/link-out.txt");
    QFile::link(outside, shared + "/link-dir");
    start(FTPSettings::Security::plain);
    auto first = login();
    auto second = login();

    // 1. STOR waits for its data connection; meanwhile the target name becomes the link.
    const QString passive = first->command("EPSV");
    // The 150 arrives although no data connection exists yet, which leaves the upload pending
    // while the second session acts.
    EXPECT_EQ(first->command("STOR target.txt"), "150 Opening data connection for target.txt");
    // RNTO refuses an existing target, so its success also shows that STOR has not created
    // target.txt yet.
    expectReplies(*second, {{"RNFR link-out.txt", "350 Ready for RNTO"}, {"RNTO target.txt", "250 Renamed"}});
    int data = connectData(passive);
    ::send(data, "overwritten", 11, MSG_NOSIGNAL);
    ::close(data);
    EXPECT_EQ(first->reply(), "550 Couldn’t create the file");
    EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");

    // 2. A folder of the path becomes the link: the upload lands in the folder it was made for.
    const QString passive2 = first->command("EPSV");
    EXPECT_EQ(first->command("STOR dir/new.txt"), "150 Opening data connection for new.txt");
    // After these renames the path dir/new.txt leads to outside/new.txt, while the folder STOR was
    // given is now called dir-old. Looking the path up again would write outside the share.
    expectReplies(*second,
                  {{"RNFR dir", "350 Ready for RNTO"},
                   {"RNTO dir-old", "250 Renamed"},
                   {"RNFR link-dir", "350 Ready for RNTO"},
                   {"RNTO dir", "250 Renamed"}});
    data = connectData(passive2);
    ::send(data, "uploaded", 8, MSG_NOSIGNAL);
    ::close(data);
    EXPECT_EQ(first->reply(), "226 Transfer complete");
    EXPECT_FALSE(QFileInfo::exists(outside + "/new.txt"));
    EXPECT_EQ(readFile(shared + "/dir-old/new.txt"), "uploaded");

    // 3. RNFR, then its folder becomes a link elsewhere: RNTO moves what RNFR named.
    expectReplies(*second, {{"RNFR dir", "350 Ready for RNTO"}, {"RNTO link-back", "250 Renamed"}});
    expectReplies(*first, {{"RNFR dir-old/x.txt", "350 Ready for RNTO"}});
    // Now dir-old/x.txt names the file outside, and the one RNFR accepted lies in dir-older. The
    // two files hold different text, so the checks below can tell which one was moved.
    expectReplies(*second,
                  {{"RNFR dir-old", "350 Ready for RNTO"},
                   {"RNTO dir-older", "250 Renamed"},
                   {"RNFR link-back", "350 Ready for RNTO"},
                   {"RNTO dir-old", "250 Renamed"}});
    expectReplies(*first, {{"RNTO taken.txt", "250 Renamed"}});
    EXPECT_EQ(readFile(outside + "/x.txt"), "outside x");
    EXPECT_EQ(readFile(shared + "/taken.txt"), "inside x");

    // Neither sizes nor listings show anything of what lies outside.
    writeFile(outside + "/big.txt", QByteArray(123457, 'b'));
    QFile::link(outside + "/big.txt", shared + "/big-link");
    expectReplies(*first, {{"SIZE big-link", "550 File not found"}, {"MDTM big-link", "550 File not found"}});
    const QString listPassive = first->command("EPSV");
    EXPECT_EQ(first->command("LIST"), "150 Opening data connection for listing");
    const int listing = connectData(listPassive);
    const QByteArray lines = readAll(listing);
    ::close(listing);
    EXPECT_EQ(first->reply(), "226 Listing sent");
    EXPECT_TRUE(lines.contains("big-link")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("123457")) << lines.toStdString();
    // Naming the link directly is refused at once, with no 150 before it.
    EXPECT_EQ(first->command("LIST big-link").left(3), "550");
}

} // namespace
