// Start-up of the real application beside xterm, measured the same way in the
// same run: the time from exec to the first mapped top-level window, and
// resident memory once the process has gone idle. Both run under a private Xvfb
// and session bus, with fresh home, settings and data folders; optionally the
// application's store holds N saved sessions. Each configuration gets one
// unmeasured start per program first (first-start seeding, disk cache), then
// the two programs take turns, so that both see the same machine load. Medians,
// the ratios to xterm and the load average are printed.
//
// With --tab, the idle memory is read again after one tab is open: the bench
// types the seeded demo session's name into the sidebar filter and
// double-clicks the match (needs xdotool).
//
// With --wakeups S, the anchor is a minimal Qt program with two empty main
// windows in place of xterm: once both programs are idle with two windows (the
// application gets its second through File ▸ New Window), the process's
// wakeups are counted over S seconds as the sum of voluntary context switches
// of all its threads. Goal: the application at most 1.2x the anchor beyond
// monitoring's 5 s and 2 s timers (an allowance printed beside the ratio).
//
//   bench_startup [--runs N] [--sessions N[,N...]] [--program PATH] [--idle-ms
//   MS] [--tab] [--wakeups S]
#include "core/model/DataStores.h"
#include "core/model/Session.h"
#include "core/platform/Defaults.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A child process that is ended (TERM, then KILL) with its owner.
struct Child
{
    pid_t pid = -1;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    bool exited(int timeoutMs)
    {
        const auto start = Clock::now();
        while (pid > 0) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || r < 0) {
                pid = -1;
                return true;
            }
            if (msSince(start) >= timeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void stop(int graceMs = 2000)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        if (!exited(graceMs)) {
            kill(pid, SIGKILL);
            exited(5000);
        }
    }
};

std::vector<char*> cArgs(std::vector<std::string>& args)
{
    std::vector<char*> out;
    for (auto& a : args)
        out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

// Starts a helper that writes one line (a display number, a bus address) to the
// file descriptor named in its arguments by "{fd}", and returns that line.
std::optional<std::string> startReporting(Child& child, std::vector<std::string> args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    for (auto& a : args)
        if (const auto at = a.find("{fd}"); at != std::string::npos)
            a.replace(at, 4, std::to_string(fds[1]));
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setsid();
        auto argv = cArgs(args);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    child.pid = pid;
    std::string line;
    char c;
    pollfd p {fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fds[0]);
    if (line.empty())
        return std::nullopt;
    return line;
}

struct Sample
{
    double mappedMs = 0;
    double idleRssMB = 0;
    double tabRssMB = 0;
    double wakeups = 0;
};

struct Program
{
    std::string name;
    std::vector<std::string> argv;
    bool opensTab = false;
    // Opens its second window when asked by a key (the application); the anchor shows two at once.
    bool opensSecondWindow = false;
};

// Voluntary context switches of each thread of the process, by thread id: each is a sleep that
// ended.
std::map<QString, long> wakeupsByThread(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    std::map<QString, long> counts;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status(tasks.filePath(task + "/status").toStdString());
        std::string key;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:") {
                status >> counts[task];
                break;
            }
            status.ignore(1 << 20, '\n');
        }
    }
    return counts;
}

// The wakeups between two readings: a thread that ended in between takes its last count with it,
// one that started brings all of its own.
long wakeupsBetween(const std::map<QString, long>& before, const std::map<QString, long>& after)
{
    long total = 0;
    for (const auto& [task, count] : after) {
        const auto was = before.find(task);
        total += count - (was == before.end() ? 0 : was->second);
    }
    return total;
}

// One Xvfb, one session bus and the fresh home folder every start of both
// programs shares.
class Bench
{
public:
    Bench(int idleMs, bool tab, int wakeupSeconds)
        : m_idleMs(idleMs)
        , m_tab(tab)
        , m_wakeupSeconds(wakeupSeconds)
    { }
    ~Bench()
    {
        if (m_x)
            xcb_disconnect(m_x);
    }

    bool start()
    {
        const auto display = startReporting(
            m_xvfb,
            {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1400x900x24", "-nolisten", "tcp", "-noreset"});
        if (!display) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return false;
        }
        m_display = ":" + *display;
        m_bus = startReporting(m_dbus, {"dbus-daemon", "--session", "--nofork", "--print-address={fd}"})
                    .value_or("disabled:");
        m_x = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_x)) {
            std::fprintf(stderr, "cannot reach %s\n", m_display.c_str());
            return false;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_delete = atom("WM_DELETE_WINDOW");
        m_netName = atom("_NET_WM_NAME");
        return true;
    }

    // A fresh home with its settings and data folders; with `sessions`, the
    // application's store holds that many saved sessions in 500 folders.
    bool freshHome(int sessions)
    {
        m_home = std::make_unique<QTemporaryDir>();
        const QString home = m_home->path();
        for (const char* sub : {".config", ".local/share/Vornhelm", ".cache", "runtime"})
            QDir().mkpath(home + "/" + sub);
        QFile::setPermissions(home + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (sessions <= 0)
            return true;
        Defaults defaults(home + "/.config/Vornhelm/settings.json");
        QList<Session> list;
        list.reserve(sessions);
        for (int i = 0; i < sessions; ++i) {
            Session s(defaults);
            s.name = QStringLiteral("sw-%1").arg(i);
            s.folder = QStringLiteral("Site %1/Rack %2").arg(i % 25).arg(i % 20);
            s.host = QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256);
            s.username = QStringLiteral("admin");
            list.append(s);
        }
        // The session that --tab opens (the demo set is seeded only into an empty store), and the
        // sidebar as a fresh start lays it out: a start that finds a library chooses another
        // layout, where --tab would not find the filter field.
        defaults.set(QStringLiteral("panelLayout"), QStringLiteral("combinedLeft"));
        list[0].name = QStringLiteral("Demo switch");
        list[0].host = QStringLiteral("demo");
        return DataStores(home + "/.local/share/Vornhelm").saveSessionsFile(list);
    }

    std::optional<Sample> run(const Program& program)
    {
        const std::string home = m_home->path().toStdString();
        std::vector<std::string> env = {
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_RUNTIME_DIR=" + home + "/runtime",
            "DISPLAY=" + m_display,
            "DBUS_SESSION_BUS_ADDRESS=" + m_bus,
            "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
            "SHELL=/bin/bash",
            "LANG=C.UTF-8",
            "QT_QPA_PLATFORM=xcb",
        };
        drainEvents();
        std::vector<std::string> args = program.argv;
        auto argv = cArgs(args);
        auto envp = cArgs(env);
        Child child;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = Clock::now();
        const int spawned = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
            child.pid = -1;
            return std::nullopt;
        }
        const auto window = waitForMap(child);
        if (!window) {
            std::fprintf(stderr, "%s mapped no window\n", program.name.c_str());
            return std::nullopt;
        }
        Sample sample;
        sample.mappedMs = msSince(start);
        waitIdle(child.pid);
        sample.idleRssMB = rssMB(child.pid);
        if (m_tab && program.opensTab) {
            if (openDemoTab(*window, child.pid))
                waitIdle(child.pid);
            else
                std::fprintf(stderr, "the demo tab did not open\n");
        }
        sample.tabRssMB = rssMB(child.pid);
        if (m_wakeupSeconds > 0) {
            if (program.opensSecondWindow) {
                // A click gives the window the keyboard (no window manager runs), then File ▸ New
                // Window's key.
                const std::string key = "env DISPLAY=" + m_display + " xdotool mousemove --window "
                    + std::to_string(*window) + " 700 300 click 1 sleep 0.3 key ctrl+alt+shift+w";
                if (std::system(key.c_str()) != 0 || !waitForMap(child))
                    std::fprintf(stderr, "%s opened no second window\n", program.name.c_str());
                waitIdle(child.pid);
            }
            const auto before = wakeupsByThread(child.pid);
            std::this_thread::sleep_for(std::chrono::seconds(m_wakeupSeconds));
            sample.wakeups = double(wakeupsBetween(before, wakeupsByThread(child.pid)));
        }
        close(*window);
        if (!child.exited(3000))
            child.stop();
        return sample;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    }

    void drainEvents()
    {
        xcb_flush(m_x);
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_x))
            std::free(e);
    }

    // The first top-level window that maps (no window manager runs, so the map is
    // immediate).
    std::optional<xcb_window_t> waitForMap(Child& child)
    {
        const auto start = Clock::now();
        pollfd p {xcb_get_file_descriptor(m_x), POLLIN, 0};
        while (msSince(start) < 60000) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_x)) {
                if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                    const xcb_window_t w = map->window;
                    const bool managed = !map->override_redirect && map->event == m_root;
                    std::free(e);
                    if (managed)
                        return w;
                    continue;
                }
                std::free(e);
            }
            if (xcb_connection_has_error(m_x) || child.exited(0))
                return std::nullopt;
            poll(&p, 1, 50);
        }
        return std::nullopt;
    }

    static long cpuTicks(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            return -1;
        // After the name: state, then fields 4..; utime and stime are fields 14
        // and 15.
        std::vector<std::string> fields;
        std::string field;
        for (char c : line.substr(close + 2)) {
            if (c == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        if (fields.size() < 13)
            return -1;
        return std::stol(fields[11]) + std::stol(fields[12]);
    }

    // Idle: no CPU time used for `m_idleMs` (at most 30 s).
    void waitIdle(pid_t pid) const
    {
        const auto start = Clock::now();
        auto quietSince = Clock::now();
        long last = cpuTicks(pid);
        while (msSince(start) < 30000 && msSince(quietSince) < m_idleMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const long now = cpuTicks(pid);
            if (now != last) {
                last = now;
                quietSince = Clock::now();
            }
        }
    }

    static double rssMB(pid_t pid)
    {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        long kb = 0;
        while (rollup >> key) {
            if (key == "Rss:") {
                rollup >> kb;
                break;
            }
            rollup.ignore(1 << 20, '\n');
        }
        return kb / 1024.0;
    }

    void close(xcb_window_t window)
    {
        xcb_client_message_event_t ev {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = m_protocols;
        ev.data.data32[0] = m_delete;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(m_x);
    }

    // The demo session's name typed into the sidebar filter, then a double-click
    // on the one match. The window's title names the selected tab, so a changed
    // title shows that the tab opened.
    bool openDemoTab(xcb_window_t window, pid_t pid)
    {
        const std::string before = title(window);
        // Two runs of xdotool: "type" takes every word after it as text.
        auto xdotool = [this](const std::string& args) {
            return std::system(("env DISPLAY=" + m_display + " xdotool " + args).c_str()) == 0;
        };
        const std::string in = "--window " + std::to_string(window);
        if (!xdotool("mousemove " + in + " 120 121 click 1 sleep 0.3 type --delay 20 'Demo switch'"))
            return false;
        // A large library takes a moment to filter.
        waitIdle(pid);
        if (!xdotool("mousemove " + in + " 90 161 click --repeat 2 --delay 80 1"))
            return false;
        const auto start = Clock::now();
        while (msSince(start) < 10000) {
            if (title(window) != before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string title(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, m_netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string text;
        if (reply) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return text;
    }

    int m_idleMs;
    bool m_tab;
    int m_wakeupSeconds;
    Child m_xvfb;
    Child m_dbus;
    std::string m_display;
    std::string m_bus;
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_delete = 0;
    xcb_atom_t m_netName = 0;
    std::unique_ptr<QTemporaryDir> m_home;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv)
{
    // The anchor of --wakeups: Qt's least idle program with two main windows.
    if (argc == 2 && std::strcmp(argv[1], "--minimal-window") == 0) {
        QApplication app(argc, argv);
        QMainWindow first;
        QMainWindow second;
        first.resize(800, 600);
        second.resize(800, 600);
        first.show();
        second.show();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    int runs = 5;
    int wakeupSeconds = 0;
    int idleMs = 1000;
    bool tab = false;
    std::vector<int> sessionCounts = {0, 10000};
    std::string program = VORNHELM_EXECUTABLE;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--runs") {
            runs = std::max(1, next.toInt());
            ++i;
        } else if (a == "--idle-ms") {
            idleMs = std::max(100, next.toInt());
            ++i;
        } else if (a == "--sessions") {
            sessionCounts.clear();
            for (const QString& n : next.split(','))
                sessionCounts.push_back(n.toInt());
            ++i;
        } else if (a == "--program") {
            program = next.toStdString();
            ++i;
        } else if (a == "--tab") {
            tab = true;
        } else if (a == "--wakeups") {
            wakeupSeconds = std::max(1, next.toInt());
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--sessions N[,N...]] [--program "
                         "PATH] [--idle-ms MS] [--tab] [--wakeups S]\n",
                         argv[0]);
            return 2;
        }
    }
    if (wakeupSeconds == 0 && QStandardPaths::findExecutable("xterm").isEmpty()) {
        std::fprintf(stderr, "xterm is not installed (scripts/setup installs it)\n");
        return 1;
    }

    Bench bench(idleMs, tab, wakeupSeconds);
    if (!bench.start())
        return 1;
    // The anchor: xterm, or with --wakeups the minimal window.
    const Program xterm = wakeupSeconds > 0
        ? Program {"minimal", {QCoreApplication::applicationFilePath().toStdString(), "--minimal-window"}}
        : Program {"xterm", {"xterm"}};
    const Program vornhelm {"vornhelm", {program}, true, wakeupSeconds > 0};
    std::printf("load average at start: %s\n", loadAverage().c_str());
    int failures = 0;
    for (const int sessions : sessionCounts) {
        if (!bench.freshHome(sessions)) {
            std::fprintf(stderr, "cannot write the sessions store\n");
            return 1;
        }
        // First starts: seeding and migrations of a fresh settings file, and a warm
        // disk cache.
        bench.run(xterm);
        bench.run(vornhelm);
        std::map<std::string, std::vector<Sample>> samples;
        for (int r = 0; r < runs; ++r) {
            // Alternate which program goes first, so that neither always follows the
            // other.
            const bool xtermFirst = r % 2 == 0;
            for (const Program* p : {xtermFirst ? &xterm : &vornhelm, xtermFirst ? &vornhelm : &xterm}) {
                if (auto s = bench.run(*p))
                    samples[p->name].push_back(*s);
                else
                    ++failures;
            }
        }
        auto column = [&](const std::string& name, double Sample::*field) {
            std::vector<double> v;
            for (const Sample& s : samples[name])
                v.push_back(s.*field);
            return median(v);
        };
        const double xMap = column(xterm.name, &Sample::mappedMs);
        const double vMap = column("vornhelm", &Sample::mappedMs);
        const double xRss = column(xterm.name, &Sample::idleRssMB);
        const double vRss = column("vornhelm", &Sample::idleRssMB);
        std::printf("\n%d saved sessions, median of %d (load %s)\n", sessions, runs, loadAverage().c_str());
        std::printf("  %-9s exec -> mapped %8.1f ms   idle RSS %7.1f MB\n", xterm.name.c_str(), xMap, xRss);
        std::printf("  %-9s exec -> mapped %8.1f ms   idle RSS %7.1f MB", "vornhelm", vMap, vRss);
        if (tab)
            std::printf("   with one tab %7.1f MB", column("vornhelm", &Sample::tabRssMB));
        std::printf("\n  ratio     exec -> mapped %8.2f x    idle RSS %7.2f x\n", xMap > 0 ? vMap / xMap : 0,
                    xRss > 0 ? vRss / xRss : 0);
        std::printf("  vornhelm runs, ms:");
        for (const Sample& s : samples["vornhelm"])
            std::printf(" %.0f", s.mappedMs);
        std::printf("   %s runs, ms:", xterm.name.c_str());
        for (const Sample& s : samples[xterm.name])
            std::printf(" %.0f", s.mappedMs);
        std::printf("\n");
        if (wakeupSeconds > 0) {
            const double xWake = column(xterm.name, &Sample::wakeups);
            const double vWake = column("vornhelm", &Sample::wakeups);
            // Monitoring's check and file timers fire every 5 s and 2 s while it runs.
            const double allowance = wakeupSeconds / 5.0 + wakeupSeconds / 2.0;
            std::printf(
                "  wakeups over %d s with two windows: minimal window %.0f, vornhelm %.0f; ratio %.2f x, "
                "beyond monitoring's timers (%.0f) %.2f x\n",
                wakeupSeconds, xWake, vWake, xWake > 0 ? vWake / xWake : 0, allowance,
                xWake > 0 ? std::max(0.0, vWake - allowance) / xWake : 0);
        }
        std::fflush(stdout);
    }
    std::printf("\nload average at end: %s\n", loadAverage().c_str());
    return failures == 0 ? 0 : 1;
}
