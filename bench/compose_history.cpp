// One Compose send recorded into a full history of 1000 entries of 50 KB each (about 50 MB):
// the main thread's part of recordHistory (insert, trim, hand the list to the writer), and the
// write itself (recordHistory to the file on disk, flush included). In the same run, on the same
// file, the anchor: `jq -c '[$new] + .[0:999]'`, which reads, prepends, trims and writes the array.
// Goals: main thread under a frame (16.7 ms, "mainMs"); the write at most 1x jq ("vsJq").
#include "core/app/AppModel.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;
    QList<ComposeHistoryEntry> full;
};

Setup& setup()
{
    static Setup* made = [] {
        auto* s = new Setup;
        s->defaults = std::make_unique<Defaults>(s->dir.filePath(QStringLiteral("settings.json")));
        QDir().mkpath(s->dir.filePath(QStringLiteral("data")));
        s->model = std::make_unique<AppModel>(*s->defaults, s->dir.filePath(QStringLiteral("data")),
                                              s->dir.filePath(QStringLiteral("former.json")));
        // 50 KB of configuration lines per entry.
        QString block;
        for (int line = 0; block.size() < 50 * 1024; ++line)
            block += QStringLiteral("interface GigabitEthernet1/0/%1\n description uplink %1\n").arg(line);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 1000; ++i)
            s->full.append({QUuid::createUuid(), now.addSecs(-i), QString::number(i) + block,
                            QStringLiteral("core-sw1")});
        return s;
    }();
    return *made;
}

std::unique_ptr<ComposeState> freshState(Setup& s)
{
    ComposeState::Services services;
    services.defaults = s.defaults.get();
    services.dataFolder = s.dir.filePath(QStringLiteral("data"));
    services.clock = std::make_shared<SystemWaitScheduler>();
    services.tabs = &s.model->tabsAndWindows();
    auto state = std::make_unique<ComposeState>(services);
    state->setHistory(s.full);
    state->flush();
    return state;
}

double jqSeconds(const QString& file)
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
        return 0;
    const QString newEntry = QStringLiteral(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":788000000.5,"text":"show clock","target":"core-sw1"})");
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QProcess tool;
        tool.setStandardOutputFile(file + QStringLiteral(".jq"));
        const auto start = Clock::now();
        tool.start(QStringLiteral("jq"),
                   {QStringLiteral("-c"), QStringLiteral("--argjson"), QStringLiteral("new"), newEntry,
                    QStringLiteral("[$new] + .[0:999]"), file});
        tool.waitForFinished(-1);
        best = std::min(best, since(start));
    }
    return best;
}

void BM_RecordIntoFullHistory(benchmark::State& state)
{
    Setup& s = setup();
    auto compose = freshState(s);
    double main = 0;
    double written = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        compose->recordHistory(QStringLiteral("show clock"));
        main += since(start);
        compose->flush();
        written += since(start);
    }
    const double iterations = double(state.iterations());
    const double jq = jqSeconds(compose->historyPath());
    state.counters["mainMs"] = benchmark::Counter(main / iterations * 1000);
    state.counters["writeMs"] = benchmark::Counter(written / iterations * 1000);
    state.counters["vsJq"] = benchmark::Counter(jq > 0 ? written / iterations / jq : 0);
}
BENCHMARK(BM_RecordIntoFullHistory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
