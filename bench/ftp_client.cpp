// FTP transfer speed: a 1 GiB download and upload against vsftpd on 127.0.0.1, plain and over
// explicit TLS, by our client and by curl on the same file in the same run. Prints our throughput
// as a share of curl's (goal: at least 0.9). Needs vsftpd, curl and openssl; build in release for
// meaningful numbers: cmake --preset release && cmake --build --preset release --target bench_ftp_client
#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/FTPClient.h"
#include "core/platform/Defaults.h"

#include "TransferBench.h"
#include "VsftpdServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

// 2^30 bytes are exactly 1024 MiB, and main relies on it: it divides 1024.0 by the seconds of one
// transfer to get MiB/s. Another size here needs another numerator there.
constexpr qint64 kSize = qint64(1) << 30;

// Blocks until the program ends, for at most ten minutes. A program that cannot start, runs too
// long or exits with a code other than 0 gives false, with its error output on stderr.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The set-up that all benchmarks share. `dir` must stay the first member: the initialisers of the
// three paths below call it, and as members are destroyed in reverse order, the folder outlives
// both server objects.
struct World
{
    QTemporaryDir dir;
    QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QString key = dir.filePath(QStringLiteral("key.pem"));
    QString source = dir.filePath(QStringLiteral("source.bin"));
    std::unique_ptr<Defaults> settings;
    std::unique_ptr<VsftpdServer> plain;
    std::unique_ptr<VsftpdServer> tls;
    bool ok = false;

    // Built on the first call, which comes from the first benchmark that runs. The benchmarks call
    // it ahead of their timed loops, so starting servers and writing files is not counted.
    static World& get()
    {
        static World world;
        return world;
    }

private:
    // Any early return leaves `ok` false and the servers possibly null, so callers must test `ok`
    // before they dereference `plain` or `tls`.
    World()
    {
        settings = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")));
        // The certificate is self-signed and names localhost because both clients connect to that
        // host name.
        if (!run(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost,IP:127.0.0.1"}))
            return;
        QFile pem(certificate);
        pem.open(QIODevice::ReadOnly);
        // Our client gets the self-signed certificate as a trust anchor here; curl gets the same
        // file through --cacert.
        FTPChannel::addClientTrustAnchors(pem.readAll());
        plain = std::make_unique<VsftpdServer>(VsftpdServer::TLS::off);
        tls = std::make_unique<VsftpdServer>(VsftpdServer::TLS::explicit_, certificate, key);
        transferbench::writeFile(source, kSize);
        // The servers have separate roots, so each needs its own copy of the source before a
        // download can work.
        ok = plain->isRunning() && tls->isRunning()
            && QFile::copy(source, plain->root() + QStringLiteral("/source.bin"))
            && QFile::copy(source, tls->root() + QStringLiteral("/source.bin"));
    }
};

// Seconds per transfer, by "download plain", "upload tls"... and by tool.
std::map<std::string, std::map<std::string, double>> g_seconds;

enum class Direction {
    download,
    upload
};

// The key that pairs the two tools in g_seconds: ours() and curl() must both use it. For example,
// upload with TLS gives "upload tls".
std::string label(Direction direction, bool tls)
{
    return std::string(direction == Direction::download ? "download" : "upload") + (tls ? " tls" : " plain");
}

void ours(benchmark::State& state, Direction direction, bool tls)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    const VsftpdServer& server = tls ? *world.tls : *world.plain;
    Session session;
    session.proto = ConnProtocol::ftp;
    session.host = QStringLiteral("localhost");
    session.port = server.port();
    session.ftp.logon = FTPClientSettings::Logon::anonymous;
    session.ftp.encryption
        = tls ? FTPClientSettings::Encryption::explicit_ : FTPClientSettings::Encryption::plain;
    FTPClient::Options options;
    options.settings = world.settings.get();
    // The callback answers every question with no value; the anonymous logon set above is meant to
    // need no answer.
    auto client = std::make_shared<FTPClient>(
        session, [](const QString&, bool) { return std::optional<QString>(); }, options);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RemoteFuture<void> transfer = direction == Direction::download
            ? client->download(server.root() + QStringLiteral("/source.bin"),
                               world.dir.filePath(QStringLiteral("ours-down.bin")), kSize, {}, {})
            : client->upload(world.source, server.root() + QStringLiteral("/ours-up.bin"), {}, {});
        // The transfer runs asynchronously, so the clock is read only after this wait; the checks
        // of result and size stay outside the measured time.
        transfer.waitForFinished();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!transfer.result()) {
            state.SkipWithError(transfer.result().error().text().toStdString().c_str());
            return;
        }
        // An upload is checked directly in the server's folder on disk, without asking the server.
        const QString arrived = direction == Direction::download
            ? world.dir.filePath(QStringLiteral("ours-down.bin"))
            : server.root() + QStringLiteral("/ours-up.bin");
        if (QFileInfo(arrived).size() != kSize) {
            state.SkipWithError("the transferred file is not whole");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    // The mean of the iterations: 1.0 s and 1.2 s give 1.1 s. A failed case returns earlier and
    // leaves no entry, which main then skips.
    g_seconds[label(direction, tls)]["ours"] = total / double(state.iterations());
    client->disconnect();
}

void curl(benchmark::State& state, Direction direction, bool tls)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    const VsftpdServer& server = tls ? *world.tls : *world.plain;
    const QString base = QStringLiteral("ftp://localhost:%1/").arg(server.port());
    QStringList arguments = {QStringLiteral("-sS")};
    // With --ssl-reqd curl fails if TLS cannot be set up, instead of going on in plain text and
    // spoiling the comparison.
    if (tls)
        arguments << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << world.certificate;
    if (direction == Direction::download)
        arguments << QStringLiteral("-o") << world.dir.filePath(QStringLiteral("curl-down.bin"))
                  << base + QStringLiteral("source.bin");
    else
        arguments << QStringLiteral("-T") << world.source << base + QStringLiteral("curl-up.bin");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each iteration starts a new curl process, so its time includes process start, connection
        // and login.
        const bool ok = run(QStringLiteral("curl"), arguments);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    g_seconds[label(direction, tls)]["curl"] = total / double(state.iterations());
}

void registerAll()
{
    // Ours and curl are registered side by side for each case, so that the two figures compared
    // are taken close together.
    for (bool tls : {false, true}) {
        for (Direction direction : {Direction::download, Direction::upload}) {
            const std::string name = label(direction, tls);
            transferbench::timed(benchmark::RegisterBenchmark(("ours " + name).c_str(), ours, direction, tls),
                                 2);
            transferbench::timed(benchmark::RegisterBenchmark(("curl " + name).c_str(), curl, direction, tls),
                                 2);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, tools] : g_seconds) {
        const auto ours = tools.find("ours");
        const auto curl = tools.find("curl");
        // One tool is missing when its benchmark failed or a command-line filter left it out; no
        // share can be formed then.
        if (ours == tools.end() || curl == tools.end())
            continue;
        // Throughput is the inverse of time, so our share is curl's seconds over ours: 2.0 s for
        // ours and 1.8 s for curl give 512 and about 569 MiB/s, a share of 0.9.
        transferbench::printShare(15, name, "curl", 1024.0 / ours->second, 1024.0 / curl->second,
                                  curl->second / ours->second, "0.9");
    }
    return 0;
}
