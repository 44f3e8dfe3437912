/*
 * Drives the dialogs that start a session log and save terminal output, without a person clicking.
 * The fixture connects a tab through a transport the test controls and freezes the clock, so
 * proposed file names can be compared literally. Each test opens a dialog, accepts or rejects it
 * in code, then reads the written file or looks for the alert. All paths lie under one temporary
 * folder that goes away with the fixture.
 */
#include "gui/terminal/TabLogDialogs.h"

#include "ManualWaitScheduler.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/session/Transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Discards whatever the session sends. A test plays the remote device by calling deliver, and
// close reports the end at once.
class EchoTransport : public Transport
{
public:
    void start(int, int) override { }
    void send(const QByteArray&) override { }
    void close() override { emitClose(QStringLiteral("Disconnected")); }
    void deliver(const QByteArray& bytes) { emitData(bytes); }
};

struct DialogTest : ::testing::Test
{
    // The order of these fields matters: the settings path needs the folder, and the tab, declared
    // last, is destroyed before the settings it points to.
    QTemporaryDir folder;
    Defaults defaults {folder.filePath("defaults.json")};
    QPointer<EchoTransport> transport;
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<TerminalSession> tab;

    void SetUp() override
    {
        defaults.set(QStringLiteral("logFolderPath"), folder.filePath("logs"));
        QDir().mkpath(folder.filePath("logs"));
        Session session;
        // The slash cannot stand in a file name, so the dialogs are expected to propose core-sw1.
        session.name = QStringLiteral("core/sw1");
        session.proto = ConnProtocol::telnet;
        session.host = QStringLiteral("10.0.0.1");
        TerminalSession::Services services;
        services.defaults = &defaults;
        clock->setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        services.clock = clock;
        services.planner = [this](const Session&) {
            TerminalSession::ConnectPlan plan;
            auto t = makeTransport<EchoTransport>();
            // The pointer is taken before the move, which leaves t empty.
            transport = t.get();
            plan.transport = std::move(t);
            return plan;
        };
        tab = TerminalSession::create(session, services);
        tab->connect();
    }

    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // QFileDialog's own accept is protected. Calling it through QDialog compiles, and virtual
    // dispatch still reaches the override.
    static void choose(QFileDialog* dialog, const QString& path)
    {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // runs the file dialog's own accept
    }
};

} // namespace

TEST_F(DialogTest, logSessionAsProposesTheSessionsNameAndLogsToTheChosenFile)
{
    QWidget window;
    window.show();
    QPointer<QFileDialog> dialog = logSessionAs(*tab, &window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Log Session As");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Canonical paths let a symbolic link in the temporary path compare equal. They are empty for
    // a missing folder, so SetUp creates logs first.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.filePath("logs")).canonicalPath());
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith("/core-sw1 2026-03-01 10-00-00.log"));

    const QString path = folder.filePath("logs/chosen.txt");
    choose(dialog, path);
    ASSERT_TRUE(tab->logs().isLogging());
    EXPECT_EQ(tab->logs().logPath(), path);
    transport->deliver("sw1# show clock\r\n");
    tab->logs().stopLogging(true);
    EXPECT_TRUE(read(path).contains("\nsw1# show clock\n"));
    // A deleteLater request is carried out by a DeferredDelete event, which is sent here
    // explicitly because no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the dialog deletes itself";

    // Cancelled: nothing happens.
    dialog = logSessionAs(*tab, &window);
    dialog->reject();
    EXPECT_FALSE(tab->logs().isLogging());
}

TEST_F(DialogTest, logSessionAsStartsInTheNearestFolderThatExists)
{
    // The per-session folder logs/core-sw1 does not exist yet, so the dialog should fall back to
    // its parent, logs.
    defaults.set(QStringLiteral("logPerSessionFolder"), true);
    QPointer<QFileDialog> dialog = logSessionAs(*tab, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.filePath("logs")).canonicalPath());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("logs/core-sw1"))) << "not created by the dialog";
    dialog->reject();
}

TEST_F(DialogTest, saveOutputWritesTheTerminalTextOrShowsWhyNot)
{
    QWidget window;
    window.show();
    // The last prompt ends in a space and has no line end. The saved text drops that space and
    // closes with a newline.
    transport->deliver("sw1# show clock\r\n10:00:00 UTC\r\nsw1# ");
    QFileDialog* dialog = saveOutputAs(*tab, &window);
    EXPECT_EQ(dialog->windowTitle(), "Save Session Output");
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith("/logs/core-sw1 2026-03-01 10-00-00.txt"));
    const QString path = folder.filePath("output.txt");
    choose(dialog, path);
    EXPECT_EQ(read(path), "sw1# show clock\n10:00:00 UTC\nsw1#\n");

    // A folder that is a file: the save fails and says so.
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    choose(saveOutputAs(*tab, &window), folder.filePath("blocker/output.txt"));
    QMessageBox* alert = nullptr;
    // The alert is looked for among the window's children and may appear on a later turn of the
    // event loop, so the test polls for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            alert = window.findChild<QMessageBox*>();
            return alert != nullptr;
        },
        2000));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "The output could not be saved.");
    EXPECT_FALSE(alert->informativeText().isEmpty());
    alert->close();
}
