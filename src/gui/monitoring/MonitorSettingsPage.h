#pragma once

#include "core/monitoring/MonitorConfig.h"
#include "core/monitoring/MonitorRule.h"

#include <QWidget>

#include <functional>

class MonitoringModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Stepper;

// The Rules & Settings page of the monitoring window: check timing, the syslog receiver, the alarm
// switches and the syslog rules. Every control writes the whole configuration at once (which saves
// it); a change of the receiver's settings restarts it, showing the page does not. Main thread; the
// model outlives it.
class MonitorSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorSettingsPage(MonitoringModel& monitoring, QWidget* parent = nullptr);

    Stepper* intervalStepper() const { return m_interval; }
    Stepper* failAfterStepper() const { return m_failAfter; }
    QCheckBox* syslogSwitch() const { return m_syslogOn; }
    QLineEdit* portField() const { return m_port; }
    QCheckBox* tcpSwitch() const { return m_tcp; }
    QCheckBox* saveSwitch() const { return m_save; }
    QCheckBox* notifySwitch() const { return m_notify; }
    QCheckBox* soundSwitch() const { return m_sound; }
    QPushButton* testSoundButton() const { return m_testSound; }
    QLabel* receiverError() const { return m_receiverError; }
    QLineEdit* patternField() const { return m_pattern; }
    QComboBox* levelPicker() const { return m_level; }
    QPushButton* addRuleButton() const { return m_add; }
    QPushButton* resetRulesButton() const { return m_reset; }
    QLabel* badPatternText() const { return m_badPattern; }
    // The rule rows, in the order of the rules in force.
    QList<QWidget*> ruleRows() const;

    // "Down after 1 missed check", "… 2 missed checks".
    static QString failAfterSuffix(int count);

    // The rule operations of the page, on the rules in force.
    void switchRule(const MonitorRule& rule, bool on);
    void deleteRule(const MonitorRule& rule);
    void addRule();
    void resetRules();

private:
    void follow();
    void rebuildRules();
    void storeRules(QList<MonitorRule> rules);
    void changeReceiver(const std::function<void(MonitorConfig&)>& change, bool restartWhileOff);

    MonitoringModel& m_monitoring;
    Stepper* m_interval = nullptr;
    Stepper* m_failAfter = nullptr;
    QCheckBox* m_syslogOn = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_tcp = nullptr;
    QCheckBox* m_save = nullptr;
    QLabel* m_receiverError = nullptr;
    QCheckBox* m_notify = nullptr;
    QCheckBox* m_sound = nullptr;
    QPushButton* m_testSound = nullptr;
    QWidget* m_rules = nullptr;
    QVBoxLayout* m_ruleRows = nullptr;
    QLineEdit* m_pattern = nullptr;
    QComboBox* m_level = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_badPattern = nullptr;
    QList<MonitorRule> m_shownRules;
};
