#pragma once
// A program run under `/usr/bin/time -v` (GNU time): its wall time and peak resident memory, for the
// benchmarks that set Vornhelm beside another tool in processes of their own. Header only: each
// bench/*.cpp is a program of its own.
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace benchruns {

struct Measured
{
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
    QByteArray output; // standard output, when asked for
};

// Fails (ok false) when the program does not end within ten minutes, fails, or time reports nothing.
inline Measured timedProcess(const QString& program, const QStringList& args, bool keepOutput = false)
{
    QProcess process;
    if (!keepOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/time"), QStringList {QStringLiteral("-v"), program} + args);
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    Measured m;
    if (keepOutput)
        m.output = process.readAllStandardOutput();
    const QString report = QString::fromUtf8(process.readAllStandardError());
    const auto wall
        = QRegularExpression(QStringLiteral(R"(Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+))"))
              .match(report);
    const auto rss
        = QRegularExpression(QStringLiteral(R"(Maximum resident set size \(kbytes\): (\d+))")).match(report);
    if (!wall.hasMatch() || !rss.hasMatch())
        return {};
    m.ok = true;
    m.seconds
        = wall.captured(1).toDouble() * 3600 + wall.captured(2).toDouble() * 60 + wall.captured(3).toDouble();
    m.peakMB = rss.captured(1).toDouble() / 1024;
    return m;
}

// Runs `run` once per iteration, reporting its wall time as the iteration's time, its peak memory
// and, when given, the input's size in megabytes.
inline void reportTimed(benchmark::State& state, Measured (*run)(), double inputBytes = 0)
{
    Measured last;
    for (auto _ : state) {
        last = run();
        if (!last.ok) {
            state.SkipWithError("the measured process failed");
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["peak_MB"] = last.peakMB;
    if (inputBytes > 0)
        state.counters["input_MB"] = inputBytes / (1024 * 1024);
}

} // namespace benchruns
