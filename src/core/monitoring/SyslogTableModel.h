#pragma once

#include "core/monitoring/SyslogLine.h"

#include <QAbstractTableModel>
#include <QList>

class MonitoringModel;

// The received syslog messages as the Syslog page lists them: newest first, narrowed by a filter
// over the device and the raw text joined by one space (case ignored on both sides, no trimming),
// at most `maxRows` of them. A message that arrives is inserted at the top and the oldest shown row
// drops out, so the view keeps its place; only a new filter resets the rows. Main thread; the
// monitoring model outlives it (it only prepends new lines and drops the oldest).
class SyslogTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        timeColumn,
        severityColumn,
        deviceColumn,
        messageColumn,
        columns
    };
    enum Role {
        // The severity as received (not clamped).
        SeverityRole = Qt::UserRole + 1,
    };
    static constexpr int maxRows = 400;

    explicit SyslogTableModel(MonitoringModel& monitoring, QObject* parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    // Whether a line is shown under a filter.
    static bool matches(const SyslogLine& line, const QString& filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const SyslogLine& line(int row) const { return m_rows.at(row).line; }

private:
    struct Row
    {
        SyslogLine line;
        // Arrival order, counted by this model: the model drops lines oldest first.
        qint64 serial = 0;
    };
    void rebuild();
    void follow();

    MonitoringModel& m_monitoring;
    QString m_filter;
    QList<Row> m_rows;
    // The newest line seen and its serial.
    QUuid m_newestId;
    qint64 m_newestSerial = 0;
};
