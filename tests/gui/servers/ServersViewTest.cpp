#include "ServersTestFixture.h"

#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/servers/ServersModel.h"
#include "gui/editor/NumberField.h"
#include "gui/servers/FtpServerPage.h"
#include "gui/servers/MiddleElidedLabel.h"
#include "gui/servers/ServerLogPage.h"
#include "gui/servers/ServerStatusPill.h"
#include "gui/servers/ServersToolbarButton.h"
#include "gui/servers/ServersView.h"
#include "gui/servers/TftpServerPage.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/WindowRegistry.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using editortest::child;
using editortest::replaceText;
using namespace serverstest;

class ServersViewTest : public ServersFixture
{
protected:
    static QList<QWidget*> listenerRows(ServersView& view)
    {
        QList<QWidget*> rows;
        for (auto* row : view.findChildren<QWidget*>("listenerRow"))
            if (!row->isHidden())
                rows << row;
        return rows;
    }

    static void pick(QComboBox* box, const QString& text) { ASSERT_TRUE(editortest::choose(box, text)); }

    // An enabled account without a password, for starts that must succeed.
    void openAccount()
    {
        FTPSettings ftp = model.ftp();
        FTPSettings::User user;
        user.name = "dev";
        user.enabled = true;
        user.mounts[0].folder = dir.path();
        ftp.users = {user};
        model.setFtp(ftp);
        loopbackListener();
    }
};

TEST_F(ServersViewTest, OpensInTheActiveWindowAndEveryCloseClearsTheFlag)
{
    AppModel app(defaults, dir.filePath("data"), dir.filePath("former.json"));
    ServersView::registerSheet(app.sheetRequests(), model, services());
    EXPECT_TRUE(app.sheetRequests().hasSheet(SheetKind::servers));
    WindowRegistry windows(app);
    auto* main = windows.open(mainWindowID);
    auto* other = windows.open(QUuid::createUuid());
    app.tabsAndWindows().setActiveWindowID(other->windowID());

    model.setShowWindow(true);
    auto* sheet = qobject_cast<ServersView*>(other->sheets().sheet(SheetKind::servers));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(main->sheets().sheet(SheetKind::servers), nullptr);
    EXPECT_EQ(sheet->size(), QSize(860, 600));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->tab(), "ftp");
    auto* done = child<QPushButton>(*sheet, "doneButton");
    EXPECT_TRUE(done->isDefault());
    sheet->setTab("log");
    done->click();
    settle();
    EXPECT_FALSE(model.showWindow());
    EXPECT_EQ(other->sheets().sheet(SheetKind::servers), nullptr);

    // Escape closes it too; a new window starts on the initial tab again, not on the last one used.
    model.setShowWindow(true);
    sheet = qobject_cast<ServersView*>(other->sheets().sheet(SheetKind::servers));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tab(), "ftp");
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model.showWindow());

    serversInitialTab = "tftp";
    model.setShowWindow(true);
    sheet = qobject_cast<ServersView*>(other->sheets().sheet(SheetKind::servers));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tab(), "tftp");
    serversInitialTab = "ftp";
    model.setShowWindow(false);
    settle();
    EXPECT_EQ(other->sheets().sheet(SheetKind::servers), nullptr);
}

TEST_F(ServersViewTest, ListenerRowsAddRemoveAndFollowTheirSecurity)
{
    auto view = show();
    ASSERT_EQ(listenerRows(*view).size(), 1);
    EXPECT_FALSE(child<QToolButton>(*listenerRows(*view)[0], "removeListener")->isEnabled());

    child<QPushButton>(*view, "addListener")->click();
    settle();
    auto rows = listenerRows(*view);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(child<QLineEdit>(*rows[1], "listenerAddress")->text(), "0.0.0.0");
    EXPECT_EQ(child<NumberField>(*rows[1], "listenerPort")->text(), "21");
    EXPECT_EQ(child<QComboBox>(*rows[1], "listenerSecurity")->currentText(),
              "Plain FTP and explicit FTP over TLS");
    for (auto* row : rows)
        EXPECT_TRUE(child<QToolButton>(*row, "removeListener")->isEnabled());
    ASSERT_EQ(storedFTP().listeners.size(), 2);

    // 21 ↔ 990 with the security; any other port stays.
    auto* security = child<QComboBox>(*rows[1], "listenerSecurity");
    pick(security, "Implicit FTP over TLS (usually port 990)");
    EXPECT_EQ(storedFTP().listeners[1].port, 990);
    EXPECT_EQ(storedFTP().listeners[1].proto, FTPSettings::Security::implicit);
    EXPECT_EQ(child<NumberField>(*rows[1], "listenerPort")->text(), "990");
    pick(security, "Plain FTP only (not encrypted)");
    EXPECT_EQ(storedFTP().listeners[1].port, 21);
    replaceText(child<NumberField>(*rows[1], "listenerPort"), "2121");
    EXPECT_EQ(storedFTP().listeners[1].port, 2121);
    pick(security, "Implicit FTP over TLS (usually port 990)");
    EXPECT_EQ(storedFTP().listeners[1].port, 2121);
    replaceText(child<QLineEdit>(*rows[1], "listenerAddress"), "10.1.1.1");
    EXPECT_EQ(storedFTP().listeners[1].address, "10.1.1.1");
    replaceText(child<NumberField>(*view, "passiveMin"), "50100");
    replaceText(child<NumberField>(*view, "passiveMax"), "50000");
    EXPECT_EQ(storedFTP().passiveMin, 50100);
    EXPECT_EQ(storedFTP().passiveMax, 50000);

    // Removing one row leaves the other without its trash button.
    child<QToolButton>(*rows[0], "removeListener")->click();
    settle();
    rows = listenerRows(*view);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(child<QLineEdit>(*rows[0], "listenerAddress")->text(), "10.1.1.1");
    EXPECT_FALSE(child<QToolButton>(*rows[0], "removeListener")->isEnabled());
    EXPECT_EQ(storedFTP().listeners.size(), 1);
}

TEST_F(ServersViewTest, RunningFtpLocksItsSettingsAndShowsTheHint)
{
    openAccount();
    addresses = {"192.168.1.20", "10.0.0.7"};
    auto view = show();
    auto* start = child<QPushButton>(*view, "ftpStartStop");
    EXPECT_EQ(start->text(), "Start FTP Server");
    start->click();
    ASSERT_TRUE(model.ftpRunning());
    auto* page = view->findChild<FtpServerPage*>();
    EXPECT_TRUE(page->findChild<ServerStatusPill*>()->running());
    EXPECT_EQ(page->findChild<ServerStatusPill*>()->text(), "FTP server running");
    EXPECT_EQ(start->text(), "Stop");
    for (const char* section : {"listenersSection", "passiveModeSection"}) {
        auto* box = child<QGroupBox>(*view, section);
        for (auto* control : box->findChildren<QWidget*>())
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_EQ(
        child<QLabel>(*view, "ftpHint")->text(),
        "On a switch: copy ftp://user:password@192.168.1.20/<file> flash:   ·   this computer’s addresses: "
        "192.168.1.20, 10.0.0.7");

    start->click();
    EXPECT_FALSE(model.ftpRunning());
    EXPECT_TRUE(child<QPushButton>(*view, "addListener")->isEnabled());
    addresses.clear();
    start->click();
    ASSERT_TRUE(model.ftpRunning());
    EXPECT_EQ(child<QLabel>(*view, "ftpHint")->text(),
              "On a switch: copy ftp://user:password@this-computer/<file> flash:   ·   this computer’s "
              "addresses: ");
    model.stopFTP();
}

TEST_F(ServersViewTest, RefusedStartShowsTheServerAlertUntilOk)
{
    auto view = show();
    child<QPushButton>(*view, "ftpStartStop")->click();
    EXPECT_FALSE(model.ftpRunning());
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_TRUE(view->alert()->isVisible());
    EXPECT_EQ(view->alert()->windowTitle(), "Server");
    EXPECT_EQ(view->alert()->text(), "Add at least one user (FTP Users tab) before starting the FTP server.");
    EXPECT_EQ(view->error(), view->alert()->text());
    view->alert()->button(QMessageBox::Ok)->click();
    settle();
    EXPECT_FALSE(view->error());
    EXPECT_FALSE(view->alert()->isVisible());
}

TEST_F(ServersViewTest, TftpPageChoosesOpensStartsAndServesAFile)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // groups thousands with "."
    auto tftp = model.tftp();
    tftp.port = 1069;
    tftp.address = "127.0.0.1";
    model.setTftp(tftp);
    auto view = show("tftp");
    EXPECT_EQ(view->tab(), "tftp");
    EXPECT_EQ(child<NumberField>(*view, "tftpPort")->text(), "1069");

    chosenFolder = dir.filePath("served");
    child<QPushButton>(*view, "tftpChooseFolder")->click();
    EXPECT_EQ(model.tftp().folder, chosenFolder);
    EXPECT_EQ(child<MiddleElidedLabel>(*view, "tftpFolder")->fullText(), chosenFolder);
    chosenFolder.clear(); // cancelled: nothing changes
    child<QPushButton>(*view, "tftpChooseFolder")->click();
    EXPECT_EQ(model.tftp().folder, dir.filePath("served"));
    child<QPushButton>(*view, "tftpOpenFolder")->click();
    EXPECT_EQ(opened, QList<QUrl> {QUrl::fromLocalFile(dir.filePath("served"))});

    // A port out of range is stored as typed and refused at the start.
    replaceText(child<NumberField>(*view, "tftpPort"), "70000");
    EXPECT_EQ(model.tftp().port, 70000);
    auto* start = child<QPushButton>(*view, "tftpStartStop");
    start->click();
    EXPECT_FALSE(model.tftpRunning());
    ASSERT_TRUE(view->error());
    EXPECT_TRUE(view->alert()->isVisible());
    view->alert()->button(QMessageBox::Ok)->click();
    EXPECT_EQ(start->text(), "Start TFTP Server");

    // Served for real: curl takes a file while the Log page shows the transfer, then its lines.
    replaceText(child<NumberField>(*view, "tftpPort"), "0");
    QDir().mkpath(dir.filePath("served"));
    QFile file(dir.filePath("served/f"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1 << 20, 'x'));
    file.close();
    start->click();
    ASSERT_TRUE(model.tftpRunning());
    EXPECT_FALSE(child<QGroupBox>(*view, "tftpSettingsSection")->isEnabled());
    EXPECT_EQ(start->text(), "Stop");
    view->setTab("log");
    auto* log = view->findChild<ServerLogPage*>();
    QProcess curl;
    curl.start("curl",
               {"-s", "-S", "--max-time", "60", "--limit-rate", "1M", "-o", dir.filePath("got"),
                QStringLiteral("tftp://127.0.0.1:%1/f").arg(model.tftpBoundPort())});
    bool sawTransfer = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!log->transferTexts().isEmpty()) {
                sawTransfer = true;
                EXPECT_TRUE(log->transferTexts().first().startsWith("127.0.0.1 takes f — "))
                    << log->transferTexts().first().toStdString();
            }
            return curl.state() == QProcess::NotRunning;
        },
        60000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    EXPECT_TRUE(sawTransfer);
    EXPECT_EQ(QFileInfo(dir.filePath("got")).size(), 1 << 20);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log->lines()->toPlainText().contains("TFTP 127.0.0.1: sent f"); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->transferTexts().isEmpty(); }, 15000));
    model.stopTFTP();
    EXPECT_TRUE(child<QGroupBox>(*view, "tftpSettingsSection")->isEnabled());
    QLocale::setDefault(QLocale::c());
}

TEST_F(ServersViewTest, LogAppendsPlainLinesAndFollowsThem)
{
    auto view = show();
    view->setTab("log");
    auto* lines = view->findChild<ServerLogPage*>()->lines();
    EXPECT_TRUE(lines->toPlainText().isEmpty());
    EXPECT_EQ(lines->placeholderText(), "Nothing yet. Start a server and connect from a device.");
    EXPECT_TRUE(lines->isReadOnly());

    model.appendLog("<b>x</b>");
    EXPECT_EQ(lines->blockCount(), 1);
    EXPECT_TRUE(lines->toPlainText().endsWith("  <b>x</b>"));
    // Appended, not redrawn: a mark on the first line stays.
    lines->document()->firstBlock().setUserState(7);
    for (int i = 0; i < 40; ++i)
        model.appendLog(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(lines->document()->firstBlock().userState(), 7);
    EXPECT_EQ(lines->blockCount(), 41);
    EXPECT_EQ(lines->verticalScrollBar()->value(), lines->verticalScrollBar()->maximum());

    // Past the model's cap the view drops its oldest lines with it.
    for (int i = 0; i < ServersModel::maxLogLines; ++i)
        model.appendLog("same");
    EXPECT_EQ(lines->blockCount(), ServersModel::maxLogLines);
    EXPECT_EQ(lines->toPlainText().split('\n'), model.log());
}

TEST_F(ServersViewTest, ToolbarButtonShowsWhatRuns)
{
    openAccount();
    auto tftp = model.tftp();
    tftp.address = "127.0.0.1";
    tftp.port = 0;
    tftp.folder = dir.filePath("tftp");
    model.setTftp(tftp);
    ServersToolbarButton button(model);
    EXPECT_FALSE(button.lit());
    EXPECT_EQ(button.toolTip(), "FTP / TFTP Server");
    ASSERT_TRUE(model.startTFTP());
    EXPECT_TRUE(button.lit());
    EXPECT_TRUE(button.styleSheet().contains("#34c759"));
    EXPECT_EQ(button.toolTip(), "TFTP server running — click for FTP / TFTP Server settings");
    ASSERT_TRUE(model.startFTP());
    EXPECT_EQ(button.toolTip(), "FTP + TFTP server running — click for FTP / TFTP Server settings");
    model.stopFTP();
    model.stopTFTP();
    EXPECT_FALSE(button.lit());
    EXPECT_TRUE(button.styleSheet().isEmpty());
    button.click();
    EXPECT_TRUE(model.showWindow());
}

} // namespace
