// TFTP downloads and uploads of 100 MB at block sizes 512 and 1468: the built-in server against
// tftpd-hpa serving the same folder to the same client (curl), in the same run. The counter
// "vs_tftpd_hpa" is tftpd-hpa's time divided by ours: 1.0 or more means at least as fast.
#include "core/servers/TFTPServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size must stay a multiple of the 1 MiB block written below, since the loop writes whole
// blocks. Here that is 100 of them. At 512 bytes the file takes 204,800 full data blocks, at 1468
// it takes 71,429, so TFTP's 16-bit block number wraps in both cases.
constexpr qint64 fileSize = 100LL * 1024 * 1024;

// Both servers share one folder and live as long as this object. The destructor body stops them
// before the members go, so the folder is removed last.
struct Setup
{
    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<TFTPServer> ours;
    QProcess theirs;
    quint16 theirPort = 0;

    Setup()
    {
        folder = dir.path() + "/served";
        QDir().mkpath(folder);
        QFile file(folder + "/big.bin");
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run.
        QRandomGenerator generator(7);
        for (qint64 left = fileSize; left > 0; left -= block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block);
        }
        file.close();
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0777);

        TFTPSettings settings;
        settings.folder = folder;
        settings.address = "127.0.0.1";
        // Port 0 lets the system choose; BM_TFTP reads the result from boundPort().
        settings.port = 0;
        // Both servers write the same upload.bin, so from the second upload on the file already
        // exists.
        settings.allowOverwrite = true;
        ours = TFTPServer::create(settings, [](const QString&) {});
        // A failed bind leaves the pointer null, which ready() reports and the destructor checks.
        if (!ours->bind())
            ours.reset();

        theirPort = freeUdpPort();
        const QString tftpd = QStandardPaths::findExecutable("in.tftpd", {"/usr/sbin", "/sbin"});
        // In the foreground tftpd stays the child process that QProcess watches and can terminate.
        QStringList arguments {"--foreground", "--address", QStringLiteral("127.0.0.1:%1").arg(theirPort),
                               "--create", "--permissive"};
        if (::geteuid() == 0)
            arguments << "--user"
                      << "root"
                      << "--secure" << folder;
        else
            arguments << "--secure" << folder;
        theirs.start(tftpd, arguments);
        theirs.waitForStarted(5000);
        // waitForStarted tells only that the process runs, not that its socket is bound, hence the
        // pause.
        QThread::msleep(300);
    }
    ~Setup()
    {
        if (ours)
            ours->stop();
        theirs.terminate();
        theirs.waitForFinished(3000);
    }

    // Binds to port 0, asks which port the system gave, and closes the socket again because tftpd
    // has to bind that port itself.
    static quint16 freeUdpPort()
    {
        const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(sock);
        return ntohs(address.sin_port);
    }

    bool ready() const { return ours && theirs.state() == QProcess::Running; }
};

Setup& setup()
{
    // Built on the first call, which comes from a running benchmark, after main has made the
    // application object.
    static Setup instance;
    return instance;
}

// One curl transfer; its wall time in seconds, or a negative number on failure.
double transfer(quint16 port, int blockSize, bool upload, const QString& scratch)
{
    QStringList arguments {"-s", "-S", "--tftp-blksize", QString::number(blockSize)};
    const QString url = QStringLiteral("tftp://127.0.0.1:%1/").arg(port);
    // Uploads go to another name so that big.bin, the source of every transfer, stays intact.
    if (upload)
        arguments << "-T" << setup().folder + "/big.bin" << url + "upload.bin";
    else
        arguments << "-o" << scratch << url + "big.bin";
    // The time includes starting and ending curl, equally for both servers.
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start("curl", arguments);
    // Gives up after ten minutes.
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

void BM_TFTP(benchmark::State& state)
{
    if (!setup().ready()) {
        state.SkipWithError("the built-in server or tftpd-hpa did not start");
        return;
    }
    const int blockSize = int(state.range(0));
    const bool upload = state.range(1) != 0;
    const QString scratch = setup().dir.path() + "/got.bin";
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const double a = transfer(setup().ours->boundPort(), blockSize, upload, scratch);
        const double b = transfer(setup().theirPort, blockSize, upload, scratch);
        if (a < 0 || b < 0) {
            state.SkipWithError("a transfer failed");
            return;
        }
        // Only our time is reported; theirs enters through the ratio alone. With 2 s for ours and
        // 3 s for theirs, the counter shows 1.5.
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.counters["vs_tftpd_hpa"] = theirs / ours;
}

} // namespace

// The order in Args must match range(0) and range(1) in BM_TFTP. Manual time is needed because the
// loop body also contains tftpd's transfer.
BENCHMARK(BM_TFTP)
    ->ArgNames({"blksize", "upload"})
    ->Args({512, 0})
    ->Args({1468, 0})
    ->Args({512, 1})
    ->Args({1468, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
