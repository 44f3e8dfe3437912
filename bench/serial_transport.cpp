// Bytes written into one end of a socat pseudo-terminal pair, read through the serial transport
// (set to 3,000,000 baud) at the other end, against socat copying that end to a file.
// VORNHELM_BENCH_BYTES sets the amount (64 MiB unless set).
#include "core/session/SerialTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Main sets this before any benchmark runs and nothing writes it later, so the writer thread reads
// it without a lock.
qint64 amount = 0;
// Both rates count 10^6 bytes per second and stay 0 when their benchmark was filtered out, which
// main checks before dividing.
double transportMBs = 0;
double socatMBs = 0;

// Member order matters: `dir` has to exist before the two link paths are built from it, and it is
// removed after the destructor's body has ended socat.
struct Pair
{
    QTemporaryDir dir;
    QProcess socat;
    QString device = dir.filePath("A");
    QString far = dir.filePath("B");

    Pair()
    {
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + device, "pty,raw,echo=0,link=" + far});
        socat.waitForStarted();
        QByteArray said;
        // With `-d -d` socat reports on stderr; by this message both links exist and can be
        // opened. A pass waits up to 100 ms, and the loop also ends if socat exits.
        while (!said.contains("starting data transfer loop") && socat.state() == QProcess::Running) {
            socat.waitForReadyRead(100);
            said += socat.readAllStandardError();
        }
    }
    ~Pair()
    {
        socat.kill();
        socat.waitForFinished();
    }
};

// Writes the amount into the far end from a thread of its own, as a device would.
std::thread feed(const QString& path)
{
    // The path is captured by value because the thread may still run after the caller's string is
    // gone.
    return std::thread([path] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY);
        QByteArray block;
        while (block.size() < 65536)
            block += "%LINK-3-UPDOWN: Interface GigabitEthernet1/0/7, changed state to up\r\n";
        // A write may take fewer bytes than offered, so `left` falls by what was accepted. The
        // next write starts at the block's beginning again, which may cut a line; the total still
        // comes to exactly `amount`.
        for (qint64 left = amount; left > 0;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(qMin<qint64>(left, block.size())));
            if (n <= 0)
                break;
            left -= n;
        }
        ::close(fd);
    });
}

void BM_SerialTransportReceive(benchmark::State& state)
{
    for (auto _ : state) {
        Pair pair;
        SerialSettings settings;
        settings.device = pair.device;
        settings.baud = 3000000;
        auto t = makeTransport<SerialTransport>(settings);
        qint64 received = 0;
        QEventLoop loop;
        bool greeted = false;
        // The first call is left out of the count, so it must not carry bytes from the far end:
        // with some of them uncounted the total would stay below `amount` and the loop would not
        // quit.
        t->onData = [&](const QByteArray& bytes) {
            if (!greeted) {
                greeted = true;
                return;
            }
            received += bytes.size();
            if (received >= amount)
                loop.quit();
        };
        t->start(80, 24);
        QElapsedTimer timer;
        timer.start();
        std::thread writer = feed(pair.far);
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The thread must be joined before `writer` goes out of scope, or its destructor ends the
        // program.
        writer.join();
        transportMBs = amount / 1e6 / seconds;
        state.counters["MB/s"] = transportMBs;
    }
}
BENCHMARK(BM_SerialTransportReceive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocatCopyToFile(benchmark::State& state)
{
    for (auto _ : state) {
        Pair pair;
        const QString out = pair.dir.filePath("out");
        QProcess copy;
        copy.start("socat", {"-u", "OPEN:" + pair.device + ",raw,echo=0", "CREATE:" + out});
        copy.waitForStarted();
        // A started process has not necessarily opened the device yet; the pause gives it time
        // before the clock starts.
        QThread::msleep(100);
        QElapsedTimer timer;
        timer.start();
        std::thread writer = feed(pair.far);
        // A new QFileInfo per pass reads the size afresh, as one object would cache it.
        while (QFileInfo(out).size() < amount && copy.state() == QProcess::Running)
            QThread::usleep(500);
        const double seconds = timer.nsecsElapsed() / 1e9;
        writer.join();
        copy.kill();
        copy.waitForFinished();
        socatMBs = amount / 1e6 / seconds;
        state.counters["MB/s"] = socatMBs;
    }
}
BENCHMARK(BM_SocatCopyToFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Gives 0 when the variable is unset, not a number or too large for an int; the default of
    // 67,108,864 bytes then applies.
    amount = qEnvironmentVariableIntValue("VORNHELM_BENCH_BYTES");
    if (amount <= 0)
        amount = qint64(64) << 20;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (transportMBs > 0 && socatMBs > 0)
        std::printf("transport MB/s / socat MB/s: %.2f\n", transportMBs / socatMBs);
    return 0;
}
