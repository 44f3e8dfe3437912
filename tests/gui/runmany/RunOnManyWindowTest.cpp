#include "FakeFileManager.h"
#include "FixtureScriptSource.h"
#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include "core/app/CommandLibrary.h"
#include "core/model/SessionPaths.h"
#include "gui/runmany/RunOnManyWindow.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Devices that end 12 s after their start with two lines of output.
const char* quickScript = R"JS(
var VornhelmRun = {
  isShowOnly: function (c) { return c.every(function (x) { return /^show /.test(x); }); },
  safeName: function (n) { return n; },
  summaryCSV: function () { return "device\r\n"; },
  Device: function () {
    var self = this;
    this.done = false;
    this.outputs = [];
    this.start = function (now) { self.started = now; };
    this.feed = function () { return []; };
    this.tick = function (now) {
      if (now - self.started >= 12000) { self.done = true; self.status = "ok"; self.outputs = [{ text: "a\nb" }]; }
      return [];
    };
    this.stop = function () {};
    this.finish = function () {};
    this.report = function () { return "report"; };
  }
};
)JS";

struct WindowWorld
{
    TestAppModel app;
    FixtureScriptSource scripts;
    ManualWaitScheduler clock;
    QTemporaryDir logs;
    std::unique_ptr<RunOnManyModel> run;
    std::unique_ptr<RunOnManyWindow> window;

    WindowWorld()
    {
        app.defaults.set(QStringLiteral("logFolderPath"), logs.path());
        scripts.set(QStringLiteral("runmany"), QString::fromUtf8(quickScript));
        run = std::make_unique<RunOnManyModel>(RunOnManyModel::Services {
            app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(), scripts, clock});
    }
    void open()
    {
        window = std::make_unique<RunOnManyWindow>(
            RunOnManyWindow::Services {*run, app.model->sessionLibrary(), app.model->commandLibrary(), {}});
        window->show();
    }
    Session add(const QString& name, ConnProtocol proto, const QString& folder)
    {
        Session s = app.make(name, folder);
        s.proto = proto;
        s.host = name.toLower() + QStringLiteral(".lab");
        QList<Session> all = app.model->sessionLibrary().sessions();
        all.append(s);
        app.model->sessionLibrary().setSessions(all);
        return s;
    }
    QTreeWidgetItem* group(const QString& title) const
    {
        for (int i = 0; i < window->deviceTree()->topLevelItemCount(); ++i)
            if (window->deviceTree()->topLevelItem(i)->text(0) == title)
                return window->deviceTree()->topLevelItem(i);
        return nullptr;
    }
    QTreeWidgetItem* device(const QString& name) const
    {
        const auto found = window->deviceTree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList groupTitles() const
    {
        QStringList titles;
        for (int i = 0; i < window->deviceTree()->topLevelItemCount(); ++i)
            titles << window->deviceTree()->topLevelItem(i)->text(0);
        return titles;
    }
};

TEST(RunOnManyWindow, PickerOffersTerminalSessionsByFolderAndTicksByGroup)
{
    WindowWorld w;
    const Session a = w.add("A", ConnProtocol::ssh, " Lab // Core/ ");
    const Session b = w.add("B", ConnProtocol::telnet, "Lab/Core");
    const Session c = w.add("C", ConnProtocol::raw, "Lab/Core");
    w.add("Z", ConnProtocol::serial, "Zeta");
    w.add("low", ConnProtocol::ssh, "alpha");
    const Session top = w.add("Top", ConnProtocol::ssh, "///");
    for (const ConnProtocol proto : {ConnProtocol::sftp, ConnProtocol::ftp, ConnProtocol::local,
                                     ConnProtocol::rdp, ConnProtocol::vnc, ConnProtocol::web})
        w.add(toText(proto), proto, "Lab/Core");
    w.open();

    EXPECT_EQ(w.groupTitles(), QStringList({"Sessions", "Lab/Core", "Zeta", "alpha"}));
    QTreeWidgetItem* core = w.group("Lab/Core");
    ASSERT_TRUE(core);
    ASSERT_EQ(core->childCount(), 3);
    EXPECT_EQ(core->child(0)->text(0), "A");
    EXPECT_EQ(core->child(0)->text(1), addressLine(a));
    EXPECT_EQ(w.group("Sessions")->child(0)->text(0), "Top");

    // Two of three ticked: the group's box is off; on ticks all three, off unticks that group only.
    w.device("Top")->setCheckState(0, Qt::Checked);
    w.device("A")->setCheckState(0, Qt::Checked);
    w.device("B")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(core->checkState(0), Qt::Unchecked);
    EXPECT_EQ(w.window->selectedLabel()->text(), "3 selected");
    core->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w.window->picked(), QSet<QUuid>({a.id, b.id, c.id, top.id}));
    EXPECT_EQ(w.device("C")->checkState(0), Qt::Checked);
    core->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(w.window->picked(), QSet<QUuid>({top.id}));
    EXPECT_EQ(w.group("Sessions")->checkState(0), Qt::Checked);

    // A ticked session that leaves the list stays ticked and counted.
    QList<Session> sessions = w.app.model->sessionLibrary().sessions();
    sessions.removeIf([&](const Session& s) { return s.id == top.id; });
    w.app.model->sessionLibrary().setSessions(sessions);
    EXPECT_FALSE(w.device("Top"));
    EXPECT_EQ(w.window->selectedLabel()->text(), "1 selected");
}

TEST(RunOnManyWindow, APreselectionReplacesTheTicksOnShowAndWhileOpen)
{
    WindowWorld w;
    const Session a = w.add("A", ConnProtocol::ssh, "Lab");
    const Session b = w.add("B", ConnProtocol::ssh, "Lab");
    const Session files = w.add("Files", ConnProtocol::sftp, "Lab");
    w.open();
    w.window->hide();
    w.window->setPicked({b.id});
    w.window->setCommands("show version");
    w.run->setPreselect({a.id, files.id});
    w.window->show();
    EXPECT_EQ(w.window->picked(), QSet<QUuid>({a.id, files.id}));
    EXPECT_TRUE(w.run->preselect().isEmpty());
    EXPECT_EQ(w.window->selectedLabel()->text(), "2 selected") << "a hidden session still counts";
    EXPECT_TRUE(w.window->runButton()->isEnabled());

    w.run->setPreselect({files.id});
    EXPECT_EQ(w.window->picked(), QSet<QUuid>({files.id}));
    EXPECT_EQ(w.device("A")->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(w.window->runButton()->isEnabled()) << "only a session the picker does not list";
}

TEST(RunOnManyWindow, CommandsOptionsAndTheConfirmation)
{
    CommandItem route;
    route.group = "Cisco";
    route.name = "Routes";
    route.text = "show ip route\nshow ip bgp";
    EXPECT_EQ(RunOnManyWindow::withLibraryCommand("", route), "show ip route\nshow ip bgp");
    EXPECT_EQ(RunOnManyWindow::withLibraryCommand("show clock\n\n\n", route),
              "show clock\nshow ip route\nshow ip bgp");
    EXPECT_EQ(RunOnManyWindow::commandLines(" show a \r\n\t\nshow b\rshow c\u2028 # x {name}\t"),
              QStringList({"show a", "show b", "show c", "# x {name}"}));

    WindowWorld w;
    CommandItem steps;
    steps.group = "Cisco";
    steps.name = "Login dance";
    steps.useSteps = true;
    steps.steps = {CommandStep {}};
    CommandItem unnamed;
    unnamed.group = "Misc";
    unnamed.text = "show clock";
    w.app.model->commandLibrary().setCommands({route, steps, unnamed});
    const Session a = w.add("A", ConnProtocol::ssh, "Lab");
    const Session b = w.add("B", ConnProtocol::ssh, "Lab");
    const Session c = w.add("C", ConnProtocol::ssh, "Lab");
    w.open();

    QMenu* library = w.window->libraryButton()->menu();
    QStringList titles;
    for (QAction* action : library->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"Cisco ▸ Routes", "Misc ▸ show clock"}));
    library->actions().first()->trigger();
    EXPECT_EQ(w.window->commands(), "show ip route\nshow ip bgp");

    // Steppers keep to their bounds and steps.
    QSpinBox* atOnce = w.window->atOnceBox();
    QSpinBox* timeout = w.window->timeoutBox();
    EXPECT_EQ(atOnce->value(), 4);
    EXPECT_EQ(timeout->value(), 30);
    atOnce->setValue(0);
    EXPECT_EQ(atOnce->value(), 1);
    atOnce->setValue(11);
    EXPECT_EQ(atOnce->value(), 10);
    timeout->setValue(601);
    EXPECT_EQ(timeout->value(), 600);
    timeout->setValue(1);
    EXPECT_EQ(timeout->value(), 5);
    timeout->stepUp();
    EXPECT_EQ(timeout->value(), 10);

    // Run needs a tick and a command that is not blank.
    EXPECT_FALSE(w.window->runButton()->isEnabled());
    w.window->setPicked({a.id});
    EXPECT_TRUE(w.window->runButton()->isEnabled());
    w.window->setCommands("  \n\t\n");
    EXPECT_FALSE(w.window->runButton()->isEnabled());

    // Commands that may change the device ask first.
    for (const auto& [picked, text] : {std::pair {QSet<QUuid> {a.id}, "on 1 device?"},
                                       {QSet<QUuid> {a.id, b.id, c.id}, "on 3 devices?"}}) {
        w.window->setPicked(picked);
        w.window->setCommands("conf t\nhostname x");
        w.window->runButton()->click();
        QMessageBox* confirm = w.window->confirmation();
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->text(), "Run on Many");
        EXPECT_EQ(confirm->informativeText(),
                  QString("Some of these aren’t show commands — they may change the devices. Run them ")
                      + text);
        confirm->button(QMessageBox::Cancel)->click();
        EXPECT_FALSE(w.window->confirmation());
        EXPECT_FALSE(w.run->running());
    }
    w.window->runButton()->click();
    w.window->confirmation()->findChild<QPushButton*>("confirmRunButton")->click();
    EXPECT_TRUE(w.run->running());
    EXPECT_EQ(w.run->rows().rowCount(), 3);
    EXPECT_TRUE(w.window->showsRunView());
}

TEST(RunOnManyWindow, RunViewHeadlineRowsAndNewRun)
{
    const auto rows = [](QStringList statuses) {
        QList<RunOnManyRow> list;
        for (const QString& status : statuses) {
            RunOnManyRow row;
            row.id = QUuid::createUuid();
            row.status = status;
            list << row;
        }
        return list;
    };
    EXPECT_EQ(RunOnManyWindow::headline(rows({"ok", "failed", "running", "waiting", "stopped"}), true),
              "Running… 3 of 5 done");
    EXPECT_EQ(RunOnManyWindow::headline(rows({"ok", "ok", "timeout", "failed", "stopped"}), false),
              "2 of 5 OK");

    WindowWorld w;
    const Session a = w.add("A", ConnProtocol::ssh, "Lab");
    w.open();
    w.window->setPicked({a.id});
    w.window->setCommands("show version");
    w.window->pagingOffBox()->setChecked(false);
    w.window->runButton()->click();
    ASSERT_TRUE(w.window->showsRunView()) << "show commands start at once";
    EXPECT_EQ(w.window->headlineLabel()->text(), "Running… 0 of 1 done");
    EXPECT_TRUE(w.window->stopButton()->isVisible());
    EXPECT_FALSE(w.window->newRunButton()->isVisible());
    EXPECT_FALSE(w.window->openResultsButton()->isVisible());
    QAbstractItemModel* table = w.window->rowsTable()->model();
    EXPECT_EQ(table->index(0, RunOnManyRows::timeColumn).data().toString(), "");
    EXPECT_EQ(table->index(0, RunOnManyRows::linesColumn).data().toString(), "");
    EXPECT_TRUE(w.window->rowsTable()->isColumnHidden(RunOnManyRows::hostColumn));

    w.clock.advance(12250);
    ASSERT_FALSE(w.run->running());
    EXPECT_EQ(w.window->headlineLabel()->text(), "1 of 1 OK");
    EXPECT_EQ(table->index(0, RunOnManyRows::timeColumn).data().toString(), "12 s");
    EXPECT_EQ(table->index(0, RunOnManyRows::linesColumn).data().toString(), "2");
    EXPECT_EQ(table->index(0, RunOnManyRows::statusColumn).data(Qt::ForegroundRole).value<QColor>(),
              QColor(52, 199, 89));
    EXPECT_FALSE(w.window->stopButton()->isVisible());

    // Open Results Folder shows summary.csv in the file manager.
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeFileManager fake;
    if (bus.isConnected() && bus.registerService("org.freedesktop.FileManager1")) {
        bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots);
        w.window->openResultsButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
        EXPECT_EQ(
            fake.shown.value(0),
            QStringList {QUrl::fromLocalFile(w.run->folder() + "/summary.csv").toString(QUrl::FullyEncoded)});
        bus.unregisterObject("/org/freedesktop/FileManager1");
        bus.unregisterService("org.freedesktop.FileManager1");
    } else {
        ADD_FAILURE() << "no test bus for the file manager";
    }

    // New Run: the form again, as it was.
    w.window->newRunButton()->click();
    EXPECT_FALSE(w.window->showsRunView());
    EXPECT_EQ(w.window->picked(), QSet<QUuid>({a.id}));
    EXPECT_EQ(w.window->commands(), "show version");
    EXPECT_FALSE(w.window->pagingOffBox()->isChecked());
}

} // namespace
