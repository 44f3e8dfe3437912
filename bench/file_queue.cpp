// A file tab's transfer queue against a private sshd on 127.0.0.1: a 1 GiB file down and up through
// FileBrowserModel with its view on screen (planning, queue, progress relay, the transfer strip, the
// listings after), against OpenSSH's `sftp` get and put of the same file with the same cipher in
// the same run (goal: at least 0.9 of its throughput), while a 16 ms main-thread timer records how late its
// ticks come (goal: never a frame late; the same timer idle first tells what the machine's load does to it);
// then a tree of 5,000 folders of 10 files each both ways, against `sftp -r` (goal: at most 1.5 times its
// time). It needs about 3 GiB of free space in the temporary folder. Build in release for meaningful numbers:
// cmake --preset release && cmake --build --preset release --target bench_file_queue
#include "core/files/browser/FileBrowserModel.h"
#include "core/files/clients/SFTPClient.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/files/FileBrowserView.h"

#include "ProcessCpu.h"
#include "ProcessServices.h"
#include "SshServer.h"
#include "TransferBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = qint64(1) << 30;
// FILE_QUEUE_FOLDERS gives a smaller tree for a quick look; the goal is read on 5,000.
const int kFolders = qEnvironmentVariableIsSet("FILE_QUEUE_FOLDERS")
    ? std::max(1, qEnvironmentVariableIntValue("FILE_QUEUE_FOLDERS"))
    : 5000;
constexpr int kFilesPerFolder = 10;
const QString kCipher = QStringLiteral("aes128-gcm@openssh.com");

// Folders of small configuration-sized files, as a device backup tree looks.
void writeTree(const QString& root)
{
    QByteArray text(600, 'x');
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString path = root + QStringLiteral("/site-%1").arg(folder);
        QDir().mkpath(path);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            QFile out(path + QStringLiteral("/device-%1.cfg").arg(file));
            out.open(QIODevice::WriteOnly);
            out.write(text);
        }
    }
}

qsizetype countFiles(const QString& root)
{
    qsizetype files = 0;
    for (const QFileInfo& folder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += QDir(folder.filePath()).entryList(QDir::Files).size();
    return files;
}

// Runs the event loop until `done` holds or `seconds` passed.
template<typename Condition>
bool waitUntil(Condition done, int seconds = 3600)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > qint64(seconds) * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// FILE_QUEUE_GAPS=ms prints every tick gap longer than that, with its ends in CLOCK_MONOTONIC seconds
// (the clock of `perf record -k CLOCK_MONOTONIC`), to find what the main thread did meanwhile.
const int kReportGap = qEnvironmentVariableIntValue("FILE_QUEUE_GAPS");

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The calling thread's time on a core and time waiting for one, in nanoseconds, from the kernel's
// scheduler statistics; both -1 where the kernel keeps none.
std::pair<qint64, qint64> threadSchedule()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return {-1, -1};
    return {fields[0].toLongLong(), fields[1].toLongLong()};
}

// A 16 ms timer on the main thread: how late its ticks come while the queue runs, and why: a late
// tick's gap is the main thread's work, its wait for a core (the machine's load), and the rest, when
// it slept: up to a tick of waiting for the timer, beyond that blocked (a file, a lock).
struct FrameClock
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstGap = 0;
    int late = 0;
    int ticks = 0;
    std::pair<qint64, qint64> lastSchedule;
    // Late ticks by their cause: the main thread worked more than a frame, slept blocked more than a
    // frame, or neither (it waited for a core).
    int lateWorking = 0;
    int lateBlocked = 0;
    int lateWaitingForCore = 0;
    // Where the queue stands, for the gap report.
    std::function<std::string()> where;

    FrameClock()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 now = clock.elapsed();
            const qint64 gap = now - last;
            last = now;
            ++ticks;
            worstGap = std::max(worstGap, gap);
            const std::pair<qint64, qint64> schedule = threadSchedule();
            const double working = double(schedule.first - lastSchedule.first) / 1e6;
            const double waiting = double(schedule.second - lastSchedule.second) / 1e6;
            const double asleep = double(gap) - working - waiting;
            lastSchedule = schedule;
            if (kReportGap > 0 && gap > kReportGap) {
                const double end = monotonicSeconds();
                std::fprintf(
                    stderr,
                    "gap %lld ms: %.3f .. %.3f (%s; main thread %.0f ms working, %.0f ms waiting for a "
                    "core, %.0f ms asleep)\n",
                    static_cast<long long>(gap), end - double(gap) / 1000, end, where ? where().c_str() : "",
                    working, waiting, asleep);
                // The report walks every transfer (tens of milliseconds for 50,000): not the next gap's.
                last = clock.elapsed();
                lastSchedule = threadSchedule();
            }
            // Later than the next tick was due: a frame missed.
            if (gap > 32) {
                ++late;
                if (schedule.first < 0)
                    return;
                if (working > 16)
                    ++lateWorking;
                else if (asleep > 32)
                    ++lateBlocked;
                else
                    ++lateWaitingForCore;
            }
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        lastSchedule = threadSchedule();
        timer.start();
    }
    void stop() { timer.stop(); }
};

// Processor time and thread switches of the client side (ours: this process and its ssh; OpenSSH's:
// sftp and its ssh), to compare the two tools by counts that the machine's load moves less than it
// moves wall time.
struct Usage
{
    double cpuSeconds = 0;
    qint64 switches = 0;

    static double seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }
    // This process (every thread, ended ones too) and its live ssh (the file tab's).
    static Usage ours()
    {
        rusage self {};
        getrusage(RUSAGE_SELF, &self);
        Usage usage {seconds(self.ru_utime) + seconds(self.ru_stime), self.ru_nvcsw + self.ru_nivcsw};
        QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& pid : children.readAll().simplified().split(' '))
                if (!pid.isEmpty()) {
                    QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
                    // The private sshd is a child too: only the client's side counts here.
                    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ssh")
                        continue;
                    usage.cpuSeconds += double(benchcpu::cpuTicks(QString::fromLatin1(pid)))
                        / double(sysconf(_SC_CLK_TCK));
                    // ssh has one thread: its status counts all of its switches.
                    QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid)));
                    if (status.open(QIODevice::ReadOnly))
                        for (const QByteArray& line : status.readAll().split('\n'))
                            if (line.contains("ctxt_switches:"))
                                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                }
        }
        return usage;
    }
    // Children that ended and were waited for (the sftp run and its ssh).
    static Usage children()
    {
        rusage ended {};
        getrusage(RUSAGE_CHILDREN, &ended);
        return {seconds(ended.ru_utime) + seconds(ended.ru_stime), ended.ru_nvcsw + ended.ru_nivcsw};
    }
    Usage operator-(const Usage& before) const
    {
        return {cpuSeconds - before.cpuSeconds, switches - before.switches};
    }
};

struct World
{
    QTemporaryDir dir;
    QString local = QFileInfo(dir.path()).canonicalFilePath();
    SshServer sshd;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    std::shared_ptr<TerminalSession> tab;
    std::unique_ptr<FileBrowserView> view;
    bool ok = false;

    static World& get()
    {
        if (!made())
            made() = std::unique_ptr<World>(new World);
        return *made();
    }
    // Made by the first benchmark that runs, ended before the application object.
    static std::unique_ptr<World>& made()
    {
        static std::unique_ptr<World> world;
        return world;
    }
    QString remote(const QString& name) const { return sshd.folder() + u'/' + name; }
    FileBrowserModel& model() const { return *static_cast<FileBrowserModel*>(tab->fileBrowser()); }
    Session session() const
    {
        Session session;
        session.name = QStringLiteral("bench");
        session.proto = ConnProtocol::sftp;
        session.host = sshd.host();
        session.port = sshd.port();
        session.username = sshd.userName();
        session.identityFile = sshd.clientKey();
        session.auth = SSHAuthMethod::publicKey;
        session.hostKeyPolicy = HostKeyPolicy::acceptNew;
        session.extraOptions
            = QStringLiteral("UserKnownHostsFile %1\nIdentityAgent none\nBatchMode yes\nCiphers %2")
                  .arg(sshd.knownHostsFile(), kCipher);
        session.sftpRemotePath = sshd.folder();
        session.sftpLocalPath = local;
        return session;
    }
    RemoteEntry remoteEntry(const QString& name) const
    {
        for (const RemoteEntry& entry : model().remoteEntries())
            if (entry.name == name)
                return entry;
        return {};
    }

private:
    World()
    {
        QString error;
        if (!sshd.start(&error)) {
            std::fprintf(stderr, "sshd: %s\n", qPrintable(error));
            return;
        }
        transferbench::writeFile(local + QStringLiteral("/source.bin"), kSize);
        writeTree(local + QStringLiteral("/tree"));
        if (!QFile::copy(local + QStringLiteral("/source.bin"), remote(QStringLiteral("source.bin"))))
            return;
        writeTree(remote(QStringLiteral("tree")));

        FileBrowserServices services;
        services.defaults = &defaults;
        services.makeClient = [](const Session& session, const FileBrowserServices::ClientHooks& hooks) {
            return std::shared_ptr<RemoteFileClient>(std::make_shared<SFTPClient>(
                session, testAskPass().clientEnvironment(hooks.askPassToken), hooks.algorithms));
        };
        TabServices tabServices;
        tabServices.defaults = &defaults;
        tabServices.makeFileBrowser = FileBrowserModel::maker(services);
        tab = TerminalSession::create(session(), tabServices);
        view = std::make_unique<FileBrowserView>(model(), defaults);
        view->resize(1200, 800);
        view->show();
        tab->connect();
        ok = waitUntil(
                 [&] {
                     return model().status() == FileBrowserModel::Status::connected()
                         && !model().remoteLoading() && !model().remotePath().isEmpty();
                 },
                 60)
            && remoteEntry(QStringLiteral("source.bin")).size == quint64(kSize);
        if (!ok)
            std::fprintf(stderr, "the file tab did not connect: %s\n", qPrintable(model().status().message));
    }
};

enum class Job {
    download,
    upload,
    treeDownload,
    treeUpload
};

std::string label(Job job)
{
    switch (job) {
    case Job::download:
        return "1 GiB download";
    case Job::upload:
        return "1 GiB upload";
    case Job::treeDownload:
        return "tree download";
    case Job::treeUpload:
        return "tree upload";
    }
    return {};
}

bool isTree(Job job)
{
    return job == Job::treeDownload || job == Job::treeUpload;
}

// Where each job's copy lands, emptied before every run.
QString target(const World& world, Job job, bool sftp)
{
    const QString who = sftp ? QStringLiteral("sftp") : QStringLiteral("ours");
    switch (job) {
    case Job::download:
        return world.local + QStringLiteral("/down-") + who;
    case Job::upload:
        return world.remote(QStringLiteral("up-") + who);
    case Job::treeDownload:
        return world.local + QStringLiteral("/tree-down-") + who;
    case Job::treeUpload:
        return world.remote(QStringLiteral("tree-up-") + who);
    }
    return {};
}

bool whole(const QString& folder, Job job)
{
    if (isTree(job))
        return countFiles(folder + QStringLiteral("/tree")) == kFolders * kFilesPerFolder;
    return QFileInfo(folder + QStringLiteral("/source.bin")).size() == kSize;
}

void emptyFolder(const QString& path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

// Seconds per job, by tool.
std::map<std::string, std::map<std::string, double>> g_seconds;
std::map<std::string, FrameClock*> g_frames;

void ours(benchmark::State& state, Job job)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("sshd, sftp-server or the file tab is missing");
        return;
    }
    FileBrowserModel& model = world.model();
    const QString folder = target(world, job, false);
    auto* frames = new FrameClock;
    frames->where = [&model] {
        qsizetype finished = 0;
        for (const auto& transfer : model.transfers())
            finished += transfer->state().isFinal();
        return std::to_string(model.transfers().size()) + " transfers, " + std::to_string(finished)
            + " finished" + (model.queueRunning() ? ", queue running" : "");
    };
    g_frames[label(job)] = frames;
    double total = 0;
    // Until every file is queued (the queue starts then).
    double planning = 0;
    Usage used;
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(folder);
        model.clearFinished();
        state.ResumeTiming();
        const Usage before = Usage::ours();
        const auto start = std::chrono::steady_clock::now();
        frames->start();
        bool planned = false;
        auto donePlanning = [&planned, &planning, start] {
            planned = true;
            planning += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        switch (job) {
        case Job::download:
        case Job::treeDownload:
            model.downloadEntries(
                {world.remoteEntry(isTree(job) ? QStringLiteral("tree") : QStringLiteral("source.bin"))},
                QUrl::fromLocalFile(folder), donePlanning);
            break;
        case Job::upload:
        case Job::treeUpload:
            model.uploadItems(
                {QUrl::fromLocalFile(
                    world.local + (isTree(job) ? QStringLiteral("/tree") : QStringLiteral("/source.bin")))},
                folder, donePlanning);
            break;
        }
        const bool finished = waitUntil([&] { return planned && !model.queueRunning(); });
        frames->stop();
        const Usage after = Usage::ours();
        used.cpuSeconds += (after - before).cpuSeconds;
        used.switches += (after - before).switches;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!finished) {
            state.SkipWithError("the queue did not finish");
            return;
        }
        for (const auto& transfer : model.transfers())
            if (transfer->state().kind != Transfer::State::Kind::done) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(transfer->name),
                             qPrintable(transfer->state().message));
                state.SkipWithError("a transfer did not finish");
                return;
            }
        if (!whole(folder, job)) {
            std::fprintf(stderr, "the copy is not whole: %s\n",
                         qPrintable(model.errorMessage().value_or(QString())));
            state.SkipWithError("the copy is not whole");
            return;
        }
    }
    // A copy of 1 GiB is not kept for the rest of the run.
    QDir(folder).removeRecursively();
    if (!isTree(job))
        state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["transfers"] = double(model.transfers().size());
    state.counters["planning s"] = planning / double(state.iterations());
    state.counters["worst tick gap ms"] = double(frames->worstGap);
    state.counters["late ticks"] = frames->late;
    state.counters["late working"] = frames->lateWorking;
    state.counters["late blocked"] = frames->lateBlocked;
    state.counters["CPU s"] = used.cpuSeconds / double(state.iterations());
    state.counters["switches"] = double(used.switches) / double(state.iterations());
    g_seconds[label(job)]["ours"] = total / double(state.iterations());
}

void openssh(benchmark::State& state, Job job)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("sshd, sftp-server or the file tab is missing");
        return;
    }
    const QString folder = target(world, job, true);
    const QString batch = world.dir.filePath(QStringLiteral("batch"));
    {
        QFile file(batch);
        file.open(QIODevice::WriteOnly);
        QString line;
        switch (job) {
        case Job::download:
            line = QStringLiteral("get \"%1\" \"%2/\"\n")
                       .arg(world.remote(QStringLiteral("source.bin")), folder);
            break;
        case Job::upload:
            line = QStringLiteral("put \"%1\" \"%2/\"\n")
                       .arg(world.local + QStringLiteral("/source.bin"), folder);
            break;
        case Job::treeDownload:
            line
                = QStringLiteral("get -r \"%1\" \"%2/\"\n").arg(world.remote(QStringLiteral("tree")), folder);
            break;
        case Job::treeUpload:
            line = QStringLiteral("put -r \"%1\" \"%2/\"\n")
                       .arg(world.local + QStringLiteral("/tree"), folder);
            break;
        }
        file.write(line.toUtf8());
    }
    QStringList arguments = world.sshd.clientOptions();
    arguments.replace(arguments.indexOf(QStringLiteral("-p")), QStringLiteral("-P"));
    arguments << QStringLiteral("-i") << world.sshd.clientKey() << QStringLiteral("-c") << kCipher
              << QStringLiteral("-o") << QStringLiteral("BatchMode=yes") << QStringLiteral("-q")
              << QStringLiteral("-b") << batch
              << world.sshd.userName() + QStringLiteral("@") + world.sshd.host();
    double total = 0;
    Usage used;
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(folder);
        state.ResumeTiming();
        const Usage before = Usage::children();
        const auto start = std::chrono::steady_clock::now();
        QProcess process;
        process.start(QStringLiteral("sftp"), arguments);
        const bool ok = process.waitForFinished(3600 * 1000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Usage after = Usage::children();
        used.cpuSeconds += (after - before).cpuSeconds;
        used.switches += (after - before).switches;
        if (!ok) {
            std::fprintf(stderr, "sftp failed: %s\n", process.readAllStandardError().constData());
            state.SkipWithError("sftp failed");
            return;
        }
        if (!whole(folder, job)) {
            state.SkipWithError("the copy is not whole");
            return;
        }
    }
    QDir(folder).removeRecursively();
    if (!isTree(job))
        state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["CPU s"] = used.cpuSeconds / double(state.iterations());
    state.counters["switches"] = double(used.switches) / double(state.iterations());
    g_seconds[label(job)]["sftp"] = total / double(state.iterations());
}

// The same timer with nothing to do: how late ticks come on this machine anyway.
void idle(benchmark::State& state)
{
    auto* frames = new FrameClock;
    g_frames["idle"] = frames;
    for (auto _ : state) {
        frames->start();
        QElapsedTimer clock;
        clock.start();
        waitUntil([&] { return clock.elapsed() >= 10000; });
        frames->stop();
    }
    state.counters["worst tick gap ms"] = double(frames->worstGap);
    state.counters["late ticks"] = frames->late;
}

void registerAll()
{
    benchmark::RegisterBenchmark("idle 16 ms timer for 10 s", idle)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (Job job : {Job::download, Job::upload, Job::treeDownload, Job::treeUpload}) {
        const std::string name = label(job);
        benchmark::RegisterBenchmark(("ours " + name).c_str(), ours, job)
            ->Iterations(isTree(job) ? 1 : 2)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sftp " + name).c_str(), openssh, job)
            ->Iterations(isTree(job) ? 1 : 2)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const FrameClock* idle = g_frames.count("idle") ? g_frames["idle"] : nullptr)
        std::printf("idle           16 ms timer: worst gap %lld ms, %d of %d ticks a frame late: main thread "
                    "working %d, blocked %d, waiting for a core %d\n",
                    static_cast<long long>(idle->worstGap), idle->late, idle->ticks, idle->lateWorking,
                    idle->lateBlocked, idle->lateWaitingForCore);
    for (const auto& [name, tools] : g_seconds) {
        const auto ours = tools.find("ours");
        const auto sftp = tools.find("sftp");
        if (ours == tools.end() || sftp == tools.end())
            continue;
        const FrameClock* frames = g_frames.count(name) ? g_frames[name] : nullptr;
        if (name.rfind("tree", 0) == 0) {
            std::printf("%-15s ours %7.1f s, sftp -r %7.1f s: ours/sftp = %.2f (goal <= 1.5)", name.c_str(),
                        ours->second, sftp->second, ours->second / sftp->second);
        } else {
            std::printf("%-15s ours %7.1f MiB/s, sftp %7.1f MiB/s: ours/sftp = %.2f (goal >= 0.9)",
                        name.c_str(), 1024.0 / ours->second, 1024.0 / sftp->second,
                        sftp->second / ours->second);
        }
        if (frames)
            std::printf("; 16 ms timer: worst gap %lld ms, %d of %d ticks a frame late (goal: none): main "
                        "thread working %d, blocked %d, waiting for a core %d",
                        static_cast<long long>(frames->worstGap), frames->late, frames->ticks,
                        frames->lateWorking, frames->lateBlocked, frames->lateWaitingForCore);
        std::printf("\n");
    }
    std::fflush(stdout);
    // The view and the tab go while the application object still lives.
    World::made().reset();
    return 0;
}
