// Gathering an import: 5,000 files (200 MB) and one file just under the 20 MB limit, read through
// importFiles and handed to an echo importer script, each run as a process of its own under
// `/usr/bin/time -v` (wall time, peak resident memory). For scale, `jq -Rs` reads and encodes the
// same files in the same run; the ratios are printed. Build in release: cmake --preset release &&
// cmake --build --preset release --target bench_import_gather
#include "TimedProcess.h"
#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// 5,000 files of 40,000 bytes make 200,000,000; with the large file the input is 219,999,999
// bytes, printed as 210 MB because printRatios divides by 1024 * 1024.
constexpr int kFiles = 5000;
constexpr qint64 kFileBytes = 40'000;
constexpr qint64 kLargeBytes = 19'999'999;

// Stands in for the real importers so that the run measures gathering, not parsing. Whatever
// script is asked for, it returns one that lists each file it was given as skipped, with the
// text's length as the reason. The reply stays small, yet its skipped list shows how many files
// arrived.
class EchoScript : public ScriptSource
{
public:
    std::optional<QString> script(const QString&) const override
    {
        return QStringLiteral(
            "var VornhelmImport = { parseJSON: function (list) { var files = JSON.parse(list);"
            " return JSON.stringify({ source: 'echo', skipped: files.map(function (f) {"
            " return { name: f.name, reason: String(f.text.length) }; }) }); } };");
    }
};

// Repeats an interface block until the size is reached, then cuts to exactly that many bytes, even
// inside a block. Its quotes, tabs and line ends need escaping in JSON, so encoding is more than a
// copy. The seed makes the files differ: 9999 gives "sw9999" and addresses in 10.249.
QByteArray configText(qint64 bytes, int seed)
{
    QByteArray text;
    text.reserve(bytes);
    for (int i = 0; text.size() < bytes; ++i) {
        text += "interface GigabitEthernet1/0/" + QByteArray::number(i) + "\n description \"uplink to sw"
            + QByteArray::number(seed) + "\"\n ip address 10." + QByteArray::number(seed % 250) + "."
            + QByteArray::number(i % 250) + ".1 255.255.255.0\n\tno shutdown\n!\n";
    }
    text.truncate(bytes);
    return text;
}

struct Fixture
{
    // Members are initialized in the order of declaration, so dir must stay ahead of folder, which
    // is built from its path.
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Sessions"));
    QStringList files;
    qint64 bytes = 0;

    Fixture()
    {
        QDir().mkpath(folder);
        auto write = [this](const QString& name, const QByteArray& text) {
            const QString path = folder + u'/' + name;
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
            files.append(path);
            bytes += text.size();
        };
        for (int i = 0; i < kFiles; ++i)
            write(QStringLiteral("device-%1.txt").arg(i, 4, 10, QLatin1Char('0')), configText(kFileBytes, i));
        write(QStringLiteral("large.txt"), configText(kLargeBytes, 9999));
    }
};

Fixture& fixture()
{
    // Written on the first call and removed at exit by QTemporaryDir. The --gather process does
    // not call this, so it writes no files of its own.
    static Fixture f;
    return f;
}

benchruns::Measured gather()
{
    // Starts this same program again with --gather, which main hands to gatherOnce, so that the
    // peak memory is not mixed with that of the benchmark library or the fixture.
    return benchruns::timedProcess(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--gather"), fixture().folder});
}

benchruns::Measured jq()
{
    // -R reads raw text, -s joins all the files into one string, and the filter "." prints it as
    // JSON. The filter has to come before the paths, or jq would take the first path for it.
    return benchruns::timedProcess(
        QStringLiteral("jq"), QStringList {QStringLiteral("-Rs"), QStringLiteral(".")} + fixture().files);
}

void BM_ImportGather(benchmark::State& state)
{
    // The byte count is an argument, so the fixture is written before reportTimed begins.
    benchruns::reportTimed(state, &gather, double(fixture().bytes));
}
BENCHMARK(BM_ImportGather)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_JqReadAndEncode(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
        state.SkipWithError("jq is not installed");
        return;
    }
    benchruns::reportTimed(state, &jq, double(fixture().bytes));
}
BENCHMARK(BM_JqReadAndEncode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void printRatios()
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
        return;
    // One more run of each, apart from the benchmark iterations above; if either fails, no ratios
    // are printed.
    const benchruns::Measured ours = gather();
    const benchruns::Measured theirs = jq();
    if (!ours.ok || !theirs.ok)
        return;
    const double inputMB = double(fixture().bytes) / (1024 * 1024);
    std::printf("\ninput %.0f MB in %d files\n", inputMB, kFiles + 1);
    std::printf("import %.2f s, %.0f MB peak; jq -Rs %.2f s, %.0f MB peak\n", ours.seconds, ours.peakMB,
                theirs.seconds, theirs.peakMB);
    std::printf("time / jq = %.2f (goal <= 2), peak / input = %.2f (goal <= 4)\n",
                ours.seconds / theirs.seconds, ours.peakMB / inputMB);
}

// The measured process: one import of the folder, then gone.
int gatherOnce(const QString& folder)
{
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("settings.json")));
    const EchoScript scripts;
    const ImportServices services(scripts, Session(defaults));
    const ImportResult result = importFiles(services, {folder}).result();
    // Each of the 5,001 files must come back in the skipped list, and the source must be the
    // script's own; otherwise the exit code is 1.
    if (result.source != QLatin1String("echo") || result.skipped.size() != kFiles + 1)
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Tested before the benchmark library starts, so the child does its one import and exits
    // without running benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--gather") == 0)
        return gatherOnce(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
