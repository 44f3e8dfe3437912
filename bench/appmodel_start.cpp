// Start-up of the application model for a large library (10,000 sessions in 500 folders, 5,000
// commands), and one session edit, which rewrites the whole sessions store. For scale, the same
// store is also run through `jq -S .` (parse, sort keys, print), and the ratios are printed.
#include "core/app/AppModel.h"
#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    QString folder;

    Library()
    {
        defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults->set(flag, true);
        defaults->set("panelLayout", QStringLiteral("split"));
        folder = dir.filePath("data");
        QDir().mkpath(folder);

        QList<Session> sessions;
        for (int i = 0; i < 10000; ++i) {
            Session s(*defaults);
            s.name = QStringLiteral("sw-%1").arg(i);
            s.folder = QStringLiteral("Site %1/Rack %2").arg(i % 25).arg(i % 20);
            s.host = i == 0 ? QStringLiteral("demo") : QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256);
            s.username = QStringLiteral("admin");
            s.logonSteps = {ExpectSend {QUuid::createUuid(), "#", "terminal length 0", false}};
            sessions.append(s);
        }
        QList<CommandItem> commands;
        for (int i = 0; i < 5000; ++i) {
            CommandItem c;
            c.name = QStringLiteral("Command %1").arg(i);
            c.group = QStringLiteral("Vendor %1/Area %2").arg(i % 10).arg(i % 50);
            c.text = QStringLiteral("show interface GigabitEthernet1/0/%1\nshow log | include %1").arg(i);
            commands.append(c);
        }
        DataStores stores(folder);
        stores.saveSessionsFile(sessions);
        stores.saveCommandsFile(commands);
        stores.saveBarsFile(CommandBar::makeDefaultBars(commands));
    }

    std::unique_ptr<AppModel> start()
    {
        return std::make_unique<AppModel>(*defaults, folder, dir.filePath("Pelzix/settings.json"));
    }
    QString sessionsFile() const { return QDir(folder).filePath("sessions.json"); }
};

Library& library()
{
    static Library lib;
    return lib;
}

void editOne(AppModel& model, int n)
{
    QList<Session> sessions = model.sessionLibrary().sessions();
    sessions[n % sessions.size()].notes = QStringLiteral("edited %1").arg(n);
    model.sessionLibrary().setSessions(std::move(sessions));
}

bool runJq(const QString& file)
{
    QProcess jq;
    jq.setStandardOutputFile(QProcess::nullDevice());
    jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("."), file});
    return jq.waitForFinished(60000) && jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

void BM_StartUp(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(library().start());
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

void BM_EditOneSession(benchmark::State& state)
{
    auto model = library().start();
    int n = 0;
    for (auto _ : state)
        editOne(*model, ++n);
}
BENCHMARK(BM_EditOneSession)->Unit(benchmark::kMillisecond);

void BM_JqSortedPrint(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
        state.SkipWithError("jq is not installed");
        return;
    }
    for (auto _ : state)
        if (!runJq(library().sessionsFile()))
            state.SkipWithError("jq failed");
}
BENCHMARK(BM_JqSortedPrint)->Unit(benchmark::kMillisecond);

template<typename F>
double medianMs(F f, int runs = 5)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printRatios()
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
        return;
    Library& lib = library();
    auto model = lib.start();
    int n = 0;
    const double start = medianMs([&] { lib.start(); });
    const double edit = medianMs([&] { editOne(*model, ++n); });
    const double jq = medianMs([&] { runJq(lib.sessionsFile()); });
    std::printf("\nsessions.json: %.1f MB\n", QFileInfo(lib.sessionsFile()).size() / 1e6);
    std::printf("start-up %.1f ms, one session edit %.1f ms, jq -S . %.1f ms\n", start, edit, jq);
    std::printf("start-up / jq = %.2f, edit / jq = %.2f\n", start / jq, edit / jq);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
