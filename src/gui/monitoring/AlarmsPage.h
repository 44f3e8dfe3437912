#pragma once

#include <QWidget>

#include <functional>

class AlarmTableModel;
class MonitoringModel;
class QLabel;
class QAbstractItemModel;
class QStyledItemDelegate;
class QTableView;

// The Alarms page of the monitoring window: Acknowledge All, Clear Syslog Alarms and the alarm
// files in the file manager above the table of alarms, newest first, each with its Ack and Clear
// buttons while they apply. Texts from devices are shown as plain text. Main thread.
class AlarmsPage : public QWidget
{
    Q_OBJECT
public:
    AlarmsPage(MonitoringModel& monitoring, std::function<void(const QString& folder)> openFolder,
               QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    AlarmTableModel* rows() const { return m_rows; }

    // The level's colour: red for "critical", orange for "major", yellow for any other.
    static QColor levelColor(const QString& level);
    // A read-only table of messages as the monitoring pages show them: no selection, grid or row
    // numbers, fixed column widths (column, width) and the message column taking the rest.
    static QTableView* makeMessageTable(const QString& name, QAbstractItemModel* rows,
                                        QStyledItemDelegate* delegate, int messageColumn,
                                        std::initializer_list<std::pair<int, int>> widths, QWidget* parent);

private:
    void followCount();
    void placeButtons(int first, int last);

    MonitoringModel& m_monitoring;
    AlarmTableModel* m_rows = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
};
