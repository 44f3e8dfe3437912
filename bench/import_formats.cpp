// Other terminals' files through the importer script: one MobaXterm.ini just under the 20 MB limit
// and a SecureCRT Config folder of 5,000 session files, read by importFiles (QJSEngine) in a process
// of its own, against node running the same importers.js on the same files (bench/import_formats.mjs),
// each under `/usr/bin/time -v` (wall time, peak resident memory), in the same run. Goals: at most
// 5 × node's time, and a peak of at most 4 × the input. Build in release: cmake --preset release &&
// cmake --build --preset release --target bench_import_formats
#include "TimedProcess.h"
#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSecureCRTFiles = 5000;
constexpr qint64 kMobaBytes = 19'900'000;

struct Fixture
{
    QTemporaryDir dir;
    QString moba = dir.filePath(QStringLiteral("MobaXterm.ini"));
    QString config = dir.filePath(QStringLiteral("Config"));
    QString script = dir.filePath(QStringLiteral("importers.js"));
    qint64 bytes = 0;
    int sessions = 0;

    void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        bytes += text.size();
    }

    Fixture()
    {
        QByteArray ini = "[Misc]\r\nAccent=1\r\n";
        for (int folder = 0; ini.size() < kMobaBytes; ++folder) {
            ini += "\r\n[Bookmarks_" + QByteArray::number(folder + 1) + "]\r\nSubRep=Site "
                + QByteArray::number(folder / 10) + "\\Rack " + QByteArray::number(folder)
                + "\r\nImgNum=41\r\n";
            for (int i = 0; i < 50 && ini.size() < kMobaBytes - 600; ++i, ++sessions)
                ini += "sw-" + QByteArray::number(folder) + '-' + QByteArray::number(i) + "= #109#0%10."
                    + QByteArray::number(folder % 250) + '.' + QByteArray::number(i)
                    + ".1%22%netops%%-1%-1%%%22%%0%0%0%%%-1%0"
                      "%0%0%%1080%%0%0%1#MobaFont%10%0%0%-1%15%236,236,236%30,30,30%180,180,192%0%-1%0%%"
                      "xterm%-1%0"
                      "%_Std_Colors_0_%80%24%0%1%-1%<none>%%0%0%-1%-1#0# #-1\r\n";
        }
        write(moba, ini);
        for (int i = 0; i < kSecureCRTFiles; ++i, ++sessions)
            write(QStringLiteral("%1/Sessions/Region %2/Site %3/rtr-%4.ini")
                      .arg(config)
                      .arg(i % 7)
                      .arg(i % 40)
                      .arg(i),
                  "S:\"Username\"=netops\nS:\"Hostname\"=172.16." + QByteArray::number(i / 250) + '.'
                      + QByteArray::number(i % 250)
                      + "\nS:\"Protocol Name\"=SSH2\nD:\"[SSH2] Port\"=00000016\n"
                        "S:\"Firewall Name\"=None\nD:\"Session Password Saved\"=00000000\n");
        QFile js(script);
        js.open(QIODevice::WriteOnly);
        js.write(CompiledInScripts()
                     .script(QString::fromLatin1(importer::scriptName))
                     .value_or(QString())
                     .toUtf8());
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

// Both runs must print the number of sessions of the fixture.
benchruns::Measured counted(const QString& program, const QStringList& args)
{
    benchruns::Measured m = benchruns::timedProcess(program, args, true);
    m.ok = m.ok && m.output.trimmed().toInt() == fixture().sessions;
    return m;
}

benchruns::Measured ours()
{
    return counted(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--import"), fixture().moba, fixture().config});
}

QString runner()
{
    // Beside this source; a relative name (as the compiler cache writes it) is from the build folder.
    const QFileInfo source(QStringLiteral(__FILE__));
    return QDir(source.isAbsolute() ? source.absolutePath()
                                    : QDir(QCoreApplication::applicationDirPath()).filePath(source.path()))
        .filePath(QStringLiteral("import_formats.mjs"));
}

benchruns::Measured node()
{
    return counted(QStringLiteral("node"), {runner(), fixture().script, fixture().moba, fixture().config});
}

void BM_ImportFormats(benchmark::State& state)
{
    benchruns::reportTimed(state, &ours, double(fixture().bytes));
}
BENCHMARK(BM_ImportFormats)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NodeImportFormats(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        state.SkipWithError("node is not installed");
        return;
    }
    benchruns::reportTimed(state, &node, double(fixture().bytes));
}
BENCHMARK(BM_NodeImportFormats)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void printRatios()
{
    const benchruns::Measured a = ours();
    const benchruns::Measured b = node();
    if (!a.ok || !b.ok)
        return;
    const double inputMB = double(fixture().bytes) / (1024 * 1024);
    std::printf("\ninput %.1f MB (%d sessions)\n", inputMB, fixture().sessions);
    std::printf("import %.2f s, %.0f MB peak; node %.2f s, %.0f MB peak\n", a.seconds, a.peakMB, b.seconds,
                b.peakMB);
    std::printf("time / node = %.2f (goal <= 5), peak / input = %.2f (goal <= 4)\n", a.seconds / b.seconds,
                a.peakMB / inputMB);
}

// The measured process: one import of the chosen files, the number of sessions printed.
int importOnce(const QStringList& locations)
{
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("settings.json")));
    const CompiledInScripts scripts;
    const ImportServices services(scripts, Session(defaults));
    const ImportResult result = importFiles(services, locations).result();
    std::printf("%lld\n", static_cast<long long>(result.sessions.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--import") == 0) {
        QStringList locations;
        for (int i = 2; i < argc; ++i)
            locations << QString::fromLocal8Bit(argv[i]);
        return importOnce(locations);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
