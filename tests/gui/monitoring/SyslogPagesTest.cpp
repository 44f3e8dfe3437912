/*
 * Tests the syslog table, the page around it and the settings page against one model per test.
 * Messages enter through receive(), which hands a formatted line straight to the model, or through
 * sendWithLogger(), which sends a real datagram to the listening port and so needs a wait before
 * the result is read. Settings and rules are changed mostly through the page's own controls, then
 * checked in the model's configuration and receiver, which covers the way from a field to a
 * restart.
 */
#include "../../core/monitoring/MonitoringFixture.h"
#include "LoopbackPeers.h"

#include "core/monitoring/SyslogTableModel.h"
#include "gui/editor/Stepper.h"
#include "gui/monitoring/AlarmsPage.h"
#include "gui/monitoring/MonitorSettingsPage.h"
#include "gui/monitoring/SyslogPage.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SyslogPagesTest
    : public ::testing::Test
    , public MonitoringFixture
{
protected:
    std::unique_ptr<MonitoringModel> model = make();

    // One message from a sender that names itself and matches no session: the device is its host.
    void receive(const QString& host, const QString& text, int severity = 6)
    {
        // The number in angle brackets is facility times 8 plus severity, here facility 1:
        // severity 3 gives 8 + 3 = 11. The severity must be 0 to 7 or it would spill into the
        // facility. Host and text go in with one arg call, so a placeholder inside the host is not
        // replaced by the text.
        model->handleSyslog(QStringLiteral("<%1>Mar  1 10:00:00 %2 %3").arg(8 + severity).arg(host, text),
                            host);
    }

    // Runs the system's logger command, which must be installed, to send one UDP message. A failed
    // ASSERT leaves only this helper: the test is marked failed, but its caller runs on.
    static void sendWithLogger(int port, const QString& text)
    {
        QProcess logger;
        logger.start(
            QStringLiteral("logger"),
            {"--server", "127.0.0.1", "--port", QString::number(port), "--udp", "-t", "probe", text});
        ASSERT_TRUE(logger.waitForFinished(10000));
        ASSERT_EQ(logger.exitCode(), 0);
    }

    static QStringList column(const QAbstractItemModel& rows, int col)
    {
        QStringList texts;
        for (int row = 0; row < rows.rowCount(); ++row)
            texts << rows.index(row, col).data().toString();
        return texts;
    }

    static QColor textColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }
};

const QColor red = AlarmsPage::levelColor("critical");

TEST_F(SyslogPagesTest, FilterJoinsDeviceAndRawByOneSpaceIgnoringCase)
{
    SyslogLine line;
    line.device = "core-sw1";
    line.raw = "<11>Mar  1 10:00:00 core-sw1 %LINK-3-UPDOWN: Gi0/1 down";
    // The filter is used as typed, without trimming. That is why "gi0/1 down " with its trailing
    // space fails: the raw text ends right after "down".
    const struct
    {
        const char* filter;
        bool shown;
    } cases[] = {
        {"", true},
        {"CORE-SW", true},
        {"updown", true},
        {"sw1 <11>", true}, // the device's end, the joining space, the raw text's start
        {"sw1  <11>", false}, // one space only
        {"gi0/1 down ", false},
        {"192.0.2.7", false}, // the sender's address is not searched
        {"%link-3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyslogTableModel::matches(line, c.filter), c.shown) << c.filter;
}

TEST_F(SyslogPagesTest, ArrivalsAreInsertedAtTheTopAndTheNewest400Shown)
{
    SyslogTableModel rows(*model);
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setFilter("keep");
    for (int i = 0; i < 500; ++i)
        receive("sw" + QString::number(i), i % 2 ? "keep me" : "drop me");
    ASSERT_EQ(model->syslog().size(), 500);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // 250 of the first 500 messages match, and these make 750, but the table keeps the newest 400:
    // sw999 down to sw600. The spy starts after the first filter was set, so only a reset caused
    // by an arrival could count here.
    for (int i = 500; i < 1000; ++i)
        receive("sw" + QString::number(i), "keep me");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows.rowCount(), SyslogTableModel::maxRows);
    EXPECT_EQ(rows.line(0).device, "sw999");
    EXPECT_EQ(rows.line(399).device, "sw600");

    // A new filter is worked out anew over the whole list.
    rows.setFilter("SW1 ");
    EXPECT_EQ(column(rows, SyslogTableModel::deviceColumn), QStringList {"sw1"});

    // Lines the model drops from its 2000 leave the table from the bottom.
    for (int i = 1000; i < 2600; ++i)
        receive("sw" + QString::number(i), "other");
    // 2600 messages have arrived, so the oldest 600, sw0 to sw599, are gone from the model, and
    // sw1 with them.
    EXPECT_EQ(model->syslog().size(), MonitoringModel::maxSyslogLines);
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(SyslogPagesTest, SeverityNamesColoursPlainTextAndTheFilesButton)
{
    // Values outside 0 to 7 are clamped to the nearer end: -1 reads Emergency and 9 reads Debug.
    // From Notice on there is no special colour, given as nullopt.
    const struct
    {
        int severity;
        const char* name;
        std::optional<QColor> color;
    } cases[] = {
        {-1, "Emergency", red},
        {2, "Critical", red},
        {3, "Error", AlarmsPage::levelColor("major")},
        {4, "Warning", AlarmsPage::levelColor("minor")},
        {5, "Notice", std::nullopt},
        {9, "Debug", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(syslogSeverityName(c.severity), c.name) << c.severity;
        EXPECT_EQ(SyslogPage::severityColor(c.severity), c.color) << c.severity;
    }

    QStringList opened;
    SyslogPage page(*model, [&opened](const QString& folder) { opened << folder; });
    // Before the first daily file there is no folder to show, and the page makes none.
    auto* files = page.findChild<QPushButton*>("showSyslogFiles");
    files->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QDir(logFolder()).exists("Syslog"));
    ASSERT_TRUE(QDir().mkpath(QDir(logFolder()).filePath("Syslog")));
    files->click();
    EXPECT_EQ(opened, QStringList {QDir(logFolder()).filePath("Syslog")});
    EXPECT_EQ(
        page.emptyText()->text(),
        "No messages yet. Point your devices at this computer (e.g. logging host <this computer’s IP>).");
    page.filterField()->setText("zzz");
    EXPECT_TRUE(page.emptyText()->text().startsWith("No messages yet."));
    receive("edge-r1", "<b>x</b>", 3);
    EXPECT_EQ(page.emptyText()->text(), "Nothing matches the filter.");
    EXPECT_FALSE(page.emptyText()->isHidden());
    page.filterField()->setText("<B>");
    ASSERT_EQ(page.rows()->rowCount(), 1);
    EXPECT_TRUE(page.emptyText()->isHidden());
    // The tags come through as plain characters, and the tooltip holds the raw line with its
    // priority, 8 + 3 = 11.
    const QModelIndex message = page.rows()->index(0, SyslogTableModel::messageColumn);
    EXPECT_TRUE(message.data().toString().endsWith("<b>x</b>"));
    EXPECT_TRUE(message.data(Qt::ToolTipRole).toString().startsWith("<11>"));
    EXPECT_EQ(page.rows()->index(0, SyslogTableModel::severityColumn).data().toString(), "Error");
}

TEST_F(SyslogPagesTest, StatusLineAndLiveMessagesUnderAFilter)
{
    SyslogPage page(*model, [](const QString&) {});
    MonitorSettingsPage settings(*model);
    EXPECT_EQ(page.statusLine()->text(), "The syslog receiver is off (Rules & Settings).");
    EXPECT_NE(textColor(page.statusLine()), red);

    // A TCP port held by someone else: UDP listens, the line names both, in red.
    QTcpServer holder;
    quint16 port = 0;
    // Another process may take the port between freePort() and listen(), so up to five ports are
    // tried.
    for (int attempt = 0; attempt < 5 && !port; ++attempt) {
        const quint16 candidate = LoopbackPeers::freePort();
        if (holder.listen(QHostAddress::LocalHost, candidate))
            port = candidate;
    }
    ASSERT_NE(port, 0);
    // setText() does not emit editingFinished, the signal on which the page stores the port, so it
    // is emitted by hand.
    settings.portField()->setText(QString::number(port));
    emit settings.portField()->editingFinished();
    settings.tcpSwitch()->setChecked(true);
    EXPECT_FALSE(model->syslogListening()) << "nothing starts while the receiver is off";
    // The receiver starts at once on UDP although TCP fails: syslogListening() gives the port, and
    // the failure shows in the line's colour and in the settings page's error.
    settings.syslogSwitch()->setChecked(true);
    ASSERT_EQ(model->syslogListening(), port);
    EXPECT_EQ(page.statusLine()->text(), QString("Listening on UDP + TCP %1").arg(port));
    EXPECT_EQ(textColor(page.statusLine()), red);
    EXPECT_FALSE(settings.receiverError()->isHidden());

    settings.tcpSwitch()->setChecked(false);
    EXPECT_EQ(page.statusLine()->text(), QString("Listening on UDP %1").arg(port));
    EXPECT_NE(textColor(page.statusLine()), red);
    EXPECT_TRUE(settings.receiverError()->isHidden());

    page.filterField()->setText("SECOND <I>");
    sendWithLogger(port, "first");
    sendWithLogger(port, "second <i>line</i>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->syslog().size() == 2; }, 5000));
    ASSERT_EQ(page.rows()->rowCount(), 1) << model->syslog()[0].raw.toStdString();
    EXPECT_TRUE(page.rows()->line(0).message.endsWith("second <i>line</i>"));
}

TEST_F(SyslogPagesTest, ReceiverRestartsOnlyWhenItsSettingsChange)
{
    MonitorSettingsPage page(*model);
    // The signal serves as the restart count: it stays at 0 while the port changes with the
    // receiver off.
    QSignalSpy restarts(model.get(), &MonitoringModel::syslogListeningChanged);
    const quint16 first = LoopbackPeers::freePort();
    page.portField()->setText(QString::number(first));
    emit page.portField()->editingFinished();
    EXPECT_EQ(model->config().syslogPort, first);
    EXPECT_EQ(restarts.count(), 0);

    page.syslogSwitch()->setChecked(true);
    EXPECT_EQ(model->syslogListening(), first);
    // Kept as a base, since one start may emit the signal more than once.
    const int afterStart = restarts.count();
    // Showing the page again, or a port field left unchanged, restarts nothing.
    MonitorSettingsPage again(*model);
    emit page.portField()->editingFinished();
    EXPECT_EQ(restarts.count(), afterStart);

    const quint16 second = LoopbackPeers::freePort();
    page.portField()->setText(QString::number(second));
    emit page.portField()->editingFinished();
    EXPECT_EQ(model->syslogListening(), second);
    sendWithLogger(second, "on the new port");
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->syslog().size() == 1; }, 5000));

    // Not a number: the stored port shows again. Out of range: stored as typed, clamped by the restart.
    page.portField()->setText("");
    emit page.portField()->editingFinished();
    EXPECT_EQ(page.portField()->text(), QString::number(second));
    page.portField()->setText("70000");
    emit page.portField()->editingFinished();
    EXPECT_EQ(model->config().syslogPort, 70000);
    EXPECT_EQ(page.portField()->text(), "70000");
    // Port 65535 may be taken on the machine, so an error is accepted in place of a listening
    // receiver.
    EXPECT_TRUE(model->syslogListening() == 65535 || !model->syslogError().isEmpty());

    page.syslogSwitch()->setChecked(false);
    EXPECT_FALSE(model->syslogListening());
}

TEST_F(SyslogPagesTest, StepperBoundsAndLabels)
{
    MonitorSettingsPage page(*model);
    Stepper* interval = page.intervalStepper();
    // 3600 and 10 are the limits of this stepper: a step past either leaves the value as it was.
    interval->setValue(3600);
    interval->stepBy(1);
    EXPECT_EQ(model->config().interval, 3600);
    interval->setValue(10);
    interval->stepBy(-1);
    EXPECT_EQ(model->config().interval, 10);
    EXPECT_EQ(interval->text(), "Check every 10 s");

    page.failAfterStepper()->setValue(1);
    EXPECT_EQ(page.failAfterStepper()->text(), "Down after 1 missed check");
    page.failAfterStepper()->stepBy(1);
    EXPECT_EQ(page.failAfterStepper()->text(), "Down after 2 missed checks");
    EXPECT_EQ(model->config().failAfter, 2);

    // Test Sound plays the major alarm's sound with the sound switch off.
    page.soundSwitch()->setChecked(false);
    EXPECT_FALSE(model->config().sound);
    page.testSoundButton()->click();
    EXPECT_EQ(sounds, QStringList {"Basso"});
}

TEST_F(SyslogPagesTest, RulesAddSwitchDeleteAndReset)
{
    MonitorSettingsPage page(*model);
    // config().rules is an optional list: without a value the default rules apply, and a stored
    // list replaces them as a whole.
    const QList<MonitorRule> defaults = model->defaultRules();
    ASSERT_FALSE(defaults.isEmpty());
    ASSERT_EQ(page.ruleRows().size(), defaults.size());
    for (QWidget* row : page.ruleRows())
        EXPECT_EQ(row->findChild<QToolButton*>("deleteRule"), nullptr)
            << "the script's rules only switch off";

    // Only spaces: nothing. An invalid pattern: the red text until the next keystroke.
    page.patternField()->setText("   \t");
    page.addRuleButton()->click();
    EXPECT_FALSE(model->config().rules);
    // Text between slashes is taken as a regular expression, and this one has an unclosed group.
    // It stays in the field after the refusal, so it can be corrected.
    page.patternField()->setText("/(unclosed/");
    page.addRuleButton()->click();
    EXPECT_FALSE(page.badPatternText()->isHidden());
    EXPECT_FALSE(model->config().rules);
    EXPECT_EQ(page.patternField()->text(), "/(unclosed/");
    QTest::keyClick(page.patternField(), Qt::Key_X);
    EXPECT_TRUE(page.badPatternText()->isHidden());

    // Two words in spaces at Critical: a new first rule, trimmed; the level stays chosen.
    page.levelPicker()->setCurrentIndex(1);
    page.patternField()->setText("  printer offline\t");
    page.addRuleButton()->click();
    ASSERT_TRUE(model->config().rules);
    const QList<MonitorRule> stored = *model->config().rules;
    ASSERT_EQ(stored.size(), defaults.size() + 1);
    EXPECT_EQ(stored[0].name, "printer offline");
    EXPECT_EQ(stored[0].pattern, "printer offline");
    EXPECT_EQ(stored[0].level, "critical");
    EXPECT_TRUE(stored[0].on);
    EXPECT_TRUE(stored[0].id.contains('-'));
    EXPECT_EQ(page.patternField()->text(), "");
    EXPECT_EQ(page.levelPicker()->currentText(), "Critical");
    // A change rebuilds the rows and the old ones are deleted later, so pending deletions are
    // delivered before the rows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page.ruleRows().size(), stored.size());
    EXPECT_EQ(page.ruleRows()[0]->findChild<QLabel*>("ruleLabel")->text(), "printer offline");

    // Twins go together.
    MonitorConfig twins = model->config();
    // The appended copy has the same id as the first rule, so one click on delete must remove
    // both.
    twins.rules->append(stored[0]);
    model->setConfig(twins);
    page.ruleRows()[0]->findChild<QToolButton*>("deleteRule")->click();
    // The result equals the defaults but is still a stored list, unlike after the reset below,
    // which leaves no list.
    EXPECT_EQ(*model->config().rules, defaults);

    // With no stored list, switching a default rule off stores the whole list with it off.
    page.resetRulesButton()->click();
    EXPECT_FALSE(model->config().rules);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page.ruleRows()[1]->findChild<QCheckBox*>("ruleOn")->setChecked(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<MonitorRule> expected = defaults;
    expected[1].on = false;
    EXPECT_EQ(model->config().rules, expected);
    EXPECT_FALSE(page.ruleRows()[1]->findChild<QCheckBox*>("ruleOn")->isChecked());
}

} // namespace
