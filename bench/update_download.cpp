// Downloading a 512 MiB update from FakeUpdateServer on 127.0.0.1 over TLS: the updater's download
// (written to its folder and hashed as it arrives, then its signature checked) in a process of its own
// against `curl -k -s -o /dev/null`, and hashing the same file with Sha256Stream against sha256sum,
// each under `/usr/bin/time -v` (wall time, peak resident memory). Goals: at least 0.8 × curl's
// throughput, hashing at most 1.1 × sha256sum's time, the download's peak memory flat (far below the
// file's size). Build in release: cmake --preset release && cmake --build --preset release --target
// bench_update_download
#include "FakeUpdateServer.h"
#include "TLSTestCertificates.h"
#include "TimedProcess.h"

#include "core/platform/Defaults.h"
#include "core/update/UpdateSignature.h"
#include "core/update/Updater.h"
#include "core/waitclock/WaitScheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 kSize = qint64(512) << 20;

struct Fixture
{
    FakeUpdateServer server;
    QTemporaryDir dir;
    QString file;
    QString caFile;
    QString sha256;
    QString signature;
    QString publicKey;

    Fixture()
    {
        FakeUpdateServer::Answer answer;
        answer.generated = kSize;
        answer.contentType = "application/octet-stream";
        server.setAnswer("/big", answer);
        // The same bytes on disk, for sha256sum and the hashing run.
        file = dir.filePath("big.bin");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        const QByteArray bytes = FakeUpdateServer::generatedBytes(kSize);
        out.write(bytes);
        out.close();
        Sha256Stream digest;
        digest.add(bytes);
        sha256 = digest.finishHex();
        caFile = dir.filePath("ca.pem");
        QFile ca(caFile);
        ca.open(QIODevice::WriteOnly);
        ca.write(TLSTestCertificates::caCertificate());
        ca.close();

        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        QByteArray raw(32, Qt::Uninitialized);
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size);
        publicKey = QString::fromLatin1(raw.toBase64());
        const QByteArray message
            = updateSignedMessage(QStringLiteral("other"), QStringLiteral("9.0"), sha256);
        QByteArray signed_(64, Qt::Uninitialized);
        size = 64;
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signed_.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(md);
        EVP_PKEY_free(key);
        signature = QString::fromLatin1(signed_.toBase64());
    }

    QString url() const { return server.address() + QStringLiteral("big"); }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

using benchruns::Measured;
using benchruns::timedProcess;

Measured ourDownload()
{
    const Fixture& f = fixture();
    return timedProcess(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--download"), f.url(), f.sha256, f.signature, f.publicKey, f.caFile});
}

Measured curlDownload()
{
    return timedProcess(QStringLiteral("curl"),
                        {QStringLiteral("-k"), QStringLiteral("-s"), QStringLiteral("-f"),
                         QStringLiteral("-o"), QStringLiteral("/dev/null"), fixture().url()});
}

Measured ourHash()
{
    return timedProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--hash"), fixture().file});
}

Measured sha256sum()
{
    return timedProcess(QStringLiteral("sha256sum"), {fixture().file});
}

void report(benchmark::State& state, Measured (*run)())
{
    benchruns::reportTimed(state, run, double(kSize));
}

void BM_UpdaterDownload(benchmark::State& state)
{
    report(state, &ourDownload);
}
BENCHMARK(BM_UpdaterDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CurlDownload(benchmark::State& state)
{
    report(state, &curlDownload);
}
BENCHMARK(BM_CurlDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Sha256Stream(benchmark::State& state)
{
    report(state, &ourHash);
}
BENCHMARK(BM_Sha256Stream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Sha256sum(benchmark::State& state)
{
    report(state, &sha256sum);
}
BENCHMARK(BM_Sha256sum)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void printRatios()
{
    const Measured download = ourDownload();
    const Measured curl = curlDownload();
    const Measured hash = ourHash();
    const Measured sum = sha256sum();
    if (!download.ok || !curl.ok || !hash.ok || !sum.ok)
        return;
    std::printf("\n512 MiB over TLS on 127.0.0.1\n");
    std::printf("updater %.2f s (%.0f MiB/s, %.0f MB peak); curl %.2f s (%.0f MiB/s)\n", download.seconds,
                512 / download.seconds, download.peakMB, curl.seconds, 512 / curl.seconds);
    std::printf("throughput / curl = %.2f (goal >= 0.8)\n", curl.seconds / download.seconds);
    std::printf("Sha256Stream %.2f s, sha256sum %.2f s: time / sha256sum = %.2f (goal <= 1.1)\n",
                hash.seconds, sum.seconds, hash.seconds / sum.seconds);
}

// The measured download: the whole path to a verified file, which is kept ("other" install kind).
int downloadOnce(const QStringList& args)
{
    QTemporaryDir work;
    Defaults defaults(work.filePath(QStringLiteral("settings.json")));
    SystemWaitScheduler clock;
    Updater::Services services {defaults, clock};
    services.kind = QStringLiteral("other");
    services.currentVersion = QStringLiteral("1.0");
    services.downloadFolder = work.filePath(QStringLiteral("updates"));
    services.installPath = work.filePath(QStringLiteral("vornhelm"));
    services.publicKey = QByteArray::fromBase64(args.value(3).toLatin1());
    QFile ca(args.value(4));
    ca.open(QIODevice::ReadOnly);
    services.trustAnchors = QSslCertificate::fromData(ca.readAll());
    services.reveal = [](const QStringList& paths) {
        for (const QString& path : paths)
            QFile::remove(path);
    };
    Updater updater(services);
    Updater::Release release;
    release.version = QStringLiteral("9.0");
    release.url = args.value(0);
    release.sha256 = args.value(1);
    release.signature = args.value(2);
    QObject::connect(&updater, &Updater::stateChanged, &updater, [&updater] {
        if (const auto* failed = std::get_if<Updater::Failed>(&updater.state())) {
            // The verified file reaches the user: the path's end for this kind.
            const bool verified = failed->message.startsWith(QStringLiteral("Vornhelm can’t replace itself"));
            if (!verified)
                std::fprintf(stderr, "%s\n", failed->message.toUtf8().constData());
            QCoreApplication::exit(verified ? 0 : 1);
        }
    });
    updater.install(release);
    return QCoreApplication::exec();
}

int hashOnce(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    Sha256Stream digest;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n <= 0)
            break;
        digest.add(block.constData(), n);
    }
    std::printf("%s\n", digest.finishHex().toLatin1().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--download"))
        return downloadOnce(args.mid(2));
    if (args.size() == 3 && args[1] == QLatin1String("--hash"))
        return hashOnce(args[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    return 0;
}
