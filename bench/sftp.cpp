// SFTP transfer speed: a 1 GiB download and upload through `ssh` to a private sshd on 127.0.0.1, by
// our client and by OpenSSH's `sftp` on the same file with the same cipher, in the same run. Prints
// our throughput as a share of sftp's (goal: at least 0.9). `sftp` also runs with as many requests in
// flight as our client keeps (16 of 32 KiB): where that run is slower than sftp's default (64
// requests), the in-flight limit binds. Build in release for meaningful numbers:
// cmake --preset release && cmake --build --preset release --target bench_sftp
#include "core/files/clients/SFTPClient.h"
#include "core/model/Session.h"
#include "core/session/AskPassServer.h"

#include "ProcessServices.h"
#include "SshServer.h"
#include "TransferBench.h"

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

// 1024 MiB, which is why main turns seconds into MiB/s with 1024.0 / seconds. Changing the size
// means changing that figure too.
constexpr qint64 kSize = qint64(1) << 30;
// Our client gets the cipher through the session's extra ssh options, sftp through `-c`; both must
// use this constant for the ratio to compare like with like.
const QString kCipher = QStringLiteral("aes128-gcm@openssh.com");

// One server and one source file shared by all the benchmarks. `ok` stays false if the server does
// not start or the source cannot be copied to its folder, and the benchmarks then skip with an
// error.
struct World
{
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("source.bin"));
    SshServer sshd;
    bool ok = false;

    static World& get()
    {
        // Built on the first call, from inside a benchmark, so merely listing the benchmarks
        // starts no server and writes no 1 GiB file.
        static World world;
        return world;
    }
    // Where the server side of each transfer lives (the fixture's folder is the user's own).
    QString remote(const QString& name) const { return sshd.folder() + u'/' + name; }

private:
    World()
    {
        QString error;
        if (!sshd.start(&error)) {
            std::fprintf(stderr, "sshd: %s\n", qPrintable(error));
            return;
        }
        transferbench::writeFile(source, kSize);
        ok = QFile::copy(source, remote(QStringLiteral("source.bin")));
    }
};

// Seconds per transfer, by "download", "upload" and by tool.
std::map<std::string, std::map<std::string, double>> g_seconds;

enum class Direction {
    download,
    upload
};

// The text is part of the benchmark names, the batch file's name and the outer key of g_seconds,
// where main prints it.
std::string label(Direction direction)
{
    return direction == Direction::download ? "download" : "upload";
}

// Compares the length, not the contents: a transfer that stopped early fails the benchmark instead
// of counting as a fast one.
bool sizeIsWhole(const QString& path)
{
    return QFileInfo(path).size() == kSize;
}

// Connects once before the loop, so the clock covers the transfer and not the login. An error
// returns before g_seconds is written, and main then prints no share for that direction.
void ours(benchmark::State& state, Direction direction)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("sshd or sftp-server is missing");
        return;
    }
    Session session;
    session.proto = ConnProtocol::sftp;
    session.host = world.sshd.host();
    session.port = world.sshd.port();
    session.username = world.sshd.userName();
    session.identityFile = world.sshd.clientKey();
    session.auth = SSHAuthMethod::publicKey;
    session.hostKeyPolicy = HostKeyPolicy::acceptNew;
    // These options keep the user's own known hosts and ssh agent out of the run, and BatchMode
    // makes ssh fail instead of waiting for an answer nobody gives.
    session.extraOptions
        = QStringLiteral("UserKnownHostsFile %1\nIdentityAgent none\nBatchMode yes\nCiphers %2")
              .arg(world.sshd.knownHostsFile(), kCipher);
    SFTPClient client(session, testAskPass().clientEnvironment(QStringLiteral("unused-token")), {});
    auto connected = client.connect();
    connected.waitForFinished();
    if (!connected.result()) {
        state.SkipWithError(connected.result().error().text().toStdString().c_str());
        return;
    }
    const QString down = world.dir.filePath(QStringLiteral("ours-down.bin"));
    const QString up = world.remote(QStringLiteral("ours-up.bin"));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RemoteFuture<void> transfer = direction == Direction::download
            ? client.download(world.remote(QStringLiteral("source.bin")), down, kSize, {}, {})
            : client.upload(world.source, up, {}, {});
        transfer.waitForFinished();
        // Summed over the passes and divided by their number after the loop, so g_seconds holds
        // the mean.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!transfer.result()) {
            state.SkipWithError(transfer.result().error().text().toStdString().c_str());
            return;
        }
        if (!sizeIsWhole(direction == Direction::download ? down : up)) {
            state.SkipWithError("the transferred file is not whole");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    g_seconds[label(direction)]["ours"] = total / double(state.iterations());
    client.disconnect();
}

// OpenSSH's sftp in batch mode; `requests` 0 keeps its default number of requests in flight.
void openssh(benchmark::State& state, Direction direction, int requests)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("sshd or sftp-server is missing");
        return;
    }
    const QString down = world.dir.filePath(QStringLiteral("sftp-down.bin"));
    const QString up = world.remote(QStringLiteral("sftp-up.bin"));
    const QString batch
        = world.dir.filePath(QStringLiteral("batch-") + QString::fromStdString(label(direction)));
    {
        // The inner scope closes the file, and so flushes it, before sftp reads it. The default
        // and the `-R` run of one direction share this name and write the same line.
        QFile file(batch);
        file.open(QIODevice::WriteOnly);
        const QString line = direction == Direction::download
            ? QStringLiteral("get \"%1\" \"%2\"\n").arg(world.remote(QStringLiteral("source.bin")), down)
            : QStringLiteral("put \"%1\" \"%2\"\n").arg(world.source, up);
        file.write(line.toUtf8());
    }
    // The fixture's ssh options, with sftp's spelling of the port option.
    QStringList arguments = world.sshd.clientOptions();
    // To sftp a lower-case `-p` means keeping file times, not a port. The fixture's list must
    // contain `-p`: without it indexOf gives -1, which is no valid index for replace.
    arguments.replace(arguments.indexOf(QStringLiteral("-p")), QStringLiteral("-P"));
    // With `-b` sftp stops at the first failed command and exits with a non-zero code, which the
    // exit code check below relies on.
    arguments << QStringLiteral("-i") << world.sshd.clientKey() << QStringLiteral("-c") << kCipher
              << QStringLiteral("-o") << QStringLiteral("BatchMode=yes") << QStringLiteral("-q")
              << QStringLiteral("-b") << batch;
    if (requests > 0)
        arguments << QStringLiteral("-R") << QString::number(requests);
    arguments << world.sshd.userName() + QStringLiteral("@") + world.sshd.host();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess process;
        process.start(QStringLiteral("sftp"), arguments);
        // Each pass starts a new sftp, so its time includes the login as well as the transfer. The
        // wait is limited to ten minutes and also returns false if the program could not be
        // started.
        const bool ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "sftp failed: %s\n", process.readAllStandardError().constData());
            state.SkipWithError("sftp failed");
            return;
        }
        if (!sizeIsWhole(direction == Direction::download ? down : up)) {
            state.SkipWithError("the transferred file is not whole");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    // The key says 16 whatever `requests` holds, and main looks it up by the same text. If
    // SFTPClient::window changes, this key, the benchmark's name and main's printed line must
    // follow.
    g_seconds[label(direction)][requests > 0 ? "sftp -R 16" : "sftp"] = total / double(state.iterations());
}

void registerAll()
{
    for (Direction direction : {Direction::download, Direction::upload}) {
        const std::string name = label(direction);
        transferbench::timed(benchmark::RegisterBenchmark(("ours " + name).c_str(), ours, direction), 2);
        transferbench::timed(benchmark::RegisterBenchmark(("sftp " + name).c_str(), openssh, direction, 0),
                             2);
        transferbench::timed(benchmark::RegisterBenchmark(("sftp -R 16 " + name).c_str(), openssh, direction,
                                                          SFTPClient::window),
                             2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Registration has to come before RunSpecifiedBenchmarks, which runs what is registered by
    // then, narrowed by any filter on the command line.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, tools] : g_seconds) {
        const auto ours = tools.find("ours");
        const auto sftp = tools.find("sftp");
        const auto limited = tools.find("sftp -R 16");
        // A filter or a failed run can leave a tool without a time, and a share needs both.
        if (ours == tools.end() || sftp == tools.end())
            continue;
        // Sizes are equal, so the share of throughput is the inverse ratio of times: 2.0 s for
        // ours and 1.9 s for sftp give 512 against about 539 MiB/s, a share of 0.95.
        transferbench::printShare(9, name, "sftp", 1024.0 / ours->second, 1024.0 / sftp->second,
                                  sftp->second / ours->second, "0.9");
        // Below 1 the limited run was slower: 2.0 s by default and 2.5 s with 16 requests print
        // 0.80.
        if (limited != tools.end())
            std::printf("%-9s sftp with 16 requests in flight %7.1f MiB/s: %.2f of its default\n",
                        name.c_str(), 1024.0 / limited->second, sftp->second / limited->second);
    }
    return 0;
}
