// Copy All Output: a tab's whole text (`TerminalSession::outputText`) put on the clipboard, for
// 100,000 lines of 120 columns in the scrollback, against `tmux capture-pane -p -S -` printing the
// same lines from a tmux pane of the same width (the command a tmux user runs for the same job).
// Also the peak memory that one copy adds, against the size of the text. Prints the ratios at the
// end; the goals are at most 1.5x tmux's time and at most 3x the text size.
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int lineCount = 100000;
constexpr int columns = 120;
constexpr int rows = 50;

// Lines of a long show command: every one exactly 120 columns, printable ASCII.
const QByteArray& content()
{
    static const QByteArray data = [] {
        QByteArray out;
        out.reserve(qsizetype(lineCount) * (columns + 2));
        uint32_t seed = 4242;
        const char* words[] = {"GigabitEthernet1/0/",
                               "connected",
                               "notconnect",
                               "trunk",
                               "a-full",
                               "a-1000",
                               "10.20.",
                               "vlan",
                               "description",
                               "uplink",
                               "%LINK-3-UPDOWN:",
                               "down",
                               "up"};
        for (int line = 0; line < lineCount; ++line) {
            QByteArray text = QByteArray::number(line + 1).rightJustified(6, ' ') + ' ';
            while (text.size() < columns) {
                seed = seed * 1103515245u + 12345u;
                text += words[(seed >> 8) % 13];
                text += QByteArray::number((seed >> 4) % 48) + ' ';
            }
            text.truncate(columns);
            out += text + "\r\n";
        }
        return out;
    }();
    return data;
}

struct Fixture
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::shared_ptr<TerminalSession> tab;

    Fixture()
    {
        Session session(defaults);
        session.name = QStringLiteral("core-sw1");
        session.proto = ConnProtocol::local;
        session.scrollback = lineCount + rows;
        TabServices services;
        services.defaults = &defaults;
        tab = TerminalSession::create(session, services);
        tab->screen().resize(columns, rows);
        // In the reads a pseudo-terminal delivers.
        for (qsizetype at = 0; at < content().size(); at += 64 << 10)
            tab->screen().feed(content().constData() + at,
                               size_t(std::min<qsizetype>(64 << 10, content().size() - at)));
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double textBytes = 0;
double peakBytes = 0;

void BM_CopyAllOutput(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QString text = f.tab->outputText();
        QGuiApplication::clipboard()->setText(text);
        benchmark::DoNotOptimize(text.size());
        state.PauseTiming();
        textBytes = double(text.toUtf8().size());
        QGuiApplication::clipboard()->clear();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(f.tab->outputText().count(QLatin1Char('\n')));
}

// One copy with the peak reset before it: what it adds to the resident size at its highest.
void BM_CopyAllOutputPeak(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QGuiApplication::clipboard()->clear();
        const bool reset = resetPeak();
        const long before = statusKiB("VmRSS");
        {
            QString text = f.tab->outputText();
            QGuiApplication::clipboard()->setText(text);
        }
        const long peak = statusKiB("VmHWM");
        if (!reset || before < 0 || peak < 0) {
            state.SkipWithError("no peak resident size to read");
            return;
        }
        peakBytes = double(peak - before) * 1024;
        state.counters["peak_MB"] = peakBytes / 1e6;
        state.counters["text_MB"] = double(f.tab->outputText().toUtf8().size()) / 1e6;
    }
}

// A tmux server of its own with the same lines in a 120-column pane's history.
struct TmuxPane
{
    QTemporaryDir dir;
    QString socket = dir.filePath("tmux.sock");
    bool ready = false;

    TmuxPane()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty())
            return;
        QFile lines(dir.filePath("lines.txt"));
        QFile conf(dir.filePath("tmux.conf"));
        if (!lines.open(QIODevice::WriteOnly) || !conf.open(QIODevice::WriteOnly))
            return;
        lines.write(QByteArray(content()).replace("\r\n", "\n"));
        lines.close();
        conf.write("set -g history-limit 200000\nset -g status off\n");
        conf.close();
        const QString command = QStringLiteral("cat '%1'; exec sleep 100000").arg(lines.fileName());
        if (!tmux({"-f", conf.fileName(), "new-session", "-d", "-x", QString::number(columns), "-y",
                   QString::number(rows), command}))
            return;
        // Wait until the whole file is in the pane's history.
        for (int i = 0; i < 600 && !ready; ++i) {
            const QByteArray shown = capture();
            ready = shown.count('\n') >= lineCount && shown.contains("\n100000 ");
            if (!ready)
                QThread::msleep(100);
        }
    }
    ~TmuxPane() { tmux({"kill-server"}); }

    std::optional<QByteArray> tmux(const QStringList& args) const
    {
        QProcess process;
        process.start(QStringLiteral("tmux"), QStringList {"-S", socket} + args);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }
    QByteArray capture() const { return tmux({"capture-pane", "-p", "-S", "-"}).value_or(QByteArray()); }
};

void BM_TmuxCapturePane(benchmark::State& state)
{
    static TmuxPane pane;
    if (!pane.ready) {
        state.SkipWithError("tmux is missing or did not take the lines");
        return;
    }
    for (auto _ : state) {
        const QByteArray text = pane.capture();
        benchmark::DoNotOptimize(text.size());
    }
}

BENCHMARK(BM_CopyAllOutputPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CopyAllOutput)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TmuxCapturePane)->Unit(benchmark::kMillisecond)->MinTime(2);

// Prints each run as usual and keeps the times for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The clipboard of a platform without a display: the copy itself, not a window system's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Large blocks always come from mmap and go back when freed, so that the peak resident size
    // counts what a copy allocates rather than what the heap kept from before.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    mallopt(M_TRIM_THRESHOLD, 256 << 10);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_CopyAllOutput"];
    const double tmux = reporter.times["BM_TmuxCapturePane"];
    if (ours > 0 && tmux > 0)
        std::printf("Copy All Output %.1f ms = %.2fx tmux capture-pane (%.1f ms); goal at most 1.5x\n", ours,
                    ours / tmux, tmux);
    if (peakBytes > 0 && textBytes > 0)
        std::printf("Peak added by one copy %.1f MB = %.2fx the text (%.1f MB); goal at most 3x\n",
                    peakBytes / 1e6, peakBytes / textBytes, textBytes / 1e6);
    benchmark::Shutdown();
    return 0;
}
