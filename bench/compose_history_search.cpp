// One keystroke in the Compose history's search over 1000 sent blocks of 50 KB (about 50 MB): the
// main thread's part (the filter starts its search on a pool thread and returns) and the complete
// result (the last batch of matches arrived). In the same run, on the same texts in one file, the
// anchor: `grep -ciF` with the same query. Goals: main thread under a frame (16.7 ms, "mainMs");
// the complete result at most 2x grep ("vsGrep").
#include "core/app/AppModel.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/compose/ComposeHistoryModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds, from a steady clock that changes of the system time don't move; the counters multiply
// by 1000 for milliseconds.
double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The state is handed pointers into defaults and model, so both are declared before it and must
// live as long as it does.
struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ComposeState> compose;
    QString textsPath;
};

Setup& setup()
{
    static Setup* made = [] {
        auto* s = new Setup;
        s->defaults = std::make_unique<Defaults>(s->dir.filePath(QStringLiteral("settings.json")));
        QDir().mkpath(s->dir.filePath(QStringLiteral("data")));
        s->model = std::make_unique<AppModel>(*s->defaults, s->dir.filePath(QStringLiteral("data")),
                                              s->dir.filePath(QStringLiteral("former.json")));
        ComposeState::Services services;
        services.defaults = s->defaults.get();
        services.dataFolder = s->dir.filePath(QStringLiteral("data"));
        services.clock = std::make_shared<SystemWaitScheduler>();
        services.tabs = &s->model->tabsAndWindows();
        s->compose = std::make_unique<ComposeState>(services);
        QString block;
        // Each pass adds two lines, and the loop stops at the first length of 51,200 characters or
        // more. The text is plain ASCII, so characters and UTF-8 bytes are the same number.
        for (int line = 0; block.size() < 50 * 1024; ++line)
            block += QStringLiteral("interface GigabitEthernet1/0/%1\n description uplink %1\n").arg(line);
        QList<ComposeHistoryEntry> entries;
        // Entry 0 is the newest and each later one is a second older, so the list runs from newest
        // to oldest.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QFile all(s->dir.filePath(QStringLiteral("texts.txt")));
        all.open(QIODevice::WriteOnly);
        for (int i = 0; i < 1000; ++i) {
            // Every tenth block holds the word searched for.
            const QString text
                = block + (i % 10 == 0 ? QStringLiteral("\n shutdown ERR-DISABLED") : QString());
            entries.append(
                {QUuid::createUuid(), now.addSecs(-i), text, QStringLiteral("core-sw%1").arg(i % 7)});
            // The closing newline keeps the last line of one block from running into the first
            // line of the next, which matters because grep counts lines.
            all.write(text.toUtf8() + "\n");
        }
        // Only the path is kept. The QFile closes, and so writes out its buffer, when this lambda
        // returns, before grep opens the file.
        s->textsPath = all.fileName();
        s->compose->setHistory(entries);
        // Gets the write of the whole history done here, so that it doesn't compete with the timed
        // keystrokes.
        s->compose->flush();
        return s;
    }();
    return *made;
}

void BM_HistorySearchKeystroke(benchmark::State& state)
{
    Setup& s = setup();
    ComposeHistoryModel model(*s.compose);
    ComposeHistoryFilter filter(model);
    // Lower case on purpose against ERR-DISABLED in the texts, so it matches only when case is
    // ignored, as with grep's -i. Blocks 0, 10, 20 up to 990 hold it, 100 in all, each on a single
    // line, so grep's line count is also 100.
    const QString query = QStringLiteral("err-disabled");
    double main = 0;
    double complete = 0;
    int found = 0;
    for (auto _ : state) {
        // Clears the query before the clock starts, so each pass begins from an empty search and
        // not from the query of the pass before.
        filter.setSearch(QString());
        const auto start = Clock::now();
        filter.setSearch(query);
        // Read before any event is processed, so it covers only what the call itself costs this
        // thread. The complete time below uses the same start and therefore includes it.
        main += since(start);
        // Keeps this thread's event loop turning while the search runs, so that batches of matches
        // can be taken in.
        while (filter.isSearching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        complete += since(start);
        found = filter.rowCount();
    }
    const double iterations = double(state.iterations());
    double grep = 0;
    if (!QStandardPaths::findExecutable(QStringLiteral("grep")).isEmpty()) {
        // A start value above any real run, so the first measurement replaces it. Without grep the
        // time stays 0 and "vsGrep" is reported as 0, meaning not measured.
        grep = 1e9;
        for (int i = 0; i < 3; ++i) {
            QProcess tool;
            const auto start = Clock::now();
            tool.start(QStringLiteral("grep"), {QStringLiteral("-ciF"), query, s.textsPath});
            tool.waitForFinished(-1);
            grep = std::min(grep, since(start));
        }
    }
    state.counters["found"] = benchmark::Counter(found);
    state.counters["mainMs"] = benchmark::Counter(main / iterations * 1000);
    state.counters["completeMs"] = benchmark::Counter(complete / iterations * 1000);
    // Our mean over the passes against grep's best of three, with the start of the grep process
    // included in its time.
    state.counters["vsGrep"] = benchmark::Counter(grep > 0 ? complete / iterations / grep : 0);
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the texts before any benchmark runs, and after the argument check, so a mistyped
    // option exits without that work.
    setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
