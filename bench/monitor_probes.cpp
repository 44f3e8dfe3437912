// One pass of up/down checks over 500 watched sessions on loopback (listeners, closed ports and
// black holes): how long until every outcome is in, and the main loop's worst lag meanwhile.
#include "SetTimeWaitScheduler.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A port whose accept queue is full: connection attempts get no answer.
struct BlackHole
{
    int listener = -1;
    // Connections held open until destruction, so that they keep occupying the queue; nothing here
    // accepts them.
    std::vector<int> fillers;
    quint16 port = 0;

    BlackHole()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 0);
        // The address was bound with port 0, so the system chose one; getsockname reads it back
        // for the fillers and for port.
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, so connect returns at once. A blocking attempt would hang the
            // constructor as soon as the queue is full.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }
    }
    ~BlackHole()
    {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
};

quint16 closedPort()
{
    // The system picks a free port, whose number is read before probe is destroyed. The destructor
    // stops listening, so later connections to it are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void BM_ProbePass(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));

    std::vector<std::unique_ptr<QTcpServer>> listeners;
    for (int i = 0; i < 20; ++i) {
        listeners.push_back(std::make_unique<QTcpServer>());
        listeners.back()->listen(QHostAddress::LocalHost, 0);
        // Accept and drop, so that the backlog never fills.
        QObject::connect(listeners.back().get(), &QTcpServer::newConnection, listeners.back().get(),
                         [s = listeners.back().get()] {
                             // Takes connections until none is pending; deleteLater frees each
                             // socket once control is back in the event loop.
                             while (QTcpSocket* c = s->nextPendingConnection())
                                 c->deleteLater();
                         });
    }
    BlackHole hole;
    const quint16 closed = closedPort();

    QList<Session> sessions;
    // With 500 sessions, 167 go to listeners, 167 to the closed port and 166 to the black hole.
    // The listening ones spread over all 20 servers, 8 or 9 each: i = 63 uses listener 3.
    for (int i = 0; i < count; ++i) {
        Session s;
        s.name = QStringLiteral("device-%1").arg(i);
        s.host = QStringLiteral("127.0.0.1");
        // Two thirds answer (listening or refused), one third never does.
        s.port = i % 3 == 0 ? listeners[std::size_t(i) % listeners.size()]->serverPort()
            : i % 3 == 1    ? closed
                            : hole.port;
        sessions.append(s);
    }
    const auto clock = std::make_shared<SetTimeWaitScheduler>(QDateTime::currentDateTimeUtc());
    MonitoringModel::Environment env;
    env.defaults = &defaults;
    // These functions capture locals by reference, so sessions and dir must be declared before
    // model and outlive it.
    env.sessions = [&] { return sessions; };
    env.logFolder = [&] { return dir.filePath("logs"); };
    env.asideFolder = dir.filePath("data");
    env.clock = clock;
    env.notify = [](const QString&, const QString&) {};
    env.playSound = [](const QString&) {};
    MonitoringModel model(env);
    QList<QUuid> ids;
    for (const Session& s : sessions)
        ids.append(s.id);
    MonitorConfig config;
    config.watched = ids;
    config.failAfter = 1;
    model.setConfig(config);

    double worstLag = 0;
    for (auto _ : state) {
        // The clock moves only when set here; an hour's step per pass takes the model past its
        // previous checks without a real wait.
        clock->setNow(clock->now().addSecs(3600));
        QEventLoop loop;
        QTimer beat;
        beat.setInterval(5);
        QElapsedTimer gap;
        // Started before tick, so time that tick itself blocks the main thread counts in the first
        // beat's gap.
        gap.start();
        qint64 worst = 0;
        QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
            // restart gives the milliseconds since the last beat; what exceeds the 5 ms interval
            // is lag. A gap of 12 counts as 7, and an early beat leaves worst as it was.
            worst = std::max(worst, gap.restart() - 5);
            // The end is polled on each beat, so a pass can last up to a beat longer than its last
            // check. Beats fire only inside loop.exec, after tick has returned.
            if (std::none_of(ids.begin(), ids.end(), [&](const QUuid& id) { return model.isChecking(id); }))
                loop.quit();
        });
        beat.start();
        model.tick();
        loop.exec();
        // Keeps the worst lag over all passes, not an average.
        worstLag = std::max(worstLag, double(worst));
    }
    state.counters["sessions"] = count;
    state.counters["max_lag_ms"] = worstLag;
}

} // namespace

// Arg(500) is the count read from state.range(0). Real time matters because a pass mostly waits on
// sockets, which CPU time would not show.
BENCHMARK(BM_ProbePass)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, since their timers, sockets and event loops depend on
    // it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
