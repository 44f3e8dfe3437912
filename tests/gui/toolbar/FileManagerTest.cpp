/*
 * Runs revealInFileManager against a fake file manager that this same process exports on the
 * session bus. The fixture registers the fake, and how() pairs a service name with a callback that
 * records the folder it is asked to open. Each test then waits in the event loop until either
 * fake.shown or opened fills, and checks that the other stayed empty.
 */
#include "gui/platform/FileManager.h"
#include "FakeFileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FileManagerTest : public ::testing::Test
{
protected:
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString service
        = QStringLiteral("org.vornhelm.TestFileManager.p%1").arg(QCoreApplication::applicationPid());
    // Under a name of its own, so that tests running side by side never meet.
    FakeFileManager fake;
    QTemporaryDir dir;
    QList<QUrl> opened;

    void SetUp() override
    {
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(bus.registerService(service));
        ASSERT_TRUE(
            bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp has skipped the test, so the connection is checked again
        // before anything is unregistered.
        if (!bus.isConnected())
            return;
        bus.unregisterObject("/org/freedesktop/FileManager1");
        bus.unregisterService(service);
    }

    // The callback captures the fixture, so it must not be called after the test has ended.
    FileManagerReveal how(const QString& name)
    {
        return {name, [this](const QUrl& folder) { opened.append(folder); }};
    }
};

TEST_F(FileManagerTest, ShowsTheFilesSelectedThroughTheBus)
{
    // The space and the "#" must arrive escaped, as %20 and %23; a bare "#" would start a URL
    // fragment and cut the name short.
    const QString log = dir.filePath("core 1 #2.log");
    revealInFileManager({log}, how(service));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fake.shown.first(), QStringList {QUrl::fromLocalFile(log).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(fake.shown.first().first().startsWith("file:///"));
    // The reply is handled (and its watcher gone) before the folder could open.
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QCoreApplication::instance()
            ->findChildren<QDBusPendingCallWatcher*>(Qt::FindDirectChildrenOnly)
            .isEmpty();
    }));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileManagerTest, WithoutAFileManagerOpensTheFolder)
{
    // Nobody owns the name with this suffix, so the call fails. The file is never created either:
    // its folder is worked out from the path alone.
    revealInFileManager({dir.filePath("a.log")}, how(service + QStringLiteral(".missing")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QList<QUrl> {QUrl::fromLocalFile(dir.path())});
    EXPECT_TRUE(fake.shown.isEmpty());
}

} // namespace
