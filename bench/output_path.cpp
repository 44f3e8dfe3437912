// The tab's output path: recorded-looking device output (show commands, syslog lines, CR progress
// lines, colour prompts) through a terminal tab over a null transport, in 64 KiB chunks and in
// 1-byte chunks, with and without a session log. The bare screen feed of the same bytes is the
// baseline; the ratios show what the path (highlighting, decoding, tails, log, wait clock) costs.
//
// VORNHELM_BENCH_HIGHLIGHT=0 turns keyword highlighting off in the tab. BM_TabUnhighlighted and
// BM_TabParts split the 64 KiB run's cost in one process: the tab without highlighting, the
// keyword colours alone, the screen fed colours found beforehand, and both chunk by chunk.
// 64 KiB runs push 200 MB. Byte-at-a-time runs push VORNHELM_BENCH_BYTE_MB megabytes (8 by
// default): 200 MB one byte at a time takes many minutes.
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/session/Transport.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// VORNHELM_BENCH_BIG_MB: megabytes of the 64 KiB runs (200 by default); smaller for profiling.
const size_t bigTotal = [] {
    const int mb = qEnvironmentVariableIntValue("VORNHELM_BENCH_BIG_MB");
    return size_t(mb > 0 ? mb : 200) << 20;
}();
constexpr size_t bigChunk = 64u << 10;

size_t byteTotal()
{
    const int mb = qEnvironmentVariableIntValue("VORNHELM_BENCH_BYTE_MB");
    return size_t(mb > 0 ? mb : 8) << 20;
}

// About 4 MB of a switch session, repeated as needed, and where a device ends one write: a
// coloured prompt arrives in a read of its own, after the output before it, as from a real
// device, so the highlighter sees the plain output (a chunk holding an ESC passes unhighlighted).
struct Recording
{
    QByteArray bytes;
    std::vector<size_t> writeEnds;
};

const Recording& recording()
{
    static const Recording data = [] {
        Recording rec;
        QByteArray& out = rec.bytes;
        uint32_t seed = 4711;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        int n = 0;
        while (out.size() < (4 << 20)) {
            const uint32_t kind = next() % 12;
            ++n;
            if (kind < 5) {
                out += "Gi1/0/" + QByteArray::number(n % 48) + "   uplink-" + QByteArray::number(next() % 900)
                    + "   " + ((next() & 1) ? "connected  " : "notconnect ")
                    + QByteArray::number(next() % 4000) + "   a-full a-1000 10/100/1000BaseTX\r\n";
            } else if (kind < 7) {
                out += "*Mar  1 00:0" + QByteArray::number(n % 10)
                    + ":12.345: %LINK-3-UPDOWN: Interface Gi1/0/" + QByteArray::number(n % 48)
                    + ", changed state to " + ((next() & 1) ? "up" : "down") + "\r\n";
            } else if (kind < 8) {
                for (int p = 0; p <= 100; p += 10)
                    out += "\rCopying... " + QByteArray::number(p) + "%";
                out += "\r\n";
            } else if (kind < 9) {
                rec.writeEnds.push_back(size_t(out.size()));
                out += "\x1b[1;32mcore-sw1#\x1b[0m show interfaces status\r\n";
                rec.writeEnds.push_back(size_t(out.size()));
            } else if (kind < 10) {
                out += " --More-- \b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b";
            } else {
                out += "     " + QByteArray::number(next()) + " packets input, " + QByteArray::number(next())
                    + " bytes, 0 no buffer\r\n";
            }
        }
        rec.writeEnds.push_back(size_t(out.size()));
        return rec;
    }();
    return data;
}

// Chunks of at most `chunk` bytes that never run past the end of one write of the device.
template<typename Write>
void feedAll(size_t total, size_t chunk, Write&& write)
{
    const QByteArray& data = recording().bytes;
    const std::vector<size_t>& ends = recording().writeEnds;
    size_t fed = 0;
    size_t offset = 0;
    while (fed < total) {
        const size_t writeEnd = *std::upper_bound(ends.begin(), ends.end(), offset);
        const size_t n = std::min(chunk, writeEnd - offset);
        write(QByteArray::fromRawData(data.constData() + offset, qsizetype(n)));
        fed += n;
        offset = (offset + n) % size_t(data.size());
    }
}

// Hands the bytes to the tab through the transport callback, as a real connection does.
class NullTransport : public Transport
{
public:
    void start(int, int) override { }
    void send(const QByteArray&) override { }
    void close() override { emitClose(QStringLiteral("Disconnected")); }
    void deliver(const QByteArray& bytes) { emitData(bytes); }
};

void BM_ScreenFeed(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    const size_t total = chunk == 1 ? byteTotal() : bigTotal;
    for (auto _ : state) {
        TerminalScreen screen(80, 24);
        screen.setScrollbackLimit(10000);
        feedAll(total, chunk, [&](const QByteArray& bytes) { screen.feed(bytes); });
        benchmark::DoNotOptimize(screen.scrollbackCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * total));
}

// One pass over the recording, as feedAll cuts it (the recording ends a write, so the cuts repeat):
// each chunk with the keyword colours the tab finds in it, to split the tab's cost in parts.
struct ColouredChunk
{
    QByteArray bytes;
    std::vector<TerminalHighlight> highlights;
    bool ascii = false;
};

const std::vector<ColouredChunk>& colouredChunks(const Defaults& defaults)
{
    static const std::vector<ColouredChunk> chunks = [&] {
        std::vector<ColouredChunk> out;
        feedAll(size_t(recording().bytes.size()), bigChunk, [&](const QByteArray& bytes) {
            ColouredChunk chunk {bytes, {}, false};
            chunk.ascii = keywordHighlights(bytes, defaults, chunk.highlights);
            out.push_back(std::move(chunk));
        });
        return out;
    }();
    return chunks;
}

// The parts of the tab's 64 KiB run on their own: 0 the keyword colours alone, 1 the screen fed
// the colours found beforehand, 2 the screen fed the same chunks without colours, 3 the colours
// found and fed chunk by chunk, as the tab does.
void BM_TabParts(benchmark::State& state)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    const std::vector<ColouredChunk>& chunks = colouredChunks(defaults);
    const int part = int(state.range(0));
    for (auto _ : state) {
        TerminalScreen screen(80, 24);
        screen.setScrollbackLimit(10000);
        std::vector<TerminalHighlight> highlights;
        size_t fed = 0;
        while (fed < bigTotal) {
            for (const ColouredChunk& chunk : chunks) {
                if (part == 0)
                    benchmark::DoNotOptimize(keywordHighlights(chunk.bytes, defaults, highlights));
                else if (part == 1)
                    screen.feedHighlighted(chunk.bytes, chunk.highlights, chunk.ascii);
                else if (part == 3)
                    screen.feedHighlighted(chunk.bytes, highlights,
                                           keywordHighlights(chunk.bytes, defaults, highlights));
                else
                    screen.feed(chunk.bytes);
                fed += size_t(chunk.bytes.size());
            }
        }
        benchmark::DoNotOptimize(screen.scrollbackCount());
        state.SetBytesProcessed(int64_t(fed));
    }
}

void tabOutputPath(benchmark::State& state, bool highlight);

void BM_TabOutputPath(benchmark::State& state)
{
    // VORNHELM_BENCH_HIGHLIGHT=0: keyword highlighting off, to tell its cost from the rest.
    tabOutputPath(state, qEnvironmentVariable("VORNHELM_BENCH_HIGHLIGHT") != QLatin1String("0"));
}

// The 64 KiB run without keyword highlighting, next to the run with it in the same process.
void BM_TabUnhighlighted(benchmark::State& state)
{
    tabOutputPath(state, false);
}

void tabOutputPath(benchmark::State& state, bool highlight)
{
    const size_t chunk = size_t(state.range(0));
    const bool logging = state.range(1) != 0;
    const size_t total = chunk == 1 ? byteTotal() : bigTotal;
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    if (!highlight)
        defaults.set(QStringLiteral("highlightKeywords"), false);
    Session session;
    session.name = QStringLiteral("core-sw1");
    session.proto = ConnProtocol::telnet;
    session.host = QStringLiteral("192.0.2.1");
    for (auto _ : state) {
        NullTransport* transport = nullptr;
        TerminalSession::Services services;
        services.defaults = &defaults;
        services.planner = [&](const Session&) {
            TerminalSession::ConnectPlan plan;
            auto t = makeTransport<NullTransport>();
            transport = t.get();
            plan.transport = std::move(t);
            return plan;
        };
        auto tab = TerminalSession::create(session, services);
        tab->connect();
        if (logging)
            tab->logs().startLoggingTo(QDir(folder.path()).filePath(QStringLiteral("bench.log")), false);
        feedAll(total, chunk, [&](const QByteArray& bytes) { transport->deliver(bytes); });
        tab->logs().stopLogging(true);
        benchmark::DoNotOptimize(tab->rawTail().size());
        if (logging)
            QFile::remove(tab->logs().logPath());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * total));
}

BENCHMARK(BM_ScreenFeed)->Arg(64 << 10)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TabOutputPath)
    ->Args({64 << 10, 0})
    ->Args({64 << 10, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TabUnhighlighted)->Args({64 << 10, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TabParts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each run as usual and keeps the rates for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) {
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/iterations"));
                rates[name] = it->second.value / 1e6;
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Made before any timing: otherwise the first benchmark run, the bare feed, pays for it.
    recording();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* label, const std::string& tab, const std::string& bare) {
        const double ours = reporter.rates[tab];
        const double base = reporter.rates[bare];
        if (ours > 0 && base > 0)
            std::printf("%-28s %8.1f MB/s = %.2fx the bare screen feed (%.1f MB/s)\n", label, ours,
                        ours / base, base);
    };
    ratio("64 KiB chunks, no log", "BM_TabOutputPath/65536/0", "BM_ScreenFeed/65536");
    ratio("64 KiB chunks, log on", "BM_TabOutputPath/65536/1", "BM_ScreenFeed/65536");
    ratio("1-byte chunks, no log", "BM_TabOutputPath/1/0", "BM_ScreenFeed/1");
    ratio("1-byte chunks, log on", "BM_TabOutputPath/1/1", "BM_ScreenFeed/1");
    ratio("64 KiB, no log, no colours", "BM_TabUnhighlighted/65536/0", "BM_ScreenFeed/65536");
    ratio("keyword colours alone", "BM_TabParts/0", "BM_ScreenFeed/65536");
    ratio("screen fed found colours", "BM_TabParts/1", "BM_ScreenFeed/65536");
    ratio("screen fed uncoloured", "BM_TabParts/2", "BM_ScreenFeed/65536");
    ratio("colours found and fed", "BM_TabParts/3", "BM_ScreenFeed/65536");
    benchmark::Shutdown();
    return 0;
}
