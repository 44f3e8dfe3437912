// The syslog receiver under a flood: messages received versus sent over UDP at fixed rates, and
// 100 MB of short lines over one TCP connection; with the main loop's worst lag meanwhile.
// VORNHELM_BENCH_SECONDS shortens the UDP runs (default 30 s), VORNHELM_BENCH_MB the TCP run
// (default 100).
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Binding to port 0 makes the system pick an unused port. The probe closes on return, which leaves
// that number open for the receiver to bind.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// One receiver with its own settings, folders and port. Members are built in the order declared
// and destroyed in reverse: defaults needs dir for its path, and the model, which is given a
// pointer to defaults and a callback into dir, goes first.
struct Bench
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<MonitoringModel> model;
    quint16 port = freePort();

    explicit Bench(bool tcp)
    {
        MonitoringModel::Environment env;
        env.defaults = &defaults;
        // The callback captures this, so a Bench has to stay where it was built.
        env.logFolder = [this] { return dir.filePath("logs"); };
        env.asideFolder = dir.filePath("data");
        env.syslogAddress = QHostAddress::LocalHost;
        // These two do nothing, so a notification or a sound adds no time to the figures.
        env.notify = [](const QString&, const QString&) {};
        env.playSound = [](const QString&) {};
        model = std::make_unique<MonitoringModel>(env);
        MonitorConfig config;
        config.syslogOn = true;
        config.syslogTCP = tcp;
        config.syslogPort = port;
        // Protocol and port have to be set before startSyslog() is called.
        model->setConfig(config);
        model->startSyslog();
    }

    // A message counts as received once it is in the pending log. The flood runs here do not call
    // flushPendingLog(), so the size can be held against the sender's count.
    qsizetype received() const { return model->pendingLog().size(); }
};

// Runs the event loop until done() or the deadline; gives the worst lag of a 5 ms timer.
double runLoop(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(5);
    QElapsedTimer gap;
    gap.start();
    qint64 worst = 0;
    const auto deadline = Clock::now() + limit;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        // The lag is how late a beat came: 42 ms after the previous one counts as 37. A beat that
        // comes early gives a negative value, which max() drops because worst starts at 0.
        worst = std::max(worst, gap.restart() - 5);
        // Both conditions are looked at on a beat, on the thread running the loop. A blocked loop
        // therefore ends late, after the block has been counted as lag.
        if (done() || Clock::now() > deadline)
            loop.quit();
    });
    beat.start();
    loop.exec();
    return double(worst);
}

// The number after the priority makes each message distinct; the rest is constant, so the length
// changes with the digits of i alone.
QByteArray message(qint64 i)
{
    return "<189>" + QByteArray::number(i)
        + ": *Mar  1 00:01:02.345: %LINK-3-UPDOWN: Interface GigabitEthernet0/1, changed state to down";
}

void BM_UdpFlood(benchmark::State& state)
{
    const int rate = int(state.range(0));
    // A variable that is set but not a number reads as 0. Nothing is sent then, and the run ends
    // on the first beat that sees the sender finished.
    const int seconds = qEnvironmentVariableIsSet("VORNHELM_BENCH_SECONDS")
        ? qEnvironmentVariableIntValue("VORNHELM_BENCH_SECONDS")
        : 30;
    for (auto _ : state) {
        Bench bench(false);
        std::atomic<qint64> sent {0};
        std::atomic<bool> finished {false};
        // The sender uses a plain socket on its own thread, so a stalled main loop does not slow
        // it down and the backlog builds up at the receiver.
        std::thread sender([&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(bench.port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto start = Clock::now();
            const qint64 total = qint64(rate) * seconds;
            for (qint64 i = 0; i < total; ++i) {
                // Paced in steps of 1 ms.
                const auto due = start + std::chrono::microseconds(i * 1'000'000 / rate);
                // Due times are counted from the start, not from the previous message, so delays
                // do not add up: at 5,000/s message 7 is due at 1,400 µs. A sender that has fallen
                // behind skips the sleep until it has caught up.
                if (Clock::now() < due)
                    std::this_thread::sleep_until(due);
                const QByteArray text = message(i);
                ::sendto(fd, text.constData(), size_t(text.size()), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
                sent.fetch_add(1);
            }
            ::close(fd);
            // Set after the last increment, so whoever sees finished as true also reads the final
            // value of sent.
            finished = true;
        });
        // No real count equals -1, so the first check after the sender has finished restarts
        // settled. With 0 here, a run that received nothing would be measured from before the
        // flood and could give up at once.
        qint64 lastCount = -1;
        auto settled = Clock::now();
        const double lag = runLoop(
            [&] {
                if (!finished)
                    return false;
                const qint64 now = bench.received();
                if (now != lastCount) {
                    lastCount = now;
                    settled = Clock::now();
                }
                // Done when all arrived, or when nothing more came for a while (the rest is lost).
                return now >= sent || Clock::now() - settled > std::chrono::seconds(10);
            },
            std::chrono::seconds(seconds + 60));
        // The thread refers to bench, sent and finished, so it has to end before they go out of
        // scope; destroying a std::thread that was not joined would also terminate the program.
        sender.join();
        state.counters["sent"] = double(sent);
        state.counters["received"] = double(bench.received());
        // The divisor is at least 1, so a run that sent nothing reports 0 % instead of dividing by
        // zero.
        state.counters["loss_pct"]
            = 100.0 * double(sent - bench.received()) / double(std::max<qint64>(1, sent));
        state.counters["max_lag_ms"] = lag;
    }
}

void BM_TcpLines(benchmark::State& state)
{
    const qint64 bytesWanted = 1024LL * 1024
        * (qEnvironmentVariableIsSet("VORNHELM_BENCH_MB") ? qEnvironmentVariableIntValue("VORNHELM_BENCH_MB")
                                                          : 100);
    for (auto _ : state) {
        Bench bench(true);
        // Stays 0 until the sender has written everything. The loop's condition asks for more than
        // 0, or it would be met before the first line arrived.
        std::atomic<qint64> lines {0};
        std::thread sender([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(bench.port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                return;
            }
            QByteArray chunk;
            qint64 written = 0;
            qint64 i = 0;
            while (written < bytesWanted) {
                chunk.clear();
                // A chunk is filled with whole lines until it reaches 64 KiB, so it ends on a
                // newline and may run slightly over. The names go round from sw0 to sw49 while the
                // port number keeps rising.
                while (chunk.size() < 65536) {
                    chunk
                        += "<14>sw" + QByteArray::number(i % 50) + " port " + QByteArray::number(i) + " ok\n";
                    ++i;
                }
                qsizetype off = 0;
                while (off < chunk.size()) {
                    // send() may accept less than it was offered; off marks where the rest begins.
                    // The socket blocks, so a slow receiver holds the sender back through TCP's
                    // flow control.
                    const ssize_t n = ::send(fd, chunk.constData() + off, size_t(chunk.size() - off), 0);
                    if (n <= 0)
                        break;
                    off += n;
                }
                written += chunk.size();
            }
            lines = i;
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        });
        QElapsedTimer clock;
        clock.start();
        const double lag
            = runLoop([&] { return lines > 0 && bench.received() >= lines; }, std::chrono::minutes(10));
        sender.join();
        // Read after the loop has ended, so the time covers receiving and handling the lines, not
        // just writing them to the socket.
        const double seconds = double(clock.elapsed()) / 1000.0;
        state.counters["lines"] = double(lines);
        state.counters["received"] = double(bench.received());
        state.counters["MB_per_s"] = double(bytesWanted) / (1024.0 * 1024.0) / seconds;
        state.counters["lines_per_s"] = double(bench.received()) / seconds;
        state.counters["max_lag_ms"] = lag;
    }
}

// The main thread's share of one message: script, list, file line and rules.
void BM_HandleOne(benchmark::State& state)
{
    Bench bench(false);
    qint64 i = 0;
    for (auto _ : state) {
        // Called directly, without a socket or an event loop. Building the text and converting it
        // to QString are part of the measured time.
        bench.model->handleSyslog(QString::fromLatin1(message(i++)), QStringLiteral("192.0.2.1"));
        // Keeps the pending log from growing with the number of iterations. The flush is timed
        // too, and its cost spreads over the roughly 100,000 messages before it.
        if (bench.model->pendingLog().size() > 100'000)
            bench.model->flushPendingLog();
    }
    state.SetItemsProcessed(i);
}

// The script alone.
void BM_ScriptOnly(benchmark::State& state)
{
    MonitorScript script;
    const QString rules = QStringLiteral("[]");
    qint64 i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            script.syslogJSON(QString::fromLatin1(message(i++)), QStringLiteral("192.0.2.1"), 0, rules));
    state.SetItemsProcessed(i);
}

// The script reading a batch of 2,000 messages, as the receiver's classifier does; argument 1:
// with the default rules, 0: with none.
void BM_ScriptBatch(benchmark::State& state)
{
    MonitorScript script;
    QString rules = QStringLiteral("[]");
    if (state.range(0) == 1) {
        QJsonArray list;
        for (const MonitorRule& rule : script.defaultRules())
            list.append(rule.toJson());
        rules = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    // One sender for each text: both lists passed to classifyAll() hold 2,000 entries.
    const QStringList froms(2000, QStringLiteral("192.0.2.1"));
    qint64 i = 0;
    for (auto _ : state) {
        // Building the texts is kept out of the time, unlike in BM_ScriptOnly, so the two rates
        // differ by more than the batching.
        state.PauseTiming();
        QStringList texts;
        for (int k = 0; k < 2000; ++k)
            texts.append(QString::fromLatin1(message(i++)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(script.classifyAll(texts, froms, 0, rules));
    }
    // One iteration is a whole batch, but i counts messages, so the rate compares with the
    // single-message runs.
    state.SetItemsProcessed(i);
}

} // namespace

BENCHMARK(BM_HandleOne);
BENCHMARK(BM_ScriptOnly);
BENCHMARK(BM_ScriptBatch)->Arg(0)->Arg(1);
// One iteration per rate stops the library from repeating a run that lasts many seconds. Real time
// is used because the main thread's CPU time would leave out its waiting and the sender's work.
BENCHMARK(BM_UdpFlood)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_TcpLines)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The timers and event loops of the runs need the application object, so it comes before any
    // benchmark.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
