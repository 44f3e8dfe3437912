/*
 * Checks the process runner with real child programs: joined output and exit status, bytes that
 * are not valid text, a program that does not exist and a child that outlives its limit. The
 * helper turns the asynchronous call into a blocking one by running the event loop until the
 * callback has stored a result, so an empty optional means none came within 60 seconds.
 */
#include "QtPrinters.h"

#include "core/platform/Process.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs through the asynchronous runner, as the application does, and waits for the result.
std::optional<ProcessResult> run(const QString& program, const QStringList& arguments,
                                 std::chrono::milliseconds limit = processTimeLimit)
{
    QObject context;
    std::optional<ProcessResult> result;
    // The callback writes to a local by reference, so the wait has to happen before this function
    // returns.
    runProcess(
        program, arguments, &context, [&](const ProcessResult& r) { result = r; }, limit);
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 60000);
    return result;
}

} // namespace

TEST(Process, OutputOfBothStreamsAndStatus)
{
    // More than a pipe holds on each stream: the runner reads while the child writes.
    const auto big = run("/bin/sh",
                         {"-c",
                          "head -c 1048576 /dev/zero | tr '\\0' o; "
                          "head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 3"});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 3);
    // One letter per stream lets the counts show that neither lost a byte, however the blocks were
    // mixed.
    EXPECT_EQ(big->output.size(), 2 * 1048576);
    EXPECT_EQ(big->output.count(QLatin1Char('o')), 1048576);
    EXPECT_EQ(big->output.count(QLatin1Char('e')), 1048576);

    const auto interleaved = run("/bin/sh", {"-c", "echo one; echo two >&2; echo three"});
    ASSERT_TRUE(interleaved);
    EXPECT_EQ(interleaved->status, 0);
    EXPECT_EQ(interleaved->output, "one\ntwo\nthree\n");

    // Octal 377 is the byte 0xFF, which never occurs in UTF-8, so it must come out as the
    // replacement character.
    const auto invalid = run("/usr/bin/printf", {"a\\377b"});
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->output, QStringLiteral("a\uFFFDb"));
}

TEST(Process, MissingProgramAndTimeLimit)
{
    const auto missing = run("/nonexistent/program", {});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, -1);
    EXPECT_FALSE(missing->output.isEmpty()) << "the reason it did not start";

    // With exec the sleep takes the shell's place, so stopping the child leaves no second process
    // behind.
    const auto slow = run("/bin/sh", {"-c", "echo started; exec sleep 60"}, std::chrono::milliseconds(500));
    ASSERT_TRUE(slow) << "stopped at the limit, long before the child would end";
    EXPECT_EQ(slow->status, -1);
    EXPECT_TRUE(slow->output.startsWith("started\n")) << slow->output.toStdString();
    EXPECT_TRUE(slow->output.contains("Stopped after 0.5 seconds")) << slow->output.toStdString();
}
