// Reading 50,000 devices (100 pages of 500) from FakeNetBox on 127.0.0.1: NetBoxClient in a process of
// its own against a `curl -s -H 'Authorization: Token t'` loop over the same pages, each under
// `/usr/bin/time -v` (wall time, peak resident memory), in the same run. Goal: at most 1.5 × curl's
// time. Build in release: cmake --preset release && cmake --build --preset release --target
// bench_netbox_read
#include "FakeNetBox.h"
#include "TimedProcess.h"

#include "core/import/NetBoxClient.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kDevices = 50'000;
constexpr int kPage = NetBoxClient::pageLimit;

FakeNetBox& server()
{
    static FakeNetBox* s = [] {
        auto* fake = new FakeNetBox;
        fake->generateDevices(kDevices);
        return fake;
    }();
    return *s;
}

benchruns::Measured ours()
{
    return benchruns::timedProcess(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--read"), server().address()});
}

benchruns::Measured curl()
{
    QString loop = QStringLiteral("for o in");
    for (int offset = 0; offset < kDevices; offset += kPage)
        loop += u' ' + QString::number(offset);
    loop += QStringLiteral("; do curl -s -f -H 'Authorization: Token t' -H 'Accept: application/json' "
                           "\"%1/api/dcim/devices/?limit=%2&offset=$o\" || exit 1; done")
                .arg(server().address())
                .arg(kPage);
    return benchruns::timedProcess(QStringLiteral("sh"), {QStringLiteral("-c"), loop});
}

void BM_NetBoxRead(benchmark::State& state)
{
    benchruns::reportTimed(state, &ours);
}
BENCHMARK(BM_NetBoxRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CurlLoop(benchmark::State& state)
{
    benchruns::reportTimed(state, &curl);
}
BENCHMARK(BM_CurlLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void printRatio()
{
    const benchruns::Measured a = ours();
    const benchruns::Measured b = curl();
    if (!a.ok || !b.ok)
        return;
    std::printf("\n%d devices in %d pages\n", kDevices, kDevices / kPage);
    std::printf("NetBoxClient %.2f s, %.0f MB peak; curl loop %.2f s, %.0f MB peak\n", a.seconds, a.peakMB,
                b.seconds, b.peakMB);
    std::printf("time / curl = %.2f (goal <= 1.5)\n", a.seconds / b.seconds);
}

// The measured process: one read of every device, then gone.
int readOnce(const QString& address)
{
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("settings.json")));
    NetBoxClient client(defaults, {});
    int status = 1;
    client.fetch({address, QStringLiteral("t"), false, false},
                 [&status](const NetBoxClient::Outcome& outcome) {
                     if (const auto* success = std::get_if<NetBoxClient::Success>(&outcome))
                         status = success->devices.startsWith(QLatin1String("[{")) ? 0 : 2;
                     else if (const auto* failure = std::get_if<NetBoxClient::Failure>(&outcome))
                         std::fprintf(stderr, "%s\n", failure->message.toUtf8().constData());
                     QCoreApplication::exit(status);
                 });
    return QCoreApplication::exec() == 0 ? 0 : status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readOnce(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio();
    return 0;
}
