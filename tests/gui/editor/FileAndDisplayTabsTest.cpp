/*
 * Drives the session editor's FTP, Folders and Display tabs through their widgets and checks what
 * reaches the session in the editor's model. Each test opens an editor on an FTP or RDP session,
 * finds widgets by object name, types or clicks, then reads the model, the field texts or which
 * form rows show. Fake services stand in for the serial port list, the password lookup and the
 * folder chooser. The default locale is process-wide state, so the fixture puts it back after each
 * test.
 */
#include "EditorWidgets.h"
#include "TestAppModel.h"

#include "gui/editor/SessionEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace editortest;
using Encryption = FTPClientSettings::Encryption;

struct FileAndDisplayTabsTest : ::testing::Test
{
    TestAppModel app;
    // What the fake folder chooser answers. It is read at each click, so a test can change it
    // while the editor is open; empty stands for a chooser that gave no folder.
    QString chosenFolder;

    // Some tests set a German default locale for the whole process; without this reset, later
    // tests would read and write numbers with a decimal comma.
    ~FileAndDisplayTabsTest() override { QLocale::setDefault(QLocale::c()); }

    // Opens and shows an editor on a new session for host files1 with the protocol's default port.
    // The folder chooser keeps a pointer to the fixture, so the editor must not outlive it.
    std::unique_ptr<SessionEditor> open(ConnProtocol protocol)
    {
        Session s(app.defaults);
        s.proto = protocol;
        s.port = defaultPort(protocol);
        s.host = QStringLiteral("files1");
        SessionEditorServices services;
        services.serialPorts = [] { return QList<SerialTransport::PortInfo>(); };
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  done(std::nullopt);
              };
        auto editor = std::make_unique<SessionEditor>(s, app.model->sessionLibrary(),
                                                      app.model->tabsAndWindows(), services);
        FileChoosers choosers;
        choosers.folder = [this](QWidget*) { return chosenFolder; };
        editor->setFileChoosers(choosers);
        editor->show();
        // Fields finish their editing when focus leaves them, and focus moves only arrive in an
        // active window.
        QApplication::setActiveWindow(editor.get());
        return editor;
    }
};

TEST_F(FileAndDisplayTabsTest, EncryptionMovesThePortBetween21And990Only)
{
    auto editor = open(ConnProtocol::ftp);
    selectTab(*editor, "FTP");
    auto* encryption = child<QComboBox>(*editor, "ftpEncryptionPicker");
    auto* warning = child<QLabel>(*editor, "plainFTPWarning");
    const auto port = [&] { return editor->model().session().port; };
    EXPECT_EQ(port(), 21);
    EXPECT_FALSE(warning->isVisible());
    // Only the two standard ports move: implicit TLS turns 21 into 990, while explicit TLS and
    // plain FTP turn 990 into 21. A port of the user's own, such as 2121, stays, and 990 with
    // implicit TLS already fits.
    const struct
    {
        const char* choice;
        int before;
        int after;
    } steps[] = {
        {"Require implicit FTP over TLS", 21, 990},    {"Require explicit FTP over TLS", 990, 21},
        {"Require implicit FTP over TLS", 2121, 2121}, {"Use explicit FTP over TLS if available", 2121, 2121},
        {"Require implicit FTP over TLS", 990, 990},   {"Only use plain FTP (insecure)", 990, 21},
    };
    for (const auto& step : steps) {
        editor->model().edit([&](Session& s) { s.port = step.before; });
        ASSERT_TRUE(choose(encryption, step.choice));
        EXPECT_EQ(port(), step.after) << step.choice << " from " << step.before;
    }
    EXPECT_EQ(editor->model().session().ftp.encryption, Encryption::plain);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(SessionEditorModel::adjustFTPPort(21, Encryption::plain), 21);
}

TEST_F(FileAndDisplayTabsTest, TimeOffsetInTheUsersLocaleAndConnectionLimit)
{
    for (const auto& [locale, typed] :
         {std::pair {QLocale(QLocale::German, QLocale::Germany), "-5,5"}, std::pair {QLocale::c(), "-5.5"}}) {
        QLocale::setDefault(locale);
        auto editor = open(ConnProtocol::ftp);
        selectTab(*editor, "FTP");
        auto* offset = child<QLineEdit>(*editor, "timeOffsetField");
        EXPECT_EQ(offset->text(), "0");
        // German reads -5,5 and the C locale reads -5.5; both have to store the same number.
        replaceText(offset, QString::fromUtf8(typed));
        EXPECT_DOUBLE_EQ(editor->model().session().ftp.timeOffset, -5.5) << typed;
        replaceText(offset, QStringLiteral("five"));
        EXPECT_DOUBLE_EQ(editor->model().session().ftp.timeOffset, -5.5);
        // Leaving the field drops the unreadable "five" and shows the stored -5.5 again, written
        // in the current locale.
        child<QComboBox>(*editor, "ftpCharsetPicker")->setFocus();
        EXPECT_EQ(offset->text(), QString::fromUtf8(typed));
    }

    auto editor = open(ConnProtocol::ftp);
    selectTab(*editor, "FTP");
    auto* limit = child<QCheckBox>(*editor, "limitConnectionsToggle");
    auto* stepper = child<QSpinBox>(*editor, "maxConnectionsStepper");
    EXPECT_FALSE(rowShown(stepper));
    limit->click();
    EXPECT_TRUE(rowShown(stepper));
    EXPECT_EQ(stepper->value(), 2);
    // From 2, the first press gives 1 and the second stays there, as 1 is the lowest limit.
    stepper->stepDown();
    stepper->stepDown();
    EXPECT_EQ(editor->model().session().ftp.maxConnections, 1);
    // A stored 12 shows as it is until pressed; a press brings it within 1 to 10.
    editor->model().edit([](Session& s) { s.ftp.maxConnections = 12; });
    EXPECT_EQ(stepper->value(), 12);
    stepper->stepUp();
    EXPECT_EQ(editor->model().session().ftp.maxConnections, 12);
    // Stepping down from 12 lands on 10, the top of the range, not on 11.
    stepper->stepDown();
    EXPECT_EQ(editor->model().session().ftp.maxConnections, 10);
    limit->click();
    EXPECT_FALSE(rowShown(stepper));
    EXPECT_EQ(editor->model().session().ftp.maxConnections, 10);
}

TEST_F(FileAndDisplayTabsTest, FoldersNoteAndChosenLocalFolder)
{
    auto editor = open(ConnProtocol::ftp);
    selectTab(*editor, "Folders");
    auto* note = child<QLabel>(*editor, "foldersNote");
    EXPECT_EQ(note->text(), "The folders the file browser starts in.");
    type(child<QLineEdit>(*editor, "serverFolderField"), QStringLiteral("/var/log"));
    EXPECT_EQ(editor->model().session().sftpRemotePath, "/var/log");

    auto* chooseFolder = child<QPushButton>(*editor, "chooseLocalFolderButton");
    // A folder under the home folder is stored with ~ in place of the home path; one outside it,
    // such as /srv/tftp below, is stored in full.
    chosenFolder = QDir::homePath() + QStringLiteral("/Downloads/configs");
    chooseFolder->click();
    EXPECT_EQ(editor->model().session().sftpLocalPath, "~/Downloads/configs");
    chosenFolder.clear();
    chooseFolder->click();
    EXPECT_EQ(child<QLineEdit>(*editor, "localFolderField")->text(), "~/Downloads/configs");
    chosenFolder = QStringLiteral("/srv/tftp");
    chooseFolder->click();
    EXPECT_EQ(editor->model().session().sftpLocalPath, "/srv/tftp");

    ASSERT_TRUE(choose(child<QComboBox>(*editor, "protocolPicker"), "SFTP (File Transfer)"));
    EXPECT_TRUE(note->text().startsWith("SFTP uses the SSH and Ciphers settings"));
}

TEST_F(FileAndDisplayTabsTest, DisplayValuesFullScreenAndSizeWithoutGrouping)
{
    // With digit grouping, German would write 1920 as 1.920, so this locale shows whether the size
    // fields group.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto editor = open(ConnProtocol::rdp);
    EXPECT_EQ(tabLabels(*editor), QStringList({"General", "Display"}));
    selectTab(*editor, "Display");
    auto* width = child<QLineEdit>(*editor, "widthField");
    auto* height = child<QLineEdit>(*editor, "heightField");
    EXPECT_TRUE(child<QLineEdit>(*editor, "domainField")->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(*editor, "fullScreenToggle")->isChecked());
    EXPECT_EQ(width->text(), "1920");
    EXPECT_EQ(height->text(), "1080");
    EXPECT_FALSE(child<QCheckBox>(*editor, "multiMonitorToggle")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*editor, "shareClipboardToggle")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*editor, "shareDrivesToggle")->isChecked());
    EXPECT_EQ(child<QCheckBox>(*editor, "shareDrivesToggle")->text(), "Share local drives");

    child<QCheckBox>(*editor, "fullScreenToggle")->click();
    // The form holds the widget around the width field, so the row is looked up by that parent.
    // rowShown is also false when no form holds the widget; the true result after the second click
    // rules that out.
    EXPECT_FALSE(rowShown(width->parentWidget()));
    child<QCheckBox>(*editor, "fullScreenToggle")->click();
    EXPECT_TRUE(rowShown(width->parentWidget()));
    EXPECT_EQ(width->text(), "1920");

    replaceText(width, QStringLiteral("2560"));
    child<QLineEdit>(*editor, "domainField")->setFocus();
    EXPECT_EQ(editor->model().session().rdp.width, 2560);
    EXPECT_EQ(width->text(), "2560");
    type(child<QLineEdit>(*editor, "domainField"), QStringLiteral("LAB"));
    child<QCheckBox>(*editor, "shareDrivesToggle")->click();
    EXPECT_EQ(editor->model().session().rdp.domain, "LAB");
    EXPECT_TRUE(editor->model().session().rdp.redirectDrives);
}

} // namespace
