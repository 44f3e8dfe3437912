// The terminal view under Xvfb: `cat` of a 50 MB file through a local shell in a pseudo-terminal,
// timed to the last byte painted, against xterm on the same file in the same run (both 200×50 on
// the same Xvfb display). Also the longest time a key waited to be handled during the flood.
// Starts its own Xvfb when DISPLAY is not set, and installs xterm from Debian when it is missing.
// Run by hand: build/release/bench_terminal_view
#include "core/session/PTYTransport.h"
#include "gui/terminal/TerminalView.h"

#include <QApplication>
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

#include <cstdio>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

constexpr qint64 fileSize = 50ll << 20;
QTemporaryDir* g_dir = nullptr;
std::map<std::string, double> g_seconds;
double g_worstInputMs = 0;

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

// Sends a harmless key to the view every 100 ms and records how long it waited to be handled.
class InputProbe : public QObject
{
public:
    explicit InputProbe(TerminalView* view)
        : m_view(view)
    {
        connect(view, &TerminalView::sendBytes, this, [this] {
            if (m_posted.isValid()) {
                worstMs = std::max(worstMs, m_posted.nsecsElapsed() / 1e6);
                m_posted.invalidate();
            }
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_posted.start();
            QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
        });
        m_timer.start(100);
    }
    double worstMs = 0;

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
        if (title == "vornhelm-bench-done")
            marked = true;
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
    g_worstInputMs = std::max(g_worstInputMs, probe.worstMs);
    transport.reset();
    return seconds;
}

double runXterm(const QString& file)
{
    QProcess xterm;
    QElapsedTimer clock;
    clock.start();
    xterm.start("xterm", {"-geometry", "200x50", "-sl", "10000", "-e", "cat", file});
    if (!xterm.waitForStarted(10000))
        return 0;
    xterm.waitForFinished(600000);
    return clock.nsecsElapsed() / 1e9;
}

void BM_View(benchmark::State& state, bool colourful)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        const double seconds = runView(file);
        state.SetIterationTime(seconds);
        g_seconds[colourful ? "view colour" : "view plain"] = seconds;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
    state.counters["worstInputMs"] = g_worstInputMs;
}

void BM_Xterm(benchmark::State& state, bool colourful)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        const double seconds = runXterm(file);
        state.SetIterationTime(seconds);
        g_seconds[colourful ? "xterm colour" : "xterm plain"] = seconds;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

BENCHMARK_CAPTURE(BM_View, plain, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Xterm, plain, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_View, colour, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Xterm, colour, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// An Xvfb of our own, ended with the program.
std::unique_ptr<QProcess> startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    auto xvfb = std::make_unique<QProcess>();
    xvfb->setProgram("Xvfb");
    xvfb->setArguments(
        {"-displayfd", QString::number(fds[1]), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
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

void ensureXterm()
{
    if (!QStandardPaths::findExecutable("xterm").isEmpty())
        return;
    std::printf("Installing xterm from Debian for the comparison...\n");
    QStringList command {"apt-get", "install", "-y", "-qq", "--no-install-recommends", "xterm"};
    if (getuid() != 0)
        command.prepend("sudo");
    QProcess::execute(command.takeFirst(), command);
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
    ensureXterm();
    {
        // The application ends before its display does.
        QApplication app(argc, argv);
        QTemporaryDir dir;
        g_dir = &dir;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        for (const char* kind : {"plain", "colour"}) {
            const double view = g_seconds[std::string("view ") + kind];
            const double xterm = g_seconds[std::string("xterm ") + kind];
            if (view > 0 && xterm > 0)
                std::printf(
                    "%s: view %.2f s, xterm %.2f s: the view is %.2fx as fast as xterm (goal >= 2x)\n", kind,
                    view, xterm, xterm / view);
        }
        std::printf("Longest wait of a key during the floods: %.1f ms (goal <= 50 ms)\n", g_worstInputMs);
        benchmark::Shutdown();
        g_dir = nullptr;
    }
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return 0;
}
