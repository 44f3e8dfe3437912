// Dragging a colour in Settings ▸ Terminal Colors re-colours every open tab at each step. Here 20
// tabs, each with 10,000 lines of scrollback and its own 800×480 view on screen, use one user scheme
// whose background changes 300 times at 60 Hz through the same path as the editor (the store's list
// replaced, then announced). Each change is timed on the main thread's CPU clock from the change to
// the last of the 20 views painted. In the same run, the anchor: one full repaint of the same 20
// views. Goals: every change under a frame (16.7 ms) and at most 1.5× the full repaint
// ("worstVsRepaint"). Also printed: the worst of the repaints themselves, and the most a change
// spent before the first view painted (the palettes handed to the screens), and whether the
// changes' processor time strays with this process's own doing: the page faults in all changes, and
// how often the worst change was taken off the processor by the system (each time it comes back to
// caches other programs have used). Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/Theme.h"
#include "core/themes/ThemeStore.h"
#include "gui/terminal/TerminalView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int tabCount = 20;
constexpr int changeCount = 300;
constexpr double frameMs = 1000.0 / 60;
const QString schemeName = QStringLiteral("Bench Scheme");

rusage threadUsage()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts paint events that reach the views' viewports.
class PaintCounter : public QObject
{
public:
    int painted = 0;
    int target = 0;
    QEventLoop* waiting = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The loop ends after the paint that reached the target has finished.
        if (event->type() == QEvent::Paint && ++painted >= target && waiting)
            QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
        return false;
    }
};

struct Tabs
{
    // The user's schemes, which the tabs follow; they outlive the tabs.
    QTemporaryDir folder;
    ThemeStore store {folder.path(), Defaults::shared()};
    std::vector<std::shared_ptr<TerminalSession>> sessions;
    std::vector<std::unique_ptr<TerminalView>> views;
    PaintCounter counter;

    Tabs()
    {
        Theme scheme = Theme::named(QStringLiteral("Dracula"), store.custom());
        scheme.name = schemeName;
        store.setCustom({scheme});
        Session session;
        session.name = QStringLiteral("switch");
        session.themeName = schemeName;
        QByteArray output;
        for (int line = 0; line < 10'100; ++line)
            output += "\x1b[32mGi1/0/" + QByteArray::number(line % 48) + "\x1b[0m  connected  "
                + QByteArray::number(line % 4094) + "  a-full a-1000 10/100/1000BaseTX line "
                + QByteArray::number(line) + "\r\n";
        for (int i = 0; i < tabCount; ++i) {
            TabServices services;
            services.defaults = &Defaults::shared();
            services.themes = &store;
            auto tab = TerminalSession::create(session, services);
            tab->screen().feed(output);
            auto view = std::make_unique<TerminalView>(&tab->screen());
            view->resize(800, 480);
            view->viewport()->installEventFilter(&counter);
            view->show();
            sessions.push_back(std::move(tab));
            views.push_back(std::move(view));
        }
        waitForPaints(tabCount);
    }

    // Runs the event loop until `count` more viewport paints happened; false after 5 s without. The
    // loop sleeps while it waits (the views' frame timers), so the wait costs no CPU time.
    bool waitForPaints(int count)
    {
        counter.target = counter.painted + count;
        QEventLoop loop;
        counter.waiting = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (counter.painted < counter.target)
            loop.exec();
        counter.waiting = nullptr;
        return counter.painted >= counter.target;
    }
};

Tabs* g_tabs = nullptr;
std::vector<double> g_repaintMs;

void FullRepaint(benchmark::State& state)
{
    for (auto _ : state) {
        const double start = threadMs();
        for (auto& view : g_tabs->views)
            view->viewport()->update();
        if (!g_tabs->waitForPaints(tabCount)) {
            state.SkipWithError("the views did not repaint");
            return;
        }
        const double ms = threadMs() - start;
        g_repaintMs.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
}

void SchemeDrag(benchmark::State& state)
{
    ThemeStore& store = g_tabs->store;
    std::vector<double> changeMs;
    std::vector<double> propagationMs; // the part before any view paints: the new palettes set
    long faults = 0;
    long worstSwitches = 0; // involuntary, in the change that took longest
    for (auto _ : state) {
        changeMs.clear();
        propagationMs.clear();
        faults = 0;
        double worst = 0;
        QElapsedTimer pace;
        pace.start();
        for (int step = 0; step < changeCount; ++step) {
            // The next change comes one frame after the last one began, as a drag's moves do.
            if (const qint64 early = qint64(step * frameMs) - pace.elapsed(); early > 0) {
                QEventLoop loop;
                QTimer::singleShot(int(early), &loop, &QEventLoop::quit);
                loop.exec();
            }
            const rusage before = threadUsage();
            const double start = threadMs();
            QList<Theme> list = store.custom();
            list.first().background = quint32(0x202030 + (step % 32) * 0x010101);
            store.setCustom(list);
            store.announce();
            propagationMs.push_back(threadMs() - start);
            if (!g_tabs->waitForPaints(tabCount)) {
                state.SkipWithError("a change did not repaint every view");
                return;
            }
            changeMs.push_back(threadMs() - start);
            const rusage after = threadUsage();
            faults += after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
            if (changeMs.back() > worst) {
                worst = changeMs.back();
                worstSwitches = after.ru_nivcsw - before.ru_nivcsw;
            }
        }
        double total = 0;
        for (double ms : changeMs)
            total += ms;
        state.SetIterationTime(total / 1e3);
    }
    std::sort(changeMs.begin(), changeMs.end());
    std::sort(g_repaintMs.begin(), g_repaintMs.end());
    const double repaint = g_repaintMs.empty() ? 0 : g_repaintMs[g_repaintMs.size() / 2];
    state.counters["medianChangeMs"] = changeMs[changeMs.size() / 2];
    state.counters["p95ChangeMs"] = changeMs[changeMs.size() * 95 / 100];
    state.counters["worstChangeMs"] = changeMs.back();
    state.counters["medianVsRepaint"] = repaint > 0 ? changeMs[changeMs.size() / 2] / repaint : 0;
    state.counters["fullRepaintMs"] = repaint;
    state.counters["worstVsRepaint"] = repaint > 0 ? changeMs.back() / repaint : 0;
    // How far the anchor itself strays on this machine, and the worst change's work outside
    // painting.
    state.counters["worstRepaintMs"] = g_repaintMs.empty() ? 0 : g_repaintMs.back();
    state.counters["worstPropagationMs"] = *std::max_element(propagationMs.begin(), propagationMs.end());
    state.counters["changePageFaults"] = double(faults);
    state.counters["worstChangeSwitches"] = double(worstSwitches);
}

BENCHMARK(FullRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(SchemeDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The scheme store lives in a throw-away data folder.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    Tabs tabs;
    g_tabs = &tabs;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
