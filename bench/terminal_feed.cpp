// Feeding the terminal screen: 100 MB of device-like output (colours, CR progress lines, long
// wrapping lines) in 64 KiB chunks at 200×50, against libvterm's bare state layer (the floor any
// screen built on it can reach) and libvterm's own VTermScreen on the same bytes. Also the
// memory of 10,000 scrollback lines of 200 columns. Prints the ratios at the end: those of the
// Google Benchmark runs, and those of rounds that feed the three in turn (the order turning each
// round), timed on the thread's CPU clock, whose median is steadier on a loaded machine where the
// runs one after the other meet different loads.
#include "core/terminal/TerminalScreen.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr int columns = 200;
constexpr int rows = 50;
constexpr size_t totalBytes = 100u << 20;
// Every feed is cut into pieces of this size, so all the consumers get the same bytes with the
// same boundaries.
constexpr size_t chunk = 64u << 10;

// About 4 MB of output that looks like a switch or a build log, repeated to 100 MB.
const QByteArray& sample()
{
    // Built on the first call and kept; later calls return the same bytes.
    static const QByteArray data = [] {
        QByteArray out;
        uint32_t seed = 12345;
        // A linear congruential generator. Unsigned arithmetic wraps at 2^32, and the fixed seed
        // makes the sample identical from run to run.
        auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        const char* words[] = {"GigabitEthernet0/",
                               "up",
                               "down",
                               "connected",
                               "notconnect",
                               "trunk",
                               "vlan",
                               "1000",
                               "a-full",
                               "auto",
                               "10.0.",
                               "interface",
                               "description",
                               "%LINK-3-UPDOWN:",
                               "Building",
                               "configuration...",
                               "[OK]",
                               "router#"};
        int line = 0;
        while (out.size() < (4 << 20)) {
            // Values 0 to 5 give a table row, 6 and 7 a progress line, 8 and 9 a long line: about
            // 60, 20 and 20 % of the entries, though not of the bytes.
            const uint32_t kind = next() % 10;
            if (kind < 6) { // a coloured table row
                for (int w = 0; w < 12; ++w) {
                    // One draw decides colour, word and number. With r = 4 the colour is 31 + 4 =
                    // 35, the word is the first in the list and the number is 0, which gives
                    // "GigabitEthernet0/0" in magenta.
                    const uint32_t r = next();
                    if (r % 4 == 0)
                        out += "\x1b[" + QByteArray::number(31 + r % 7) + "m";
                    else if (r % 9 == 1)
                        out += "\x1b[1;38;5;" + QByteArray::number(r % 256) + "m";
                    // 18 is the length of words. Here and in the long line below it has to follow
                    // any change to the list.
                    out += words[(r >> 8) % 18];
                    out += QByteArray::number((r >> 4) % 48);
                    // Repeats both colour conditions from above, so each word that set a colour
                    // also resets it.
                    if (r % 4 == 0 || r % 9 == 1)
                        out += "\x1b[0m";
                    out += "  ";
                }
                out += "\r\n";
            } else if (kind < 8) { // a progress line redrawn with CR
                // 21 redraws of one row. The bar keeps a width of 20, so each redraw covers the
                // one before: at p = 35 it has 7 marks and 13 spaces.
                for (int p = 0; p <= 100; p += 5)
                    out += "\rCopying flash:/image.bin [" + QByteArray(p / 5, '#')
                        + QByteArray(20 - p / 5, ' ') + "] " + QByteArray::number(p) + "%";
                out += "\r\n";
            } else { // a long line that wraps
                QByteArray longLine;
                // The limit is drawn again on each pass, so lengths vary, but the loop cannot stop
                // below 300 characters. At 200 columns each such line therefore takes at least two
                // rows.
                while (longLine.size() < 300 + int(next() % 400))
                    longLine += words[next() % 18], longLine += ' ';
                out += longLine + "\r\n";
            }
            ++line;
        }
        return out;
    }();
    return data;
}

// Hands the sample to write() chunk by chunk, starting over at its end, until totalBytes is
// reached. A chunk may end in the middle of an escape sequence, so a consumer has to carry its
// state from one call to the next.
template<typename Write>
void feedAll(Write&& write)
{
    const QByteArray& data = sample();
    size_t fed = 0;
    size_t offset = 0;
    while (fed < totalBytes) {
        // The piece at the end of the sample is shorter, since a chunk does not run across the
        // seam. The last one is not trimmed to totalBytes, so a feed may pass it by less than 64
        // KiB, under 0.07 %.
        const size_t n = std::min(chunk, size_t(data.size()) - offset);
        write(data.constData() + offset, n);
        fed += n;
        offset = (offset + n) % size_t(data.size());
    }
}

// The work shared by the benchmark and the alternating rounds. It builds a new screen each time,
// so no feed starts with scrollback left by an earlier one.
void feedScreen()
{
    TerminalScreen screen(columns, rows);
    screen.setScrollbackLimit(10000);
    feedAll([&](const char* p, size_t n) { screen.feed(p, n); });
    screen.takeDamage();
    benchmark::DoNotOptimize(screen.scrollbackCount());
}

void BM_TerminalScreen(benchmark::State& state)
{
    for (auto _ : state)
        feedScreen();
    // This is what yields the "bytes_per_second" counter that RatioReporter looks up.
    state.SetBytesProcessed(int64_t(state.iterations() * totalBytes));
}

// The screen's guard in front of libvterm alone: its share of the screen's cost.
void BM_HostInputFilter(benchmark::State& state)
{
    for (auto _ : state) {
        // One filter sees all the chunks of a pass, so a sequence split between two of them meets
        // the state left by the first part.
        HostInputFilter filter;
        QByteArray out;
        std::vector<HostInputFilter::Action> actions;
        feedAll([&](const char* p, size_t n) {
            filter.scan(p, n, out, actions);
            actions.clear();
            // Needs the size of out as scan() left it, so it has to come before the resize below.
            filter.rebase(out.size());
            out.resize(0);
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * totalBytes));
}

// Callbacks that do nothing: the cost of parsing and terminal state alone.
int nothingGlyph(VTermGlyphInfo*, VTermPos, void*)
{
    return 1;
}
int nothingCursor(VTermPos, VTermPos, int, void*)
{
    return 1;
}
int nothingScroll(VTermRect, int, int, void*)
{
    // 1 tells libvterm that the scroll has been dealt with. With 0 it would break the scroll down
    // into moverect and erase calls, and the floor would include that work.
    return 1;
}
int nothingMove(VTermRect, VTermRect, void*)
{
    return 1;
}
int nothingErase(VTermRect, int, void*)
{
    return 1;
}
int nothingPen(VTermAttr, VTermValue*, void*)
{
    return 1;
}
int nothingProp(VTermProp, VTermValue*, void*)
{
    // libvterm takes over a changed property, such as the alternate screen, only if this callback
    // accepts it; returning 0 would leave the state out of step with the input.
    return 1;
}

void feedStateLayer()
{
    // Static because libvterm keeps the pointer instead of copying the table. Entries left null
    // are skipped.
    static const VTermStateCallbacks empty {.putglyph = nothingGlyph,
                                            .movecursor = nothingCursor,
                                            .scrollrect = nothingScroll,
                                            .moverect = nothingMove,
                                            .erase = nothingErase,
                                            .initpen = nullptr,
                                            .setpenattr = nothingPen,
                                            .settermprop = nothingProp,
                                            .bell = nullptr,
                                            .resize = nullptr,
                                            .setlineinfo = nullptr};
    // libvterm takes rows first, while TerminalScreen takes columns first.
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermState* vs = vterm_obtain_state(vt);
    vterm_state_set_callbacks(vs, &empty, nullptr);
    // A new state layer has to be reset before its first input; 1 asks for a hard reset.
    vterm_state_reset(vs, 1);
    feedAll([&](const char* p, size_t n) { vterm_input_write(vt, p, n); });
    vterm_free(vt);
}

void BM_StateLayerFloor(benchmark::State& state)
{
    for (auto _ : state)
        feedStateLayer();
    state.SetBytesProcessed(int64_t(state.iterations() * totalBytes));
}

// With this callback set, libvterm gathers the cells of each line that leaves the top and passes
// them here, so that work is part of the measured time. Reading one cell keeps it in use.
int pushLine(int cols, const VTermScreenCell* cells, void* user)
{
    benchmark::DoNotOptimize(cells[0].chars[0]);
    return 1;
}

void feedLibvtermScreen()
{
    static const VTermScreenCallbacks callbacks {.damage = nullptr,
                                                 .moverect = nullptr,
                                                 .movecursor = nullptr,
                                                 .settermprop = nullptr,
                                                 .bell = nullptr,
                                                 .resize = nullptr,
                                                 .sb_pushline = pushLine,
                                                 .sb_popline = nullptr};
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(vs, &callbacks, nullptr);
    // Damage is merged, across scrolling too, and held back until it is flushed. That is why the
    // flush after the feed belongs to the measured work.
    vterm_screen_set_damage_merge(vs, VTERM_DAMAGE_SCROLL);
    vterm_screen_reset(vs, 1);
    feedAll([&](const char* p, size_t n) { vterm_input_write(vt, p, n); });
    vterm_screen_flush_damage(vs);
    vterm_free(vt);
}

void BM_LibvtermScreen(benchmark::State& state)
{
    for (auto _ : state)
        feedLibvtermScreen();
    state.SetBytesProcessed(int64_t(state.iterations() * totalBytes));
}

// CPU time of the calling thread: time spent waiting for a processor does not count, nor does work
// done on other threads. The value has meaning only as a difference between two calls.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Rounds of the three feeds in turn; per round the screen's rate against each of the others.
struct Alternated
{
    // Each entry is the other feed's time divided by the screen's. All feeds get the same bytes,
    // so this equals the ratio of the rates: 0.8 s for the floor and 1.0 s for the screen give
    // 0.8x.
    std::vector<double> vsFloor;
    std::vector<double> vsVTermScreen;
};

Alternated alternate(int rounds)
{
    // The positions matter: 0 is the screen, 1 the state layer, 2 VTermScreen. The ratios below
    // rely on them.
    const std::function<void()> feeds[3] = {feedScreen, feedStateLayer, feedLibvtermScreen};
    Alternated result;
    for (int round = 0; round < rounds; ++round) {
        double seconds[3] = {};
        for (int i = 0; i < 3; ++i) {
            // Round 0 runs 0, 1, 2; round 1 runs 1, 2, 0; round 2 runs 2, 0, 1. Over three rounds
            // each feed has each place once. Times are stored by feed, not by place.
            const int which = (round + i) % 3;
            const double start = threadSeconds();
            feeds[which]();
            seconds[which] = threadSeconds() - start;
        }
        result.vsFloor.push_back(seconds[1] / seconds[0]);
        result.vsVTermScreen.push_back(seconds[2] / seconds[0]);
    }
    return result;
}

// Sorts its own copy, so the caller's rounds stay in order for printing. An even number of values
// gives the upper of the two middle ones, and an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ScrollbackMemory(benchmark::State& state)
{
    QByteArray line;
    // 20 coloured runs of 10 characters make 200 visible columns. The colours go from 31 to 37 and
    // start again.
    for (int i = 0; i < 20; ++i)
        line += "\x1b[3" + QByteArray::number(1 + i % 7) + "m" + QByteArray("interface ") + "\x1b[0m";
    line = line.left(200 + 8 * 40);
    double megabytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        {
            TerminalScreen screen(columns, rows);
            screen.setScrollbackLimit(10000);
            // The extra rows make up for the lines still on the screen, so the scrollback reaches
            // its limit of 10,000.
            for (int i = 0; i < 10000 + rows; ++i) {
                // The number makes every line different, and padding it to 6 characters keeps the
                // width constant.
                const QByteArray text = QByteArray::number(i).rightJustified(6) + ' ' + line;
                screen.feed(text + "\r\n");
            }
            // Taken while the screen is alive. The difference covers the whole object, with its
            // visible rows and libvterm state, not just the scrollback.
            megabytes = double(mallinfo2().uordblks - before) / (1 << 20);
            benchmark::DoNotOptimize(screen.scrollbackCount());
        }
    }
    // RatioReporter finds the result by this name, so the two have to change together.
    state.counters["scrollbackMB"] = megabytes;
}

// The iteration counts are fixed because a single pass already feeds 100 MB.
BENCHMARK(BM_TerminalScreen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HostInputFilter)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StateLayerFloor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LibvtermScreen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollbackMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each run as usual and keeps the rates for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // In units of 10^6 bytes per second, by benchmark name without its suffix:
    // "BM_TerminalScreen/iterations:2" is stored as "BM_TerminalScreen".
    std::map<std::string, double> rates;
    std::map<std::string, double> memory;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
                rates[name.substr(0, name.find('/'))] = it->second.value / 1e6;
            if (auto it = run.counters.find("scrollbackMB"); it != run.counters.end())
                memory[name.substr(0, name.find('/'))] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter has no entry, and operator[] then gives 0. The checks below
    // skip each ratio that lacks one of its sides.
    const double ours = reporter.rates["BM_TerminalScreen"];
    const double floor = reporter.rates["BM_StateLayerFloor"];
    const double theirs = reporter.rates["BM_LibvtermScreen"];
    if (ours > 0 && floor > 0)
        std::printf("TerminalScreen %.1f MB/s = %.2fx the state-layer floor (%.1f MB/s; goal >= 0.8x)\n",
                    ours, ours / floor, floor);
    if (ours > 0 && theirs > 0)
        std::printf("TerminalScreen = %.2fx libvterm's VTermScreen (%.1f MB/s; goal >= 2.5x)\n",
                    ours / theirs, theirs);
    if (ours > 0 && floor > 0 && theirs > 0) {
        // Feeds all three again, nine passes of 100 MB, outside the benchmark library. It runs
        // only if all three rates exist, so a filtered run is spared the wait.
        const Alternated rounds = alternate(3);
        std::printf("In turn, 3 rounds (median): TerminalScreen = %.2fx the state-layer floor (rounds",
                    median(rounds.vsFloor));
        for (double r : rounds.vsFloor)
            std::printf(" %.2f", r);
        std::printf("), %.2fx VTermScreen (rounds", median(rounds.vsVTermScreen));
        for (double r : rounds.vsVTermScreen)
            std::printf(" %.2f", r);
        std::printf(")\n");
    }
    if (reporter.memory.contains("BM_ScrollbackMemory"))
        std::printf("10,000 scrollback lines of 200 columns: %.2f MB (goal < 8 MB)\n",
                    reporter.memory["BM_ScrollbackMemory"]);
    benchmark::Shutdown();
    return 0;
}
