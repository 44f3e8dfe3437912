#include "FakeNetBox.h"
#include "FixtureScriptSource.h"
#include "QtPrinters.h"
#include "TestAppModel.h"

#include "core/bars/CheatStore.h"
#include "core/import/ImportApplier.h"
#include "core/platform/ScriptSource.h"
#include "gui/import/ExportView.h"
#include "gui/import/FilePicker.h"
#include "gui/import/ImportView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class FakePicker : public FilePicker
{
public:
    QStringList open;
    QString save;
    int opened = 0;
    QString proposed;

    QStringList openFilesOrFolders(QWidget*, const QString&) override
    {
        ++opened;
        return open;
    }
    QString saveFile(QWidget*, const QString&, const QString& name, const QString&) override
    {
        proposed = name;
        return save;
    }
};

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Session found(const QString& name, const QString& folder, const QString& host)
{
    Session s;
    s.name = name;
    s.folder = folder;
    s.host = host;
    return s;
}

CommandBar bar(const QString& name, int buttons)
{
    CommandBar b;
    b.name = name;
    for (int i = 0; i < buttons; ++i) {
        BarButton button;
        button.label = QStringLiteral("b%1").arg(i);
        button.text = QStringLiteral("t%1").arg(i);
        b.buttons.append(button);
    }
    return b;
}

struct ImportSheetTest : ::testing::Test
{
    TestAppModel app;
    QString home = app.dir.filePath(QStringLiteral("home"));
    CheatStore cheats {
        {app.dir.filePath(QStringLiteral("data")), *app.clock,
         [] { return std::optional<QByteArray>("[{\"name\":\"Starter\",\"text\":\"show run\"}]"); }}};
    ImportApplier applier {app.model->sessionLibrary(), app.model->commandLibrary(), app.model->buttonBars(),
                           ImportApplier::Services {app.defaults, app.model->stores(), *app.clock}};
    CompiledInScripts scripts;
    FakePicker picker;

    std::unique_ptr<ImportView> view()
    {
        QDir().mkpath(home);
        return std::make_unique<ImportView>(ImportSheetState::Services {scripts, app.defaults,
                                                                        app.model->sessionLibrary(), applier,
                                                                        cheats, home},
                                            picker);
    }
    static void waitForReading(ImportView& v)
    {
        EXPECT_TRUE(QTest::qWaitFor([&v] { return !v.state().busy(); }, 20000));
    }
    static QPushButton* buttonNamed(QWidget& v, const char* name)
    {
        return v.findChild<QPushButton*>(QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(ImportSheetTest, AFoundSecureCRTFolderIsReadWithoutAPicker)
{
    auto v = view();
    auto* hint = v->findChild<QLabel*>(QStringLiteral("importTerminalHint"));
    EXPECT_EQ(hint->text(),
              QStringLiteral("Choose its Config folder, Sessions folder, or an exported XML / CSV file."));
    // Without that folder, Choose File… opens the panel.
    ASSERT_TRUE(buttonNamed(*v, "importChooseFile")->isEnabled());
    buttonNamed(*v, "importChooseFile")->click();
    EXPECT_EQ(picker.opened, 1);
    write(home + QStringLiteral("/.vandyke/SecureCRT/Config/Sessions/r1.pdf"), "x");
    write(home + QStringLiteral("/.vandyke/SecureCRT/Config/Sessions/r1.ini"), "S:\"Hostname\"=10.0.0.1\n");
    v->state().setSource(QStringLiteral("SecureCRT"));
    EXPECT_EQ(
        hint->text(),
        QStringLiteral("Found on this computer — click Choose to import it, or pick a different file."));
    buttonNamed(*v, "importChooseFile")->click();
    waitForReading(*v);
    EXPECT_EQ(picker.opened, 1);
    // The folder was read: its one session is in the preview.
    ASSERT_TRUE(v->state().result().has_value());
    ASSERT_EQ(v->state().result()->sessions.size(), 1);
    EXPECT_EQ(v->state().result()->sessions[0].host, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("importPreviewTitle"))->text(),
              QStringLiteral("Import from SecureCRT"));
    buttonNamed(*v, "importBack")->click();
    v->state().setSource(QStringLiteral("PuTTY"));
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Choose a .reg file")));
}

TEST_F(ImportSheetTest, APuTTYExportChosenOpensThePreview)
{
    auto v = view();
    v->findChild<QComboBox*>(QStringLiteral("importTerminal"))->setCurrentText(QStringLiteral("PuTTY"));
    EXPECT_EQ(v->state().source(), QStringLiteral("PuTTY"));
    picker.open
        = {QStringLiteral(VORNHELM_SOURCE_DIR "/tests/core/import/fixtures/terminals/putty-sessions.reg")};
    buttonNamed(*v, "importChooseFile")->click();
    waitForReading(*v);
    ASSERT_TRUE(v->state().result().has_value());
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("importPreviewTitle"))->text(),
              QStringLiteral("Import from PuTTY"));
    // The session behind a local proxy command waits for the user's tick.
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("importTickLine"))->text(),
              QStringLiteral("4 of 5 sessions ticked · 1 runs local commands (unticked)"));
}

TEST_F(ImportSheetTest, AResultWithNothingToAddGivesAMessage)
{
    auto v = view();
    ImportResult onlyCheats;
    onlyCheats.cheatSheets = {{QStringLiteral("OSPF"), QStringLiteral("show ip ospf")}};
    v->state().takeFileResult(onlyCheats);
    EXPECT_FALSE(v->state().result().has_value());
    EXPECT_EQ(v->state().done(), QStringLiteral("Nothing to import was found in that file."));
    auto* alert = v->findChild<QMessageBox*>(QStringLiteral("importAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Nothing to import was found in that file."));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(v->state().done().has_value());
    EXPECT_EQ(v->result(), 0);
    EXPECT_EQ(cheats.sheets().size(), 1);
}

TEST_F(ImportSheetTest, PreviewShowsWhatWasFound)
{
    app.model->sessionLibrary().setSessions(
        {found(QStringLiteral("old1"), QStringLiteral("X"), QStringLiteral("10.0.0.1")),
         found(QStringLiteral("old2"), QStringLiteral("X"), QStringLiteral("10.0.0.2"))});
    auto v = view();
    ImportResult r;
    r.sessions = {found(QStringLiteral("a"), QStringLiteral("site 10"), QStringLiteral("10.0.0.1")),
                  found(QStringLiteral("b"), QStringLiteral("Site 2"), QStringLiteral(" 10.0.0.2 ")),
                  found(QStringLiteral("c"), QStringLiteral("Lab"), QStringLiteral("10.0.0.3")),
                  found(QStringLiteral("d"), QStringLiteral("Lab"), QStringLiteral("10.0.0.4"))};
    r.needPassword = 1;
    r.bars = {bar(QStringLiteral("Core"), 5), bar(QStringLiteral("Edge"), 3)};
    r.skipped = {{QStringLiteral("notes.pdf"), QStringLiteral("Not a format Vornhelm reads.")}};
    v->state().takeFileResult(r);
    ASSERT_TRUE(v->state().result().has_value());
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("importPreviewTitle"))->text(),
              QStringLiteral("Import from files"));
    EXPECT_EQ(
        v->findChild<QLabel*>(QStringLiteral("importTickLine"))->text(),
        QStringLiteral("2 of 4 sessions ticked · 2 already in Vornhelm (unticked) · 1 had a saved password "
                       "(asked on first connect)"));
    auto* tree = v->findChild<QTreeWidget*>(QStringLiteral("importPreviewList"));
    QStringList sections;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        sections << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(sections, (QStringList {"Lab", "Site 2", "site 10", "Button bars", "Not imported"}));
    EXPECT_EQ(tree->topLevelItem(3)->child(0)->text(0), QStringLiteral("2 bars: Core (5), Edge (3)"));
    EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(2), QStringLiteral("already in Vornhelm"));
    EXPECT_EQ(tree->topLevelItem(4)->child(0)->text(0),
              QStringLiteral("notes.pdf — Not a format Vornhelm reads."));

    // Import is enabled while something is ticked or taken.
    QPushButton* import = buttonNamed(*v, "importImport");
    EXPECT_TRUE(import->isEnabled());
    buttonNamed(*v, "importUntickAll")->click();
    EXPECT_TRUE(import->isEnabled());
    tree->topLevelItem(3)->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(v->state().takeBars());
    EXPECT_FALSE(import->isEnabled());
    tree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(import->isEnabled());
    const QSet<QUuid> ticks = v->state().picked();
    buttonNamed(*v, "importBack")->click();
    EXPECT_FALSE(v->state().result().has_value());
    EXPECT_EQ(v->state().picked(), ticks);
    EXPECT_FALSE(v->state().takeBars());
}

TEST_F(ImportSheetTest, ImportCountsCheatSheetsAndUndoShowsAfterIt)
{
    auto v = view();
    EXPECT_TRUE(buttonNamed(*v, "importUndo")->isHidden());
    ImportResult r;
    r.source = QStringLiteral("CSV");
    r.sessions = {found(QStringLiteral("a"), QStringLiteral("Lab"), QStringLiteral("10.0.0.1"))};
    r.cheatSheets = {{QStringLiteral("Starter"), QStringLiteral("show run")},
                     {QStringLiteral("New"), QStringLiteral("x")}};
    v->state().takeFileResult(r);
    buttonNamed(*v, "importImport")->click();
    EXPECT_EQ(v->state().done(),
              QStringLiteral("Imported 1 session from CSV. Skipped 1 that was already in Vornhelm."));
    EXPECT_EQ(cheats.sheets().size(), 2);
    EXPECT_EQ(app.model->sessionLibrary().sessions().size(), 1);
    v->findChild<QMessageBox*>(QStringLiteral("importAlert"))->button(QMessageBox::Ok)->click();
    EXPECT_EQ(v->result(), QDialog::Accepted);

    auto again = view();
    EXPECT_FALSE(buttonNamed(*again, "importUndo")->isHidden());
    buttonNamed(*again, "importUndo")->click();
    EXPECT_EQ(again->state().done(), QStringLiteral("Removed the last import (1 session)."));
    EXPECT_TRUE(app.model->sessionLibrary().sessions().isEmpty());
}

TEST_F(ImportSheetTest, SessionsThatRunLocalCommandsStartUnticked)
{
    const QByteArray config
        = "Host legacy\n  HostName 192.0.2.10\n  ProxyCommand nc %h %p\nHost core\n  HostName 10.0.0.1\n";
    write(home + QStringLiteral("/.ssh/config"), config);
    write(app.dir.filePath(QStringLiteral("other/config")), config);
    auto v = view();
    picker.open = {app.dir.filePath(QStringLiteral("other/config"))};
    buttonNamed(*v, "importCSV")->click();
    waitForReading(*v);
    ASSERT_TRUE(v->state().result().has_value());
    EXPECT_EQ(v->state().picked().size(), 1);
    EXPECT_EQ(v->state().tickLine(),
              QStringLiteral("1 of 2 sessions ticked · 1 runs local commands (unticked)"));
    auto* tree = v->findChild<QTreeWidget*>(QStringLiteral("importPreviewList"));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(2),
              QStringLiteral("Runs commands on this computer: ProxyCommand"));

    buttonNamed(*v, "importBack")->click();
    buttonNamed(*v, "importReadSSHConfig")->click();
    waitForReading(*v);
    ASSERT_TRUE(v->state().result().has_value());
    EXPECT_EQ(v->state().picked().size(), 2);
    EXPECT_EQ(v->state().tickLine(), QStringLiteral("2 of 2 sessions ticked"));
}

TEST_F(ImportSheetTest, NetBoxIsReachedFromConnectAndItsReadLandsAfterBack)
{
    FakeNetBox server;
    server.setDevices(
        {FakeNetBox::device(1, QStringLiteral("core1"), QStringLiteral("Berlin"), QStringLiteral("Core"),
                            QStringLiteral("active"), QStringLiteral("10.0.0.1/24"))});
    auto v = view();
    auto* pages = v->findChild<QStackedWidget*>();
    buttonNamed(*v, "importNetBox")->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("netboxView"));
    QPushButton* read = buttonNamed(*v, "netboxRead");
    EXPECT_FALSE(read->isEnabled());
    QTest::keyClicks(v->findChild<QLineEdit*>(QStringLiteral("netboxAddress")), server.address());
    QTest::keyClicks(v->findChild<QLineEdit*>(QStringLiteral("netboxToken")), QStringLiteral("t"));
    ASSERT_TRUE(read->isEnabled());
    EXPECT_EQ(app.defaults.string(QStringLiteral("netboxURL")), server.address());
    read->click();
    EXPECT_FALSE(read->isEnabled());
    // Back during the read: the start page; the read runs on and its result opens the preview.
    buttonNamed(*v, "netboxBack")->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&v] { return v->state().result().has_value(); }, 30000));
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("importPreviewTitle"))->text(),
              QStringLiteral("Import from NetBox"));
    EXPECT_EQ(v->state().picked().size(), 1);

    // A sheet closed during a read ends it quietly.
    auto closing = view();
    buttonNamed(*closing, "importNetBox")->click();
    QTest::keyClicks(closing->findChild<QLineEdit*>(QStringLiteral("netboxToken")), QStringLiteral("t"));
    buttonNamed(*closing, "netboxRead")->click();
    closing.reset();
    // What the read left queued runs with the sheet gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

TEST_F(ImportSheetTest, TheCSVTemplateIsFixed)
{
    auto v = view();
    picker.save = app.dir.filePath(QStringLiteral("Vornhelm sessions.csv"));
    buttonNamed(*v, "importDownloadTemplate")->click();
    EXPECT_EQ(picker.proposed, QStringLiteral("Vornhelm sessions.csv"));
    const QByteArray bytes = readAll(picker.save);
    EXPECT_EQ(bytes.size(), 193);
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
              QByteArray("fca1e763b13190cea35375249bbc716344b0f3f2e196a7f02965862ae7cae55c"));
    // What the template says reads back as three sessions.
    picker.open = {picker.save};
    buttonNamed(*v, "importCSV")->click();
    waitForReading(*v);
    ASSERT_TRUE(v->state().result().has_value());
    EXPECT_EQ(v->state().result()->sessions.size(), 3);
}

namespace {

struct ExportTest : ImportSheetTest
{
    FixtureScriptSource noScripts;
    QDateTime now = QDateTime::currentDateTimeUtc();

    std::unique_ptr<ExportView> exportView(const ScriptSource& source)
    {
        return std::make_unique<ExportView>(
            ExportView::Services {app.model->sessionLibrary(), app.model->commandLibrary(),
                                  app.model->buttonBars(), cheats, source, picker, [this] { return now; }});
    }
    QJsonObject written() const
    {
        const QJsonObject file = QJsonDocument::fromJson(readAll(picker.save)).object();
        return file.value(QStringLiteral("backup")).toObject();
    }
};

} // namespace

TEST_F(ExportTest, TheBackupHoldsWhatIsTicked)
{
    CommandItem show;
    show.name = QStringLiteral("Version");
    show.text = QStringLiteral("show version");
    app.model->commandLibrary().setCommands({show});
    CommandBar b = bar(QStringLiteral("Core"), 2);
    b.buttons[0].commandID = show.id;
    b.buttons[1].commandID = QUuid::createUuid();
    app.model->buttonBars().setBars({b});
    CheatSheet mine;
    mine.name = QStringLiteral("Mine");
    mine.text = QStringLiteral("ping");
    cheats.addOrUpdate(mine);
    // 23:30 at UTC−5 is the next day in UTC.
    now = QDateTime(QDate(2026, 3, 4), QTime(23, 30), QTimeZone(-5 * 3600));
    picker.save = app.dir.filePath(QStringLiteral("backup.vornhelm"));

    auto v = exportView(scripts);
    EXPECT_EQ(v->findChild<QCheckBox*>(QStringLiteral("exportCheats"))->text(),
              QStringLiteral("My cheat sheets (1)"));
    v->findChild<QCheckBox*>(QStringLiteral("exportSessions"))->setChecked(false);
    v->findChild<QCheckBox*>(QStringLiteral("exportCommands"))->setChecked(false);
    v->buildBackup();
    EXPECT_EQ(picker.proposed, QStringLiteral("Vornhelm backup 2026-03-05.vornhelm"));
    EXPECT_EQ(v->result(), QDialog::Accepted);
    const QJsonObject backup = written();
    EXPECT_EQ(backup.keys(), (QStringList {"app", "bars", "cheatSheets"}));
    EXPECT_TRUE(
        backup.value(QStringLiteral("app")).toString().startsWith(QStringLiteral("Vornhelm for Linux ")));
    const QJsonArray buttons = backup.value(QStringLiteral("bars"))
                                   .toArray()[0]
                                   .toObject()
                                   .value(QStringLiteral("buttons"))
                                   .toArray();
    EXPECT_EQ(buttons[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("show version"));
    EXPECT_EQ(buttons[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("t1"));
    EXPECT_EQ(backup.value(QStringLiteral("cheatSheets")).toArray(),
              (QJsonArray {QJsonObject {{"name", "Mine"}, {"text", "ping"}}}));

    auto onlyCheats = exportView(scripts);
    for (const char* name : {"exportSessions", "exportCommands", "exportBars"})
        onlyCheats->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(false);
    onlyCheats->buildBackup();
    EXPECT_EQ(written().keys(), (QStringList {"app", "cheatSheets"}));
    onlyCheats->findChild<QCheckBox*>(QStringLiteral("exportCheats"))->setChecked(false);
    EXPECT_FALSE(onlyCheats->findChild<QPushButton*>(QStringLiteral("exportExport"))->isEnabled());
}

TEST_F(ExportTest, AFailureIsToldAndTheSheetStays)
{
    write(app.dir.filePath(QStringLiteral("blocker")), "x");
    picker.save = app.dir.filePath(QStringLiteral("blocker/backup.vornhelm"));
    for (const ScriptSource* source :
         {static_cast<const ScriptSource*>(&scripts), static_cast<const ScriptSource*>(&noScripts)}) {
        auto v = exportView(*source);
        v->show();
        v->buildBackup();
        auto* alert = v->findChild<QMessageBox*>(QStringLiteral("exportAlert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->text().startsWith(QStringLiteral("The backup couldn’t be saved: ")));
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->result(), 0);
    }
}
