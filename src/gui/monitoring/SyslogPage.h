#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class MonitoringModel;

class QLabel;
class QLineEdit;
class QTableView;
class SyslogTableModel;

// The Syslog page of the monitoring window: the filter, whether the receiver listens, the daily
// syslog files in the file manager, and the received messages newest first (at most 400). Device
// texts are shown as plain text. Main thread; the model outlives it.
class SyslogPage : public QWidget
{
    Q_OBJECT
public:
    SyslogPage(MonitoringModel& monitoring, std::function<void(const QString& folder)> openFolder,
               QWidget* parent = nullptr);

    QLineEdit* filterField() const { return m_filter; }
    QLabel* statusLine() const { return m_status; }
    QLabel* emptyText() const { return m_empty; }
    QTableView* table() const { return m_table; }
    SyslogTableModel* rows() const { return m_rows; }

    // The receiver's state as the status line words it, and whether it is drawn in red.
    static QString statusText(const MonitoringModel& monitoring);
    // The colour of a severity: red up to 2, orange 3, yellow 4, else none (the secondary colour).
    static std::optional<QColor> severityColor(int severity);

private:
    void followStatus();
    void followRows();

    MonitoringModel& m_monitoring;
    QLineEdit* m_filter = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_empty = nullptr;
    QTableView* m_table = nullptr;
    SyslogTableModel* m_rows = nullptr;
};
