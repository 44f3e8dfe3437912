// Session-log cleaning: 100 MB of terminal output (colours, titles, CR progress lines, backspace
// edits) through the log renderer in 4 KiB chunks, against `sed -E` stripping the same escape
// forms piped into `col -b` on the same input. Prints both rates and their ratio.
#include "core/session/LogRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype kTotal = 100 * 1024 * 1024;
constexpr qsizetype kChunk = 4096;

// Set by RateReporter and read by main after the runs. 0 means that no rate was reported.
double g_rendererRate = 0;
double g_toolRate = 0;

const QByteArray& terminalOutput()
{
    static const QByteArray data = [] {
        // These are printf formats, so %% stands for one percent sign. They exercise the line
        // edits: in "shw", two backspaces return to the h and "how run" overwrites from there,
        // which leaves "show run"; the --More-- prompt is backed over and blanked with spaces.
        const char* lines[] = {
            "\x1b[1;32mcore-sw1#\x1b[0m show interfaces status\r\n",
            "Gi1/0/%-4d  uplink-core        \x1b[32mconnected\x1b[0m    10         a-full a-1000 "
            "10/100/1000BaseTX\r\n",
            "Copying... 10%%\rCopying... 55%%\rCopying... 100%% (%d bytes)\r\n",
            "core-sw1#shw\b\bhow run | inc hostname %d\r\n",
            "\x1b]0;core-sw1: ~\x07\x1b[?2004h\x1b[Kuser@host:~$ ls -l   \r\n",
            "     %d packets input, 1234567 bytes, 0 no buffer\r\n",
            "\x1b[7m --More-- \x1b[27m\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b  Internet address "
            "is 10.0.%d.1/24\r\n",
        };
        QByteArray out;
        // The last line may run past kTotal before the truncation; the spare 256 bytes avoid a
        // reallocation for it.
        out.reserve(kTotal + 256);
        for (int i = 0; out.size() < kTotal; ++i)
            out += QString::asprintf(lines[i % std::size(lines)], i % 48 + 1).toUtf8();
        out.truncate(kTotal);
        return out;
    }();
    return data;
}

void BM_LogRenderer(benchmark::State& state)
{
    const QByteArray& data = terminalOutput();
    for (auto _ : state) {
        // A new renderer for each pass, so that no unfinished line carries over. Within the pass
        // one renderer takes all chunks in order, because a chunk can end inside a line or an
        // escape sequence.
        LogRenderer renderer;
        qsizetype out = 0;
        for (qsizetype at = 0; at < data.size(); at += kChunk) {
            // The tab decodes each chunk on its own, as here.
            const QString text = QString::fromUtf8(data.constData() + at, std::min(kChunk, data.size() - at));
            out += renderer.feed(text).size();
        }
        // The data is cut at kTotal and may end inside a line, so what is left after the last
        // chunk is collected here.
        out += renderer.takeLine().size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_LogRenderer)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SedAndCol(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("output.txt"));
    {
        // The file lives in a block of its own so that it is closed, and its buffer written out,
        // before the shell reads it.
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the input file");
            return;
        }
        f.write(terminalOutput());
    }
    // The three substitutions remove titles (ended by BEL or ESC \), then CSI sequences such as
    // colours, then character set choices and single-letter escapes. col -b resolves the
    // backspaces. The output goes to /dev/null, so no time is spent passing it back.
    const QString script
        = QStringLiteral("LC_ALL=C.UTF-8 sed -E "
                         "'s/\\x1b\\][^\\x07\\x1b]*(\\x07|\\x1b\\\\)//g; "
                         "s/\\x1b\\[[0-9;?<>=!]*[ -\\/]*[@-~]//g; "
                         "s/\\x1b[()*+][0-9A-Za-z]|\\x1b[=>78DEHMc]//g' \"$1\" | col -b > /dev/null");
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the process, so the time includes launching the shell and both tools.
        timer.start();
        QProcess sh;
        // With sh -c, the first argument after the script becomes $0 and the next $1; the extra
        // "sh" puts the input path in $1.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), input});
        if (!sh.waitForFinished(-1) || sh.exitCode() != 0) {
            state.SkipWithError("sed or col failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * terminalOutput().size());
}
// Manual time is needed because the work happens in other processes: this one only waits, and its
// own CPU time would make the rate far too high.
BENCHMARK(BM_SedAndCol)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// Keeps the rates of both runs to print their ratio at the end.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
            // Compared by prefix because benchmark_name() also carries suffixes such as
            // "/iterations:2".
            if (run.benchmark_name().starts_with("BM_LogRenderer"))
                g_rendererRate = it->second.value / (1024.0 * 1024.0);
            else if (run.benchmark_name().starts_with("BM_SedAndCol"))
                g_toolRate = it->second.value / (1024.0 * 1024.0);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Needs both rates, so a skipped or filtered benchmark prints nothing and cannot cause a
    // division by zero. 300 MB/s against 100 prints 3.00.
    if (g_rendererRate > 0 && g_toolRate > 0)
        std::printf("log renderer %.1f MB/s, sed -E | col -b %.1f MB/s: %.2f times as fast\n", g_rendererRate,
                    g_toolRate, g_rendererRate / g_toolRate);
    return 0;
}
