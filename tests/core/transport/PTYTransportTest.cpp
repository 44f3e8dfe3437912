/*
 * Runs real children, mostly short /bin/sh scripts, on a pseudo-terminal through PTYTransport and
 * checks what they print, how their end is worded and whether their processes are gone. PTYPeer
 * feeds the transport to the shared contract tests, and runToEnd serves children that finish by
 * themselves. The remaining tests attach a TransportRecorder before start, so that no early output
 * is missed, and then wait for a marker printed by the script. The marker matters: terminal modes,
 * traps and background processes are set up before it appears, so acting earlier would race with
 * the shell.
 */
#include "TestEnvironment.h"
#include "TransportContract.h"

#include "core/session/PTYTransport.h"

#include <QPointer>

#include <QDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

class PTYPeer : public TransportPeer
{
public:
    TransportPtr make() override
    {
        // Raw mode without echo leaves cat as the one source of returned bytes; otherwise the
        // terminal would echo each byte too. READY comes after stty, so seeing it means the mode
        // is set. With exec, cat takes over the shell's process, so pid() names cat itself.
        auto t = makeTransport<PTYTransport>("/bin/sh",
                                             QStringList {"-c", "stty raw -echo; printf READY; exec cat"});
        // The caller owns the transport. The peer keeps a QPointer, which turns null once the
        // transport is deleted.
        last = t.get();
        return t;
    }
    bool waitReady(TransportRecorder& r) override { return r.waitForData("READY"); }
    // SIGKILL cannot be caught, so the child dies by a signal and has no exit code to report.
    // Needs a preceding make() and a started child.
    void hangUp() override { ::kill(last->pid(), SIGKILL); }
    QString remoteEndText() const override { return "Session terminated"; }

    QPointer<PTYTransport> last;
};

INSTANTIATE_TRANSPORT_CONTRACT(PTY, [] { return std::make_unique<PTYPeer>(); });

// Runs a child to its end and returns what it printed and how its end was reported.
struct ChildRun
{
    QByteArray output;
    QStringList closes;
};

// Takes ownership of the transport, so the output and the reports are copied out before it goes
// away.
ChildRun runToEnd(std::unique_ptr<PTYTransport, TransportRelease> t, int cols = 80, int rows = 24)
{
    TransportRecorder r;
    r.attach(*t);
    t->start(cols, rows);
    EXPECT_TRUE(r.waitForClose(10000));
    // Leaves time for a second report to show up, so comparing closes with a one-entry list also
    // proves that the end was reported once.
    settle(100);
    return {r.data, r.closes};
}

bool processGone(pid_t pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means gone;
    // a permission error would mean it is still there. The wait keeps the event loop running, so
    // the transport can go on with its own work.
    return QTest::qWaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 5000);
}

} // namespace

TEST(PTYEnvironment, replacesTheTerminalVariablesAndAddsLangOnlyWhenAbsent)
{
    struct Case
    {
        QByteArrayList inherited;
        QByteArray expectedLang; // the LANG entry expected in the result
    };
    // An empty LANG= counts as present and stays empty. LANGUAGE and LC_ALL do not count as LANG,
    // so the default is added beside them.
    const Case cases[] = {
        {{"PATH=/bin", "TERM=dumb", "COLORTERM=no", "TERM_PROGRAM=other"}, "LANG=en_US.UTF-8"},
        {{"LANG=C", "TERM=vt100"}, "LANG=C"},
        {{"LANG="}, "LANG="},
        {{"LANGUAGE=de", "LC_ALL=C"}, "LANG=en_US.UTF-8"},
    };
    for (const Case& c : cases) {
        const QByteArrayList env = PTYTransport::childEnvironment(c.inherited);
        SCOPED_TRACE(c.inherited.join(' ').toStdString());
        // Counting instead of testing for presence catches a second entry, which would leave it to
        // the child which value wins.
        EXPECT_EQ(env.count("TERM=xterm-256color"), 1);
        EXPECT_EQ(env.count("COLORTERM=truecolor"), 1);
        EXPECT_EQ(env.count("TERM_PROGRAM=Vornhelm"), 1);
        QByteArrayList langs;
        for (const QByteArray& e : env) {
            if (e.startsWith("LANG="))
                langs.append(e);
            EXPECT_FALSE(e == "TERM=dumb" || e == "TERM=vt100" || e == "COLORTERM=no"
                         || e == "TERM_PROGRAM=other");
        }
        EXPECT_EQ(langs, QByteArrayList {c.expectedLang});
        for (const QByteArray& e : c.inherited) {
            // The TERM prefix covers TERM_PROGRAM as well. Every other inherited entry must come
            // through unchanged.
            if (!e.startsWith("TERM") && !e.startsWith("COLORTERM")) {
                EXPECT_TRUE(env.contains(e)) << e.toStdString();
            }
        }
    }
}

TEST(PTYTransport, childSeesItsSizeEnvironmentAndHome)
{
    qputenv("TERM", "dumb");
    qputenv("LANG", "C");
    const ChildRun run = runToEnd(
        makeTransport<PTYTransport>("/bin/sh", QStringList {"-c", "stty size; env; pwd; exit 3"}), 0, 0);
    // A size of 0 by 0 is raised to 1 by 1. The terminal turns each newline of the child into
    // \r\n, hence the line ends here and below.
    EXPECT_TRUE(run.output.startsWith("1 1\r\n")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("\nTERM=xterm-256color\r\n"));
    EXPECT_TRUE(run.output.contains("\nCOLORTERM=truecolor\r\n"));
    EXPECT_TRUE(run.output.contains("\nTERM_PROGRAM=Vornhelm\r\n"));
    EXPECT_TRUE(run.output.contains("\nLANG=C\r\n"));
    // Compared in canonical form, because a symbolic link in the home path could make two
    // spellings of the same directory differ.
    EXPECT_TRUE(run.output.contains("\n" + QDir(TestEnvironment::home()).canonicalPath().toUtf8() + "\r\n"));
    EXPECT_EQ(run.closes, QStringList {"Exited with code 3"});

    qunsetenv("LANG");
    const ChildRun noLang
        = runToEnd(makeTransport<PTYTransport>("/bin/sh", QStringList {"-c", "stty size; env"}), 132, 50);
    // stty prints rows before columns, so 132 columns by 50 rows reads 50 132.
    EXPECT_TRUE(noLang.output.startsWith("50 132\r\n"));
    EXPECT_TRUE(noLang.output.contains("\nLANG=en_US.UTF-8\r\n"));
    EXPECT_EQ(noLang.closes, QStringList {"Session ended"});
}

TEST(PTYTransport, endOfTheChildIsReportedByHowItEnded)
{
    struct Case
    {
        QString executable;
        QStringList args;
        QString message;
    };
    // Code 0 is a plain end, another code is named, and death by a signal has its own text. A
    // program that cannot be executed shows up as code 127, as shells report a missing command.
    const Case cases[] = {
        {"/bin/sh", {"-c", "exit 0"}, "Session ended"},
        {"/bin/sh", {"-c", "exit 1"}, "Exited with code 1"},
        {"/bin/sh", {"-c", "exit 255"}, "Exited with code 255"},
        {"/bin/sh", {"-c", "kill -9 $$"}, "Session terminated"},
        {"/nonexistent/program", {}, "Exited with code 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(runToEnd(makeTransport<PTYTransport>(c.executable, c.args)).closes,
                  QStringList {c.message});
    }
}

TEST(PTYTransport, outputWrittenJustBeforeTheEndIsDeliveredBeforeTheReport)
{
    const ChildRun run = runToEnd(makeTransport<PTYTransport>(
        "/bin/sh", QStringList {"-c", "stty raw; head -c 300000 /dev/zero | tr '\\0' x; printf END"}));
    // 300000 letters plus the three of END. That is far more than a terminal buffers, so the
    // transport has to keep reading, and the tail may still be unread when the child exits.
    EXPECT_EQ(run.output.size(), 300003);
    EXPECT_TRUE(run.output.endsWith("END"));
    EXPECT_EQ(run.closes, QStringList {"Session ended"});
}

TEST(PTYTransport, argumentZeroIsTheGivenNameOrTheExecutable)
{
    const ChildRun named = runToEnd(
        makeTransport<PTYTransport>("/bin/cat", QStringList {"/proc/self/cmdline"}, QStringLiteral("-cat")));
    // 4 + 1 bytes for -cat and its null, 18 + 1 for the path. The length is given because a plain
    // literal would stop at the first null.
    EXPECT_EQ(named.output, QByteArray("-cat\0/proc/self/cmdline\0", 24));
    const ChildRun plain
        = runToEnd(makeTransport<PTYTransport>("/bin/cat", QStringList {"/proc/self/cmdline"}));
    EXPECT_EQ(plain.output, QByteArray("/bin/cat\0/proc/self/cmdline\0", 28));
}

TEST(PTYTransport, resizeReachesTheChildAndIsKeptAfterTheEnd)
{
    // The shell blocks in read until a line arrives, so the resize below is in place before stty
    // size runs.
    auto t
        = makeTransport<PTYTransport>("/bin/sh", QStringList {"-c", "stty -echo; echo R; read x; stty size"});
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_TRUE(r.waitForData("R\r\n"));
    t->resize(0, 5);
    EXPECT_EQ(t->size().ws_col, 1);
    EXPECT_EQ(t->size().ws_row, 5);
    // In line mode the terminal turns the carriage return into the newline that ends the read.
    t->send("\r");
    ASSERT_TRUE(r.waitForClose());
    EXPECT_TRUE(r.data.endsWith("5 1\r\n")) << r.data.toStdString();
    // With the child gone the size is still recorded, while input and break must be dropped
    // without a second report.
    t->resize(120, 40);
    EXPECT_EQ(t->size().ws_col, 120);
    EXPECT_EQ(t->size().ws_row, 40);
    t->send("ignored");
    t->sendBreak();
    settle(100);
    EXPECT_EQ(r.closes, QStringList {"Session ended"});
}

TEST(PTYTransport, largeInputWaitsForTheChildWithoutBlocking)
{
    // The child reads nothing for a while, so most of the input must wait in the queue.
    auto t = makeTransport<PTYTransport>(
        "/bin/sh", QStringList {"-c", "stty raw -echo; echo R; sleep 0.5; head -c 2000000 | wc -c; exit 0"});
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_TRUE(r.waitForData("R\n"));
    r.data.clear();
    // 20 chunks of 100000 make exactly the 2000000 bytes head waits for. One lost byte would leave
    // it waiting and the close would not come in time.
    QByteArray chunk(100000, 'a');
    for (int i = 0; i < 20; ++i)
        t->send(chunk);
    ASSERT_TRUE(r.waitForClose(20000));
    EXPECT_EQ(r.data.trimmed(), "2000000");
    EXPECT_EQ(r.closes, QStringList {"Session ended"});
}

TEST(PTYTransport, closeEndsTheChildAndItsGroupEvenWhenTheyIgnoreSigterm)
{
    // Ignored signals are inherited, so the background sleep ignores TERM and HUP too, and it
    // takes SIGKILL to end both processes.
    auto t = makeTransport<PTYTransport>(
        "/bin/sh", QStringList {"-c", "trap '' TERM HUP; sleep 1000 & echo $!; while :; do sleep 0.1; done"});
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_TRUE(r.waitForData("\r\n"));
    const pid_t child = t->pid();
    const pid_t background = r.data.trimmed().toInt();
    // A failed parse gives 0, and kill with process 0 would address the test's own group.
    ASSERT_GT(background, 0);
    t->close();
    EXPECT_TRUE(t->closedByUser());
    ASSERT_TRUE(r.waitForClose(10000));
    // A close by the user is worded as such, although the child itself died by a signal.
    EXPECT_EQ(r.closes, QStringList {"Disconnected"});
    EXPECT_TRUE(processGone(child));
    EXPECT_TRUE(processGone(background));
}

TEST(PTYTransport, droppingARunningTransportKillsAndReapsTheChild)
{
    auto t = makeTransport<PTYTransport>("/bin/sh", QStringList {"-c", "sleep 1000 & echo $!; wait"});
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_TRUE(r.waitForData("\r\n"));
    const pid_t child = t->pid();
    const pid_t background = r.data.trimmed().toInt();
    t.reset();
    settle(100);
    EXPECT_TRUE(processGone(child)); // a zombie would still answer kill(pid, 0)
    EXPECT_TRUE(processGone(background));
    // Unlike close(), dropping the transport reports nothing.
    EXPECT_TRUE(r.closes.isEmpty());
}

TEST(PTYTransport, closeBeforeStartOnlyMarksTheTransport)
{
    auto t = makeTransport<PTYTransport>("/bin/sh", QStringList {"-c", "exit 0"});
    TransportRecorder r;
    r.attach(*t);
    t->close();
    t->send("x");
    settle(100);
    EXPECT_TRUE(t->closedByUser());
    EXPECT_TRUE(r.closes.isEmpty());
}

TEST(PTYTransport, echoIsHiddenOnlyWhileAWholeLineIsReadWithoutIt)
{
    // A password question reads a line with echo off; a line editor turns echo off without line
    // mode and hides nothing.
    auto t = makeTransport<PTYTransport>(
        "/bin/sh",
        QStringList {"-c",
                     "stty -echo; printf ASK; read x; stty echo; printf OPEN; stty raw -echo; "
                     "printf RAW; read y; printf END"});
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_TRUE(r.waitForData("ASK"));
    EXPECT_TRUE(t->isEchoHidden());
    t->send("secret\r");
    ASSERT_TRUE(r.waitForData("OPEN"));
    ASSERT_TRUE(r.waitForData("RAW"));
    EXPECT_FALSE(r.data.contains("secret"));
    // Raw mode turns off line mode along with echo, so the missing echo no longer counts as
    // hiding.
    EXPECT_FALSE(t->isEchoHidden());
    // Raw mode also stops the translation of carriage returns, so a real newline has to be sent to
    // end the read.
    t->send("y\n");
    ASSERT_TRUE(r.waitForData("END"));
}

TEST(PTYTransport, childLeadsItsOwnSessionOnTheTerminalWithNothingInherited)
{
    // What this process ignores, blocks or leaves open must not reach the shell.
    struct sigaction ignore
    { };
    struct sigaction formerPipe
    { };
    // Ignored signals and the signal mask survive exec, so they would reach the shell unless the
    // transport resets them.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &formerPipe);
    sigset_t blocked, formerMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &formerMask);
    // dup() returns a descriptor without close-on-exec, which would stay open in the child unless
    // closed there.
    const int leaked = ::dup(STDERR_FILENO);

    const ChildRun run = runToEnd(makeTransport<PTYTransport>(
        "/bin/sh",
        QStringList {"-c",
                     "echo PID $$; cat /proc/$$/stat; grep -E '^Sig(Blk|Ign)' /proc/$$/status; "
                     "echo FD; ls -1 /proc/$$/fd; tty"}));

    ::close(leaked);
    ::pthread_sigmask(SIG_SETMASK, &formerMask, nullptr);
    ::sigaction(SIGPIPE, &formerPipe, nullptr);

    const QList<QByteArray> lines = run.output.split('\n');
    // PID, stat, SigBlk, SigIgn, FD, three descriptors and the tty name make nine lines.
    ASSERT_GE(lines.size(), 9) << run.output.toStdString();
    const QByteArray pid = lines[0].trimmed().mid(4);
    // After the command name: state, parent, process group, session, terminal, its foreground group.
    const QList<QByteArray> stat = lines[1].mid(lines[1].lastIndexOf(')') + 2).split(' ');
    ASSERT_GE(stat.size(), 6);
    // Process group and session both equal to the pid mean that the shell leads both.
    EXPECT_EQ(stat[2], pid);
    EXPECT_EQ(stat[3], pid);
    EXPECT_NE(stat[4], "0");
    EXPECT_EQ(stat[5], pid);
    EXPECT_EQ(lines[2].trimmed(), "SigBlk:\t0000000000000000");
    EXPECT_EQ(lines[3].trimmed(), "SigIgn:\t0000000000000000");
    QByteArrayList descriptors;
    for (int i = 5; i < 8; ++i)
        descriptors.append(lines[i].trimmed());
    EXPECT_EQ(lines[4].trimmed(), "FD");
    // A leaked descriptor would add an entry and push the tty name out of lines[8]. The listing is
    // of the shell's descriptors, not of those ls opens for itself.
    EXPECT_EQ(descriptors, QByteArrayList({"0", "1", "2"}));
    EXPECT_TRUE(lines[8].startsWith("/dev/pts/")) << lines[8].toStdString();
    EXPECT_EQ(run.closes, QStringList {"Session ended"});
}
