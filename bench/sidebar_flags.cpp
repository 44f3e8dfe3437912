// The session sidebar's status dots under churn: 10,000 sessions in 500 folders, 50 open tabs whose
// status flips between connected and disconnected, each tab 10 times a second (one flip every 2 ms,
// so that each arrives on its own turn of the event loop), for 30 s (SIDEBAR_FLAGS_SECONDS).
//
// Measured: the main thread's CPU time over the run with a sidebar's rows following the tabs, minus
// the same run without rows (the tabs' own work); printed per second of churn as "rows_ms_per_s".
// The anchor is the full build of the rows (as bench/sidebar_tree builds them) done 10 times a
// second, the cost of rebuilding the tree on each change; "ratio" is the rows' share of it, with a
// goal of at most 0.1.
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/session/Transport.h"
#include "core/sidebar/SessionTreeModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

constexpr int sessionCount = 10000;
constexpr int tabCount = 50;
constexpr int flipsPerTabPerSecond = 10;

// Connects at once, sends nowhere; closing reports the end at once.
class QuietTransport : public Transport
{
public:
    void start(int, int) override { }
    void send(const QByteArray&) override { }
    void close() override { emitClose(QStringLiteral("Disconnected")); }
};

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int churnSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("SIDEBAR_FLAGS_SECONDS");
    return seconds > 0 ? seconds : 30;
}

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;
    QList<std::shared_ptr<TerminalSession>> tabs;

    Library()
    {
        defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults->set(flag, true);
        QStringList expanded;
        const QString folder = dir.filePath("data");
        QDir().mkpath(folder);
        QList<Session> sessions;
        for (int i = 0; i < sessionCount; ++i) {
            Session s(*defaults);
            s.name = QStringLiteral("sw-%1").arg(i);
            s.folder = QStringLiteral("Region %1/Site %2").arg(i % 20).arg(i % 500 / 20);
            s.host = QStringLiteral("demo");
            s.proto = ConnProtocol::telnet;
            sessions.append(s);
            if (i < 500)
                expanded.append(s.folder);
        }
        defaults->set("expandedSessionFolders", expanded.join(QLatin1Char('\n')));
        DataStores(folder).saveSessionsFile(sessions);
        model = std::make_unique<AppModel>(*defaults, folder, dir.filePath("former.json"));

        TabServices services;
        services.defaults = defaults.get();
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  done(std::nullopt);
              };
        services.planner = [](const Session&) {
            TabConnectPlan plan;
            plan.transport = makeTransport<QuietTransport>();
            plan.connectedAtOnce = true;
            return plan;
        };
        // Tabs of sessions spread over the whole tree.
        for (int i = 0; i < tabCount; ++i)
            tabs.append(TerminalSession::create(model->sessionLibrary().sessions()[i * 197], services));
        model->tabsAndWindows().setTabs(tabs);
        for (const auto& tab : tabs)
            tab->connect();
    }

    // Flips one tab every few milliseconds, round robin, for the given time; returns the main
    // thread's CPU seconds.
    double churn(int seconds)
    {
        QEventLoop loop;
        QTimer flip;
        flip.setTimerType(Qt::PreciseTimer);
        flip.setInterval(1000 / (tabCount * flipsPerTabPerSecond));
        int next = 0;
        QObject::connect(&flip, &QTimer::timeout, &loop, [this, &next] {
            TerminalSession& tab = *tabs[next++ % tabCount];
            if (tab.status().kind == TerminalSession::Status::Kind::connected)
                tab.disconnect();
            else
                tab.connect();
        });
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        const double start = threadSeconds();
        flip.start();
        loop.exec();
        return threadSeconds() - start;
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

double buildSeconds()
{
    AppModel& model = *library().model;
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double start = threadSeconds();
        SessionTreeModel tree(model.defaults(), model.sessionLibrary());
        benchmark::DoNotOptimize(tree.rowCount());
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

void BM_StatusChurn(benchmark::State& state)
{
    Library& lib = library();
    const int seconds = churnSeconds();
    for (auto _ : state) {
        const double alone = lib.churn(seconds);
        SessionTreeModel rows(lib.model->defaults(), lib.model->sessionLibrary());
        rows.trackTabs(lib.model->tabsAndWindows(), mainWindowID);
        qint64 changes = 0;
        QObject::connect(&rows, &QAbstractItemModel::dataChanged, &rows, [&changes] { ++changes; });
        const double followed = lib.churn(seconds);
        const double rowsPerSecond = std::max(0.0, followed - alone) / seconds;
        const double rebuildPerSecond = buildSeconds() * flipsPerTabPerSecond;
        state.SetIterationTime(followed);
        state.counters["tabs_ms_per_s"] = alone / seconds * 1000;
        state.counters["rows_ms_per_s"] = rowsPerSecond * 1000;
        state.counters["rebuild_ms_per_s"] = rebuildPerSecond * 1000;
        state.counters["ratio"] = rowsPerSecond / rebuildPerSecond;
        state.counters["row_changes_per_s"] = double(changes) / seconds;
    }
}
BENCHMARK(BM_StatusChurn)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    library();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
