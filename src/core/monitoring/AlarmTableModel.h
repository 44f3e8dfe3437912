#pragma once

#include "core/monitoring/MonitorAlarm.h"

#include <QAbstractTableModel>
#include <QList>

class MonitoringModel;

// The alarms of the monitoring model as table rows, newest first. Follows the model with precise
// row inserts, removals and changes (the model only puts new alarms first, drops the oldest and
// changes alarms in place). Main thread; the monitoring model outlives it.
class AlarmTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        timeColumn,
        levelColumn,
        deviceColumn,
        messageColumn,
        actionsColumn,
        columns
    };
    enum Role {
        // The alarm's id (QUuid).
        IdRole = Qt::UserRole + 1,
        // The level text as stored ("critical", "major"…).
        LevelRole,
        // True while the alarm is open and not acknowledged: drawn in the primary colour.
        AttentionRole,
        // The buttons the row offers: "Ack", "Clear", both or none (QStringList).
        ActionsRole,
    };

    explicit AlarmTableModel(MonitoringModel& monitoring, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const MonitorAlarm& alarm(int row) const { return m_rows.at(row); }

    // "text", " (×n)" from two occurrences on, " — note" once the alarm is closed.
    static QString messageText(const MonitorAlarm& alarm);
    // The buttons of a row: "Ack" while open and not acknowledged, "Clear" while open and not a
    // down alarm (those close by themselves when the device is back or no longer watched).
    static QStringList actions(const MonitorAlarm& alarm);

private:
    void follow();

    MonitoringModel& m_monitoring;
    QList<MonitorAlarm> m_rows;
};
