// Telnet data from a loopback peer (socat serving a file in which 1 % of the data bytes are 255,
// doubled on the wire as Telnet wants) through the TCP transport to a counting sink, against a
// plain socat client copying the same stream to /dev/null. VORNHELM_BENCH_BYTES sets the amount
// (1 GiB unless set).
#include "core/session/TCPTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QTemporaryDir* scratch = nullptr;
QString wireFile;
// Bytes on the wire, with both halves of each doubled 255. Both benchmarks divide this same figure
// by their time, which makes their rates comparable.
qint64 wireSize = 0;
// Each stays 0 when its benchmark is filtered out on the command line; main() then prints no
// ratio.
double transportMBs = 0;
double socatMBs = 0;

void makeWireFile()
{
    // Reads as 0 when unset, not a number or too large for an int, and the default below applies.
    qint64 size = qEnvironmentVariableIntValue("VORNHELM_BENCH_BYTES");
    if (size <= 0)
        size = qint64(1) << 30;
    scratch = new QTemporaryDir;
    wireFile = scratch->filePath("wire");
    QFile f(wireFile);
    f.open(QIODevice::WriteOnly);
    QByteArray block;
    QRandomGenerator rng(7);
    // The fixed seed gives the same block in every run. One step in 100 on average adds a pair of
    // 255s, the others a printable character from 32 to 126.
    while (block.size() < (1 << 20)) {
        const quint32 r = rng.bounded(100u);
        if (r == 0)
            block.append("\xff\xff", 2);
        else
            block.append(char(32 + rng.bounded(95u)));
    }
    // Whole blocks are written, so no pair is cut at the end of the file. The size is rounded up:
    // asking for 1 byte still gives one block of about 1 MiB.
    for (qint64 written = 0; written < size; written += block.size())
        f.write(block);
    wireSize = f.size();
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// socat serving the file to one client on a free port.
std::unique_ptr<QProcess> startServer(quint16& port)
{
    port = freePort();
    auto p = std::make_unique<QProcess>();
    // The two -d options make socat report on stderr that it is listening, which the loop below
    // waits for. Without the fork option it serves one connection and exits, so each run starts
    // its own server.
    p->start("socat",
             {"-d", "-d", "-u", "FILE:" + wireFile,
              QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port)});
    p->waitForStarted();
    QByteArray said;
    // The output is collected in said, so the phrase is found even when it arrives in two pieces.
    // If socat is missing or exits early, the state check ends the loop.
    while (!said.contains("listening on") && p->state() == QProcess::Running) {
        p->waitForReadyRead(100);
        said += p->readAllStandardError();
    }
    return p;
}

void BM_TelnetTransportReceive(benchmark::State& state)
{
    for (auto _ : state) {
        quint16 port = 0;
        auto server = startServer(port);
        qint64 received = 0;
        QEventLoop loop;
        auto t = makeTransport<TCPTransport>("127.0.0.1", port, true);
        // Counts what comes out of the transport. With each doubled 255 turned back into one, that
        // is about 100 bytes for every 101 on the wire.
        t->onData = [&](const QByteArray& bytes) { received += bytes.size(); };
        // The server closes the connection after the last byte of the file, and that close is what
        // ends loop.exec().
        t->onClose = [&](const QString&) { loop.quit(); };
        QElapsedTimer timer;
        timer.start();
        t->start(80, 24);
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        transportMBs = wireSize / 1e6 / seconds;
        state.counters["MB/s"] = transportMBs;
        state.counters["data bytes"] = double(received);
        server->waitForFinished();
    }
}
BENCHMARK(BM_TelnetTransportReceive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocatReceive(benchmark::State& state)
{
    for (auto _ : state) {
        quint16 port = 0;
        auto server = startServer(port);
        // Started before the client process, so its launch is part of the measured time.
        QElapsedTimer timer;
        timer.start();
        QProcess client;
        client.start("socat", {"-u", QStringLiteral("TCP:127.0.0.1:%1").arg(port), "OPEN:/dev/null"});
        // -1 removes the default limit of 30 seconds, which a large file could exceed.
        client.waitForFinished(-1);
        const double seconds = timer.nsecsElapsed() / 1e9;
        socatMBs = wireSize / 1e6 / seconds;
        state.counters["MB/s"] = socatMBs;
        server->waitForFinished();
    }
}
BENCHMARK(BM_SocatReceive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Has to run before the benchmarks, which read wireFile and wireSize.
    makeWireFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (transportMBs > 0 && socatMBs > 0)
        std::printf("transport MB/s / socat MB/s: %.2f\n", transportMBs / socatMBs);
    // Deleting the QTemporaryDir removes the directory together with the wire file.
    delete scratch;
    return 0;
}
