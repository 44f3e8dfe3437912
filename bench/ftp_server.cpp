// Built-in FTP server speed: curl downloads and uploads 1 GiB from our server and from vsftpd serving
// the same folder, in the same run, plain and over explicit TLS, with 1 and with 8 clients at once.
// Each round runs both servers one after the other (taking turns at going first), so that both
// meet the same load; prints our throughput as a share of vsftpd's, the median of the rounds'
// shares (goal: at least 1.0), and the CPU time each server spent per GiB. Then 200 clients at once
// each fetch a small file from our server: every one must succeed. VORNHELM_BENCH_ROUNDS sets the
// rounds of the one-client cases (default 3; the eight-client cases run one). Needs vsftpd, curl
// and openssl, and about 11 GB free for temporary files (eight uploads of 1 GiB at once); build in
// release: cmake --preset release && cmake --build --preset release --target bench_ftp_server
#include "core/files/clients/TLSIdentity.h"
#include "core/servers/FTPServer.h"
#include "core/servers/FTPSettings.h"

#include "TransferBench.h"
#include "VsftpdServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = qint64(1) << 30;
constexpr int kManySessions = 200;

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Both servers, plain and TLS, over one shared folder (vsftpd's anonymous root).
struct World
{
    QTemporaryDir dir;
    QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QString key = dir.filePath(QStringLiteral("key.pem"));
    QString source = dir.filePath(QStringLiteral("source.bin"));
    std::unique_ptr<VsftpdServer> vsftpdPlain;
    std::unique_ptr<VsftpdServer> vsftpdTLS;
    std::shared_ptr<FTPServer> oursPlain;
    std::shared_ptr<FTPServer> oursTLS;
    QString shared;
    bool ok = false;

    static World& get()
    {
        static World world;
        return world;
    }

    // The address of `name` in the shared folder on one of the four servers.
    QString url(bool ours, bool tls, const QString& name) const
    {
        if (ours)
            return QStringLiteral("ftp://127.0.0.1:%1/%2")
                .arg((tls ? oursTLS : oursPlain)->boundPort())
                .arg(name);
        const VsftpdServer& server = tls ? *vsftpdTLS : *vsftpdPlain;
        // An absolute path: "%2F" makes curl start from the server's "/" instead of the login folder.
        return QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()) + QStringLiteral("%2F")
            + shared.mid(1) + u'/' + name;
    }

private:
    World()
    {
        if (!VsftpdServer::available()
            || !run(QStringLiteral("openssl"),
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=localhost"}))
            return;
        vsftpdPlain = std::make_unique<VsftpdServer>(VsftpdServer::TLS::off);
        vsftpdTLS = std::make_unique<VsftpdServer>(VsftpdServer::TLS::explicit_, certificate, key);
        if (!vsftpdPlain->isRunning() || !vsftpdTLS->isRunning())
            return;
        // Every server serves the plain vsftpd's folder: vsftpd does not confine anonymous users
        // that it runs as the launching user, so the TLS one reaches it by its absolute path.
        shared = QFileInfo(vsftpdPlain->root()).canonicalFilePath();
        const auto read = [](const QString& path) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        };
        const auto identity = TLSIdentity::fromPEM(read(certificate), read(key));
        if (!identity)
            return;
        FTPSettings settings;
        FTPSettings::User user;
        user.name = QStringLiteral("bench");
        user.enabled = true;
        user.needsPassword = false;
        user.mounts[0].folder = shared;
        user.mounts[0].writable = true;
        settings.users = {user};
        settings.passiveMin = 1024;
        settings.passiveMax = 65535;
        const auto start = [&](FTPSettings::Security proto) -> std::shared_ptr<FTPServer> {
            FTPSettings::Listener listener;
            listener.address = QStringLiteral("127.0.0.1");
            listener.port = 0;
            listener.proto = proto;
            settings.listeners = {listener};
            auto server = FTPServer::create(listener, settings,
                                            proto == FTPSettings::Security::plain ? nullptr : *identity,
                                            [](const QString&) {});
            return server->start() ? server : nullptr;
        };
        oursPlain = start(FTPSettings::Security::plain);
        oursTLS = start(FTPSettings::Security::explicitRequired);
        if (!oursPlain || !oursTLS)
            return;
        transferbench::writeFile(shared + QStringLiteral("/source.bin"), kSize);
        transferbench::writeFile(source, kSize);
        transferbench::writeFile(shared + QStringLiteral("/small.bin"), 64 * 1024);
        // Read once before any run: the file just written must not cost the first server its cache.
        for (const QString& path : {shared + QStringLiteral("/source.bin"), source}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                while (!file.read(1 << 20).isEmpty()) { }
        }
        ok = true;
    }
};

enum class Direction {
    download,
    upload
};

// One server's part of a round: wall seconds and the server's CPU seconds.
struct Run
{
    double seconds = 0;
    double cpu = 0;
};

// Rounds by case ("download plain x8"...): ours, then vsftpd.
std::map<std::string, std::vector<std::pair<Run, Run>>> g_rounds;

std::string label(Direction direction, bool tls, int clients)
{
    return std::string(direction == Direction::download ? "download" : "upload") + (tls ? " tls" : " plain")
        + " x" + std::to_string(clients);
}

QStringList curlArguments(bool ours, bool tls)
{
    QStringList arguments = {QStringLiteral("-sS"), QStringLiteral("-u"),
                             ours ? QStringLiteral("bench:") : QStringLiteral("anonymous:")};
    if (tls)
        arguments << QStringLiteral("--ssl-reqd") << QStringLiteral("-k");
    return arguments;
}

// Runs one curl per argument list at once; how many failed.
int runTogether(const std::vector<QStringList>& runs)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& arguments : runs) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setStandardOutputFile(QProcess::nullDevice());
        // Each client in a session of its own, as a real client is: the scheduler shares the
        // processor out by session first, and a client sharing ours would split our server's share.
        processes.back()->setChildProcessModifier([] { ::setsid(); });
        processes.back()->start(QStringLiteral("curl"), arguments);
    }
    int failed = 0;
    for (const auto& process : processes) {
        if (!process->waitForFinished(600000) || process->exitStatus() != QProcess::NormalExit
            || process->exitCode() != 0) {
            std::fprintf(stderr, "curl: %s\n", process->readAllStandardError().constData());
            ++failed;
        }
    }
    return failed;
}

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// CPU seconds of this process (our server's threads; the rest of it waits meanwhile).
double ownCpu()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of vsftpd's listener and of its ended sessions, once every session has ended and
// been reaped (at most two seconds after the clients).
double vsftpdCpu(qint64 pid)
{
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
    for (int i = 0; i < 200; ++i) {
        QFile children(task + QStringLiteral("children"));
        if (!children.open(QIODevice::ReadOnly) || children.readAll().trimmed().isEmpty())
            break;
        QThread::msleep(10);
    }
    QFile stat(task + QStringLiteral("stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name: utime, stime, cutime and cstime are the 12th to 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return 0;
    double ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += fields[i].toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One server's part of a round; false when a curl failed.
bool transferOnce(bool ours, Direction direction, bool tls, int clients, Run& run)
{
    World& world = World::get();
    std::vector<QStringList> runs;
    for (int i = 0; i < clients; ++i) {
        QStringList arguments = curlArguments(ours, tls);
        // Downloads go nowhere, so that only the servers differ.
        if (direction == Direction::download)
            arguments << QStringLiteral("-o") << QStringLiteral("/dev/null")
                      << world.url(ours, tls, QStringLiteral("source.bin"));
        else
            arguments << QStringLiteral("-T") << world.source
                      << world.url(ours, tls, QStringLiteral("up-%1.bin").arg(i));
        runs.push_back(arguments);
    }
    const qint64 vsftpd = (tls ? world.vsftpdTLS : world.vsftpdPlain)->processId();
    const double cpuBefore = ours ? ownCpu() : vsftpdCpu(vsftpd);
    const auto start = std::chrono::steady_clock::now();
    const int failed = runTogether(runs);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = (ours ? ownCpu() : vsftpdCpu(vsftpd)) - cpuBefore;
    for (int i = 0; i < clients; ++i)
        QFile::remove(world.shared + QStringLiteral("/up-%1.bin").arg(i));
    return failed == 0;
}

void transfer(benchmark::State& state, Direction direction, bool tls, int clients, bool oursFirst)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    auto& rounds = g_rounds[label(direction, tls, clients)];
    for (auto _ : state) {
        std::pair<Run, Run> round;
        bool ok = true;
        for (bool ours : {oursFirst, !oursFirst})
            ok = ok && transferOnce(ours, direction, tls, clients, ours ? round.first : round.second);
        if (!ok) {
            state.SkipWithError("curl failed");
            return;
        }
        rounds.push_back(round);
        oursFirst = !oursFirst;
    }
    std::vector<double> ours, vsftpd;
    for (const auto& [o, v] : rounds) {
        ours.push_back(o.seconds);
        vsftpd.push_back(v.seconds);
    }
    const double gib = double(kSize) * clients / double(1 << 30);
    state.counters["ours_MiBps"] = 1024.0 * gib / median(ours);
    state.counters["vsftpd_MiBps"] = 1024.0 * gib / median(vsftpd);
}

void manySessions(benchmark::State& state, bool tls)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    int failures = 0;
    for (auto _ : state) {
        std::vector<QStringList> runs;
        // The server takes a limited number of clients per address: the clients come from
        // several loopback addresses, as devices of a network would.
        for (int i = 0; i < kManySessions; ++i)
            runs.push_back(curlArguments(true, tls)
                           << QStringLiteral("--interface")
                           << QStringLiteral("127.0.1.%1").arg(1 + i / FTPServer::maxSessionsPerAddress)
                           << world.url(true, tls, QStringLiteral("small.bin")));
        failures += runTogether(runs);
    }
    state.counters["sessions"] = kManySessions;
    state.counters["failures"] = failures;
    std::printf("%d parallel sessions%s: %d failed (goal: 0)\n", kManySessions, tls ? " over TLS" : "",
                failures);
}

void registerAll()
{
    const int rounds = qEnvironmentVariableIsSet("VORNHELM_BENCH_ROUNDS")
        ? std::max(1, qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS"))
        : 3;
    // The cases take turns at which server goes first, as do the rounds of a case.
    bool oursFirst = false;
    for (int clients : {1, 8}) {
        for (bool tls : {false, true}) {
            for (Direction direction : {Direction::download, Direction::upload}) {
                oursFirst = !oursFirst;
                transferbench::timed(benchmark::RegisterBenchmark(label(direction, tls, clients).c_str(),
                                                                  transfer, direction, tls, clients,
                                                                  oursFirst),
                                     clients == 1 ? rounds : 1);
            }
        }
    }
    for (bool tls : {false, true})
        transferbench::timed(
            benchmark::RegisterBenchmark(tls ? "ours 200 sessions tls" : "ours 200 sessions plain",
                                         manySessions, tls),
            1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, rounds] : g_rounds) {
        if (rounds.empty())
            continue;
        const double clients = name.back() == '8' ? 8.0 : 1.0;
        std::vector<double> ours, vsftpd, shares, oursCpu, vsftpdCpu;
        for (const auto& [o, v] : rounds) {
            ours.push_back(o.seconds);
            vsftpd.push_back(v.seconds);
            shares.push_back(v.seconds / o.seconds);
            oursCpu.push_back(o.cpu / clients);
            vsftpdCpu.push_back(v.cpu / clients);
        }
        char inside[80];
        std::snprintf(inside, sizeof inside, "; median of %zu rounds, from %.2f to %.2f", shares.size(),
                      *std::min_element(shares.begin(), shares.end()),
                      *std::max_element(shares.begin(), shares.end()));
        char after[80];
        std::snprintf(after, sizeof after, "; server CPU s/GiB ours %.2f, vsftpd %.2f", median(oursCpu),
                      median(vsftpdCpu));
        transferbench::printShare(19, name, "vsftpd", 1024.0 * clients / median(ours),
                                  1024.0 * clients / median(vsftpd), median(shares), "1.0", inside, after);
    }
    return 0;
}
