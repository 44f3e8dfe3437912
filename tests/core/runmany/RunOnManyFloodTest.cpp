#include "SocatProcess.h"
#include "TestAppModel.h"

#include "core/platform/ScriptSource.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

// A command whose answer runs to megabytes, from fake devices on loopback that flood it as fast as
// their terminal takes it: no script call may grow with the output, or the call that ends the
// command runs past the script's time limit and the device never ends.
namespace {

const QString fakeCli = QStringLiteral(VORNHELM_SOURCE_DIR "/tests/support/fake-cli");

QByteArray listing(qint64 size, qint64* lines)
{
    QByteArray text;
    text.reserve(size + 128);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral(
                    "GigabitEthernet1/0/%1 is up, line protocol is up (connected)  input rate %2 bits/sec\n")
                    .arg(i % 48 + 1)
                    .arg(i * 7919 % 1000000)
                    .toLatin1();
    *lines = text.count('\n');
    return text;
}

TEST(RunOnManyFlood, MegabytesOfOutputEndOkWithinAShortScriptTimeLimit)
{
    QTemporaryDir dir;
    qint64 lines = 0;
    const QByteArray text = listing(6 * 1000 * 1000, &lines);
    QFile stream(dir.filePath("stream.txt"));
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly) && stream.write(text) == text.size());
    stream.close();
    SocatProcess socat;
    const quint16 port = SocatProcess::freePort();
    ASSERT_TRUE(socat.start({QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port),
                             QStringLiteral("EXEC:/bin/sh %1 stream flood-sw %2,pty,setsid,ctty,stderr")
                                 .arg(fakeCli, stream.fileName())},
                            QStringLiteral("listening on")))
        << socat.diagnostics().toStdString();

    TestAppModel app;
    QTemporaryDir logs;
    app.defaults.set(QStringLiteral("logFolderPath"), logs.path());
    TabsAndWindows::OpenHooks hooks = app.model->tabsAndWindows().openHooks();
    hooks.makeTab = [&app](const Session& session) {
        TabServices services;
        services.defaults = &app.defaults;
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  done(std::nullopt);
              };
        return TerminalSession::create(session, services);
    };
    app.model->tabsAndWindows().setOpenHooks(hooks);
    QList<Session> sessions;
    QSet<QUuid> ids;
    for (const char* name : {"flood-1", "flood-2"}) {
        Session s = app.make(name);
        s.proto = ConnProtocol::raw;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        sessions.append(s);
        ids.insert(s.id);
    }
    app.model->sessionLibrary().setSessions(sessions);
    SystemWaitScheduler clock;
    CompiledInScripts scripts;
    // A fifth of the program’s own limit: megabytes joined in one call take longer than that.
    RunOnManyModel model({app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(), scripts,
                          clock, std::chrono::milliseconds(100)});

    model.startRun(ids, {QStringLiteral("show stream")}, true, 2, 60, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 120000));
    for (const RunOnManyRow& row : model.rows().rows()) {
        EXPECT_EQ(row.status.toStdString(), "ok")
            << row.name.toStdString() << ": " << row.message.toStdString();
        EXPECT_EQ(row.lines, lines) << row.name.toStdString();
    }
    for (const char* name : {"flood-1.txt", "flood-2.txt"}) {
        QFile file(QDir(model.folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray transcript = file.readAll();
        const qsizetype at = transcript.indexOf("\n=== show stream ===\n");
        ASSERT_GE(at, 0) << name;
        // The whole listing, without the echo, the device's line ends or the prompt.
        const QByteArray output = transcript.mid(at + 21);
        EXPECT_TRUE(output == text) << name << ": " << output.size() << " bytes of " << text.size();
    }
}

} // namespace
