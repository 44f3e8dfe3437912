// The monitoring window's Syslog page with 2,000 received lines while messages keep arriving (ten
// per keystroke, as 100 messages/s under typing at ten keys/s) and a filter is typed one key at a
// time: the main thread's time per keystroke and per message, the page's share of a message (with
// the page minus without it). In the same run, the anchor: `grep -ci` with the same filter over the
// same joined lines (device, space, raw) in one file. Goals: a keystroke at most 1x grep
// ("keyVsGrep") and under a frame (16.7 ms, "keyMs"); a message's page share under a frame.
#include "core/monitoring/MonitoringModel.h"
#include "core/monitoring/SyslogTableModel.h"
#include "core/platform/Defaults.h"
#include "gui/monitoring/SyslogPage.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const QString filterTyped = QStringLiteral("core-sw3 %link");

QString message(int i)
{
    return QStringLiteral("<%1>Mar  1 10:%2:%3 core-sw%4 %LINK-3-UPDOWN: Interface GigabitEthernet1/0/%5, "
                          "changed state to %6")
        .arg(8 + 3 + i % 4)
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 9)
        .arg(i % 48)
        .arg(i % 2 ? QStringLiteral("down") : QStringLiteral("up"));
}

struct Setup
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<MonitoringModel> model;
    int sent = 0;

    Setup()
    {
        MonitoringModel::Environment env;
        env.defaults = &defaults;
        env.logFolder = [this] { return dir.filePath(QStringLiteral("logs")); };
        env.asideFolder = dir.filePath(QStringLiteral("data"));
        env.notify = [](const QString&, const QString&) {};
        env.playSound = [](const QString&) {};
        model = std::make_unique<MonitoringModel>(env);
        MonitorConfig config = model->config();
        config.rules = QList<MonitorRule> {};
        config.syslogSave = false;
        model->setConfig(config);
        while (sent < MonitoringModel::maxSyslogLines)
            receive();
    }

    void receive() { model->handleSyslog(message(sent++), QStringLiteral("192.0.2.10")); }

    // The joined lines as the page searches them.
    QString writeJoined() const
    {
        QFile file(dir.filePath(QStringLiteral("joined.txt")));
        file.open(QIODevice::WriteOnly);
        for (const SyslogLine& line : model->syslog())
            file.write((line.device + QLatin1Char(' ') + line.raw).toUtf8() + '\n');
        return file.fileName();
    }
};

void BM_SyslogPageTyping(benchmark::State& state)
{
    Setup s;
    SyslogPage page(*s.model, [](const QString&) {});
    page.resize(1000, 640);
    page.show();
    QCoreApplication::processEvents();
    double keys = 0;
    double messages = 0;
    int keyCount = 0;
    int messageCount = 0;
    for (auto _ : state) {
        for (qsizetype typed = 1; typed <= filterTyped.size(); ++typed) {
            auto start = Clock::now();
            page.filterField()->setText(filterTyped.left(typed));
            QCoreApplication::processEvents();
            keys += since(start);
            ++keyCount;
            for (int i = 0; i < 10; ++i) {
                start = Clock::now();
                s.receive();
                QCoreApplication::processEvents();
                messages += since(start);
                ++messageCount;
            }
        }
        page.filterField()->clear();
    }
    // The same arrivals without the page: the model's own share.
    double bare = 0;
    page.hide();
    {
        Setup alone;
        for (int i = 0; i < messageCount; ++i) {
            const auto start = Clock::now();
            alone.receive();
            QCoreApplication::processEvents();
            bare += since(start);
        }
    }
    double grep = 0;
    if (!QStandardPaths::findExecutable(QStringLiteral("grep")).isEmpty()) {
        const QString joined = s.writeJoined();
        grep = 1e9;
        for (int i = 0; i < 5; ++i) {
            QProcess tool;
            const auto start = Clock::now();
            tool.start(QStringLiteral("grep"), {QStringLiteral("-ci"), filterTyped, joined});
            tool.waitForFinished(-1);
            grep = std::min(grep, since(start));
        }
    }
    const double perKey = keys / keyCount;
    state.counters["shown"] = benchmark::Counter(page.rows()->rowCount());
    state.counters["keyMs"] = benchmark::Counter(perKey * 1000);
    state.counters["messageMs"] = benchmark::Counter(messages / messageCount * 1000);
    state.counters["pageShareMs"] = benchmark::Counter((messages - bare) / messageCount * 1000);
    state.counters["grepMs"] = benchmark::Counter(grep * 1000);
    state.counters["keyVsGrep"] = benchmark::Counter(grep > 0 ? perKey / grep : 0);
}
BENCHMARK(BM_SyslogPageTyping)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
