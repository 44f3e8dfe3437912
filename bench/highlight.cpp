// Keyword highlighting of device output against the terminal screen's own feed of the same bytes:
// 100 MB of syslog-like output in 4 KiB chunks. Highlighting should cost less than the feed.
#include "core/platform/Defaults.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// An exact multiple of kChunk: 104,857,600 / 4096 = 25,600 full chunks in every pass.
constexpr qsizetype kTotal = 100 * 1024 * 1024;
constexpr qsizetype kChunk = 4096;

// Lines as switches and routers print them: log messages with severity tags, interface tables,
// counters, and prompts.
const QByteArray& deviceOutput()
{
    // Built on the first call, which comes before a timed loop, and shared from then on, so all
    // benchmarks here work on the same bytes.
    static const QByteArray data = [] {
        const char* lines[] = {
            "Dec 16 04:03:26.118: %LINK-3-UPDOWN: Interface GigabitEthernet1/0/%d, changed state to down\r\n",
            "Dec 16 04:03:27.120: %LINEPROTO-5-UPDOWN: Line protocol on Interface Gi1/0/%d, changed state to "
            "up\r\n",
            "Dec 16 04:03:29.004: %SW_MATM-4-MACFLAP_NOTIF: Host 0050.56a3.%04d in vlan 10 is flapping\r\n",
            "Gi1/0/%-4d  uplink-core        connected    10         a-full a-1000 10/100/1000BaseTX\r\n",
            "Gi1/0/%-4d                     notconnect   1            auto   auto 10/100/1000BaseTX\r\n",
            "Gi1/0/%-4d  printer            err-disabled 20           full    100 10/100/1000BaseTX\r\n",
            "     %d packets input, 1234567 bytes, 0 no buffer\r\n",
            "     0 input errors, 0 CRC, 0 frame, 0 overrun, 0 ignored\r\n",
            "  Internet address is 10.20.%d.1/24, broadcast address is 255.255.255.255\r\n",
            "core-sw1#show logging | include %d\r\n",
        };
        QByteArray out;
        out.reserve(kTotal + 256);
        // i % 10 picks the template and i % 48 + 1 its number, from 1 to 48: i = 12 gives lines[2]
        // with 13. Templates without a conversion ignore the number. The text repeats after 240
        // lines, the least common multiple of 10 and 48.
        for (int i = 0; out.size() < kTotal; ++i)
            out += QString::asprintf(lines[i % std::size(lines)], i % 48 + 1).toUtf8();
        out.truncate(kTotal);
        return out;
    }();
    return data;
}

QString fiftyWords()
{
    QStringList words;
    for (int i = 0; i < 50; ++i)
        words << QStringLiteral("site%1-core").arg(i);
    return words.join(QStringLiteral(", "));
}

void runHighlight(benchmark::State& state, bool userWords)
{
    // A settings file in a new temporary folder keeps the user's own highlight words out of the
    // measurement. dir is declared first so that the folder outlives defaults.
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    if (userWords) {
        const QString words = fiftyWords();
        const auto third = words.size() / 3;
        // The list is 638 characters long, so third is 212 and the cut falls one character into
        // site17-core. section drops that incomplete last field and leaves the 17 words site0-core
        // to site16-core.
        defaults.set(QStringLiteral("highlightRed"), words.left(third).section(QLatin1Char(','), 0, -2));
        defaults.set(QStringLiteral("highlightYellow"), words.mid(third));
        defaults.set(QStringLiteral("highlightGreen"), QStringLiteral("uplink-core, printer"));
    }
    const QByteArray& data = deviceOutput();
    for (auto _ : state) {
        qsizetype out = 0;
        // Chunks are cut by size, not at line ends, and each call gets its own chunk alone. The
        // copy that mid makes counts towards the time.
        for (qsizetype at = 0; at < data.size(); at += kChunk)
            out += highlightKeywords(data.mid(at, kChunk), defaults).size();
        benchmark::DoNotOptimize(out);
    }
    // The library derives bytes_per_second from this, the counter RateReporter reads; without it
    // main would have no rate to print.
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

void BM_HighlightDefaultRules(benchmark::State& state)
{
    runHighlight(state, false);
}
BENCHMARK(BM_HighlightDefaultRules)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HighlightWithFiftyUserWords(benchmark::State& state)
{
    runHighlight(state, true);
}
BENCHMARK(BM_HighlightWithFiftyUserWords)->Unit(benchmark::kMillisecond)->Iterations(2);

// The terminal screen's feed of the same chunks: what a tab pays to draw the bytes at all.
void BM_TerminalFeed(benchmark::State& state)
{
    // Created once, outside the timed loop, so the second pass feeds the same screen that took the
    // first.
    TerminalScreen screen(200, 50);
    const QByteArray& data = deviceOutput();
    for (auto _ : state) {
        for (qsizetype at = 0; at < data.size(); at += kChunk)
            screen.feed(data.constData() + at, size_t(std::min(kChunk, data.size() - at)));
        benchmark::DoNotOptimize(screen.takeDamage());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_TerminalFeed)->Unit(benchmark::kMillisecond)->Iterations(2);

// The feed of highlighted output: the colours written into the text as sequences the screen parses,
// and the colours handed to the screen as ranges beside the text (what a tab does).
void BM_FeedColourSequences(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    TerminalScreen screen(200, 50);
    const QByteArray& data = deviceOutput();
    for (auto _ : state) {
        // Highlighting and feeding are timed together, and the rate below counts the input bytes,
        // not the text with sequences added, so that it compares with the plain feed.
        for (qsizetype at = 0; at < data.size(); at += kChunk)
            screen.feed(highlightKeywords(data.mid(at, kChunk), defaults));
        benchmark::DoNotOptimize(screen.takeDamage());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_FeedColourSequences)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FeedColourRanges(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    TerminalScreen screen(200, 50);
    const QByteArray& data = deviceOutput();
    std::vector<TerminalHighlight> highlights;
    for (auto _ : state) {
        for (qsizetype at = 0; at < data.size(); at += kChunk) {
            // The ranges are worked out for exactly these bytes, so both calls must get the same
            // chunk.
            const QByteArray chunk = data.mid(at, kChunk);
            keywordHighlights(chunk, defaults, highlights);
            screen.feedHighlighted(chunk, highlights);
        }
        benchmark::DoNotOptimize(screen.takeDamage());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_FeedColourRanges)->Unit(benchmark::kMillisecond)->Iterations(2);

// Keeps the rates to print them side by side at the end.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    // MB per second by bare function name, without the "/iterations:2" that the full benchmark
    // name carries, so that main can look up plain names.
    std::map<std::string, double> rates;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (const auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
                rates[run.run_name.function_name] = it->second.value / (1024.0 * 1024.0);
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
    // operator[] adds 0 for a benchmark that did not run, for example under a filter; the checks
    // below then skip its line instead of dividing by zero.
    const double feed = reporter.rates["BM_TerminalFeed"];
    for (const char* name : {"BM_HighlightDefaultRules", "BM_HighlightWithFiftyUserWords"}) {
        const double rate = reporter.rates[name];
        // Both sides handle the same number of bytes, so the ratio of times is the inverse ratio
        // of rates: a feed at 200 MB/s and highlighting at 800 give 0.25.
        if (rate > 0 && feed > 0)
            std::printf("%s: %.1f MB/s; screen feed %.1f MB/s; highlighting costs %.2f of the feed's time\n",
                        name, rate, feed, feed / rate);
    }
    // This ratio is of speeds, so below 1 means slower than the plain feed: 150 MB/s against 200
    // gives 0.75x.
    for (const char* name : {"BM_FeedColourSequences", "BM_FeedColourRanges"}) {
        const double rate = reporter.rates[name];
        if (rate > 0 && feed > 0)
            std::printf("%s: %.1f MB/s = %.2fx the plain feed (%.1f MB/s)\n", name, rate, rate / feed, feed);
    }
    return 0;
}
