/*
 * Shares log files through the sheet, its picker menu and the toolbar button, using real files in
 * a temporary log folder. The path runs from a ShareLogRequest through the sheet's share() to the
 * reminder, unless a stored setting hides it, and on to the picker. Renaming and the toolbar
 * button also involve the tabs, whose log path must stay in step with the file on disk. The log
 * folder setting has to be in place before a sheet is made, which SetUp takes care of.
 */
#include "gui/app/ShareLogSheet.h"

#include "TestAppModel.h"
#include "gui/platform/SharePicker.h"
#include "gui/window/ShareLogToolbarButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ShareLogSheetTest : ::testing::Test
{
    TestAppModel app;
    // Refers into the model owned by the member above, so the order of these declarations matters.
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    QString logs = app.dir.filePath("logs");

    void SetUp() override
    {
        app.defaults.set("logFolderPath", logs);
        QDir().mkpath(logs);
    }
    // Carries out pending deleteLater calls, so that widgets left by one test don't turn up in the
    // next one's search of top-level widgets.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Writes a file into the log folder and returns its path. The file is closed when the function
    // returns, so its text is complete for the caller. EXPECT is used because ASSERT can't leave a
    // function that returns a value.
    QString put(const QString& name, const QByteArray& text = "log\n")
    {
        const QString path = QDir(logs).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    static QMessageBox* reminder()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }

    // Answers the reminder with its "Share" or "Cancel", the box ticked or not.
    static void answer(bool share, bool tick)
    {
        QMessageBox* box = nullptr;
        // The predicate also stores the box it found, so box is set once the wait succeeds. The
        // last call below lets whatever the click queued run before the caller checks the outcome.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = reminder()) != nullptr; }, 2000));
        box->checkBox()->setChecked(tick);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == (share ? "Share" : "Cancel"))
                button->click();
        QCoreApplication::processEvents();
    }
};

TEST_F(ShareLogSheetTest, ReminderStoresItsBoxOnlyWithShareAndThePickerClosesTheSheet)
{
    put("sw1 a.log");
    ShareLogRequest request;
    request.sessionName = "sw1";
    ShareLogSheet sheet(request, app.defaults, tabs);
    sheet.show();
    ASSERT_EQ(sheet.files().size(), 1);

    sheet.share();
    // Cancel with the box ticked: the tick must be forgotten and no picker may open.
    answer(false, true);
    EXPECT_FALSE(app.defaults.contains("hideShareLogReminder"));
    EXPECT_FALSE(sheet.picker());

    sheet.share();
    answer(true, true);
    EXPECT_TRUE(app.defaults.boolean("hideShareLogReminder"));
    ASSERT_TRUE(sheet.picker());
    // Closing the menu without a choice keeps the sheet.
    sheet.picker()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isVisible());

    // No reminder now; a choice closes the sheet.
    sheet.share();
    // The setting stored a moment ago skips the reminder, so the picker is there as soon as
    // share() returns.
    EXPECT_FALSE(reminder());
    ASSERT_TRUE(sheet.picker());
    sheet.picker()->findChild<QAction*>("copyPathsShare")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }, 2000));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(ShareLogSheetTest, EmailAttachesEveryFileByItsAbsolutePath)
{
    // A fake xdg-email first on PATH writes its arguments, one a line.
    const QString bin = app.dir.filePath("bin");
    QDir().mkpath(bin);
    const QString record = app.dir.filePath("email-args");
    QFile fake(QDir(bin).filePath(SharePicker::emailProgram));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The script writes to a temporary name and renames it at the end. The record therefore
    // appears complete, and waiting for it to exist is enough.
    fake.write(
        QStringLiteral(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    fake.close();
    // A newly written file isn't executable; without this permission the script couldn't be
    // started.
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The old PATH stays behind the new folder because the script itself needs mv.
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);

    // Blanks, both kinds of quotes and a command substitution would be split or changed by a
    // shell, so this name shows whether a path arrives as one untouched argument.
    const QString quoted = put("sw1 it's \"odd\" $(name).log");
    const QString plain = put("sw1 b.log");
    QMenu* menu = SharePicker::filesMenu({quoted, plain}, nullptr, {});
    menu->findChild<QAction*>("emailShare")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 5000));
    qputenv("PATH", path);
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList {"--attach", quoted, "--attach", plain}));
    // The menu was made without a parent, so the test has to delete it.
    delete menu;
}

TEST_F(ShareLogSheetTest, RenameInPlaceRelistsSelectsAndTheTabFollows)
{
    const QString source = put("sw1 2025.log", "config\n");
    auto tab = TerminalSession::create(app.make("sw1"), quietTabServices(app.defaults));
    tabs.setTabs({tab});
    tab->logs().startLoggingTo(source, true);
    // Logging is started and stopped so that the tab remembers this file as its log without still
    // writing to it.
    tab->logs().stopLogging(true);
    ASSERT_EQ(tab->logs().logPath(), source);

    // With the reminder off, share() goes straight to renaming and the picker, so the results can
    // be checked without waiting.
    app.defaults.set("hideShareLogReminder", true);
    ShareLogRequest request;
    request.sessionName = "sw1";
    request.preselect = source;
    ShareLogSheet sheet(request, app.defaults, tabs);
    sheet.show();
    EXPECT_EQ(sheet.selectedFiles(), QStringList {source});
    EXPECT_EQ(sheet.shareName(), "sw1 2025.log");
    // The name is typed without an ending: "core uplink" becomes "core uplink.log", keeping the
    // extension of the original.
    sheet.findChild<QLineEdit*>("shareName")->setText("core uplink");
    sheet.findChild<QCheckBox*>("renameOriginal")->setChecked(true);
    sheet.share();
    const QString target = QDir(logs).filePath("core uplink.log");
    EXPECT_EQ(sheet.selectedFiles(), QStringList {target});
    EXPECT_EQ(sheet.shareName(), "core uplink.log");
    // The tab still pointed at the old name; the rename has to update it, or sharing from the
    // toolbar would look for a file that's gone.
    EXPECT_EQ(tab->logs().logPath(), target);
    ASSERT_TRUE(sheet.picker());
    sheet.picker()->close();
}

TEST_F(ShareLogSheetTest, ToolbarButtonFollowsTheTabsLogging)
{
    ShareLogToolbarButton button(tabs);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), "Share Log — open a session tab first");
    // File transfer and web tabs count like having no tab at all: the button is off, with the same
    // tooltip. Closing the tab after each round lets the next protocol start from an empty window.
    for (ConnProtocol proto : {ConnProtocol::sftp, ConnProtocol::web}) {
        Session s = app.make("files");
        s.proto = proto;
        s.host = "127.0.0.1";
        s.webAddresses = {"https://10.0.0.9"};
        tabs.openSession(s, mainWindowID);
        EXPECT_FALSE(button.isEnabled()) << toText(proto).toStdString();
        EXPECT_EQ(button.toolTip(), "Share Log — open a session tab first");
        tabs.closeTab(*tabs.selectedTab(mainWindowID));
    }
    Session shell = app.make("Local Shell");
    shell.proto = ConnProtocol::local;
    tabs.openSession(shell, mainWindowID);
    auto tab = tabs.selectedTab(mainWindowID);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(button.isEnabled());
    // A shell tab can be logged, so the reason given changes from a missing tab to logging being
    // off.
    EXPECT_TRUE(button.toolTip().startsWith("Share Log — logging is off for this tab."));
    tab->logs().startLogging();
    EXPECT_TRUE(button.isEnabled());
    tab->logs().stopLogging(true);
    EXPECT_TRUE(button.isEnabled()) << "the last log stays shareable";
    button.click();
    ASSERT_TRUE(app.model->sheetRequests().shareLogRequest());
    // The button doesn't open the sheet itself but leaves a request in the shared model, naming
    // the selected tab's log as the file to preselect.
    EXPECT_EQ(app.model->sheetRequests().shareLogRequest()->preselect, tab->logs().logPath());
}

} // namespace
