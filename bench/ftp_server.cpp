// Built-in FTP server speed: curl downloads and uploads 1 GiB from our server and from vsftpd serving
// the same folder, in the same run, plain and over explicit TLS, with 1 and with 8 clients at once.
// Prints our throughput as a share of vsftpd's (goal: at least 1.0). Then 200 clients at once each
// fetch a small file from our server: every one must succeed. Needs vsftpd, curl and openssl; build
// in release: cmake --preset release && cmake --build --preset release --target bench_ftp_server
#include "core/files/clients/TLSIdentity.h"
#include "core/servers/FTPServer.h"
#include "core/servers/FTPSettings.h"

#include "VsftpdServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kSize = qint64(1) << 30;
constexpr int kManySessions = 200;

void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
}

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
        writeFile(shared + QStringLiteral("/source.bin"), kSize);
        writeFile(source, kSize);
        writeFile(shared + QStringLiteral("/small.bin"), 64 * 1024);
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

// Seconds per round, by case ("download plain x8"...) and by server.
std::map<std::string, std::map<std::string, double>> g_seconds;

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

void transfer(benchmark::State& state, bool ours, Direction direction, bool tls, int clients)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    double total = 0;
    for (auto _ : state) {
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
        const auto start = std::chrono::steady_clock::now();
        const int failed = runTogether(runs);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        for (int i = 0; i < clients; ++i)
            QFile::remove(world.shared + QStringLiteral("/up-%1.bin").arg(i));
        state.ResumeTiming();
        if (failed > 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize * clients);
    g_seconds[label(direction, tls, clients)][ours ? "ours" : "vsftpd"] = total / double(state.iterations());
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
    // The servers take turns going first, so neither always meets a cold cache or a busy disk.
    bool oursFirst = false;
    for (int clients : {1, 8}) {
        for (bool tls : {false, true}) {
            for (Direction direction : {Direction::download, Direction::upload}) {
                const std::string name = label(direction, tls, clients);
                oursFirst = !oursFirst;
                for (bool ours : {oursFirst, !oursFirst}) {
                    benchmark::RegisterBenchmark(((ours ? "ours " : "vsftpd ") + name).c_str(), transfer,
                                                 ours, direction, tls, clients)
                        ->Iterations(clients == 1 ? 2 : 1)
                        ->UseRealTime()
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
    for (bool tls : {false, true})
        benchmark::RegisterBenchmark(tls ? "ours 200 sessions tls" : "ours 200 sessions plain", manySessions,
                                     tls)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, servers] : g_seconds) {
        const auto ours = servers.find("ours");
        const auto vsftpd = servers.find("vsftpd");
        if (ours == servers.end() || vsftpd == servers.end())
            continue;
        const double clients = name.back() == '8' ? 8.0 : 1.0;
        std::printf("%-19s ours %7.1f MiB/s, vsftpd %7.1f MiB/s: ours/vsftpd = %.2f (goal >= 1.0)\n",
                    name.c_str(), 1024.0 * clients / ours->second, 1024.0 * clients / vsftpd->second,
                    vsftpd->second / ours->second);
    }
    return 0;
}
