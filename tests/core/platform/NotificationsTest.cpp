/*
 * Runs the notification client against a fake notification service in the same process, over the
 * real session bus. The fixture registers the fake and exports its slots; a client made with the
 * same connection and service name calls them, and the fake keeps what arrived for the tests to
 * compare. Answers arrive through the event loop, so a test waits for the posted signal or polls
 * the fake before it looks at the records. Without a session bus the fixture's tests are skipped.
 */
#include "core/platform/Notifications.h"
#include "core/waitclock/WaitClock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// A notification service of our own on the session bus, under a name of its own so that tests
// running side by side never meet.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call, cut down to the arguments the tests compare; icon, actions and timeout are
    // dropped.
    struct Shown
    {
        QString app;
        uint replaces;
        QString title;
        QString body;
        uchar urgency;
    };
    QList<Shown> shown;
    QList<uint> closed;
    // Decides the form of the bodies: with body-markup listed they arrive escaped, without it as
    // plain text.
    QStringList capabilities {QStringLiteral("body"), QStringLiteral("body-markup")};

public Q_SLOTS:
    // ExportAllSlots publishes these slots under the interface named in the class info, so their
    // names and parameter types are the protocol itself and cannot be changed freely.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        // Urgency travels as a hint rather than an argument; a call without that hint is recorded
        // as 0.
        shown.append({app, replaces, summary, body, hints.value("urgency").value<uchar>()});
        // A replacing call keeps its ID. A new one gets the list size plus 40, so the first is 41
        // and none is 0, which as a replaces value means a new notification.
        return replaces ? replaces : uint(shown.size() + 40);
    }
    void CloseNotification(uint id) { closed.append(id); }
    // Qt turns the non-const references into further output values, so the reply carries four
    // strings.
    QString GetServerInformation(QString&, QString&, QString&) { return {}; }
};

class NotificationsTest : public ::testing::Test
{
protected:
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString service
        = QStringLiteral("org.vornhelm.TestNotifications.p%1").arg(QCoreApplication::applicationPid());
    FakeNotificationService fake;

    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, which is why it
        // asks for the connection again.
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(bus.registerService(service));
        ASSERT_TRUE(
            bus.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
    }

    void TearDown() override
    {
        if (!bus.isConnected())
            return;
        // The name differs by process, not by test, so each test gives up path and name for the
        // next one to register.
        bus.unregisterObject("/org/freedesktop/Notifications");
        bus.unregisterService(service);
    }
};

} // namespace

TEST_F(NotificationsTest, PostsReplacesAndWithdrawsWithPlainTextBodies)
{
    Notifications notifications(bus, service);
    QSignalSpy posted(&notifications, &Notifications::posted);
    // The fake offers markup here, so the angle brackets and the ampersand must arrive as
    // entities.
    notifications.post({"job", "Backup", "<b>1 & 2</b>", "", Notification::Urgency::critical, -1});
    ASSERT_TRUE(posted.wait(5000));
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown[0].title, "Backup");
    EXPECT_EQ(fake.shown[0].body, "&lt;b&gt;1 &amp; 2&lt;/b&gt;") << "device text never becomes markup";
    EXPECT_EQ(fake.shown[0].urgency, 2);
    EXPECT_EQ(fake.shown[0].replaces, 0u);
    // The signal's second argument is the ID the service answered with, here 1 + 40 = 41. Both the
    // replacement and the withdrawal below must send it back.
    const uint first = posted.at(0).at(1).toUInt();

    notifications.post({"job", "Backup", "done", "", Notification::Urgency::normal, -1});
    // The spy waits for a further emission; the signal of the first post does not satisfy it.
    ASSERT_TRUE(posted.wait(5000));
    EXPECT_EQ(fake.shown[1].replaces, first) << "the same identifier replaces the shown one";

    notifications.withdraw("job");
    // No signal is awaited for a withdrawal, so the fake's own list is polled until the close call
    // is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.closed.size() == 1; }, 5000));
    EXPECT_EQ(fake.closed[0], first);
}

TEST_F(NotificationsTest, WaitClockDoneNotification)
{
    // Set before the client exists, so it cannot have asked for the longer list.
    fake.capabilities = {QStringLiteral("body")};
    Notifications notifications(bus, service);
    QSignalSpy posted(&notifications, &Notifications::posted);
    // The first argument is the permission: this call must send nothing, the two after it must.
    // Their 75 and 3725 seconds become 1:15 and 1:02:05, and the empty text is replaced by a
    // standard sentence.
    WaitClock::postDoneNotification(false, "core-sw1", WaitRecord {QUuid::createUuid(), "x", 3, {}},
                                    notifications);
    WaitClock::postDoneNotification(true, "core-sw1", WaitRecord {QUuid::createUuid(), "", 75, {}},
                                    notifications);
    WaitClock::postDoneNotification(true, "core-sw1", WaitRecord {QUuid::createUuid(), "a < b", 3725, {}},
                                    notifications);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.count() == 2; }, 5000));
    // A probe on the same connection: once it is shown, whatever was sent before it has arrived.
    notifications.post({"probe", "probe", "", "", Notification::Urgency::normal, -1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.count() == 3; }, 5000));
    // Two permitted notifications and the probe; a fourth record would be the one without
    // permission.
    ASSERT_EQ(fake.shown.size(), 3) << "nothing without permission";
    EXPECT_EQ(fake.shown[2].title, "probe");
    EXPECT_EQ(fake.shown[0].title, "core-sw1: done in 1:15");
    EXPECT_EQ(fake.shown[0].body, "The prompt is back.");
    EXPECT_EQ(fake.shown[1].title, "core-sw1: done in 1:02:05");
    EXPECT_EQ(fake.shown[1].body, "a < b") << "no markup service: the text as it is";
}

TEST(Notifications, MissingServiceIsNotAnError)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Notifications notifications(bus, QStringLiteral("org.vornhelm.NoSuchService"));
    QSignalSpy posted(&notifications, &Notifications::posted);
    notifications.post({"x", "Title", "Body", "", Notification::Urgency::normal, -1});
    notifications.withdraw("x");
    // Success uses up the whole 300 ms, since the wait ends early only when the signal comes.
    EXPECT_FALSE(posted.wait(300));
    // Without any bus at all, posting is just as quiet.
    Notifications offline(QDBusConnection(QStringLiteral("not connected")));
    offline.post({"x", "Title", "Body", "", Notification::Urgency::normal, -1});
}

#include "NotificationsTest.moc"
