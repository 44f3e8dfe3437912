// The font pickers' list of fixed-pitch families: the first monospacedFontFamilies() call of a
// process (the font database is read then), each in a fresh process of this program, against
// `fc-list :spacing=mono family | sort -u`, which asks fontconfig the same question. Goal: at most
// three times fc-list's time. At the end it lists the families that only one of the two found.
// Run by hand: build/release/bench_font_families
#include "core/themes/TerminalFont.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

const char* firstCallArgument = "--first-call";
QString g_self;
QStringList g_ours;
QStringList g_fontconfig;

// In a fresh process: the nanoseconds of the first call, then the families, one a line.
int firstCall(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    const QStringList& families = monospacedFontFamilies();
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%lld\n%s\n", static_cast<long long>(ns), qPrintable(families.join(u'\n')));
    return 0;
}

void FirstMonospacedFontFamiliesCall(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess child;
        child.start(g_self, {QString::fromLatin1(firstCallArgument)});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        state.SetIterationTime(lines.takeFirst().toDouble() / 1e9);
        g_ours = lines;
    }
    state.counters["families"] = double(g_ours.size());
}

void FcListMonoFamilies(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        QProcess shell;
        timer.start();
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("fc-list :spacing=mono family | sort -u")});
        if (!shell.waitForFinished(60000) || shell.exitCode() != 0) {
            state.SkipWithError("fc-list failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A line names a family and its other names, comma-separated; the first is the family.
        QSet<QString> names;
        for (const QString& line :
             QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            names.insert(line.section(u',', 0, 0).trimmed());
        g_fontconfig = names.values();
    }
    state.counters["families"] = double(g_fontconfig.size());
}

BENCHMARK(FirstMonospacedFontFamiliesCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FcListMonoFamilies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void reportDifferences()
{
    const QSet<QString> ours(g_ours.begin(), g_ours.end());
    const QSet<QString> theirs(g_fontconfig.begin(), g_fontconfig.end());
    QStringList onlyOurs = (ours - theirs).values();
    QStringList onlyTheirs = (theirs - ours).values();
    onlyOurs.sort();
    onlyTheirs.sort();
    std::printf("\nFound only by monospacedFontFamilies (%lld): %s\n",
                static_cast<long long>(onlyOurs.size()), qPrintable(onlyOurs.join(QStringLiteral(", "))));
    std::printf("Found only by fc-list (%lld): %s\n", static_cast<long long>(onlyTheirs.size()),
                qPrintable(onlyTheirs.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], firstCallArgument) == 0)
        return firstCall(argc, argv);
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportDifferences();
    return 0;
}
