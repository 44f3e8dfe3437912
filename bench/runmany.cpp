// Run on many under a flood: 10 fake devices on loopback (tests/support/fake-cli behind socat, each
// on a terminal of its own), run 10 at once, each answering one command with 20 MB. Through the
// engine, the compiled-in runmany.js and real tabs, it reports:
//   stallP99Ms   the 99th percentile of how late a 1 ms main-loop probe fired (the event loop's stall)
//   MBps         what the run moved, against `socat - TCP:…` reading the same devices ("vsSocat",
//                goal >= 0.5)
//   rssGrowthMB  the process's peak resident size during the run over its size before
// and the script's own feed: the same 20 MB with the terminal's CR LF line ends in 16 KiB chunks into
// one Device, here (QJSEngine, keeping the output in the engine's transcript and fed as a run feeds
// it) and in node on the same file (feed, keeping it in node's heap) ("feedUsPerMB", "vsNode",
// goal <= 3).
// Sizes: RUNMANY_DEVICES, RUNMANY_MB. Build in release for meaningful numbers.
#include "SocatProcess.h"
#include "TestAppModel.h"

#include "core/platform/ResourceScript.h"
#include "core/platform/ScriptSource.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/runmany/RunTranscript.h"
#include "core/waitclock/WaitScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

const QString fakeCli = QStringLiteral(VORNHELM_SOURCE_DIR "/tests/support/fake-cli");
const QString scriptFile = QStringLiteral(VORNHELM_SOURCE_DIR "/resources/runmany.js");
constexpr qint64 chunk = 16 * 1024;

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

const int devices = envNumber("RUNMANY_DEVICES", 10);
const qint64 megabytes = envNumber("RUNMANY_MB", 20);

// Interface listings, as a device streams them.
QByteArray deviceText(qint64 size)
{
    QByteArray text;
    text.reserve(size);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral(
                    "GigabitEthernet%1/0/%2 is up, line protocol is up (connected)  5 minute input rate "
                    "%3 bits/sec, %4 packets/sec\n")
                    .arg(i / 48 % 9 + 1)
                    .arg(i % 48 + 1)
                    .arg(i * 7919 % 1000000)
                    .arg(i % 977)
                    .toLatin1();
    text.truncate(size);
    text.back() = '\n';
    return text;
}

qint64 statusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct World
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("stream.txt"));
    // The same listing as it comes out of the device's terminal, each line ended by CR LF: what the
    // script is fed.
    QString terminalFile = dir.filePath(QStringLiteral("stream-crlf.txt"));
    SocatProcess socat;
    quint16 port = 0;
    bool ok = false;

    static World& get()
    {
        static World world;
        return world;
    }

private:
    World()
    {
        const QByteArray text = deviceText(megabytes * 1000 * 1000);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) < 0)
            return;
        out.close();
        QFile terminal(terminalFile);
        if (!terminal.open(QIODevice::WriteOnly)
            || terminal.write(QByteArray(text).replace("\n", "\r\n")) < 0)
            return;
        terminal.close();
        port = SocatProcess::freePort();
        ok = socat.start(
            {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,backlog=64").arg(port),
             QStringLiteral("EXEC:/bin/sh %1 stream bench-sw %2,pty,setsid,ctty,stderr").arg(fakeCli, file)},
            QStringLiteral("listening on"));
    }
};

double g_runSeconds = 0;
double g_socatSeconds = 0;
double g_feedSeconds = 0;
double g_nodeSeconds = 0;

void BM_RunOnManyFlood(benchmark::State& state)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("socat did not start");
        return;
    }
    for (auto _ : state) {
        TestAppModel app;
        QTemporaryDir logs;
        app.defaults.set(QStringLiteral("logFolderPath"), logs.path());
        TabsAndWindows::OpenHooks hooks = app.model->tabsAndWindows().openHooks();
        hooks.makeTab = [&app](const Session& session) {
            TabServices services;
            services.defaults = &app.defaults;
            services.passwordLookup
                = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) { done({}); };
            return TerminalSession::create(session, services);
        };
        app.model->tabsAndWindows().setOpenHooks(hooks);
        QList<Session> sessions;
        QSet<QUuid> ids;
        for (int i = 0; i < devices; ++i) {
            Session s = app.make(QStringLiteral("bench-sw%1").arg(i + 1));
            s.proto = ConnProtocol::raw;
            s.host = QStringLiteral("127.0.0.1");
            s.port = world.port;
            sessions.append(s);
            ids.insert(s.id);
        }
        app.model->sessionLibrary().setSessions(sessions);
        SystemWaitScheduler clock;
        CompiledInScripts scripts;
        // The script's time limit is the program's own.
        RunOnManyModel model(
            {app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(), scripts, clock});

        // The probe: how late each 1 ms timer fires.
        std::vector<double> late;
        QElapsedTimer probeClock;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        qint64 last = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = probeClock.nsecsElapsed();
            late.push_back(std::max(0.0, double(now - last) / 1e6 - 1.0));
            last = now;
        });

        resetPeak();
        const qint64 before = statusKB("VmRSS:");
        QElapsedTimer wall;
        wall.start();
        probeClock.start();
        probe.start();
        model.startRun(ids, {QStringLiteral("show stream")}, true, devices, 600, true);
        // Sleeps until the run ends (a processEvents loop would spin a core beside the work measured);
        // a run still going past the script's own time-out is stopped.
        {
            QEventLoop loop;
            QObject::connect(&model, &RunOnManyModel::runningChanged, &loop, [&] {
                if (!model.running())
                    loop.quit();
            });
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
                if (model.stopRequested()) {
                    loop.quit();
                    return;
                }
                model.requestStop();
                limit.start(int(RunOnManyModel::stopGraceMs) + 5000);
            });
            limit.start(660 * 1000);
            if (model.running())
                loop.exec();
        }
        probe.stop();
        g_runSeconds = wall.nsecsElapsed() / 1e9;
        const qint64 peak = statusKB("VmHWM:");

        int ok = 0;
        qint64 lines = 0;
        for (const RunOnManyRow& row : model.rows().rows()) {
            ok += row.status == QLatin1String("ok");
            lines += row.lines;
        }
        std::sort(late.begin(), late.end());
        const double p99
            = late.empty() ? 0 : late[std::min(late.size() - 1, size_t(double(late.size()) * 0.99))];
        state.counters["okDevices"] = ok;
        state.counters["lines"] = double(lines);
        state.counters["stallP99Ms"] = p99;
        state.counters["stallMaxMs"] = late.empty() ? 0 : late.back();
        state.counters["MBps"] = double(devices) * double(megabytes) / g_runSeconds;
        state.counters["rssGrowthMB"] = double(peak - before) / 1024.0;
        state.SetIterationTime(g_runSeconds);
    }
}

// The transport floor: socat reading the same devices, all at once, to /dev/null.
void BM_SocatFloor(benchmark::State& state)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("socat did not start");
        return;
    }
    for (auto _ : state) {
        QList<QProcess*> readers;
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < devices; ++i) {
            auto* reader = new QProcess;
            reader->setStandardOutputFile(QProcess::nullDevice());
            reader->start(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("printf 'show stream\\rexit\\r' | socat -,ignoreeof TCP:127.0.0.1:%1")
                     .arg(world.port)});
            readers.append(reader);
        }
        for (QProcess* reader : readers) {
            reader->waitForFinished(600000);
            delete reader;
        }
        g_socatSeconds = wall.nsecsElapsed() / 1e9;
        state.counters["MBps"] = double(devices) * double(megabytes) / g_socatSeconds;
        state.SetIterationTime(g_socatSeconds);
    }
}

// The script alone: one device fed the file with the terminal's line ends in 16 KiB chunks, here and
// in node.
void BM_ScriptFeed(benchmark::State& state)
{
    World& world = World::get();
    QFile in(world.terminalFile);
    if (!world.ok || !in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no stream file");
        return;
    }
    const QString text = QString::fromUtf8(in.readAll());
    for (auto _ : state) {
        ResourceScript script(*CompiledInScripts().script(QStringLiteral("runmany")),
                              QStringLiteral("VornhelmRun"), std::chrono::seconds(60));
        QJSValue options = script.engine().newObject();
        options.setProperty(QStringLiteral("commands"),
                            script.engine().toScriptValue(QStringList {"show stream"}));
        options.setProperty(QStringLiteral("pagingOff"), false);
        options.setProperty(QStringLiteral("timeoutSec"), 600);
        options.setProperty(QStringLiteral("connectSec"), 25);
        RunTranscript transcript;
        QJSEngine::setObjectOwnership(&transcript, QJSEngine::CppOwnership);
        options.setProperty(QStringLiteral("transcript"), script.engine().newQObject(&transcript));
        QJSValue device = *script.construct(QStringLiteral("Device"), {options});
        script.callOn(device, QStringLiteral("start"), {0.0});
        script.callOn(device, QStringLiteral("feed"), {QStringLiteral("sw1#"), 0.0});
        script.callOn(device, QStringLiteral("tick"), {1000.0});
        QElapsedTimer timer;
        timer.start();
        // As the engine feeds it: a chunk's lines held in the transcript, the rest to the script.
        for (qsizetype at = 0; at < text.size(); at += chunk) {
            const QString piece = text.mid(at, chunk);
            const qsizetype lines = piece.lastIndexOf(QLatin1Char('\n')) + 1;
            if (lines == 0) {
                script.callOn(device, QStringLiteral("feed"), {piece, 1000.0});
                continue;
            }
            transcript.hold(piece, lines);
            script.callOn(device, QStringLiteral("feedAfterLines"), {piece.sliced(lines), 1000.0});
            transcript.hold({}, 0);
        }
        script.callOn(device, QStringLiteral("feed"), {QStringLiteral("\r\nsw1#"), 1000.0});
        script.callOn(device, QStringLiteral("tick"), {5000.0});
        g_feedSeconds = timer.nsecsElapsed() / 1e9;
        if (device.property(QStringLiteral("status")).toString() != QLatin1String("ok")
            || transcript.size() < double(text.size()) / 2)
            state.SkipWithError("the device did not end ok with its output kept");

        QProcess node;
        node.start(QStringLiteral("node"), {scriptFile, world.terminalFile, QString::number(chunk)});
        if (node.waitForFinished(600000) && node.exitCode() == 0)
            g_nodeSeconds
                = QJsonDocument::fromJson(node.readAllStandardOutput()).object()["ns"].toDouble() / 1e9;
        state.counters["feedUsPerMB"] = g_feedSeconds * 1e6 / double(megabytes);
        state.counters["nodeUsPerMB"] = g_nodeSeconds * 1e6 / double(megabytes);
        state.counters["vsNode"] = g_nodeSeconds > 0 ? g_feedSeconds / g_nodeSeconds : 0;
        state.SetIterationTime(g_feedSeconds);
    }
}

BENCHMARK(BM_RunOnManyFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocatFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_runSeconds > 0 && g_socatSeconds > 0)
        std::printf("run %.1f MB/s, socat %.1f MB/s: run/socat = %.2f (goal >= 0.5)\n",
                    double(devices * megabytes) / g_runSeconds, double(devices * megabytes) / g_socatSeconds,
                    g_socatSeconds / g_runSeconds);
    if (g_feedSeconds > 0 && g_nodeSeconds > 0)
        std::printf("script feed %.0f us/MB, node %.0f us/MB: ours/node = %.2f (goal <= 3)\n",
                    g_feedSeconds * 1e6 / double(megabytes), g_nodeSeconds * 1e6 / double(megabytes),
                    g_feedSeconds / g_nodeSeconds);
    return 0;
}
