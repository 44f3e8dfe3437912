#pragma once
// What the benchmarks of terminal views share: the bare view timed on a file, the other terminals
// that stand beside it (started with a script, sized to 200×50 cells, timed by their own shell), an
// Xvfb of their own, and the median. Header only: each bench/*.cpp is a program of its own.
#include "ProcessCpu.h"
#include "core/session/PTYTransport.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/terminal/TerminalView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLayout>
#include <QProcess>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace benchruns {

// The pid of the Xvfb that runOnDisplay started; 0 when the display was given.
inline qint64 g_displayServerPid = 0;

// Runs the event loop until `done()` or `limitMs` have passed, sleeping while nothing is due. A
// processEvents loop with a time limit would spin: Qt drops WaitForMoreEvents when a time is given,
// and the spinning thread takes processor time from the shell and the X server it waits for.
inline void waitUntil(const std::function<bool()>& done, int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMs);
    while (!done() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// User and system time of process `pid` in seconds: its own, or that of the children it has
// waited for; -1 when it cannot be read.
inline double processSeconds(qint64 pid, bool children = false)
{
    const qint64 ticks = pid > 0 ? benchcpu::cpuTicks(QString::number(pid), children) : -1;
    return ticks < 0 ? -1 : double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// What a timed stream cost beside its wall time: the main thread's processor time and sleeps, the
// event loop's passes, and the processor time of the cat (through the shell that waited for it)
// and of the X server.
struct RunCost
{
    double seconds = 0; // wall time
    double mainSeconds = 0;
    double mainKernelSeconds = 0; // of mainSeconds
    qint64 mainPageFaults = 0;
    double catSeconds = -1;
    double displaySeconds = -1;
    qint64 loopPasses = 0;
    qint64 sleeps = 0;
    qint64 viewPaints = 0;
};

// Measures a RunCost from construction to finish(); the shell's pid comes when it is known.
class CostMeter
{
public:
    CostMeter()
        : m_display(processSeconds(g_displayServerPid))
    {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_watch, [this] { ++m_passes; });
        getrusage(RUSAGE_THREAD, &m_start);
    }
    void setShell(qint64 pid) { m_shell = pid; }
    RunCost finish(qint64 viewPaints) const
    {
        rusage end {};
        getrusage(RUSAGE_THREAD, &end);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        RunCost cost;
        cost.mainSeconds = seconds(end.ru_utime) + seconds(end.ru_stime) - seconds(m_start.ru_utime)
            - seconds(m_start.ru_stime);
        cost.mainKernelSeconds = seconds(end.ru_stime) - seconds(m_start.ru_stime);
        cost.mainPageFaults = (end.ru_minflt + end.ru_majflt) - (m_start.ru_minflt + m_start.ru_majflt);
        cost.sleeps = end.ru_nvcsw - m_start.ru_nvcsw;
        cost.loopPasses = m_passes;
        cost.viewPaints = viewPaints;
        cost.catSeconds = processSeconds(m_shell, true);
        const double display = processSeconds(g_displayServerPid);
        if (display >= 0 && m_display >= 0)
            cost.displaySeconds = display - m_display;
        return cost;
    }

private:
    QObject m_watch;
    rusage m_start {};
    double m_display = -1;
    qint64 m_shell = 0;
    qint64 m_passes = 0;
};

// The view, telling when a paint has finished.
class TimedView : public TerminalView
{
public:
    using TerminalView::TerminalView;
    std::function<void()> afterPaint;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        TerminalView::paintEvent(event);
        if (afterPaint)
            afterPaint();
    }
};

// The bare view, 200×50, and a shell that cats the file and then sets a title as the end mark;
// seconds to the paint after the mark.
// `attach` may add observers to the view for the run (kept until it ends). With a `host`, the view
// goes into the host's layout and the host's window (no margins of its own) is shown, sized to
// hold the view at 200×50. With a `font`, the view draws in it instead of its own default font.
// With `cost`, what the stream cost beside its time.
inline double runView(const QString& file,
                      const std::function<std::unique_ptr<QObject>(TerminalView&)>& attach = {},
                      QWidget* host = nullptr, const std::optional<QFont>& font = std::nullopt,
                      RunCost* cost = nullptr)
{
    TerminalScreen screen(200, 50);
    screen.setScrollbackLimit(10000);
    TimedView view(&screen);
    if (font)
        view.setTerminalFont(*font);
    const QSizeF cell = view.cellSize();
    const QSize size(int(200 * cell.width()) + view.verticalScrollBar()->sizeHint().width() + 1,
                     int(50 * cell.height()) + 1);
    if (host && host->layout()) {
        host->layout()->addWidget(&view);
        const QMargins room = host->layout()->contentsMargins();
        host->window()->resize(size.grownBy(room));
        host->window()->show();
    } else {
        view.resize(size);
        view.show();
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();

    bool marked = false;
    bool painted = false;
    double seconds = 0;
    qint64 paints = 0;
    QElapsedTimer clock;
    QObject watch;
    view.afterPaint = [&] {
        ++paints;
        if (marked && !painted) {
            painted = true;
            seconds = clock.nsecsElapsed() / 1e9;
        }
    };
    QObject::connect(&screen, &TerminalScreen::titleChanged, &watch, [&](const QString& title) {
        // The end mark may come in a read of its own, after the last output was painted: one more
        // paint tells that everything before it is on screen.
        if (title == "vornhelm-bench-done") {
            marked = true;
            view.viewport()->update();
        }
    });

    const std::unique_ptr<QObject> attached = attach ? attach(view) : nullptr;
    auto transport = std::make_unique<PTYTransport>(
        "/bin/sh",
        QStringList {"-c", "cat '" + file + "'; printf '\\033]2;vornhelm-bench-done\\007'; sleep 30"});
    transport->onData = [&](const QByteArray& bytes) { screen.feed(bytes); };

    transport->onClose = [](const QString&) {};
    std::optional<CostMeter> meter;
    if (cost)
        meter.emplace();
    clock.start();
    transport->start(200, 50);
    if (meter)
        meter->setShell(transport->pid());
    waitUntil([&] { return painted; }, 600000);
    if (meter) {
        *cost = meter->finish(paints);
        cost->seconds = seconds;
    }
    transport.reset();
    return seconds;
}

// Another terminal: how to start it with a command, and whether it draws with OpenGL.
struct Anchor
{
    const char* name;
    const char* program;
    QStringList (*arguments)(const QStringList& command);
    bool gl = false;
};

inline const Anchor kAnchors[] = {
    {"xterm", "xterm",
     [](const QStringList& c) {
         return QStringList {"-geometry", "200x50", "-sl", "10000", "-e"} + c;
     }},
    {"konsole", "konsole",
     [](const QStringList& c) {
         return QStringList {"--separate", "-p", "TerminalColumns=200", "-p", "TerminalRows=50", "-e"} + c;
     }},
    {"xfce4-terminal", "xfce4-terminal",
     [](const QStringList& c) {
         return QStringList {"--disable-server", "--geometry=200x50", "-x"} + c;
     }},
    {"qterminal", "qterminal",
     [](const QStringList& c) {
         return QStringList {"-e", c.join(' ')};
     }},
    {"alacritty", "alacritty",
     [](const QStringList& c) {
         return QStringList {"-o", "window.dimensions.columns=200", "-o", "window.dimensions.lines=50", "-e"}
         + c;
     },
     true},
    {"kitty", "kitty",
     [](const QStringList& c) {
         return QStringList {"-o", "initial_window_width=200c", "-o", "initial_window_height=50c"} + c;
     },
     true},
};

inline QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

inline int runXdotool(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess p;
    p.start("xdotool", arguments);
    p.waitForFinished(5000);
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

// Brings the window of `pid` to 200×50 cells, as the shell in it reports its size in `sizeFile`.
inline void sizeWindow(qint64 pid, const QString& sizeFile)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const QByteArray size = readSmallFile(sizeFile);
        if (size == "50 200")
            return;
        QByteArray windows;
        runXdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}, &windows);
        const QByteArray window = windows.split('\n').value(0).trimmed();
        const QList<QByteArray> rc = size.split(' ');
        if (window.isEmpty() || rc.size() != 2 || rc[0].toInt() <= 0 || rc[1].toInt() <= 0) {
            usleep(50000);
            continue;
        }
        QByteArray geometry;
        runXdotool({"getwindowgeometry", "--shell", QString::fromLatin1(window)}, &geometry);
        int width = 0;
        int height = 0;
        for (const QByteArray& line : geometry.split('\n')) {
            if (line.startsWith("WIDTH="))
                width = line.mid(6).toInt();
            if (line.startsWith("HEIGHT="))
                height = line.mid(7).toInt();
        }
        // Cells scale with the window; what is not cells (menus, borders) stays.
        const double cellWidth = double(width) / rc[1].toInt();
        const double cellHeight = double(height) / rc[0].toInt();
        runXdotool({"windowsize", QString::fromLatin1(window),
                    QString::number(int(width + (200 - rc[1].toInt()) * cellWidth)),
                    QString::number(int(height + (50 - rc[0].toInt()) * cellHeight))});
        usleep(300000);
    }
}

// Seconds the terminal took to cat the file, by the shell's clock inside it; 0 when it failed.
// Works in a folder of its own under `workRoot`.
inline double runAnchor(const Anchor& anchor, const QString& workRoot, const QString& file, std::string* size)
{
    const QString work = QDir(workRoot).filePath(QString::fromLatin1(anchor.name));
    QDir().mkpath(work);
    for (const char* name : {"go", "size", "took"})
        QFile::remove(work + "/" + name);
    // Reports its size until told to go; then the time of the cat in nanoseconds. A file of its own,
    // so that no terminal has to split a command line.
    const QString script = work + "/run.sh";
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly))
        return 0;
    scriptFile.write(
        QStringLiteral("cd '%1'; until [ -e go ]; do stty size > size.new && mv size.new size; sleep "
                       "0.05; done; stty size > size; t0=$(date +%s%N); cat '%2'; t1=$(date +%s%N); "
                       "echo $((t1 - t0)) > took\n")
            .arg(work, file)
            .toUtf8());
    scriptFile.close();
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (anchor.gl)
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    // Each terminal starts with its own default settings.
    environment.insert("XDG_CONFIG_HOME", work + "/config");
    terminal.setProcessEnvironment(environment);
    terminal.setProgram(QString::fromLatin1(anchor.program));
    terminal.setArguments(anchor.arguments({"/bin/sh", script}));
    terminal.setStandardOutputFile(QProcess::nullDevice());
    terminal.setStandardErrorFile(QProcess::nullDevice());
    terminal.start();
    if (!terminal.waitForStarted(10000))
        return 0;
    sizeWindow(terminal.processId(), work + "/size");
    *size = readSmallFile(work + "/size").toStdString();
    QFile go(work + "/go");
    go.open(QIODevice::WriteOnly);
    go.close();
    QElapsedTimer clock;
    clock.start();
    // A terminal that ends without the result has failed.
    while (!QFile::exists(work + "/took") && clock.elapsed() < 900000
           && terminal.state() == QProcess::Running)
        terminal.waitForFinished(50);
    usleep(100000);
    const double seconds = readSmallFile(work + "/took").toLongLong() / 1e9;
    terminal.terminate();
    if (!terminal.waitForFinished(5000))
        terminal.kill();
    terminal.waitForFinished(5000);
    return seconds;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// An Xvfb of our own, ended with the program.
inline std::unique_ptr<QProcess> startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    auto xvfb = std::make_unique<QProcess>();
    xvfb->setProgram("Xvfb");
    xvfb->setArguments(
        {"-displayfd", QString::number(fds[1]), "-screen", "0", "3000x2000x24", "-nolisten", "tcp"});
    xvfb->setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    xvfb->start();
    ::close(fds[1]);
    char number[16] = {};
    const ssize_t n = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (n <= 0)
        return nullptr;
    const QByteArray display = QByteArray(number, n).trimmed();
    // The socket can show up a moment after the number was written.
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists("/tmp/.X11-unix/X" + display) && wait.elapsed() < 5000)
        usleep(20000);
    usleep(200000);
    // On a busy machine the first connections can still be refused: wait until a client gets in.
    for (int tries = 0; tries < 50; ++tries) {
        QProcess probe;
        probe.start("xdpyinfo", {"-display", ":" + QString::fromLatin1(display)});
        if (!probe.waitForStarted(2000))
            break; // no xdpyinfo: go on as before
        probe.waitForFinished(5000);
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            break;
        usleep(100000);
    }
    qputenv("DISPLAY", ":" + display);
    return xvfb;
}

// Runs `body` with a QApplication on the display (an Xvfb of our own when DISPLAY is not set) and a
// temporary folder; the application ends before its display does. Returns the program's status.
inline int runOnDisplay(int argc, char** argv, const std::function<void(QTemporaryDir& dir)>& body)
{
    std::unique_ptr<QProcess> xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb = startXvfb();
        if (!xvfb) {
            std::fprintf(stderr, "Could not start Xvfb\n");
            return 1;
        }
        g_displayServerPid = xvfb->processId();
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        body(dir);
    }
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return 0;
}

} // namespace benchruns
