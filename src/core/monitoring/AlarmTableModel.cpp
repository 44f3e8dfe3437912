/*
 * Keeps a copy of the monitoring model's alarms and serves it to views as table cells. The
 * constructor takes the first copy, and each alarmsChanged signal then runs follow(), which edits
 * the copy step by step between the begin and end calls that Qt requires. Cell reads go to the
 * copy and not to the monitoring model, so what a view sees matches the row changes it has been
 * told of.
 */
#include "core/monitoring/AlarmTableModel.h"

#include "core/monitoring/MonitoringModel.h"

#include <QLocale>
#include <QSet>

AlarmTableModel::AlarmTableModel(MonitoringModel& monitoring, QObject* parent)
    : QAbstractTableModel(parent)
    , m_monitoring(monitoring)
    , m_rows(monitoring.alarms())
{
    connect(&m_monitoring, &MonitoringModel::alarmsChanged, this, &AlarmTableModel::follow);
}

int AlarmTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children, so a valid parent yields zero rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Column::columns);
}

QString AlarmTableModel::messageText(const MonitorAlarm& alarm)
{
    // An alarm "Link lost" seen three times and closed with the note "cleared" reads "Link lost
    // (×3) — cleared".
    QString text = alarm.text;
    if (alarm.count >= 2)
        text += QStringLiteral(" (\u00D7%1)").arg(alarm.count);
    if (!alarm.active)
        text += QStringLiteral(" \u2014 ") + alarm.note;
    return text;
}

QStringList AlarmTableModel::actions(const MonitorAlarm& alarm)
{
    QStringList buttons;
    if (alarm.active && !alarm.acked)
        buttons << QStringLiteral("Ack");
    if (alarm.active && alarm.kind != QLatin1String("down"))
        buttons << QStringLiteral("Clear");
    return buttons;
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes outside the current rows and columns, which keeps the at() below within
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MonitorAlarm& alarm = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return alarm.id;
    case LevelRole:
        return alarm.level;
    case AttentionRole:
        return alarm.active && !alarm.acked;
    case ActionsRole:
        return actions(alarm);
    case Qt::ToolTipRole:
        // The tooltip carries the bare text, without the count and note that the cell adds.
        return index.column() == Column::messageColumn ? QVariant(alarm.text) : QVariant();
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case Column::timeColumn:
            return QLocale().toString(alarm.time.toLocalTime().time(), QLocale::ShortFormat);
        case Column::levelColumn:
            return alarm.level.toUpper();
        case Column::deviceColumn:
            return alarm.device;
        case Column::messageColumn:
            return messageText(alarm);
        case Column::actionsColumn:
        case Column::columns:
            return {};
        }
    }
    return {};
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case Column::timeColumn:
        return tr("Time");
    case Column::levelColumn:
        return tr("Level");
    case Column::deviceColumn:
        return tr("Device");
    case Column::messageColumn:
        return tr("Message");
    case Column::actionsColumn:
    case Column::columns:
        return QString();
    }
    return {};
}

// With rows [B, A] and a model that now holds [C, B], A is removed first, C is inserted at row 0,
// and B at row 1 is redrawn only if one of its fields changed.
void AlarmTableModel::follow()
{
    const QList<MonitorAlarm>& now = m_monitoring.alarms();
    QSet<QUuid> kept;
    for (const MonitorAlarm& alarm : now)
        kept.insert(alarm.id);
    // Gone first, from the bottom up, so that the rows above keep their numbers.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (kept.contains(m_rows.at(row).id))
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
    // The rows left are in the model's order: new alarms go in where the model has them, and
    // changed ones are redrawn.
    for (int row = 0; row < now.size(); ++row) {
        const MonitorAlarm& alarm = now.at(row);
        // Rows before this one already match the model, so the copy holds at least `row` entries
        // and an insert lands at its end at the latest.
        if (row < m_rows.size() && m_rows.at(row).id == alarm.id) {
            if (m_rows.at(row) != alarm) {
                m_rows[row] = alarm;
                Q_EMIT dataChanged(index(row, 0), index(row, Column::columns - 1));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        m_rows.insert(row, alarm);
        endInsertRows();
    }
    // The model never reorders; should it, the rows are read anew rather than left wrong.
    if (m_rows.size() != now.size()) {
        // Rows [A, B] against a model of [B, A] remove nothing and insert B at the top, giving [B,
        // A, B]; the surplus row shows that the order moved.
        beginResetModel();
        m_rows = now;
        endResetModel();
    }
}
