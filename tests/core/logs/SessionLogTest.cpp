/*
 * Runs session logs, command logs and their file naming against a temporary folder and a clock
 * that the tests move by hand, then reads the files back. Small cases compare the file with text
 * written out in full. The three bulk cases feed one long output in many chunk sizes, pass the
 * same output to a LogRenderer, and expect the log to hold the same lines. Because stamps come
 * from the shared clock, expected lines must be rendered while the clock shows the time at which
 * the log receives the matching chunk.
 */
#include "core/session/SessionLog.h"
#include "ManualWaitScheduler.h"
#include "core/model/Session.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/session/CommandLog.h"
#include "core/session/LogFiles.h"
#include "core/session/LogRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty text, so a comparison with expected content fails
// there instead of stopping the test.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Qt reports the owner's rights twice, as Owner and as User flags, so both pairs are listed. Tests
// mask a file's permissions with the complement of this set and expect nothing left; a group,
// other or execute bit would remain and fail them.
QFileDevice::Permissions ownerOnlyFile()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
}

class LogTest : public ::testing::Test
{
protected:
    // Must stay the first member: defaults and logs take their paths from it while they are
    // initialised, and it is destroyed after them.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    // Just a path at this point. The folder is not created here, which lets a test check that a
    // log that is switched off leaves no folder behind.
    QString logs = dir.filePath("My Logs");
    const QDateTime start {QDate(2025, 3, 3), QTime(9, 5, 7)};
    ManualWaitScheduler clock;
    Session session;

    // The slash in the name is deliberate test data: the header line keeps "core/sw1", while file
    // and folder names turn it into "core-sw1".
    void SetUp() override
    {
        clock.setNow(start);
        defaults.set("logFolderPath", logs);
        session.name = "core/sw1";
        session.host = "10.0.0.1";
        session.username = "admin";
    }

    std::unique_ptr<SessionLog> makeLog() { return std::make_unique<SessionLog>(defaults, clock); }

    // The time is fixed to the fixture's start, so this fits only a log started before the clock
    // is advanced. In a stamped log the stamp comes in front of this text.
    QString header() const
    {
        return "==== core/sw1 (" + addressLine(session) + ") — log started 2025-03-03 09:05:07 ====\n";
    }

    // The lines the cleaner gives for `chunk`, stamped with the clock's time when `stamped`, onto
    // `expected`.
    void addCleanedLines(LogRenderer& renderer, const QString& chunk, bool stamped, QString& expected) const
    {
        // The renderer carries an unfinished line from one call to the next, so one renderer must
        // serve a whole log, with chunks in order. Splitting "a\nb\n" gives "a", "b" and an empty
        // piece, which is dropped; a chunk that completes no line gives a single empty piece and
        // adds nothing.
        QStringList lines = renderer.feed(chunk).split('\n');
        lines.removeLast(); // after the last LF
        for (const QString& line : std::as_const(lines))
            expected += (stamped ? "[" + LogFiles::stampTime(clock.now()) + "] " : QString()) + line + "\n";
    }

    // A read that only borrows the tab's storage, which the tab reuses at once.
    static void logBorrowed(SessionLog& log, const QByteArray& chunk)
    {
        QByteArray scratch = chunk;
        log.logOutput(QByteArray::fromRawData(scratch.constData(), scratch.size()));
        scratch.fill('x');
    }

    // The file once written, without its header line; the log is stopped.
    static QString writtenBody(SessionLog& log)
    {
        // The order matters: the file is read after pending output is written but before stop()
        // adds the trailer, so the body ends with the last completed line. The cut after the first
        // LF also removes a stamped header, as the stamp is on the same line.
        log.waitUntilWritten();
        const QString text = readText(log.logPath());
        log.stop();
        return text.mid(text.indexOf('\n') + 1);
    }
};

} // namespace

TEST(LogFiles, NamePartsNeverLeaveTheirFolder)
{
    // Separators and control characters become "-", and a leading dot becomes "_"; later dots
    // stay. So "../../etc" turns into "_.-..-etc": the first dot is replaced, both slashes become
    // hyphens and the rest is kept. An empty name still has to give a usable part, "_".
    const std::pair<QString, QString> cases[] = {
        {"core/sw1", "core-sw1"},
        {"lab/core:1", "lab-core-1"},
        {"..", "_."},
        {".", "_"},
        {"../../etc", "_.-..-etc"},
        {".hidden", "_hidden"},
        {"a\nb\tc\x01", "a-b-c-"},
        {"", "_"},
        {"Zürich edge", "Zürich edge"},
    };
    for (const auto& [name, part] : cases)
        EXPECT_EQ(LogFiles::fileNamePart(name), part) << name.toStdString();
}

TEST_F(LogTest, HeaderOutputAndTrailer)
{
    auto log = makeLog();
    // start() returns a notice on success and on failure alike, so isLogging() is what tells them
    // apart; the notice is printed if the assertion fails.
    const QString notice = log->start(session);
    ASSERT_TRUE(log->isLogging()) << notice.toStdString();
    const QString path = log->logPath();
    EXPECT_EQ(notice, "Logging to " + path);
    EXPECT_EQ(QFileInfo(path).fileName(), "core-sw1 2025-03-03 09-05-07.log");
    EXPECT_EQ(QFileInfo(path).path(), logs);

    // Colour escapes, the blanks before the line end and the CR are all expected to be gone from
    // the file.
    log->logOutput(QStringLiteral("\x1b[1mshow clock\x1b[0m\r\n*09:05:08.123 UTC   \r\n"));
    clock.advance(60000);
    // This prompt has no line end. Stopping has to finish the line, add an empty one and then
    // write the trailer, hence the two LFs after "core-sw1#" in the expected text.
    log->logOutput(QStringLiteral("core-sw1#"));
    EXPECT_EQ(log->stop(), "Logging stopped");
    EXPECT_FALSE(log->isLogging());
    EXPECT_EQ(log->logPath(), path);
    // A second stop gives no notice, and the file read below shows that it adds no second trailer.
    // The path stays available after stopping.
    EXPECT_EQ(log->stop(), std::nullopt);

    EXPECT_EQ(readText(path),
              header()
                  + "show clock\n*09:05:08.123 UTC\ncore-sw1#\n\n"
                    "==== log stopped 2025-03-03 09:06:07 ====\n");
    EXPECT_EQ(QFile(path).permissions() & ~ownerOnlyFile(), QFileDevice::Permissions());
    EXPECT_EQ(QFile(logs).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(LogTest, TimeStampsGoBeforeEveryLineOfTheWriteThatBeginsIt)
{
    session.logTimestamps = true;
    auto log = makeLog();
    log->start(session);
    clock.advance(1000);
    // A line takes the time of the write that completes it: "half" arrives at 09:05:08, but its
    // line is stamped 09:05:09, when " done" and the line end come. The header, the empty line and
    // the trailer are stamped too.
    log->logOutput(QStringLiteral("one\r\ntwo\r\nthree\r\nhalf"));
    clock.advance(1000);
    log->logOutput(QStringLiteral(" done\r\n"));
    clock.advance(1000);
    log->stop();
    EXPECT_EQ(readText(log->logPath()),
              "[2025-03-03 09:05:07] " + header()
                  + "[2025-03-03 09:05:08] one\n"
                    "[2025-03-03 09:05:08] two\n"
                    "[2025-03-03 09:05:08] three\n"
                    "[2025-03-03 09:05:09] half done\n"
                    "[2025-03-03 09:05:10] \n"
                    "[2025-03-03 09:05:10] ==== log stopped 2025-03-03 09:05:10 ====\n");

    // The setting stamps every log, whatever the session says.
    session.logTimestamps = false;
    defaults.set("logTimestampsAll", true);
    clock.advance(10000);
    // The same object starts again after a stop. The clock has moved from 09:05:10 to 09:05:20, so
    // the new log gets its own file name and logPath() now points to that file.
    log->start(session);
    log->stop();
    EXPECT_TRUE(readText(log->logPath()).startsWith("[2025-03-03 09:05:20] ===="));
}

TEST_F(LogTest, PerSessionFolderAndSameNameInTheSameSecond)
{
    defaults.set("logPerSessionFolder", true);
    auto first = makeLog();
    auto second = makeLog();
    first->start(session);
    // The clock has not moved, so both logs want the same name; the second must take " (2)" rather
    // than write into the first one's file.
    second->start(session);
    ASSERT_TRUE(first->isLogging() && second->isLogging());
    EXPECT_EQ(QFileInfo(first->logPath()).path(), logs + "/core-sw1");
    EXPECT_EQ(QFileInfo(first->logPath()).fileName(), "core-sw1 2025-03-03 09-05-07.log");
    EXPECT_EQ(QFileInfo(second->logPath()).fileName(), "core-sw1 2025-03-03 09-05-07 (2).log");
    first->logOutput(QStringLiteral("from the first\n"));
    second->logOutput(QStringLiteral("from the second\n"));
    first.reset(); // a closed tab stops its log quietly
    second->stop();
    // The path is spelled out because the first log object no longer exists to be asked for it.
    const QString a = readText(logs + "/core-sw1/core-sw1 2025-03-03 09-05-07.log");
    EXPECT_TRUE(a.contains("from the first") && !a.contains("from the second"));
    EXPECT_TRUE(a.endsWith("==== log stopped 2025-03-03 09:05:07 ====\n"));
    EXPECT_EQ(QFile(logs + "/core-sw1").permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(LogTest, LogSessionAsAppendsToItsOwnFileAfterTheTrailer)
{
    auto log = makeLog();
    log->start(session);
    log->logOutput(QStringLiteral("before\n"));
    const QString path = log->logPath();
    // The running log is stopped before the file is opened again, so its trailer lands ahead of
    // the second header, and the earlier content is kept.
    EXPECT_EQ(log->startTo(path, true, session), "Logging to " + path);
    log->logOutput(QStringLiteral("after\n"));
    log->stop();
    const QString text = readText(path);
    EXPECT_EQ(text.count("log started"), 2);
    EXPECT_LT(text.indexOf("log stopped"), text.indexOf("after"));
    EXPECT_TRUE(text.startsWith(header() + "before\n\n==== log stopped"));
}

TEST_F(LogTest, WrittenOffTheMainThreadAsIfEveryChunkWereCleanedInTurn)
{
    // Escapes cut at chunk ends, titles longer than the held-back limit, CR and BS editing: the
    // file holds what the cleaner gives chunk by chunk, in order, whatever the chunk size.
    QString output;
    // On a terminal, the CR makes "Copying 99%" overwrite "Copying 10%", and two backspaces
    // followed by "po" leave "typo done". Title lengths run from 0 to 89 characters.
    for (int i = 0; i < 400; ++i)
        output += QStringLiteral("\x1b[1;32mcore-sw1#\x1b[0m show %1\r\nCopying 10%\rCopying 99%\r\n"
                                 "\x1b]0;%2\x07typo\b\bpo done\r\n")
                      .arg(i)
                      .arg(QString(i % 90, QLatin1Char('t')));
    for (const qsizetype size : {qsizetype(1), qsizetype(5), qsizetype(64), qsizetype(4096)}) {
        for (const bool stamped : {false, true}) {
            session.logTimestamps = stamped;
            // The clock runs on from round to round, so later logs start at later seconds and
            // header() would not match them; writtenBody() leaves the header out.
            auto log = makeLog();
            log->start(session);
            LogRenderer renderer;
            QString expected;
            for (qsizetype at = 0; at < output.size(); at += size) {
                // A new second now and then: lines take the time of the chunk that ends them.
                if (at % 7000 < size)
                    clock.advance(1000);
                addCleanedLines(renderer, output.mid(at, size), stamped, expected);
                log->logOutput(QStringView(output).mid(at, size));
            }
            EXPECT_EQ(writtenBody(*log), expected) << "chunks of " << size << (stamped ? ", stamped" : "");
        }
    }
}

// The tab hands ASCII output over as bytes, in reads of any size (borrowed storage or its own),
// between decoded text: the file is the one the text alone would give.
TEST_F(LogTest, AsciiReadsOfAnySizeGiveTheFileTheTextGives)
{
    QByteArray output;
    // Builds at least 200 KiB, that is 204800 bytes, of pure ASCII, so the Latin-1 conversion used
    // for the expected text gives the same characters.
    for (int i = 0; output.size() < (200 << 10); ++i) {
        output += "\x1b[1;32mcore-sw1#\x1b[0m show " + QByteArray::number(i)
            + "\r\nCopying 10%\rCopying 99%\r\n";
        output += "Gi1/0/" + QByteArray::number(i % 48) + "   connected   a-full  \r\n";
        if (i % 50 == 0)
            output += "\x1b]0;" + QByteArray(i % 90, 't') + "\x07typo\b\bpo done\r\n --More-- \b\b\b\b";
    }
    const QString umlaut = QStringLiteral("Grüße ");
    for (const qsizetype size :
         {qsizetype(1), qsizetype(7), qsizetype(333), qsizetype(4097), qsizetype(64 << 10)}) {
        for (const bool stamped : {false, true}) {
            session.logTimestamps = stamped;
            auto log = makeLog();
            log->start(session);
            LogRenderer renderer;
            QString expected;
            const auto render
                = [&](const QString& chunk) { addCleanedLines(renderer, chunk, stamped, expected); };
            int n = 0;
            for (qsizetype at = 0; at < output.size(); at += size, ++n) {
                if (at % 70000 < size)
                    clock.advance(1000);
                const QByteArray chunk = output.mid(at, size);
                render(QString::fromLatin1(chunk));
                // Now and then a read that only borrows the tab's storage, or decoded text.
                if (n % 5 == 1) {
                    logBorrowed(*log, chunk);
                } else {
                    log->logOutput(chunk);
                }
                // The decoded text has no line end, so it joins whatever line or escape sequence
                // the last read left open. The renderer gets it at the same place, which keeps
                // both sides equal.
                if (n % 9 == 4) {
                    render(umlaut);
                    log->logOutput(QStringView(umlaut));
                }
            }
            EXPECT_EQ(writtenBody(*log), expected) << "reads of " << size << (stamped ? ", stamped" : "");
        }
    }
}

// A flood of ASCII reads with nothing between them fills stage after stage, the reads ending
// anywhere in a stage, at its end or beyond it: the file is the one the text gives.
TEST_F(LogTest, AsciiFloodsOfAnyReadSizeGiveTheFileTheTextGives)
{
    QByteArray output;
    for (int i = 0; output.size() < (200 << 10); ++i) {
        // The product changes the number's length from line to line: i = 1 gives 7919, i = 13
        // gives 102947 - 99991 = 2956. Line ends therefore do not fall at regular distances.
        output += "Gi1/0/" + QByteArray::number(i % 48) + "   connected   "
            + QByteArray::number(i * 7919 % 99991) + "\r\n";
        if (i % 13 == 0)
            output += "\rCopying... 10%\rCopying... 100%\r\n";
        // The prompt is ten characters long with its blanks: ten backspaces go back over it, ten
        // spaces blank it and ten more backspaces return to its start, where the next line is
        // written.
        if (i % 29 == 0)
            output += " --More-- \b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b";
    }
    for (const qsizetype size : {qsizetype(1), qsizetype(64), qsizetype(65), qsizetype(333), qsizetype(4097),
                                 qsizetype(100 << 10)}) {
        for (const bool stamped : {false, true}) {
            session.logTimestamps = stamped;
            auto log = makeLog();
            log->start(session);
            // The cleaner's lines do not depend on the cuts: the output between two seconds in one piece.
            LogRenderer renderer;
            QString expected;
            qsizetype rendered = 0;
            const auto render = [&](qsizetype to) {
                addCleanedLines(renderer, QString::fromLatin1(output.sliced(rendered, to - rendered)),
                                stamped, expected);
                rendered = to;
            };
            int n = 0;
            for (qsizetype at = 0; at < output.size(); at += size, ++n) {
                if (at % 90000 < size) {
                    // Must come before the clock moves: lines completed before this offset belong
                    // to the old second, and those completed by the read starting here to the new
                    // one. At offset 0 this renders an empty piece and adds nothing. With the
                    // 102400-byte size the condition holds for every read, as a remainder below
                    // 90000 is below the size.
                    render(at);
                    clock.advance(1000);
                }
                // Reads with storage of their own and reads that only borrow the tab's.
                const QByteArray chunk = output.mid(at, size);
                if (n % 2 == 1) {
                    logBorrowed(*log, chunk);
                } else {
                    log->logOutput(chunk);
                }
            }
            // Adds the lines since the last clock change; without it the expected text would end
            // at that offset.
            render(output.size());
            EXPECT_EQ(writtenBody(*log), expected) << "reads of " << size << (stamped ? ", stamped" : "");
        }
    }
}

TEST_F(LogTest, FailuresBecomeNoticesAndLeaveNoLog)
{
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder cannot be made beneath a regular file, so creation fails whatever the user's
    // rights. Only the start of the notice is compared, leaving out the reason after the colon.
    defaults.set("logFolderPath", dir.filePath("blocker/logs"));
    auto log = makeLog();
    const QString notice = log->start(session);
    EXPECT_TRUE(notice.startsWith("Could not create log folder " + dir.filePath("blocker/logs") + ": "))
        << notice.toStdString();
    EXPECT_FALSE(log->isLogging());
    // Unlike start(), which creates the log folder, startTo() does not create a missing parent
    // folder and reports the failed open.
    EXPECT_EQ(log->startTo(dir.filePath("missing/x.log"), true, session),
              "Could not open log file " + dir.filePath("missing/x.log"));
    EXPECT_FALSE(log->isLogging());
    EXPECT_EQ(SessionLog::noticeLine("Logging stopped"), "\x1b[2mLogging stopped\x1b[0m\r\n");
}

TEST_F(LogTest, SaveOutputAndProposedNames)
{
    EXPECT_EQ(SessionLog::proposedFileName(session, start, ".txt"), "core-sw1 2025-03-03 09-05-07.txt");
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(SessionLog::saveOutput(path, QStringLiteral("line ü\n")));
    EXPECT_EQ(readText(path), "line ü\n");
    const auto failed = SessionLog::saveOutput(dir.filePath("missing/out.txt"), "x");
    // Ends the test if the save unexpectedly succeeded, so error() is read only from a failed
    // result.
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().isEmpty());
}

TEST(CommandLogLines, KeepsCommandsAndSkipsSecrets)
{
    // Lines are kept in order with trailing blanks and tabs removed, and blank ones are dropped.
    // The word alone does not exclude a line: "password is set" stays, while the prompts ending in
    // a colon and the "{password}" placeholder go.
    const QStringList in {"show run   ",
                          "   ",
                          "",
                          "Password:",
                          "Enter passphrase for key '/k': ",
                          "login {password}",
                          "Passcode:  ",
                          "password is set",
                          "core-sw1#conf t\t"};
    EXPECT_EQ(CommandLog::typedCommandLines(in),
              (QStringList {"show run", "password is set", "core-sw1#conf t"}));
}

TEST_F(LogTest, CommandLogFileNamesSkipsAndConnections)
{
    CommandLog log(defaults, clock);
    // The time given here names the file, while the clock stamps the lines. That is why the name
    // says 09-05-07 and the stamps, 5000 ms later, say 09:05:12.
    log.reset("lab/core:1", start);
    clock.advance(5000);
    log.append({"show version"});
    EXPECT_FALSE(QFileInfo::exists(logs)) << "off: not even the folder";
    EXPECT_TRUE(log.filePath().isEmpty());

    // The existing object follows the setting without another reset. The command appended while it
    // was off is not written later: the file below holds "show version" once.
    defaults.set("commandLog", true);
    log.append({"Password:", "   "});
    EXPECT_FALSE(QFileInfo::exists(logs + "/Commands")) << "nothing kept, nothing created";
    log.append({"show version", "show ip int brief  "});
    log.append({"exit"});
    EXPECT_EQ(log.filePath(), logs + "/Commands/lab-core-1_2025-03-03_09-05-07.log");
    EXPECT_EQ(readText(log.filePath()),
              "[2025-03-03 09:05:12] show version\n"
              "[2025-03-03 09:05:12] show ip int brief\n"
              "[2025-03-03 09:05:12] exit\n");
    EXPECT_EQ(QFile(log.filePath()).permissions() & ~ownerOnlyFile(), QFileDevice::Permissions());

    // A reconnect writes to a new file; a second tab of the same session connected in the same
    // second gets a file of its own.
    const QString firstFile = log.filePath();
    // 100 seconds after 09:05:07 is 09:06:47. The path is empty again until a command is kept, as
    // the file is created at that moment.
    log.reset("lab/core:1", start.addSecs(100));
    EXPECT_TRUE(log.filePath().isEmpty());
    log.append({"show clock"});
    EXPECT_EQ(QFileInfo(log.filePath()).fileName(), "lab-core-1_2025-03-03_09-06-47.log");
    CommandLog twin(defaults, clock);
    twin.reset("lab/core:1", start);
    twin.append({"show users"});
    EXPECT_EQ(QFileInfo(twin.filePath()).fileName(), "lab-core-1_2025-03-03_09-05-07 (2).log");
    EXPECT_FALSE(readText(firstFile).contains("show users"));

    defaults.set("logPerSessionFolder", true);
    CommandLog perSession(defaults, clock);
    // Same name and time as the first file, but in the session's own folder there is no clash, so
    // no " (2)" is added.
    perSession.reset("lab/core:1", start);
    perSession.append({"show arp"});
    EXPECT_EQ(perSession.filePath(), logs + "/Commands/lab-core-1/lab-core-1_2025-03-03_09-05-07.log");
}

TEST_F(LogTest, SmallOutputReachesTheFileWithoutAStopAndTheStampSettingFollowsAtOnce)
{
    auto log = makeLog();
    log->start(session);
    // Byte-sized chunks are gathered on the main thread: they still reach the file while the log
    // stays open and nobody waits for it.
    for (const char c : QByteArray("first line\r\n"))
        log->logOutput(QString(QLatin1Char(c)));
    // Polls for up to five seconds of real time and processes Qt events meanwhile. The manual
    // clock stands still, so the stamp expected further down depends only on the advance below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readText(log->logPath()).endsWith("first line\n"); }, 5000));

    // Switched on and off while the log is open: the next chunk follows the setting.
    log->logOutput(QStringLiteral("plain\r\n"));
    // Each chunk keeps the setting in force when it was logged: "plain" stays unstamped although
    // the setting changes right after it, and "stamped" keeps its stamp after the setting is
    // switched off. The trailer follows the final state and has none.
    defaults.set("logTimestampsAll", true);
    clock.advance(1000);
    log->logOutput(QStringLiteral("stamped\r\n"));
    defaults.set("logTimestampsAll", false);
    log->logOutput(QStringLiteral("plain again\r\n"));
    log->stop();
    EXPECT_EQ(readText(log->logPath()),
              header()
                  + "first line\nplain\n[2025-03-03 09:05:08] stamped\nplain again\n\n"
                    "==== log stopped 2025-03-03 09:05:08 ====\n");
}
