// A web tab saving 1 GiB that a device serves on 127.0.0.1 (tests/support/web-fixture.py) into the
// Downloads folder, from the typed address to the finished file, beside `curl -o` fetching the same
// address in the same run. Goal: the tab reaches at least 0.8× curl's throughput.
// VORNHELM_BENCH_BYTES sets the size (1 GiB unless set). Runs offscreen; as root the engine's
// sandbox is turned off (it cannot run there). Run by hand: build/debug/bench_web_download
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/web/WebPageModel.h"
#include "gui/web/WebViewModule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_url;
qint64 g_bytes = 1ll << 30;

void report(benchmark::State& state, double seconds)
{
    state.SetIterationTime(seconds);
    state.SetBytesProcessed(state.bytes_processed() + g_bytes);
}

void Curl(benchmark::State& state)
{
    const QString target = g_dir->filePath("curl.bin");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, g_url});
        if (!curl.waitForFinished(600'000) || curl.exitCode() != 0 || QFile(target).size() != g_bytes) {
            state.SkipWithError("curl failed");
            return;
        }
        report(state, double(timer.nsecsElapsed()) / 1e9);
        QFile::remove(target);
    }
}

void WebTab(benchmark::State& state)
{
    Defaults defaults(g_dir->filePath("settings.json"));
    const QString downloads = g_dir->filePath("Downloads");
    for (auto _ : state) {
        QStringList saved;
        // The engine moves the download's data through the main thread: wait in a running event
        // loop, as the application does, not in a loop that sleeps between event checks.
        QEventLoop finished;
        Session session;
        session.name = QStringLiteral("device");
        session.proto = ConnProtocol::web;
        session.webAddresses = {g_url};
        TerminalSession::Services services;
        services.defaults = &defaults;
        services.makeWebPage = [&](TerminalSession& tab) {
            WebPageServices web;
            web.makeEngine = &makeWebEnginePage;
            web.downloadsFolder = downloads;
            web.defaults = &defaults;
            web.prompts.reveal = [&saved, &finished](const QStringList& paths) {
                saved += paths;
                finished.quit();
            };
            return makeWebPageModel(tab, web);
        };
        auto tab = TerminalSession::create(session, services);
        QElapsedTimer timer;
        timer.start();
        tab->connect();
        QTimer::singleShot(600'000, &finished, &QEventLoop::quit);
        if (saved.isEmpty())
            finished.exec();
        if (saved.isEmpty() || QFile(saved.first()).size() != g_bytes) {
            state.SkipWithError("the web tab's download failed");
            return;
        }
        report(state, double(timer.nsecsElapsed()) / 1e9);
        QFile::remove(saved.first());
    }
}

BENCHMARK(Curl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(WebTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (const qint64 bytes = qEnvironmentVariableIntValue("VORNHELM_BENCH_BYTES"); bytes > 0)
        g_bytes = bytes;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    QProcess fixture;
    fixture.start(QStringLiteral("python3"),
                  {QStringLiteral(VORNHELM_SOURCE_DIR "/tests/support/web-fixture.py")});
    if (!fixture.waitForStarted() || !fixture.waitForReadyRead(10'000))
        return 1;
    const QByteArray line = fixture.readLine().trimmed();
    g_url = QStringLiteral("http://127.0.0.1:%1/big?size=%2")
                .arg(QString::fromLatin1(line.mid(5)))
                .arg(g_bytes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture.kill();
    fixture.waitForFinished();
    return 0;
}
