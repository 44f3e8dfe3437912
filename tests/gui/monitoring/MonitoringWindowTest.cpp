/*
 * Drives the monitoring window, its alarm and device pages, the status chip and the launcher badge
 * against a model whose clock the tests can set. Each test gets its own model, which reads its
 * sessions from the test application; alarms are raised by hand or come from checks of a loopback
 * listener. Many widget checks follow settle() or a timed wait, because rows and labels change
 * through the event loop. Each test stops the model at its end, before its local windows and
 * listeners are destroyed.
 */
#include "../../core/monitoring/MonitoringFixture.h"
#include "LoopbackPeers.h"
#include "TestAppModel.h"

#include "core/monitoring/AlarmTableModel.h"
#include "core/monitoring/WatchedDevices.h"
#include "gui/monitoring/AlarmsPage.h"
#include "gui/monitoring/DevicesPage.h"
#include "gui/monitoring/MonitorChip.h"
#include "gui/monitoring/MonitoringWindow.h"
#include "gui/platform/LauncherBadge.h"
#include "gui/window/WindowRegistry.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Lets queued work finish before widgets are read. processEvents alone leaves deleteLater objects
// alive at this level, so their deletion is sent explicitly, and the second pass handles what
// those deletions posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The model is declared after app and fixture, so it is destroyed before both. Its sessions
// provider reads app at each call, so that order matters.
class MonitoringWindowTest : public ::testing::Test
{
protected:
    TestAppModel app;
    MonitoringFixture fixture;
    std::unique_ptr<MonitoringModel> monitoring;
    QStringList openedFolders;

    void SetUp() override
    {
        monitoring = fixture.make();
        monitoring->setSessionsProvider([this] { return app.model->sessionLibrary().sessions(); });
    }

    std::unique_ptr<MonitoringWindow> show()
    {
        MonitoringWindowServices services;
        services.openFolder = [this](const QString& folder) { openedFolders << folder; };
        auto window = std::make_unique<MonitoringWindow>(*monitoring, app.model->sessionLibrary(),
                                                         app.model->tabsAndWindows(), services);
        window->show();
        settle();
        return window;
    }

    // Port 0 stands for the protocol's own port: the devices test gives an SSH session port 0 and
    // expects it to be listed with :22.
    Session device(const QString& name, const QString& host, int port = 22,
                   ConnProtocol proto = ConnProtocol::ssh, const QString& folder = "Lab")
    {
        Session s = app.make(name, folder);
        s.host = host;
        s.port = port;
        s.proto = proto;
        return s;
    }

    static QWidget* cell(QTableWidget* table, int row, int column) { return table->cellWidget(row, column); }
    static QString statusText(QTableWidget* table, int row)
    {
        return cell(table, row, 2)->findChild<QLabel*>("statusText")->text();
    }
};

TEST_F(MonitoringWindowTest, OneWindowStartsMonitoringAndFollowsPageRequests)
{
    WindowRegistry windows(*app.model);
    // Registration takes a function that returns the model. Neither registering nor asking whether
    // the window can be opened starts monitoring; opening the window does.
    MonitoringWindow::registerWindow(
        windows, [this]() -> MonitoringModel& { return *monitoring; }, app.model->sessionLibrary(),
        app.model->tabsAndWindows());
    EXPECT_TRUE(app.model->sheetRequests().canOpenWindow("monitoring"));
    EXPECT_FALSE(monitoring->isStarted());
    app.model->sheetRequests().openWindow("monitoring");
    app.model->sheetRequests().openWindow("monitoring");
    settle();
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<MonitoringWindow*>(widget) && widget->isVisible();
    EXPECT_EQ(count, 1);
    auto* window = qobject_cast<MonitoringWindow*>(windows.toolWindow("monitoring"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(monitoring->isStarted());
    EXPECT_EQ(window->size(), QSize(1000, 640));

    EXPECT_EQ(window->segmentTitles(), (QStringList {"Alarms", "Devices", "Syslog", "Rules & Settings"}));
    // Drawn as written, not with a key letter underlined.
    EXPECT_EQ(window->findChild<QPushButton*>("segment-settings")->text(), "Rules && Settings");
    EXPECT_EQ(window->checkedSegment(), 0);
    monitoring->requestPage("devices");
    EXPECT_EQ(window->page(), "devices");
    EXPECT_EQ(window->checkedSegment(), 1);
    EXPECT_TRUE(window->findChild<DevicesPage*>()->isVisible());
    // An unknown page name falls back to the alarms page but leaves no segment checked, reported
    // as -1.
    monitoring->requestPage("nothing");
    EXPECT_EQ(window->checkedSegment(), -1);
    EXPECT_TRUE(window->findChild<AlarmsPage*>()->isVisible());
    window->close();
    monitoring->stop();
}

TEST_F(MonitoringWindowTest, AlarmRowsTextsButtonsAndCounts)
{
    auto window = show();
    auto* page = window->findChild<AlarmsPage*>();
    // The tester stays attached for the whole test and aborts it when the model signals its row
    // changes inconsistently.
    QAbstractItemModelTester tester(page->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(page->findChild<QLabel*>("noAlarms")->isVisible());
    EXPECT_EQ(window->windowTitle(), "Monitoring & Alarms");

    // The last argument is the alarm's key: the three calls that share syslog-key merge into one
    // row marked ×3, so six calls make four alarms.
    monitoring->raiseAlarm("critical", "down", "core-sw1", "not reachable",
                           MonitoringModel::downKey(QUuid::createUuid()));
    for (int i = 0; i < 3; ++i)
        monitoring->raiseAlarm("major", "syslog", "edge-r1", "<b>LINK</b> down", "syslog-key");
    monitoring->raiseAlarm("minor", "syslog", "edge-r2", "fan", "k2");
    monitoring->raiseAlarm("weird", "syslog", "edge-r3", "odd", "k3");
    // The newest alarm comes first, so last() is the critical one raised at the start.
    // Acknowledging it leaves 4 − 1 = 3 in the title.
    monitoring->acknowledge(monitoring->alarms().last().id);
    settle();
    EXPECT_FALSE(page->findChild<QLabel*>("noAlarms")->isVisible());
    EXPECT_EQ(window->segmentTitles().first(), "Alarms (3)");
    EXPECT_EQ(window->windowTitle(), "Monitoring & Alarms (3)");

    // Newest first: weird, minor, major ×3, critical.
    AlarmTableModel* rows = page->rows();
    ASSERT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(rows->index(2, AlarmTableModel::messageColumn).data().toString(), "<b>LINK</b> down (×3)");
    EXPECT_EQ(rows->index(2, AlarmTableModel::levelColumn).data().toString(), "MAJOR");
    EXPECT_EQ(AlarmsPage::levelColor("minor"), AlarmsPage::levelColor("weird"));
    EXPECT_NE(AlarmsPage::levelColor("minor"), AlarmsPage::levelColor("major"));
    EXPECT_NE(AlarmsPage::levelColor("critical"), AlarmsPage::levelColor("major"));
    EXPECT_EQ(
        rows->index(0, AlarmTableModel::actionsColumn).data(AlarmTableModel::ActionsRole).toStringList(),
        QStringList({"Ack", "Clear"}));

    // Ack: the syslog alarm keeps Clear, the down alarm keeps nothing.
    auto* table = page->table();
    // The cell widget is fetched anew at each call, so a replaced one is not read. A row without a
    // widget gives an empty list, the same as a row without buttons.
    auto buttons = [&](int row) {
        QStringList names;
        if (QWidget* holder = table->indexWidget(rows->index(row, AlarmTableModel::actionsColumn)))
            for (auto* button : holder->findChildren<QPushButton*>())
                names << button->text();
        return names;
    };
    EXPECT_EQ(buttons(3), QStringList {}) << "the acknowledged down alarm";
    // Row 2 is the merged major alarm; acknowledging it takes its three repeats out of the count
    // together, from 3 to 2.
    table->indexWidget(rows->index(2, AlarmTableModel::actionsColumn))
        ->findChild<QPushButton*>("alarmAck")
        ->click();
    settle();
    EXPECT_EQ(buttons(2), QStringList {"Clear"});
    EXPECT_EQ(window->segmentTitles().first(), "Alarms (2)");

    // Clear Syslog Alarms leaves the down alarm open.
    page->findChild<QPushButton*>("clearSyslogAlarms")->click();
    settle();
    EXPECT_TRUE(monitoring->alarms().last().active);
    EXPECT_EQ(rows->index(2, AlarmTableModel::messageColumn).data().toString(),
              "<b>LINK</b> down (×3) — cleared");
    EXPECT_FALSE(
        rows->index(2, AlarmTableModel::messageColumn).data(AlarmTableModel::AttentionRole).toBool());
    EXPECT_EQ(buttons(2), QStringList {});

    page->findChild<QPushButton*>("showAlarmLogs")->click();
    EXPECT_EQ(openedFolders, QStringList {fixture.logFolder() + "/Alarms"});
    monitoring->stop();
}

TEST_F(MonitoringWindowTest, DevicesRowsCandidatesAndStatus)
{
    Session gone = device("gone", "10.0.0.9");
    Session up = device("up", "10.0.0.1", 0);
    Session noHost = device("nohost", "");
    Session serial = device("console", "ttyUSB0", 0, ConnProtocol::serial);
    Session local = device("shell", "localhost", 0, ConnProtocol::local);
    Session spare = device("spare", "10.0.0.5", 2222, ConnProtocol::telnet, "Core");
    // The session gone is not in the library, though its id is watched below, so it acts as a
    // deleted session.
    app.model->sessionLibrary().setSessions({up, noHost, serial, local, spare});
    MonitorConfig config = monitoring->config();
    // The table follows this order, not that of the library: gone is skipped, nohost becomes row 0
    // and up row 1, although up comes first in the library.
    config.watched = {gone.id, noHost.id, up.id};
    monitoring->setConfig(config);

    auto window = show();
    window->setPage("devices");
    auto* page = window->findChild<DevicesPage*>();
    auto* table = page->table();
    ASSERT_EQ(table->rowCount(), 2) << "the deleted session has no row";
    EXPECT_EQ(table->item(0, 0)->text(), "nohost");
    EXPECT_EQ(statusText(table, 0), "no address");
    EXPECT_EQ(table->item(1, 1)->text(), "10.0.0.1:22");
    EXPECT_EQ(statusText(table, 1), "checking…");

    page->fillWatchMenu();
    QStringList offered;
    for (QAction* action : page->watchMenu()->actions())
        offered << action->text();
    // Of the five sessions only spare is offered: up and nohost are already watched, and serial
    // and local sessions are not candidates. The label is the folder, then the name.
    EXPECT_EQ(offered, QStringList {"Core ▸ spare"});

    // The state table.
    using watcheddevices::status;
    using Tone = watcheddevices::Status::Tone;
    const auto state = [](const QString& s, std::optional<qint64> ms, const QString& error) {
        DeviceState d;
        d.state = s;
        d.ms = ms;
        d.error = error;
        return std::optional(d);
    };
    // An error text takes the place of the time, as in the case with 3 ms and a closed port, and
    // turns reachable from green to orange. A state outside the known names is shown as it is, in
    // orange.
    const struct
    {
        std::optional<DeviceState> state;
        watcheddevices::Status expected;
    } cases[] = {
        {state("up", 12, ""), {Tone::green, "reachable · 12 ms"}},
        {state("up", std::nullopt, ""), {Tone::green, "reachable"}},
        {state("up", 3, "port closed"), {Tone::orange, "reachable · port closed"}},
        {state("down", std::nullopt, "No answer"), {Tone::red, "not reachable · No answer"}},
        {state("down", std::nullopt, ""), {Tone::red, "not reachable"}},
        {state("unknown", std::nullopt, ""), {Tone::orange, "checking…"}},
        {std::nullopt, {Tone::orange, "checking…"}},
        {state("flapping", std::nullopt, ""), {Tone::orange, "flapping"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status(up, c.state), c.expected) << c.expected.text.toStdString();

    // A chosen candidate moves into the table; Connect opens it; Stop Watching takes it out.
    page->watchMenu()->actions().first()->trigger();
    settle();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 1)->text(), "10.0.0.5:2222");
    page->fillWatchMenu();
    EXPECT_TRUE(page->watchMenu()->actions().isEmpty());
    EXPECT_EQ(cell(table, 2, 2)->findChild<QLabel*>("tabOpen"), nullptr);
    cell(table, 2, 4)->findChild<QPushButton*>("connectDevice")->click();
    settle();
    EXPECT_EQ(app.opened, QStringList {"tab spare"});
    // The label may come later than settle() covers, so it is polled. The cell is looked up on
    // each try because its widget may have been replaced meanwhile.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cell(table, 2, 2)->findChild<QLabel*>("tabOpen") != nullptr; }, 15000));
    EXPECT_EQ(cell(table, 2, 2)->findChild<QLabel*>("tabOpen")->text(), "· tab open");
    cell(table, 0, 4)->findChild<QPushButton*>("stopWatching")->click();
    settle();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_FALSE(monitoring->config().watched.contains(noHost.id));
    monitoring->stop();
}

// Records the launcher updates seen on the session bus.
class LauncherWatcher : public QObject
{
    Q_OBJECT
public:
    QStringList uris;
    QList<QVariantMap> updates;

public Q_SLOTS:
    void update(const QString& uri, const QVariantMap& properties)
    {
        uris << uri;
        updates << properties;
    }
};

TEST_F(MonitoringWindowTest, LauncherBadgeAndTitleCarryTheOpenAlarmCount)
{
    // The test needs a running session bus: the badge's signals travel over it and come back to
    // the watcher, which must be connected before the first count is sent.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    LauncherWatcher watcher;
    // QtDBus binds bus signals by signature only.
    ASSERT_TRUE(bus.connect({}, LauncherBadge::path, LauncherBadge::interface, "Update", &watcher,
                            SLOT(update(QString, QVariantMap))));
    LauncherBadge badge(bus);
    QObject::connect(monitoring.get(), &MonitoringModel::badgeChanged, monitoring.get(),
                     [&badge](int count) { badge.setCount(count); });
    auto window = show();

    monitoring->raiseAlarm("major", "syslog", "a", "one", "k1");
    monitoring->raiseAlarm("major", "syslog", "b", "two", "k2");
    // Two alarms give two updates, delivered by the event loop after the calls return. Only the
    // last one is read, since it carries the final count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.updates.size() >= 2; }, 15000));
    EXPECT_EQ(watcher.updates.last().value("count").toLongLong(), 2);
    EXPECT_TRUE(watcher.updates.last().value("count-visible").toBool());
    EXPECT_EQ(watcher.uris.last(), "application://vornhelm.desktop");
    EXPECT_EQ(window->windowTitle(), "Monitoring & Alarms (2)");

    window->findChild<QPushButton*>("acknowledgeAll")->click();
    // The count drops to zero, which arrives as one more update that hides the badge.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.updates.size() >= 3; }, 15000));
    EXPECT_FALSE(watcher.updates.last().value("count-visible").toBool());
    EXPECT_EQ(window->windowTitle(), "Monitoring & Alarms");
    monitoring->stop();
}

// A loopback listener that can stop answering: it never accepts, and while its one-place queue is
// full the system drops new connection requests unanswered, as a device that is down does;
// draining the queue brings it back. (A closed port answers with a refusal, which counts as
// reachable.)
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // sin_port stays 0 from the empty initialiser, so bind lets the system choose a free port,
        // which getsockname reads back below.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 0);
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        drain();
        ::close(m_fd);
    }
    // Returns true once the filler is connected. The system completes that handshake without an
    // accept, so the connection then sits in the queue. Draining first lets a repeated call start
    // from an empty queue.
    bool stopAnswering()
    {
        // One connection left waiting fills the queue: later requests stay unanswered.
        drain();
        auto* filler = new QTcpSocket;
        filler->connectToHost(QHostAddress::LocalHost, port);
        m_fillers.emplace_back(filler);
        return QTest::qWaitFor([filler] { return filler->state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    void drain()
    {
        // The fillers' ends go first, then each waiting connection is accepted and closed. Without
        // O_NONBLOCK the last accept would block on an empty queue; with it the call returns -1
        // and ends the loop.
        m_fillers.clear();
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
        for (int fd; (fd = ::accept(m_fd, nullptr, nullptr)) >= 0;)
            ::close(fd);
    }
    quint16 port = 0;

private:
    int m_fd = -1;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

TEST_F(MonitoringWindowTest, DeviceThatStopsAnsweringRaisesADownAlarmUntilItIsBack)
{
    SilentListener listener;
    Session watched = device("lab-sw", "127.0.0.1", listener.port);
    app.model->sessionLibrary().setSessions({watched});
    MonitorConfig config = monitoring->config();
    // A check is due every 5 s and one miss is enough for down, so the 10 s clock steps below are
    // longer than the interval.
    config.interval = 5;
    config.failAfter = 1;
    monitoring->setConfig(config);
    auto window = show();
    MonitorChip chip(*monitoring, app.model->sheetRequests());
    EXPECT_EQ(chip.face(), MonitorChip::Face::hidden);
    window->setPage("devices");
    monitoring->setWatched({watched.id}, true);
    auto* table = window->findChild<DevicesPage*>()->table();
    // This prefix is met only after a check has been answered, since a device not checked yet
    // reads "checking…". What follows the dot varies, so it is not compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(table, 0).startsWith("reachable · "); }, 15000))
        << statusText(table, 0).toStdString();
    EXPECT_EQ(chip.text(), "1 watched");

    ASSERT_TRUE(listener.stopAnswering());
    auto* rows = window->findChild<AlarmsPage*>()->rows();
    // The model's clock stands still: each pass is made due by moving it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A check ends later than the tick that starts it, so the condition moves the clock
            // and ticks again on each poll until an alarm row appears or 30 s pass.
            fixture.clock->setNow(fixture.clock->now().addSecs(10));
            monitoring->tick();
            return rows->rowCount() > 0;
        },
        30000));
    EXPECT_EQ(rows->index(0, AlarmTableModel::deviceColumn).data().toString(), "lab-sw");
    EXPECT_TRUE(statusText(table, 0).startsWith("not reachable")) << statusText(table, 0).toStdString();
    // The chip: the alarm first; acknowledged, the session that is still down, in red.
    EXPECT_EQ(chip.face(), MonitorChip::Face::alarms);
    EXPECT_EQ(chip.text(), "1 alarm");
    // Called without an id, it acknowledges the open alarms together. The device is still down, so
    // the chip moves from the alarm count to the down count and is not hidden.
    monitoring->acknowledge();
    EXPECT_EQ(chip.face(), MonitorChip::Face::down);
    EXPECT_EQ(chip.text(), "1 down");

    listener.drain();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fixture.clock->setNow(fixture.clock->now().addSecs(10));
            monitoring->tick();
            // The newest alarm is the down alarm here. It closes by itself once a check succeeds,
            // even though it was acknowledged before.
            return !monitoring->alarms().first().active;
        },
        30000));
    EXPECT_TRUE(
        rows->index(0, AlarmTableModel::messageColumn).data().toString().contains(" — Back up after "))
        << rows->index(0, AlarmTableModel::messageColumn).data().toString().toStdString();
    EXPECT_EQ(chip.text(), "1 watched");
    monitoring->stop();
}

TEST_F(MonitoringWindowTest, ChipCountsAlarmsShowsTheReceiverAndOpensTheOneWindow)
{
    WindowRegistry windows(*app.model);
    MonitoringWindow::registerWindow(
        windows, [this]() -> MonitoringModel& { return *monitoring; }, app.model->sessionLibrary(),
        app.model->tabsAndWindows());
    MonitorChip chip(*monitoring, app.model->sheetRequests());
    EXPECT_TRUE(chip.isHidden());
    EXPECT_TRUE(chip.toolTip().startsWith("Monitoring & Alarms (")) << chip.toolTip().toStdString();
    // The keys k0, k1 and k2 differ, so these count as three alarms; one shared key would merge
    // them into one.
    for (int i = 0; i < 3; ++i)
        monitoring->raiseAlarm("major", "syslog", "sw", "x", QStringLiteral("k%1").arg(i));
    EXPECT_EQ(chip.text(), "3 alarms");
    EXPECT_FALSE(chip.isHidden());
    monitoring->acknowledge();
    EXPECT_TRUE(chip.isHidden()) << "acknowledged alarms do not count";

    MonitorConfig config = monitoring->config();
    // The receiver is started by the explicit call below, and syslogListening() has no value until
    // it listens. A free port avoids a clash with a syslog service on the machine.
    config.syslogOn = true;
    config.syslogPort = LoopbackPeers::freePort();
    monitoring->setConfig(config);
    monitoring->startSyslog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitoring->syslogListening().has_value(); }, 15000));
    EXPECT_EQ(chip.face(), MonitorChip::Face::syslogOn);
    EXPECT_EQ(chip.text(), "Syslog on");

    chip.click();
    chip.click();
    settle();
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        open += qobject_cast<MonitoringWindow*>(widget) && widget->isVisible();
    EXPECT_EQ(open, 1);

    monitoring->stop();
    // Stopping the model also ends the receiver, and with it the last reason for the chip to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitoring->syslogListening().has_value(); }, 15000));
    EXPECT_TRUE(chip.isHidden());
    // The registry knows the window by name, so it is dismissed there while the model it shows
    // still exists.
    windows.dismissToolWindow("monitoring");
}

} // namespace

#include "MonitoringWindowTest.moc"
