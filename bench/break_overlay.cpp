// What a break costs while its art plays: one main window of 1440 × 900 under Xvfb with the break
// overlay, a preset without a sign and each of the seven art backgrounds, against two screen-saver
// hacks of xscreensaver (metaballs and galaxy, package xscreensaver-data) in a window of the same
// size on the same display. CPU of the drawing process (user + system, from /proc) and, when the
// benchmark started its own Xvfb, of the X server too, over 60 s each (a hack's as three starts, see
// Starts). Goal: each art at most as much as the lighter hack. Then the art of an inactive
// window (it stands still) against the idle application without a break: goal within 1 % of one core.
// VORNHELM_BENCH_SECONDS sets the measured time (60 unless set), VORNHELM_BENCH_ARTS the arts to run,
// VORNHELM_BENCH_SIGN a sign over them ("brb", "lunch": the art dimmed under the sign, as presets
// with a sign show it). Starts its own Xvfb when DISPLAY is not set. Run by hand:
// build/debug/bench_break_overlay
#include "ProcessCpu.h"
#include "TerminalRuns.h"

#include "core/app/AppModel.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"
#include "core/model/WindowIDs.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/breaktime/BreakArtView.h"
#include "gui/breaktime/BreakTimeOverlay.h"
#include "gui/window/ContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

using namespace benchruns;
using namespace benchcpu;

constexpr int width = 1440;
constexpr int height = 900;
const QString hackFolder = QStringLiteral("/usr/libexec/xscreensaver/");

int measuredSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("VORNHELM_BENCH_SECONDS");
    return seconds > 0 ? seconds : 60;
}

struct Usage
{
    double client = -1;
    // Client and X server together; negative when the server is not ours.
    double withServer = -1;
};

// Percent of one core of `pid` (and of the X server) while the event loop runs `ms`.
Usage measure(const QString& pid, const std::optional<QString>& server, int ms)
{
    const qint64 before = cpuTicks(pid);
    const qint64 serverBefore = server ? cpuTicks(*server) : -1;
    QElapsedTimer measured;
    measured.start();
    settle(ms);
    const qint64 after = cpuTicks(pid);
    const qint64 serverAfter = server ? cpuTicks(*server) : -1;
    const double seconds = double(measured.nsecsElapsed()) / 1e9;
    const auto percent = [&](qint64 ticks) { return percentOfCore(ticks, seconds); };
    Usage usage;
    if (before < 0 || after < 0)
        return usage;
    usage.client = percent(after - before);
    if (serverBefore >= 0 && serverAfter >= 0)
        usage.withServer = percent(after - before + serverAfter - serverBefore);
    return usage;
}

// A main window with the break overlay; `art` empty for no break, `inactive` to leave the window
// without the focus.
Usage runApplication(const QString& art, bool inactive, const std::optional<QString>& server)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    defaults.set(BreakTime::onKey, true);
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    BreakPresetStore store(defaults);
    SystemWaitScheduler clock;
    BreakTime breakTime({defaults, store, clock, {}});
    ContentView window(mainWindowID, model);
    BreakTimeOverlay* overlay = BreakTimeOverlay::install(window, {breakTime, model.tabsAndWindows(), clock});
    window.setGeometry(0, 0, width, height);
    window.show();
    model.tabsAndWindows().setActiveWindowID(mainWindowID);
    if (!inactive) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    settle(1500);
    if (!art.isEmpty()) {
        BreakPreset preset;
        preset.message = qEnvironmentVariable("VORNHELM_BENCH_SIGN", QStringLiteral("hidden"));
        preset.background = art;
        breakTime.start(preset);
        if (inactive)
            QApplication::setActiveWindow(nullptr);
        settle(1000);
        if (!overlay->artView() || overlay->artView()->key() != art
            || overlay->artView()->isPaused() != inactive)
            return {};
    }
    const Usage usage
        = measure(QString::number(QCoreApplication::applicationPid()), server, measuredSeconds() * 1000);
    breakTime.stop();
    settle(500);
    return usage;
}

// One start of a hack, measured for `ms`.
Usage runHack(const QString& hack, const std::optional<QString>& server, int ms)
{
    QProcess process;
    process.start(hackFolder + hack,
                  {QStringLiteral("-geometry"), QStringLiteral("%1x%2+0+0").arg(width).arg(height)});
    if (!process.waitForStarted(5000))
        return {};
    settle(2000);
    const Usage usage = measure(QString::number(process.processId()), server, ms);
    process.terminate();
    process.waitForFinished(3000);
    return usage;
}

void print(const char* name, const Usage& usage)
{
    if (usage.client < 0) {
        std::printf("%-22s  could not run\n", name);
        return;
    }
    if (usage.withServer >= 0)
        std::printf("%-22s  %6.2f %% of one core   with the X server %6.2f %%\n", name, usage.client,
                    usage.withServer);
    else
        std::printf("%-22s  %6.2f %% of one core\n", name, usage.client);
    std::fflush(stdout);
}

// A hack draws a scene picked at random (galaxy: one to five galaxies, picked again for each new
// universe, which costs less as its stars spread out), and what a core gives a process drifts with
// the machine's other work: one start read twice another. Each hack runs as three starts sharing the
// measured time, galaxy's spread over the run (before the arts, halfway, after them), and its figure
// is their mean.
constexpr int hackStarts = 3;

struct Starts
{
    QList<Usage> each;

    Usage mean() const
    {
        Usage mean {0, 0};
        for (const Usage& usage : each) {
            if (usage.client < 0)
                return {};
            mean.client += usage.client / double(each.size());
            mean.withServer = usage.withServer >= 0 && mean.withServer >= 0
                ? mean.withServer + usage.withServer / double(each.size())
                : -1;
        }
        return each.isEmpty() ? Usage() : mean;
    }
    void print(const QString& hack) const
    {
        ::print(qPrintable(QStringLiteral("xscreensaver ") + hack), mean());
        QStringList figures;
        for (const Usage& usage : each)
            figures.append(QString::number(usage.withServer >= 0 ? usage.withServer : usage.client, 'f', 2));
        std::printf("%-22s  its starts: %s\n", "", qPrintable(figures.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The X server's own time counts too when it is ours.
    const bool ownServer = qEnvironmentVariableIsEmpty("DISPLAY");
    return runOnDisplay(argc, argv, [&](QTemporaryDir&) {
        std::optional<QString> server;
        if (ownServer) {
            QProcess pgrep;
            // The Xvfb that runOnDisplay started is a child of this process.
            pgrep.start(QStringLiteral("pgrep"),
                        {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid()),
                         QStringLiteral("-x"), QStringLiteral("Xvfb")});
            pgrep.waitForFinished(3000);
            const QString pid = QString::fromLocal8Bit(pgrep.readAllStandardOutput()).trimmed();
            if (!pid.isEmpty())
                server = pid;
        }
        const QString sign = qEnvironmentVariable("VORNHELM_BENCH_SIGN");
        std::printf("Break art at %d × %d, %d s each%s\n", width, height, measuredSeconds(),
                    sign.isEmpty() ? "" : qPrintable(QStringLiteral(", under the sign ") + sign));
        const int hackMs = measuredSeconds() * 1000 / hackStarts;
        Starts metaballs;
        for (int start = 0; start < hackStarts; ++start)
            metaballs.each.append(runHack(QStringLiteral("metaballs"), server, hackMs));
        metaballs.print(QStringLiteral("metaballs"));
        // VORNHELM_BENCH_ARTS picks some of the arts ("starfield,clock"); all when unset.
        const QStringList picked
            = QString::fromLocal8Bit(qgetenv("VORNHELM_BENCH_ARTS")).split(',', Qt::SkipEmptyParts);
        QStringList arts;
        for (const QString& art : BreakPreset::artBackgrounds())
            if (picked.isEmpty() || picked.contains(art))
                arts.append(art);
        Starts galaxy;
        galaxy.each.append(runHack(QStringLiteral("galaxy"), server, hackMs));
        QList<std::pair<QString, Usage>> measured;
        for (const QString& art : arts) {
            const Usage usage = runApplication(art, false, server);
            print(qPrintable(art), usage);
            measured.append({art, usage});
            if (measured.size() == (arts.size() + 1) / 2)
                galaxy.each.append(runHack(QStringLiteral("galaxy"), server, hackMs));
        }
        while (galaxy.each.size() < hackStarts)
            galaxy.each.append(runHack(QStringLiteral("galaxy"), server, hackMs));
        galaxy.print(QStringLiteral("galaxy"));
        const bool withServer = metaballs.mean().withServer >= 0 && galaxy.mean().withServer >= 0;
        const auto total = [withServer](const Usage& u) { return withServer ? u.withServer : u.client; };
        const double lighter = std::min(total(metaballs.mean()), total(galaxy.mean()));
        int over = 0;
        for (const auto& [art, usage] : measured)
            if (usage.client < 0 || total(usage) > lighter)
                ++over;
        const Usage idle = runApplication(QString(), false, server);
        print("idle, no break", idle);
        const Usage inactive = runApplication(QStringLiteral("starfield"), true, server);
        print("inactive starfield", inactive);
        std::printf("\nGoal: each art at most the lighter hack (%.2f %%%s): %s\n", lighter,
                    withServer ? " with the X server" : "", over == 0 ? "met" : "missed");
        std::printf("Goal: an inactive window within 1 %% of the idle application (%.2f %% above): %s\n",
                    inactive.client - idle.client, inactive.client - idle.client <= 1.0 ? "met" : "missed");
    });
}
