// Decoding and encoding a store of 10,000 sessions.
#include "core/model/Session.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray makeStore(const Defaults& defaults, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        Session s(defaults);
        s.name = QStringLiteral("sw-%1").arg(i);
        s.folder = QStringLiteral("Site %1/Rack %2").arg(i / 500).arg(i % 20);
        s.host = QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256);
        s.logonSteps = {ExpectSend {QUuid::createUuid(), "#", "terminal length 0", false}};
        array.append(s.toJson());
    }
    return QJsonDocument(array).toJson();
}

void BM_DecodeSessions(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    // Built ahead of the loop, so a pass times parsing the text and decoding the sessions, not
    // making them.
    const QByteArray store = makeStore(defaults, 10000);
    for (auto _ : state) {
        const QJsonArray array = QJsonDocument::fromJson(store).array();
        QList<Session> sessions;
        sessions.reserve(array.size());
        // The result is dereferenced unchecked, which relies on fromJson accepting what toJson
        // wrote with the same defaults.
        for (const QJsonValue& v : array)
            sessions.append(*Session::fromJson(v, defaults));
        benchmark::DoNotOptimize(sessions);
    }
    // The size is that of indented JSON, toJson's default format, so the rate counts whitespace
    // too.
    state.SetBytesProcessed(int64_t(state.iterations()) * store.size());
}
BENCHMARK(BM_DecodeSessions)->Unit(benchmark::kMillisecond);

void BM_EncodeSessions(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    QList<Session> sessions;
    for (const QJsonValue& v : QJsonDocument::fromJson(makeStore(defaults, 10000)).array())
        sessions.append(*Session::fromJson(v, defaults));
    for (auto _ : state) {
        // Starting from an empty array each pass keeps both steps in the measurement: sessions to
        // JSON values, then values to text.
        QJsonArray array;
        for (const Session& s : sessions)
            array.append(s.toJson());
        benchmark::DoNotOptimize(QJsonDocument(array).toJson(QJsonDocument::Indented));
    }
}
BENCHMARK(BM_EncodeSessions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
