#include "ManualWaitScheduler.h"
#include "QtPrinters.h"
#include "TestAppModel.h"

#include "core/bars/CheatStore.h"
#include "core/import/ImportApplier.h"
#include "core/import/ImportMatch.h"
#include "core/import/LastImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

Session session(ConnProtocol proto, const QString& host, const QString& user, int port)
{
    Session s;
    s.proto = proto;
    s.host = host;
    s.username = user;
    s.port = port;
    return s;
}

Session serial(const QString& device, int baud)
{
    Session s;
    s.proto = ConnProtocol::serial;
    s.serial.device = device;
    s.serial.baud = baud;
    return s;
}

CommandItem command(const QString& name, const QString& text)
{
    CommandItem c;
    c.name = name;
    c.text = text;
    return c;
}

CommandBar bar(const QString& name, const QList<std::pair<QString, QString>>& buttons)
{
    CommandBar b;
    b.name = name;
    for (const auto& [label, text] : buttons) {
        BarButton button;
        button.label = label;
        button.text = text;
        b.buttons.append(button);
    }
    return b;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An application model with an applier on a clock the test sets.
struct ApplyWorld
{
    TestAppModel app;
    ImportApplier applier {app.model->sessionLibrary(), app.model->commandLibrary(), app.model->buttonBars(),
                           ImportApplier::Services {app.defaults, app.model->stores(), *app.clock}};

    ApplyWorld()
    {
        app.clock->setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()));
        app.model->commandLibrary().setCommands({});
        app.model->buttonBars().setBars({});
    }
    QString data(const QString& name) const { return app.model->stores().filePath(name); }
    QString backups() const { return QDir(app.model->stores().folder()).filePath(QStringLiteral("Backups")); }
    QString apply(const QList<Session>& sessions, const QList<CommandBar>& bars = {},
                  const QList<CommandItem>& commands = {}, const QString& source = {}, int needPassword = 0,
                  int cheats = 0)
    {
        const auto summary = applier.applyImport(sessions, bars, commands, source, needPassword, cheats);
        EXPECT_TRUE(summary.has_value()) << summary.error().toStdString();
        return summary.value_or(QString());
    }
};

} // namespace

TEST(ImportMatchTest, TellsWhatIsAlreadySaved)
{
    const auto saved = existingSessionKeys(
        {session(ConnProtocol::ssh, QStringLiteral("core-sw1"), QStringLiteral("admin"), 22),
         serial(QStringLiteral("/dev/TTYUSB0"), 9600)});
    struct Case
    {
        Session found;
        bool isSaved;
    } cases[] = {
        {session(ConnProtocol::sftp, QStringLiteral(" Core-SW1 "), QStringLiteral("Admin\t"), 22), true},
        {session(ConnProtocol::ssh, QStringLiteral("core-sw1"), QStringLiteral("admin"), 2222), false},
        {session(ConnProtocol::telnet, QStringLiteral("core-sw1"), QStringLiteral("admin"), 22), false},
        {session(ConnProtocol::ssh, QStringLiteral("core-sw1"), QStringLiteral("root"), 22), false},
        {serial(QStringLiteral("/dev/ttyUSB0"), 115200), true},
        {serial(QStringLiteral("/dev/ttyUSB1"), 9600), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saved.contains(importMatchKey(c.found)), c.isSaved)
            << importMatchKey(c.found).toStdString();

    CommandBar core = bar(QStringLiteral("Core"), {{"ver", "show version"}});
    CommandBar other = core;
    other.visible = false;
    other.buttons[0].appendEnter = false;
    other.buttons[0].color = QStringLiteral("red");
    other.buttons[0].lineDelayMs = 300;
    EXPECT_EQ(barMatchKey(other), barMatchKey(core));
    EXPECT_NE(barMatchKey(bar(QStringLiteral("Core"), {{"ver", "show ver"}})), barMatchKey(core));
    EXPECT_EQ(barMatchKey(bar(QStringLiteral("Empty"), {})), QStringLiteral("Empty"));
    EXPECT_EQ(commandMatchKey(command(QStringLiteral("n"), QStringLiteral("t"))),
              QStringLiteral("General\u0001n\u0001t"));
}

TEST(ImportApplierTest, SummariesSayWhatWasAddedAndSkipped)
{
    ApplyWorld w;
    EXPECT_EQ(w.apply({}), QStringLiteral("Imported nothing."));
    EXPECT_EQ(w.apply({}, {}, {}, QStringLiteral("PuTTY")), QStringLiteral("Imported nothing from PuTTY."));
    EXPECT_EQ(w.apply({Session()}, {}, {command(QStringLiteral("a"), QStringLiteral("x"))}),
              QStringLiteral("Imported 1 session, 1 command."));

    // Two commands saved already; three sessions and one new bar.
    w.app.model->commandLibrary().setCommands({command(QStringLiteral("c1"), QStringLiteral("x")),
                                               command(QStringLiteral("c2"), QStringLiteral("y"))});
    EXPECT_EQ(w.apply({Session(), Session(), Session()},
                      {bar(QStringLiteral("Core"), {{"v", "show version"}})},
                      {command(QStringLiteral("c1"), QStringLiteral("x")),
                       command(QStringLiteral("c2"), QStringLiteral("y"))},
                      QStringLiteral("PuTTY")),
              QStringLiteral(
                  "Imported 3 sessions, 1 button bar from PuTTY. Skipped 2 that were already in Vornhelm."));
    EXPECT_EQ(
        w.apply({Session(), Session()}, {}, {}, {}, 2),
        QStringLiteral("Imported 2 sessions. 2 had a saved password there — Vornhelm asks for it on the "
                       "first connect."));
    // The same command twice in one import, and a cheat sheet already present.
    EXPECT_EQ(w.apply({}, {},
                      {command(QStringLiteral("n"), QStringLiteral("t")),
                       command(QStringLiteral("n"), QStringLiteral("t"))}),
              QStringLiteral("Imported 1 command. Skipped 1 that was already in Vornhelm."));
    EXPECT_EQ(w.apply({}, {}, {}, {}, 0, 3),
              QStringLiteral("Imported nothing. Skipped 3 that were already in Vornhelm."));
    EXPECT_EQ(w.app.model->commandLibrary().commands().size(), 3);
    EXPECT_EQ(w.app.model->buttonBars().bars().size(), 1);
}

TEST(ImportApplierTest, CheatSheetsAlreadyPresentAreCountedNotAdded)
{
    QTemporaryDir dir;
    ManualWaitScheduler clock;
    CheatStore store({dir.path(), clock, [] {
                          return std::optional<QByteArray>("[{\"name\":\"OSPF\",\"text\":\"show ip ospf\"}]");
                      }});
    ASSERT_EQ(store.sheets().size(), 1);
    const int present
        = addImportedCheatSheets({{QStringLiteral("OSPF"), QStringLiteral("show ip ospf")},
                                  {QStringLiteral("OSPF"), QStringLiteral("show ip ospf neighbor")},
                                  {QStringLiteral("BGP"), QStringLiteral("show bgp summary")}},
                                 store);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(store.sheets().size(), 3);
    EXPECT_EQ(store.sheets()[1].name, QStringLiteral("OSPF"));
    EXPECT_EQ(store.sheets()[1].text, QStringLiteral("show ip ospf neighbor"));
    EXPECT_FALSE(store.sheets()[1].starter);
    EXPECT_TRUE(store.sheets()[1].folder.isEmpty());
}

TEST(ImportApplierTest, BackupsKeepTheTenNewestAndShareASecond)
{
    ApplyWorld w;
    w.app.model->sessionLibrary().setSessions({Session()});
    w.app.model->stores().waitForWrites();
    QDir().mkpath(w.backups());
    QFile readme(QDir(w.backups()).filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();

    for (int i = 0; i < 11; ++i) {
        if (i > 0)
            w.app.clock->advance(60 * 1000);
        w.apply({});
    }
    QStringList entries = QDir(w.backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(entries.size(), 11) << entries.join(u' ').toStdString();
    EXPECT_EQ(entries.first(), QStringLiteral("before-import-2026-03-04T05-07-07Z"));
    EXPECT_EQ(entries.last(), QStringLiteral("readme.txt"));
    EXPECT_EQ(QFileInfo(w.backups()).permissions() & 0x0077, 0);
    const QString newest = QDir(w.backups()).filePath(QStringLiteral("before-import-2026-03-04T05-16-07Z"));
    EXPECT_EQ(QFileInfo(newest).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(newest + QStringLiteral("/sessions.json")).permissions() & 0x0077, 0);

    // The same second again: the folder keeps the copies of the first apply.
    const QByteArray before = fileBytes(newest + QStringLiteral("/sessions.json"));
    w.apply({Session(), Session()});
    w.apply({});
    EXPECT_EQ(fileBytes(newest + QStringLiteral("/sessions.json")), before);
    EXPECT_EQ(QDir(w.backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 11);
}

TEST(ImportApplierTest, NothingIsImportedWhenTheBackupFails)
{
    ApplyWorld w;
    w.apply({Session()});
    const QByteArray record = *w.app.defaults.data(QStringLiteral("lastImport"));
    QDir(w.backups()).removeRecursively();
    QFile blocker(w.backups());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.app.model->stores().waitForWrites();
    const QByteArray sessions = fileBytes(w.data(QStringLiteral("sessions.json")));
    const QByteArray commands = fileBytes(w.data(QStringLiteral("commands.json")));
    const QByteArray bars = fileBytes(w.data(QStringLiteral("button-bars.json")));

    const auto outcome = w.applier.applyImport({Session()}, {bar(QStringLiteral("B"), {{"a", "b"}})},
                                               {command(QStringLiteral("c"), QStringLiteral("d"))}, {}, 0, 0);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().startsWith(QStringLiteral("Couldn’t back up before importing: ")));
    EXPECT_TRUE(outcome.error().endsWith(QStringLiteral(". Nothing was imported.")));
    w.app.model->stores().waitForWrites();
    EXPECT_EQ(fileBytes(w.data(QStringLiteral("sessions.json"))), sessions);
    EXPECT_EQ(fileBytes(w.data(QStringLiteral("commands.json"))), commands);
    EXPECT_EQ(fileBytes(w.data(QStringLiteral("button-bars.json"))), bars);
    EXPECT_EQ(*w.app.defaults.data(QStringLiteral("lastImport")), record);
}

TEST(ImportApplierTest, EachStoreIsWrittenOncePerApplyAndUndo)
{
    ApplyWorld w;
    QSignalSpy sessions(&w.app.model->sessionLibrary(), &SessionLibrary::sessionsChanged);
    QSignalSpy commands(&w.app.model->commandLibrary(), &CommandLibrary::commandsChanged);
    QSignalSpy bars(&w.app.model->buttonBars(), &ButtonBars::barsChanged);
    QSignalSpy changed(&w.applier, &ImportApplier::lastImportChanged);
    w.apply({Session(), Session()},
            {bar(QStringLiteral("A"), {{"a", "b"}}), bar(QStringLiteral("B"), {{"a", "b"}})},
            {command(QStringLiteral("c"), QStringLiteral("d"))});
    EXPECT_EQ(sessions.size(), 1);
    EXPECT_EQ(commands.size(), 1);
    EXPECT_EQ(bars.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(w.applier.hasLastImport());
    w.applier.undoLastImport();
    EXPECT_EQ(sessions.size(), 2);
    EXPECT_EQ(commands.size(), 2);
    EXPECT_EQ(bars.size(), 2);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(w.applier.hasLastImport());
}

TEST(ImportApplierTest, LastImportIsStoredAsFixedBytes)
{
    const LastImport record {QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30, 500), QTimeZone::utc()),
                             {QUuid(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000000a}"))},
                             {},
                             {QUuid(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000000c}"))},
                             QStringLiteral("Imported 1 session, 1 command.")};
    const QByteArray golden
        = "{\"bars\":[],\"commands\":[\"0A1B2C3D-0000-4000-8000-00000000000C\"],\"date\":90.5,"
          "\"sessions\":[\"0A1B2C3D-0000-4000-8000-00000000000A\"],\"summary\":\"Imported 1 "
          "session, 1 command.\"}";
    EXPECT_EQ(record.toBytes(), golden);
    EXPECT_EQ(LastImport::fromBytes(golden), record);
    EXPECT_FALSE(LastImport::fromBytes("{\"bars\":[],\"commands\":[],\"date\":1,\"sessions\":[]}"));
    EXPECT_FALSE(LastImport::fromBytes(
        "{\"bars\":[],\"commands\":[],\"date\":\"x\",\"sessions\":[],\"summary\":\"\"}"));
}

TEST(ImportApplierTest, UndoRemovesWhatTheLastImportAdded)
{
    ApplyWorld w;
    Session kept;
    kept.name = QStringLiteral("kept");
    w.app.model->sessionLibrary().setSessions({kept});
    Session a, b;
    w.apply({a, b}, {bar(QStringLiteral("A"), {{"a", "1"}}), bar(QStringLiteral("B"), {{"b", "2"}})},
            {command(QStringLiteral("c"), QStringLiteral("d"))});
    ASSERT_EQ(w.app.model->sessionLibrary().sessions().size(), 3);
    // The user deletes one imported session and one imported bar.
    w.app.model->sessionLibrary().setSessions(w.app.model->sessionLibrary().sessions().mid(0, 2));
    w.app.model->buttonBars().setBars(w.app.model->buttonBars().bars().mid(0, 1));
    EXPECT_EQ(w.applier.undoLastImport(),
              QStringLiteral("Removed the last import (1 session, 2 button bars, 1 command)."));
    ASSERT_EQ(w.app.model->sessionLibrary().sessions().size(), 1);
    EXPECT_EQ(w.app.model->sessionLibrary().sessions()[0].name, QStringLiteral("kept"));
    EXPECT_TRUE(w.app.model->buttonBars().bars().isEmpty());
    EXPECT_TRUE(w.app.model->commandLibrary().commands().isEmpty());
    EXPECT_EQ(w.applier.undoLastImport(), QString());

    // An empty apply replaces the record; its undo leaves the earlier import in place.
    w.apply({Session()});
    w.apply({});
    EXPECT_EQ(w.applier.undoLastImport(), QStringLiteral("Removed the last import (0 sessions)."));
    EXPECT_EQ(w.app.model->sessionLibrary().sessions().size(), 2);

    // An undecodable record stays.
    w.app.defaults.set(QStringLiteral("lastImport"), QByteArray("{\"date\":1}"));
    EXPECT_EQ(w.applier.undoLastImport(), QString());
    EXPECT_TRUE(w.applier.hasLastImport());
}
