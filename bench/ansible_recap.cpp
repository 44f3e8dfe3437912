// "Ansible: Open Failed Hosts…" reading a tab: the tab's whole text (`TerminalSession::outputText`)
// plus the importer script's recapJSON (a fresh engine, as every call gets) over 100,000 lines of
// ansible-playbook output in the scrollback, the PLAY RECAP at the end. Goal: under 200 ms. In the
// same run, on the same text written to a file, the tools a user would reach for: `grep -n 'PLAY
// RECAP' | tail -1` and an awk program that prints the failed hosts of the last recap.
#include "core/import/AnsibleHelpers.h"
#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int lineCount = 100000;
constexpr int columns = 120;
constexpr int rows = 50;

// Task output of a long playbook over 200 hosts, then the recap.
const QByteArray& content()
{
    static const QByteArray data = [] {
        QByteArray out;
        out.reserve(qsizetype(lineCount) * 80);
        int line = 0;
        for (int task = 0; line < lineCount - 220; ++task) {
            out += "\r\nTASK [configure interfaces " + QByteArray::number(task) + "] " + QByteArray(60, '*')
                + "\r\n";
            line += 2;
            for (int host = 0; host < 200 && line < lineCount - 220; ++host, ++line)
                out += (host % 37 == 0 ? "changed: [sw" : "ok: [sw") + QByteArray::number(host)
                    + ".lab.example]\r\n";
        }
        out += "\r\nPLAY RECAP " + QByteArray(69, '*') + "\r\n";
        for (int host = 0; host < 200; ++host)
            out += (QByteArray("sw") + QByteArray::number(host) + ".lab.example").leftJustified(26, ' ')
                + " : ok=12   changed=3    " + "unreachable=" + QByteArray::number(host % 50 == 7 ? 1 : 0)
                + "    failed=" + QByteArray::number(host % 40 == 3 ? 2 : 0)
                + "    skipped=1    rescued=0    ignored=0\r\n";
        return out;
    }();
    return data;
}

struct Fixture
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::shared_ptr<TerminalSession> tab;
    QString file = dir.filePath(QStringLiteral("scrollback.txt"));
    CompiledInScripts scripts;

    Fixture()
    {
        Session session(defaults);
        session.name = QStringLiteral("ansible-runner");
        session.proto = ConnProtocol::local;
        session.scrollback = lineCount + rows;
        TabServices services;
        services.defaults = &defaults;
        tab = TerminalSession::create(session, services);
        tab->screen().resize(columns, rows);
        for (qsizetype at = 0; at < content().size(); at += 64 << 10)
            tab->screen().feed(content().constData() + at,
                               size_t(std::min<qsizetype>(64 << 10, content().size() - at)));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(tab->outputText().toUtf8());
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

std::map<std::string, double> g_ms;

void BM_OutputTextAndRecap(benchmark::State& state)
{
    Fixture& f = fixture();
    const ImportServices services(f.scripts, Session(f.defaults));
    qsizetype failed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<AnsibleHelpers::RecapRow> rows = AnsibleHelpers::recapRows(services, f.tab->outputText());
        g_ms["ours"] = timer.nsecsElapsed() / 1e6;
        failed = std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.isFailure(); });
        if (rows.size() != 200)
            state.SkipWithError("the recap was not read whole");
    }
    state.counters["failedHosts"] = double(failed);
}

void runTool(benchmark::State& state, const std::string& name, const QString& script)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess tool;
        tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), f.file});
        tool.waitForFinished(60000);
        g_ms[name] = timer.nsecsElapsed() / 1e6;
        if (tool.readAllStandardOutput().isEmpty())
            state.SkipWithError("the tool found nothing");
    }
}

void BM_Grep(benchmark::State& state)
{
    runTool(state, "grep", QStringLiteral("grep -n 'PLAY RECAP' \"$1\" | tail -1"));
}

void BM_Awk(benchmark::State& state)
{
    runTool(state, "awk",
            QStringLiteral("awk '/PLAY RECAP/ { n = 0; delete h; r = 1; next } "
                           "r && / : ok=/ { if ($0 ~ /(failed|unreachable)=[1-9]/) h[++n] = $1 } "
                           "END { for (i = 1; i <= n; i++) print h[i] }' \"$1\""));
}

BENCHMARK(BM_OutputTextAndRecap)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grep)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Awk)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("outputText + recapJSON %.1f ms (goal < 200), grep | tail %.1f ms, awk %.1f ms\n",
                g_ms["ours"], g_ms["grep"], g_ms["awk"]);
    return 0;
}
