#include "SocatProcess.h"
#include "SshServer.h"
#include "TestAppModel.h"

#include "core/platform/ScriptSource.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// Runs on many real peers on loopback: fake devices served by socat on a terminal of their own, a
// private sshd whose ForceCommand is the same fake device, and the demo switch. The engine, the
// compiled-in script, the tabs and their transports are the program's own.
namespace {

const QString fakeCli = QStringLiteral(VORNHELM_SOURCE_DIR "/tests/support/fake-cli");

// One fake device profile on a port of its own; every connection gets a new device.
struct FakeDevice
{
    SocatProcess socat;
    quint16 port = 0;

    bool start(const QString& profile, const QString& name)
    {
        port = SocatProcess::freePort();
        return socat.start(
            {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port),
             QStringLiteral("EXEC:/bin/sh %1 %2 %3,pty,setsid,ctty,stderr").arg(fakeCli, profile, name)},
            QStringLiteral("listening on"));
    }
};

struct LiveRun
{
    TestAppModel app;
    SystemWaitScheduler clock;
    CompiledInScripts scripts;
    QTemporaryDir logs;
    std::unique_ptr<RunOnManyModel> model;

    LiveRun()
    {
        app.defaults.set(QStringLiteral("logFolderPath"), logs.path());
        TabsAndWindows::OpenHooks hooks = app.model->tabsAndWindows().openHooks();
        hooks.makeTab = [this](const Session& session) {
            TabServices services;
            services.defaults = &app.defaults;
            services.passwordLookup
                = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                      done(std::nullopt);
                  };
            return TerminalSession::create(session, services);
        };
        app.model->tabsAndWindows().setOpenHooks(hooks);
        model = std::make_unique<RunOnManyModel>(RunOnManyModel::Services {
            app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(), scripts, clock});
    }

    Session add(const QString& name, ConnProtocol proto, const QString& host, int port)
    {
        Session s = app.make(name);
        s.proto = proto;
        s.host = host;
        s.port = port;
        QList<Session> all = app.model->sessionLibrary().sessions();
        all.append(s);
        app.model->sessionLibrary().setSessions(all);
        return s;
    }
    Session addRaw(const QString& name, const FakeDevice& device)
    {
        return add(name, ConnProtocol::raw, QStringLiteral("127.0.0.1"), device.port);
    }
    QSet<QUuid> all() const
    {
        QSet<QUuid> ids;
        for (const Session& s : app.model->sessionLibrary().sessions())
            ids.insert(s.id);
        return ids;
    }
    bool run(const QStringList& commands, int atOnce, int timeout, int waitMs = 60000)
    {
        model->startRun(all(), commands, true, atOnce, timeout, true);
        return QTest::qWaitFor([&] { return !model->running(); }, waitMs);
    }
    QStringList statuses() const
    {
        QStringList list;
        for (const RunOnManyRow& row : model->rows().rows())
            list.append(row.status);
        return list;
    }
    QStringList messages() const
    {
        QStringList list;
        for (const RunOnManyRow& row : model->rows().rows())
            list.append(row.message);
        return list;
    }
    QString file(const QString& name) const
    {
        QFile f(model->folder() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
};

// What python3's csv module reads from the file, as JSON rows.
QJsonArray csvRows(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  path});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

TEST(RunOnManyLive, FiveRawDevicesOkPagedSlowHangingUpAndAStrangeName)
{
    FakeDevice plain, paging, slow, hangup;
    ASSERT_TRUE(plain.start("plain", "core-sw1")) << plain.socat.diagnostics().toStdString();
    ASSERT_TRUE(paging.start("paging", "edge-sw2"));
    ASSERT_TRUE(slow.start("slow", "slow-sw3"));
    ASSERT_TRUE(hangup.start("hangup", "gone-sw4"));

    LiveRun w;
    w.addRaw("core-sw1", plain);
    w.addRaw("edge-sw2", paging);
    w.addRaw("slow-sw3", slow);
    w.addRaw("gone-sw4", hangup);
    w.addRaw("core/../sw", plain);
    ASSERT_TRUE(w.run({"show version", "show interfaces"}, 5, 5)) << w.statuses().join(", ").toStdString();

    EXPECT_EQ(w.statuses(), QStringList({"ok", "ok", "timeout", "failed", "ok"}))
        << w.messages().join(" | ").toStdString();
    EXPECT_EQ(w.messages()[2], "No prompt came back after “show version” within 5 s.");
    EXPECT_EQ(w.messages()[3], "Couldn’t connect (see the tab for the reason).");
    EXPECT_EQ(w.model->rows().rows()[0].lines, 4 + 25);
    EXPECT_TRUE(w.model->writeError().isEmpty()) << w.model->writeError().toStdString();

    for (const QString& file : {QStringLiteral("core-sw1.txt"), QStringLiteral("edge-sw2.txt")}) {
        const QString text = w.file(file);
        EXPECT_TRUE(text.contains("=== show version ===\nFake IOS Software, Version 15.2(7)E9"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("uptime is 3 weeks"));
        EXPECT_TRUE(text.contains("GigabitEthernet1/0/1 is up"));
        EXPECT_TRUE(text.contains("\nGigabitEthernet1/0/25 is up, line protocol is up (connected)\n"));
        EXPECT_FALSE(text.contains("More")) << text.toStdString();
        EXPECT_FALSE(text.contains("terminal length")) << text.toStdString();
        EXPECT_FALSE(text.contains('\x1b'));
        EXPECT_FALSE(text.contains('\r'));
    }
    EXPECT_TRUE(w.file("edge-sw2.txt").contains("GigabitEthernet1/0/11 is up")) << "the line after a pager";

    // Every file lies in the run's own folder; the strange name among them.
    const QStringList files = QDir(w.model->folder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files,
              QStringList({"commands.txt", "core-sw1.txt", "core_.._sw.txt", "edge-sw2.txt", "gone-sw4.txt",
                           "slow-sw3.txt", "summary.csv"}));
    EXPECT_EQ(QDir(w.logs.path() + "/Runs").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(w.file("core_.._sw.txt").startsWith("Device:   core/../sw\n"));

    const QJsonArray rows = csvRows(w.model->folder() + "/summary.csv");
    ASSERT_EQ(rows.size(), 6) << w.file("summary.csv").toStdString();
    EXPECT_EQ(rows[0].toArray(),
              QJsonArray({"device", "host", "status", "seconds", "lines", "file", "message"}));
    const QStringList transcripts
        = {"core-sw1.txt", "edge-sw2.txt", "slow-sw3.txt", "gone-sw4.txt", "core_.._sw.txt"};
    const QList<RunOnManyRow>& engineRows = w.model->rows().rows();
    for (int i = 0; i < engineRows.size(); ++i) {
        const RunOnManyRow& row = engineRows[i];
        EXPECT_EQ(rows[i + 1].toArray(),
                  QJsonArray({row.name, row.host, row.status, QString::number(row.seconds),
                              QString::number(row.lines), transcripts[i], row.message}))
            << i;
    }
}

TEST(RunOnManyLive, OverSshWithAForcedDeviceAndAKey)
{
    SshServer server;
    server.addOption(QStringLiteral("ForceCommand /bin/sh %1 plain ssh-sw5").arg(fakeCli));
    QString error;
    if (!server.start(&error))
        GTEST_SKIP() << error.toStdString();

    LiveRun w;
    Session s = w.add("ssh-sw5", ConnProtocol::ssh, server.host(), server.port());
    s.username = server.userName();
    s.auth = SSHAuthMethod::publicKey;
    s.identityFile = server.clientKey();
    s.extraOptions
        = QStringLiteral("UserKnownHostsFile %1\nGlobalKnownHostsFile /dev/null\nStrictHostKeyChecking yes\n"
                         "IdentityAgent none\nIdentitiesOnly yes")
              .arg(server.knownHostsFile());
    w.app.model->sessionLibrary().setSessions({s});
    ASSERT_TRUE(w.run({"show version", "show clock"}, 1, 20));
    EXPECT_EQ(w.statuses(), QStringList({"ok"})) << w.messages().join(" | ").toStdString();
    const QString text = w.file("ssh-sw5.txt");
    EXPECT_TRUE(text.contains("ssh-sw5 uptime is 3 weeks")) << text.toStdString();
    EXPECT_TRUE(text.contains("=== show clock ===\n*09:30:00.000 UTC Wed May 1 2024\n"));
}

TEST(RunOnManyLive, TwoDemoSwitches)
{
    LiveRun w;
    w.add("Demo A", ConnProtocol::ssh, QStringLiteral("demo"), 22);
    w.add("Demo B", ConnProtocol::telnet, QStringLiteral("demo"), 23);
    ASSERT_TRUE(w.run({"show version"}, 2, 30));
    EXPECT_EQ(w.statuses(), QStringList({"ok", "ok"})) << w.messages().join(" | ").toStdString();
    for (const QString& file : {QStringLiteral("Demo A.txt"), QStringLiteral("Demo B.txt")}) {
        const QString text = w.file(file);
        EXPECT_TRUE(text.contains("=== show version ===\nCisco IOS XE Software")) << text.toStdString();
        EXPECT_TRUE(text.contains("demo-sw1 uptime is")) << text.toStdString();
    }
}

TEST(RunOnManyLive, StopMidRun)
{
    FakeDevice slow;
    ASSERT_TRUE(slow.start("slow", "slow-sw"));
    LiveRun w;
    for (const char* name : {"slow-1", "slow-2", "slow-3"})
        w.addRaw(name, slow);
    w.model->startRun(w.all(), {"show version"}, true, 2, 60, true);
    // Both started devices are inside their slow command.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w.app.model->tabsAndWindows().tabs().size() == 2
                && std::all_of(w.app.model->tabsAndWindows().tabs().begin(),
                               w.app.model->tabsAndWindows().tabs().end(),
                               [](const auto& tab) { return tab->outputText().contains("show version"); });
        },
        20000));
    w.model->requestStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.model->running(); }, 5000));
    EXPECT_EQ(w.statuses(), QStringList({"stopped", "stopped", "stopped"}));
    EXPECT_EQ(w.messages(),
              QStringList({"Stopped before the end.", "Stopped before the end.", "Not started."}));
    EXPECT_TRUE(w.app.model->tabsAndWindows().tabs().isEmpty()) << "tabs close as their devices end";
}

} // namespace
