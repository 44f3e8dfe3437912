#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What a child process left: its exit status and everything it wrote to standard output and standard
// error, interleaved as written.
struct ProcessResult
{
    // The exit code; -1 when it could not start, was killed by a signal or ran past its time limit.
    int status = -1;
    // Decoded as UTF-8; invalid sequences read as U+FFFD. When the program did not start: why.
    QString output;

    bool operator==(const ProcessResult&) const = default;
};

inline constexpr std::chrono::milliseconds processTimeLimit {30'000};

// Runs the program (a path, or a name looked up on PATH) with these arguments, in the application's
// environment and working folder, and waits for it: reads the output to the end, then waits for the
// exit. A child still running at `limit` is killed and the output says so. Blocks the calling
// thread: call it only on a worker thread.
ProcessResult runProcessBlocking(const QString& program, const QStringList& arguments,
                                 std::chrono::milliseconds limit = processTimeLimit);

// The same on a worker thread; `done` gets the result on the main thread, unless `context` is gone
// by then. Call on the main thread.
void runProcess(const QString& program, const QStringList& arguments, QObject* context,
                std::function<void(const ProcessResult&)> done,
                std::chrono::milliseconds limit = processTimeLimit);
