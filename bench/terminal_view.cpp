// The terminal view under Xvfb: `cat` of a 50 MB file through a local shell in a pseudo-terminal,
// timed to the last byte painted, against the terminals a Linux user would pick instead, each on
// the same file, 200×50, on the same Xvfb display, in the same run: xterm, konsole, xfce4-terminal
// (VTE), qterminal, alacritty and kitty, those that are installed (scripts/setup installs them).
// alacritty and kitty draw with OpenGL: under Xvfb that is Mesa's software renderer.
// The other terminals time the cat inside themselves (shell clock before and after), once their
// window holds 200×50 cells (sized with xdotool where no option does it). Also how long a key waited
// to be handled by the view during the floods: median, 95th percentile and longest.
// Runs alternate which side goes first: the view, then the others; then the others in reverse, then
// the view. VORNHELM_BENCH_ROUNDS sets the number of rounds per file (2 unless set).
// Starts its own Xvfb when DISPLAY is not set. Run by hand: build/release/bench_terminal_view
#include "core/session/PTYTransport.h"
#include "gui/terminal/TerminalView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr qint64 fileSize = 50ll << 20;
QTemporaryDir* g_dir = nullptr;
// Seconds of every run, by terminal and file.
std::map<std::string, std::vector<double>> g_seconds;
std::vector<double> g_inputMs;

QString makeFile(bool colourful)
{
    const QString path = g_dir->filePath(colourful ? "colour.txt" : "plain.txt");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    int line = 0;
    while (block.size() < (1 << 20)) {
        if (colourful) {
            block += "\x1b[1;32mGigabitEthernet1/0/" + QByteArray::number(line % 48)
                + "\x1b[0m  \x1b[33mconnected\x1b[0m" + "    \x1b[36m" + QByteArray::number(line % 4094)
                + "\x1b[0m  a-full  a-1000  10/100/1000BaseTX " + "\x1b[38;5;"
                + QByteArray::number(line % 256) + "m" + QByteArray(40 + line % 90, 'x') + "\x1b[0m\r\n";
        } else {
            block += "Line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog "
                + QByteArray(20 + line % 120, 'a' + line % 26) + "\n";
        }
        ++line;
    }
    for (qint64 written = 0; written < fileSize; written += block.size())
        file.write(block);
    return path;
}

// Sends a harmless key to the view every 20 ms and records how long each waited to be handled.
class InputProbe : public QObject
{
public:
    explicit InputProbe(TerminalView* view)
        : m_view(view)
    {
        connect(view, &TerminalView::sendBytes, this, [this] {
            if (m_posted.isValid()) {
                g_inputMs.push_back(m_posted.nsecsElapsed() / 1e6);
                m_posted.invalidate();
            }
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_posted.start();
            QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
        });
        m_timer.start(20);
    }

private:
    TerminalView* m_view;
    QTimer m_timer;
    QElapsedTimer m_posted;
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

// The view and a shell that cats the file and then sets a title as the end mark.
double runView(const QString& file)
{
    TerminalScreen screen(200, 50);
    screen.setScrollbackLimit(10000);
    TimedView view(&screen);
    const QSizeF cell = view.cellSize();
    view.resize(int(200 * cell.width()) + view.verticalScrollBar()->sizeHint().width() + 1,
                int(50 * cell.height()) + 1);
    view.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();

    bool marked = false;
    bool painted = false;
    double seconds = 0;
    QElapsedTimer clock;
    QObject watch;
    view.afterPaint = [&] {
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

    InputProbe probe(&view);
    auto transport = std::make_unique<PTYTransport>(
        "/bin/sh",
        QStringList {"-c", "cat '" + file + "'; printf '\\033]2;vornhelm-bench-done\\007'; sleep 30"});
    transport->onData = [&](const QByteArray& bytes) { screen.feed(bytes); };

    transport->onClose = [](const QString&) {};
    clock.start();
    transport->start(200, 50);
    while (!painted && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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

const Anchor kAnchors[] = {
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

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

int runXdotool(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess p;
    p.start("xdotool", arguments);
    p.waitForFinished(5000);
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

// Brings the window of `pid` to 200×50 cells, as the shell in it reports its size in `sizeFile`.
void sizeWindow(qint64 pid, const QString& sizeFile)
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
double runAnchor(const Anchor& anchor, const QString& file, std::string* size)
{
    const QString work = g_dir->filePath(QString::fromLatin1(anchor.name));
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

std::vector<const Anchor*> installedAnchors()
{
    std::vector<const Anchor*> anchors;
    for (const Anchor& anchor : kAnchors)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(anchor.program)).isEmpty())
            anchors.push_back(&anchor);
    return anchors;
}

void BM_View(benchmark::State& state, bool colourful)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        const double seconds = runView(file);
        state.SetIterationTime(seconds);
        g_seconds[std::string("view ") + (colourful ? "colour" : "plain")].push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void BM_Anchor(benchmark::State& state, const Anchor* anchor, bool colourful)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        std::string size;
        const double seconds = runAnchor(*anchor, file, &size);
        if (seconds <= 0) {
            state.SkipWithError("did not finish");
            return;
        }
        if (size != "50 200")
            state.SetLabel("rows and columns: " + size);
        state.SetIterationTime(seconds);
        g_seconds[std::string(anchor->name) + (colourful ? " colour" : " plain")].push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void registerAll()
{
    const std::vector<const Anchor*> anchors = installedAnchors();
    const int rounds = std::max(1,
                                qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS") > 0
                                    ? qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS")
                                    : 2);
    for (const bool colourful : {false, true}) {
        const char* kind = colourful ? "colour" : "plain";
        for (int round = 0; round < rounds; ++round) {
            auto view = [&] {
                benchmark::RegisterBenchmark((std::string("view ") + kind).c_str(), BM_View, colourful)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            };
            auto others = [&](bool reversed) {
                std::vector<const Anchor*> order = anchors;
                if (reversed)
                    std::reverse(order.begin(), order.end());
                for (const Anchor* anchor : order)
                    benchmark::RegisterBenchmark(
                        (std::string(anchor->name) + " " + kind + (anchor->gl ? " (Mesa software GL)" : ""))
                            .c_str(),
                        BM_Anchor, anchor, colourful)
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond);
            };
            if (round % 2 == 0) {
                view();
                others(false);
            } else {
                others(true);
                view();
            }
        }
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// An Xvfb of our own, ended with the program.
std::unique_ptr<QProcess> startXvfb()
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
    qputenv("DISPLAY", ":" + display);
    return xvfb;
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QProcess> xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb = startXvfb();
        if (!xvfb) {
            std::fprintf(stderr, "Could not start Xvfb\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    {
        // The application ends before its display does.
        QApplication app(argc, argv);
        QTemporaryDir dir;
        g_dir = &dir;
        registerAll();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        std::printf("\nMedian seconds over the rounds; ratio = their time / the view's (goal: >= 3 against "
                    "xterm, > 1 against konsole, xfce4-terminal and qterminal)\n");
        for (const char* kind : {"plain", "colour"}) {
            const double view = median(g_seconds[std::string("view ") + kind]);
            for (const Anchor& anchor : kAnchors) {
                const double other = median(g_seconds[std::string(anchor.name) + " " + kind]);
                if (view > 0 && other > 0)
                    std::printf("%-6s view %6.2f s, %-14s %6.2f s: %5.2fx%s\n", kind, view, anchor.name,
                                other, other / view, anchor.gl ? " (Mesa software GL)" : "");
            }
        }
        std::printf("A key's wait during the floods (%zu keys): median %.1f ms, p95 %.1f ms, longest %.1f ms "
                    "(goal: p95 < 5 ms, longest < 16 ms)\n",
                    g_inputMs.size(), median(g_inputMs), percentile(g_inputMs, 0.95),
                    g_inputMs.empty() ? 0.0 : *std::max_element(g_inputMs.begin(), g_inputMs.end()));
        benchmark::Shutdown();
        g_dir = nullptr;
    }
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return 0;
}
