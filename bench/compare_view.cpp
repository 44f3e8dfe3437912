// The Compare Configs window on 100,000 rows: showing a result (the list takes the rows and lays out
// the first page) and scrolling down one page, each against a frame (16.7 ms). The rows come from a
// runner of their own, so the diff script's time is not counted.
#include "TestAppModel.h"

#include "core/platform/ScriptSource.h"
#include "gui/compare/CompareConfigsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// BM_ShowResult compares this with the table's row count, so each DiffRow must stay one row in the
// view.
constexpr qint64 rowCount = 100000;

ConfigDiffResult bigResult()
{
    ConfigDiffResult result;
    result.rows.reserve(rowCount);
    for (qint64 i = 0; i < rowCount; ++i) {
        DiffRow row;
        row.id = i;
        const QString line = QStringLiteral(" description port %1 to rack %2").arg(i).arg(i % 40);
        row.left = line;
        row.right = line;
        row.ln = i + 1;
        row.rn = i + 1;
        // Rows 50, 150, 250 and so on up to 99,950 are changed, which makes 1,000 changed rows in
        // 100,000.
        if (i % 100 == 50) {
            row.type = QStringLiteral("chg");
            row.right = line + QStringLiteral(" new");
            // The pieces of a side, joined, must spell that side's text. The flag is true only for
            // the part that differs, here the added " new".
            row.lw = QList<DiffPiece>({{line, false}});
            row.rw = QList<DiffPiece>({{line, false}, {QStringLiteral(" new"), true}});
            ++result.changed;
        }
        result.rows.append(row);
    }
    return result;
}

struct World
{
    TestAppModel app;
    CompiledInScripts scripts;
    const ConfigDiffResult result = bigResult();
};

// Made on the first call, which comes from inside a benchmark, so main's QApplication already
// exists. At namespace scope it would be built before main.
World& world()
{
    static World made;
    return made;
}

// The window on screen with both sides chosen; its comparer answers with the world's result.
std::unique_ptr<CompareConfigsWindow> openWindow(World& w)
{
    // The comparer ignores its three arguments and returns a copy of the ready result. It holds a
    // reference to w, so w must outlive the window.
    auto window = std::make_unique<CompareConfigsWindow>(
        CompareConfigsWindow::Services {w.app.model->tabsAndWindows(),
                                        w.app.defaults,
                                        w.scripts,
                                        {},
                                        {},
                                        [&w](const QString&, const QString&, bool) { return w.result; }});
    window->resize(1100, 700);
    window->show();
    window->state().setSide(CompareState::Which::before, {"before", "a"});
    window->state().setSide(CompareState::Which::after, {"after", "b"});
    return window;
}

void BM_ShowResult(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const auto shown = openWindow(w);
        CompareConfigsWindow& window = *shown;
        window.state().result();
        // Events left over from opening the window run here with the clock stopped; otherwise they
        // could land in the timed part.
        QApplication::processEvents();
        state.ResumeTiming();
        window.state().compare();
        // repaint() paints at once, where update() would only queue it, so drawing the first page
        // is inside the measured time.
        window.rowsView()->viewport()->repaint();
        state.PauseTiming();
        // No events are processed between compare() and this check, so the rows must be in the
        // model when compare() returns. If they came later, the run would end in an error instead
        // of timing an empty table.
        if (window.rowsView()->model()->rowCount() != rowCount)
            state.SkipWithError("the rows did not show");
        state.ResumeTiming();
    }
}

void BM_ScrollPage(benchmark::State& state)
{
    World& w = world();
    const auto shown = openWindow(w);
    CompareConfigsWindow& window = *shown;
    window.state().compare();
    QApplication::processEvents();
    QScrollBar* bar = window.rowsView()->verticalScrollBar();
    for (auto _ : state) {
        // Goes back to the top when the next page would reach the end, so that the bar keeps
        // moving however many iterations the library picks. With a page step of 30 and a maximum
        // of 99,970, 99,930 goes to 99,960, and from there 99,990 is too far, so the next value is
        // 0.
        bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        window.rowsView()->viewport()->repaint();
    }
}

// The count is fixed because the library otherwise repeats until enough timed work has added up,
// and each pass also opens a window off the clock.
BENCHMARK(BM_ShowResult)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
