/*
 * Builds a scrolling form of settings and ties it to the model's configuration in both directions.
 * A control's change copies the current configuration, alters one field and hands the whole copy
 * back; the model's signals then lead to follow(), which writes the stored values into the
 * controls. Receiver settings take a path of their own, because they may also have to restart the
 * receiver. Rule edits start from the rules in force and store the complete list, after which the
 * rows are built again if the list differs from the one shown.
 */
#include "gui/monitoring/MonitorSettingsPage.h"

#include "core/monitoring/MonitoringModel.h"
#include "core/platform/TrimBlanks.h"
#include "gui/editor/Stepper.h"
#include "gui/monitoring/AlarmsPage.h"
#include "gui/platform/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The box gets a QVBoxLayout here, and the constructor relies on that: it casts box->layout() back
// to QVBoxLayout to add nested rows. Another layout type would break those casts.
QGroupBox* section(const QString& title, QVBoxLayout* into, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    into->addWidget(box);
    return box;
}

// Plain text matters as much as the colour: an error message may hold characters that a label
// would otherwise read as markup.
void setRed(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AlarmsPage::levelColor(QStringLiteral("critical")));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
}

} // namespace

// Each control is created and connected first. Only at the end does the page listen to the model
// and call follow(), which touches nearly all of the controls and needs them to exist.
MonitorSettingsPage::MonitorSettingsPage(MonitoringModel& monitoring, QWidget* parent)
    : QWidget(parent)
    , m_monitoring(monitoring)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* form = new QWidget(scroll);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setSpacing(12);

    // Up/down checks.
    QGroupBox* checks = section(tr("Up/down checks"), column, form);
    m_interval = new Stepper(checks, 10, 3600, 10);
    m_interval->setObjectName(QStringLiteral("checkInterval"));
    m_interval->setPrefix(tr("Check every "));
    m_interval->setSuffix(tr(" s"));
    m_failAfter = new Stepper(checks, 1, 10, 1);
    m_failAfter->setObjectName(QStringLiteral("failAfter"));
    m_failAfter->setPrefix(tr("Down after "));
    for (Stepper* stepper : {m_interval, m_failAfter}) {
        stepper->setFixedWidth(260);
        checks->layout()->addWidget(stepper);
    }
    // Starts from the model's current configuration, not from one kept by the page, so fields
    // changed elsewhere in the meantime are not overwritten with old values. The other handlers do
    // the same.
    connect(m_interval, &QSpinBox::valueChanged, this, [this](int value) {
        MonitorConfig config = m_monitoring.config();
        config.interval = value;
        m_monitoring.setConfig(config);
    });
    // The suffix follows the number at once: going from 1 to 2 turns " missed check" into " missed
    // checks".
    connect(m_failAfter, &QSpinBox::valueChanged, this, [this](int value) {
        m_failAfter->setSuffix(failAfterSuffix(value));
        MonitorConfig config = m_monitoring.config();
        config.failAfter = value;
        m_monitoring.setConfig(config);
    });

    // Syslog receiver.
    QGroupBox* receiver = section(tr("Syslog receiver"), column, form);
    m_syslogOn = new QCheckBox(tr("Receive syslog while Vornhelm is open"), receiver);
    m_syslogOn->setObjectName(QStringLiteral("syslogOn"));
    auto* portRow = new QHBoxLayout;
    auto* portTitle = new QLabel(tr("Port"), receiver);
    m_port = new QLineEdit(receiver);
    m_port->setObjectName(QStringLiteral("syslogPort"));
    m_port->setFixedWidth(140);
    m_port->setValidator(new QIntValidator(0, 999999999, m_port));
    portTitle->setBuddy(m_port);
    m_tcp = new QCheckBox(tr("Also TCP"), receiver);
    m_tcp->setObjectName(QStringLiteral("syslogTCP"));
    portRow->addWidget(portTitle);
    portRow->addWidget(m_port);
    portRow->addWidget(m_tcp);
    portRow->addStretch();
    m_save = new QCheckBox(tr("Save messages to daily files"), receiver);
    m_save->setObjectName(QStringLiteral("syslogSave"));
    m_receiverError = new QLabel(receiver);
    m_receiverError->setObjectName(QStringLiteral("receiverError"));
    setRed(m_receiverError);
    receiver->layout()->addWidget(m_syslogOn);
    static_cast<QVBoxLayout*>(receiver->layout())->addLayout(portRow);
    receiver->layout()->addWidget(m_save);
    receiver->layout()->addWidget(m_receiverError);
    // Passes true because switching off must reach the receiver too: the new configuration then
    // has syslogOn false, and without the flag startSyslog() would be skipped.
    connect(m_syslogOn, &QCheckBox::toggled, this,
            [this](bool on) { changeReceiver([on](MonitorConfig& c) { c.syslogOn = on; }, true); });
    connect(m_tcp, &QCheckBox::toggled, this,
            [this](bool on) { changeReceiver([on](MonitorConfig& c) { c.syslogTCP = on; }, false); });
    // Waits for the end of editing, since reacting to each key would try 5, 55 and 551 on the way
    // to 5514, with a restart for each while the receiver is on.
    connect(m_port, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int port = m_port->text().toInt(&ok);
        if (!ok) {
            // Not a whole number: the stored port stays and shows again.
            m_port->setText(QString::number(m_monitoring.config().syslogPort));
            return;
        }
        // Editing can finish without a change, for example when the focus merely passes through
        // the field; nothing is written then.
        if (port != m_monitoring.config().syslogPort)
            changeReceiver([port](MonitorConfig& c) { c.syslogPort = port; }, false);
    });
    connect(m_save, &QCheckBox::toggled, this, [this](bool on) {
        MonitorConfig config = m_monitoring.config();
        config.syslogSave = on;
        m_monitoring.setConfig(config);
    });

    // Alarms.
    QGroupBox* alarms = section(tr("Alarms"), column, form);
    m_notify = new QCheckBox(tr("Notification"), alarms);
    m_notify->setObjectName(QStringLiteral("alarmNotify"));
    auto* soundRow = new QHBoxLayout;
    m_sound = new QCheckBox(tr("Sound for critical and major"), alarms);
    m_sound->setObjectName(QStringLiteral("alarmSound"));
    m_testSound = new QPushButton(tr("Test Sound"), alarms);
    m_testSound->setObjectName(QStringLiteral("testSound"));
    soundRow->addWidget(m_sound);
    soundRow->addWidget(m_testSound);
    soundRow->addStretch();
    alarms->layout()->addWidget(m_notify);
    static_cast<QVBoxLayout*>(alarms->layout())->addLayout(soundRow);
    connect(m_notify, &QCheckBox::toggled, this, [this](bool on) {
        MonitorConfig config = m_monitoring.config();
        config.notify = on;
        m_monitoring.setConfig(config);
    });
    connect(m_sound, &QCheckBox::toggled, this, [this](bool on) {
        MonitorConfig config = m_monitoring.config();
        config.sound = on;
        m_monitoring.setConfig(config);
    });
    // The page asks for the test whatever the sound check box shows.
    connect(m_testSound, &QPushButton::clicked, this, [this] { m_monitoring.testSound(); });

    // Syslog rules.
    QGroupBox* rules = section(tr("Syslog rules (first match wins)"), column, form);
    // Holds nothing but rule rows, apart from the line for adding rules, so rows can be removed
    // and made again without touching the pattern being typed.
    m_rules = new QWidget(rules);
    m_ruleRows = new QVBoxLayout(m_rules);
    m_ruleRows->setContentsMargins(0, 0, 0, 0);
    rules->layout()->addWidget(m_rules);
    auto* addRow = new QHBoxLayout;
    m_pattern = new QLineEdit(rules);
    m_pattern->setObjectName(QStringLiteral("rulePattern"));
    m_pattern->setPlaceholderText(tr("Words or /regex/ — e.g. %SYS-2 or printer offline"));
    m_level = new QComboBox(rules);
    m_level->setObjectName(QStringLiteral("ruleLevel"));
    // The second argument is the level as stored in a rule; addRule() reads that and never the
    // translated text. Being first, Major is the level chosen at the start.
    m_level->addItem(tr("Major"), QStringLiteral("major"));
    m_level->addItem(tr("Critical"), QStringLiteral("critical"));
    m_level->addItem(tr("Minor"), QStringLiteral("minor"));
    m_level->setFixedWidth(100);
    m_add = new QPushButton(tr("Add Rule"), rules);
    m_add->setObjectName(QStringLiteral("addRule"));
    m_add->setAutoDefault(false);
    m_reset = new QPushButton(tr("Reset Rules"), rules);
    m_reset->setObjectName(QStringLiteral("resetRules"));
    m_reset->setAutoDefault(false);
    addRow->addWidget(m_pattern, 1);
    addRow->addWidget(m_level);
    addRow->addWidget(m_add);
    addRow->addWidget(m_reset);
    static_cast<QVBoxLayout*>(rules->layout())->addLayout(addRow);
    m_badPattern = new QLabel(tr("That pattern isn’t valid."), rules);
    m_badPattern->setObjectName(QStringLiteral("badPattern"));
    setRed(m_badPattern);
    m_badPattern->hide();
    rules->layout()->addWidget(m_badPattern);
    // The notice belongs to the text that was refused, so any edit takes it away, including the
    // clear() after a rule was added.
    connect(m_pattern, &QLineEdit::textChanged, m_badPattern, &QWidget::hide);
    connect(m_add, &QPushButton::clicked, this, &MonitorSettingsPage::addRule);
    connect(m_reset, &QPushButton::clicked, this, &MonitorSettingsPage::resetRules);

    auto* footer = new QLabel(tr("Monitoring runs only while Vornhelm is open. Up/down uses a TCP connection "
                                 "to each session’s port (no ping needed)."),
                              form);
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = footer->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    footer->setFont(caption);
    column->addWidget(footer);
    column->addStretch();

    connect(&m_monitoring, &MonitoringModel::configChanged, this, &MonitorSettingsPage::follow);
    connect(&m_monitoring, &MonitoringModel::syslogErrorChanged, this, &MonitorSettingsPage::follow);
    follow();
}

// The leading space separates the words from the number the stepper shows before them. A count
// other than 1 takes the plural.
QString MonitorSettingsPage::failAfterSuffix(int count)
{
    return count == 1 ? tr(" missed check") : tr(" missed checks");
}

// Applies the change to a copy and stops if nothing differs, so an unchanged value neither saves
// nor restarts. Ticking TCP while the receiver is off is stored without a restart; while it is on,
// the receiver restarts as well. The configuration has to be set before startSyslog(), which is
// given no settings of its own.
void MonitorSettingsPage::changeReceiver(const std::function<void(MonitorConfig&)>& change,
                                         bool restartWhileOff)
{
    MonitorConfig config = m_monitoring.config();
    change(config);
    if (config == m_monitoring.config())
        return;
    m_monitoring.setConfig(config);
    // The switch itself restarts (or stops) the receiver; port and TCP only while it is on.
    if (restartWhileOff || config.syslogOn)
        m_monitoring.startSyslog();
}

// Runs once from the constructor and then on each configuration or receiver error signal,
// including those caused by this page's own controls. It must therefore only show values and never
// write them back.
void MonitorSettingsPage::follow()
{
    const MonitorConfig& config = m_monitoring.config();
    {
        // setChecked() emits toggled when the state changes. Unblocked, that would send the
        // configuration back to the model, and for the receiver and TCP boxes it could restart the
        // receiver just because the page was refreshed. The blocks end with this scope.
        const QSignalBlocker a(m_syslogOn), b(m_tcp), c(m_save), d(m_notify), e(m_sound);
        m_interval->showValue(config.interval);
        m_failAfter->showValue(config.failAfter);
        m_failAfter->setSuffix(failAfterSuffix(config.failAfter));
        m_syslogOn->setChecked(config.syslogOn);
        m_tcp->setChecked(config.syslogTCP);
        m_save->setChecked(config.syslogSave);
        m_notify->setChecked(config.notify);
        m_sound->setChecked(config.sound);
    }
    // A refresh caused by some other setting must not replace a port the user is still typing.
    if (!m_port->hasFocus())
        m_port->setText(QString::number(config.syslogPort));
    const QString error = m_monitoring.syslogError();
    m_receiverError->setText(error);
    m_receiverError->setVisible(!error.isEmpty());
    rebuildRules();
}

// Finds rows by object name among the direct children, which come in the order they were created
// and so in rule order. Rows waiting for deletion have lost their name and are left out.
QList<QWidget*> MonitorSettingsPage::ruleRows() const
{
    return m_rules->findChildren<QWidget*>(QStringLiteral("ruleRow"), Qt::FindDirectChildrenOnly);
}

// follow() calls this for any configuration change, so an unchanged list returns early: altering
// the check interval leaves the rows, and the focus in them, alone. Otherwise all rows are
// replaced; single rows are not updated in place.
void MonitorSettingsPage::rebuildRules()
{
    const QList<MonitorRule> rules = m_monitoring.rulesInForce();
    if (rules == m_shownRules && !ruleRows().isEmpty())
        return;
    m_shownRules = rules;
    // A row's switch may be the sender of this change: its row goes once the signal is done.
    for (QWidget* row : ruleRows()) {
        m_ruleRows->removeWidget(row);
        // Until the deferred deletion runs, the row is still a child of the container. Leaving the
        // layout does not hide it, so without this it would remain visible among the new rows.
        row->hide();
        // Takes the old row out of ruleRows() at once, so callers see only the new rows even
        // before the event loop deletes it.
        row->setObjectName(QString());
        row->deleteLater();
    }
    for (const MonitorRule& rule : rules) {
        auto* row = new QWidget(m_rules);
        row->setObjectName(QStringLiteral("ruleRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* on = new QCheckBox(row);
        on->setObjectName(QStringLiteral("ruleOn"));
        // Set before the connect below, so that showing a rule does not count as switching it.
        on->setChecked(rule.on);
        // The rule is captured by value because the list it comes from ends with this method. The
        // copy also serves as the key by which switchRule() finds the entry.
        connect(on, &QCheckBox::toggled, this, [this, rule](bool value) { switchRule(rule, value); });
        auto* badge = new QLabel(rule.level.toUpper(), row);
        badge->setObjectName(QStringLiteral("ruleLevel"));
        badge->setTextFormat(Qt::PlainText);
        badge->setFixedWidth(70);
        QFont bold = badge->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 0.85);
        badge->setFont(bold);
        QPalette palette = badge->palette();
        palette.setColor(QPalette::WindowText, AlarmsPage::levelColor(rule.level));
        badge->setPalette(palette);
        // A rule without a name is labelled with its pattern, and one with neither gets an empty
        // label.
        auto* label = new QLabel(!rule.name.isEmpty() ? rule.name : rule.pattern.value_or(QString()), row);
        label->setObjectName(QStringLiteral("ruleLabel"));
        // Names can come from what the user typed, so a pattern such as "<b>" has to appear as
        // written.
        label->setTextFormat(Qt::PlainText);
        line->addWidget(on);
        line->addWidget(badge);
        line->addWidget(label, 1);
        // The script's own rules have ids without "-": they can only be switched off.
        if (rule.id.contains(QLatin1Char('-'))) {
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("deleteRule"));
            remove->setAutoRaise(true);
            remove->setIcon(symbolIcon(QStringLiteral("xmark")));
            remove->setToolTip(tr("Delete Rule"));
            connect(remove, &QToolButton::clicked, this, [this, rule] { deleteRule(rule); });
            line->addWidget(remove);
        }
        m_ruleRows->addWidget(row);
    }
}

// Stores the complete list, not just the edited entry. After one rule is switched, the
// configuration holds all rules that were in force at that moment.
void MonitorSettingsPage::storeRules(QList<MonitorRule> rules)
{
    MonitorConfig config = m_monitoring.config();
    config.rules = std::move(rules);
    m_monitoring.setConfig(config);
}

// Looks the rule up by its whole value, since a position could have shifted since the row was
// made. If no equal rule is left, the list is stored without a change to it.
void MonitorSettingsPage::switchRule(const MonitorRule& rule, bool on)
{
    QList<MonitorRule> rules = m_monitoring.rulesInForce();
    const auto same = std::find(rules.begin(), rules.end(), rule);
    if (same != rules.end())
        same->on = on;
    storeRules(std::move(rules));
}

// Removes all entries equal to the given rule, not only the first.
void MonitorSettingsPage::deleteRule(const MonitorRule& rule)
{
    QList<MonitorRule> rules = m_monitoring.rulesInForce();
    rules.removeAll(rule);
    storeRules(std::move(rules));
}

// Blank input is ignored without a notice. A refused pattern stays in the field so it can be
// corrected, and nothing is stored.
void MonitorSettingsPage::addRule()
{
    const QString pattern = trimBlanks(m_pattern->text());
    if (pattern.isEmpty())
        return;
    if (!m_monitoring.isValidRegex(pattern)) {
        m_badPattern->show();
        return;
    }
    MonitorRule rule;
    // The name repeats the pattern, which makes the row's label show what was typed.
    rule.name = pattern;
    rule.pattern = pattern;
    rule.level = m_level->currentData().toString();
    QList<MonitorRule> rules = m_monitoring.rulesInForce();
    // The first match wins, so a new rule goes in front: [A, B] becomes [new, A, B]. At the end, a
    // broader rule before it could keep it from ever matching.
    rules.prepend(rule);
    storeRules(std::move(rules));
    m_pattern->clear();
}

// Leaves the optional list unset. Assigning an empty list instead would be a stored choice of
// having no rules.
void MonitorSettingsPage::resetRules()
{
    MonitorConfig config = m_monitoring.config();
    config.rules.reset();
    m_monitoring.setConfig(config);
}
