// The Compose editor on a 1 MB configuration of 20,000 lines, shown in its panel: one typed key
// until the event loop is idle again (the model updated, the marks and the line numbers redrawn),
// against a bare QPlainTextEdit with the same text and the same key. And the issue scan of that
// text against perl counting its user-perceived characters (`perl -CSD -ne '$n += () = /\X/g'`).
// In the same run. Goals: a key under a frame ("keyMs" <= 16.7) and at most 1.5x the bare editor
// ("vsBare"); the scan at most 1x perl ("vsPerl"). The "Cpu" counters give the main thread's CPU
// time of the same keys, steadier than wall time on a loaded machine.
#include "core/app/AppModel.h"
#include "core/compose/CharacterChecks.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/compose/ComposePane.h"
#include "gui/compose/ComposeTextView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <chrono>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The main thread's CPU time: what a key costs, apart from waiting for a core on a busy machine.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct KeyTimes
{
    double wall = 0;
    double cpu = 0;
};

struct Setup
{
    QTemporaryDir dir;
    QString text;
    QString path;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;
};

Setup& setup()
{
    static Setup* made = [] {
        auto* s = new Setup;
        QStringList lines;
        for (int i = 0; lines.size() < 20000; ++i) {
            lines << QStringLiteral("interface GigabitEthernet%1/0/%2").arg(i / 48 % 9).arg(i % 48)
                  << QStringLiteral(
                         " description \u201Cuplink to rack %1\u201D \u2014 port %2 of the distribution pair")
                         .arg(i % 400)
                         .arg(i % 48)
                  << QStringLiteral(" switchport trunk allowed vlan 10,20,30,40,%1").arg(100 + i % 800)
                  << QStringLiteral("!");
        }
        s->text = lines.join(u'\n');
        // About 1 MB.
        while (s->text.toUtf8().size() < 1024 * 1024)
            s->text += QStringLiteral("\n! padding line for the megabyte");
        s->path = s->dir.filePath(QStringLiteral("config.txt"));
        QFile file(s->path);
        file.open(QIODevice::WriteOnly);
        file.write(s->text.toUtf8());
        s->defaults = std::make_unique<Defaults>(s->dir.filePath(QStringLiteral("settings.json")));
        QDir().mkpath(s->dir.filePath(QStringLiteral("data")));
        s->model = std::make_unique<AppModel>(*s->defaults, s->dir.filePath(QStringLiteral("data")),
                                              s->dir.filePath(QStringLiteral("former.json")));
        return s;
    }();
    return *made;
}

// Typing keys in the middle of a line near the middle of the text, until nothing is left to do.
// Each batch types into a line of its own, the same line in both editors: keys that pile up on one
// line make it the widest, and then every key also resizes the horizontal scroll bar.
KeyTimes keySeconds(QPlainTextEdit& editor, int batch, int keys)
{
    const QTextBlock line
        = editor.document()->findBlockByNumber(editor.document()->blockCount() / 2 + batch * 4);
    QTextCursor cursor(line);
    cursor.setPosition(line.position() + line.length() / 2);
    editor.setTextCursor(cursor);
    editor.setFocus();
    QApplication::processEvents();
    KeyTimes total;
    for (int i = 0; i < keys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        const auto start = Clock::now();
        const double cpu = threadSeconds();
        QApplication::sendEvent(&editor, &press);
        QApplication::sendEvent(&editor, &release);
        editor.viewport()->repaint();
        QApplication::processEvents();
        total.wall += since(start);
        total.cpu += threadSeconds() - cpu;
    }
    return {total.wall / keys, total.cpu / keys};
}

void BM_ComposeEditorKey(benchmark::State& state)
{
    Setup& s = setup();
    ComposeState::Services services;
    services.defaults = s.defaults.get();
    services.dataFolder = s.dir.filePath(QStringLiteral("data"));
    services.clock = std::make_shared<SystemWaitScheduler>();
    services.tabs = &s.model->tabsAndWindows();
    ComposeState compose(services);
    compose.setText(s.text);
    ComposePane pane(compose, *s.defaults, s.model->tabsAndWindows(), s.model->sheetRequests(), false);
    pane.resize(1000, 400);
    pane.show();
    QApplication::processEvents();

    QPlainTextEdit bare;
    bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    bare.setFont(pane.editor()->font());
    bare.setPlainText(s.text);
    bare.resize(1000, 300);
    bare.show();
    QApplication::processEvents();

    // The two editors take turns, batch by batch, so both see the same machine.
    KeyTimes ours;
    KeyTimes plain;
    int batch = 0;
    for (auto _ : state) {
        const KeyTimes one = keySeconds(*pane.editor(), batch, 20);
        const KeyTimes other = keySeconds(bare, batch, 20);
        ours.wall += one.wall / state.max_iterations;
        ours.cpu += one.cpu / state.max_iterations;
        plain.wall += other.wall / state.max_iterations;
        plain.cpu += other.cpu / state.max_iterations;
        ++batch;
    }
    state.counters["keyMs"] = benchmark::Counter(ours.wall * 1000);
    state.counters["bareMs"] = benchmark::Counter(plain.wall * 1000);
    state.counters["vsBare"] = benchmark::Counter(plain.wall > 0 ? ours.wall / plain.wall : 0);
    state.counters["keyCpuMs"] = benchmark::Counter(ours.cpu * 1000);
    state.counters["bareCpuMs"] = benchmark::Counter(plain.cpu * 1000);
    state.counters["vsBareCpu"] = benchmark::Counter(plain.cpu > 0 ? ours.cpu / plain.cpu : 0);
}
BENCHMARK(BM_ComposeEditorKey)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IssueScan(benchmark::State& state)
{
    Setup& s = setup();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto issues = CharacterChecks::issues(s.text);
        total += since(start);
        benchmark::DoNotOptimize(issues);
    }
    const double ours = total / double(state.iterations());
    double perl = 0;
    if (!QStandardPaths::findExecutable(QStringLiteral("perl")).isEmpty()) {
        perl = 1e9;
        for (int i = 0; i < 3; ++i) {
            QProcess tool;
            const auto start = Clock::now();
            tool.start(QStringLiteral("perl"),
                       {QStringLiteral("-CSD"), QStringLiteral("-ne"),
                        QStringLiteral("$n += () = /\\X/g; END { print $n }"), s.path});
            tool.waitForFinished(-1);
            perl = std::min(perl, since(start));
        }
    }
    state.counters["vsPerl"] = benchmark::Counter(perl > 0 ? ours / perl : 0);
}
BENCHMARK(BM_IssueScan)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
