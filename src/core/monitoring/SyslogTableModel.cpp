/*
 * Mirrors the monitoring model's line list as table rows, newest first, through a filter and a row
 * cap. A full rebuild numbers the lines from the whole list; after that, every change signal leads
 * to follow(), which finds the new lines by looking for the last known newest id, inserts the
 * matches at the top and trims the bottom. Both paths must leave m_newestId and m_newestSerial
 * describing the first source line, because the next follow() measures from them.
 */
#include "core/monitoring/SyslogTableModel.h"

#include "core/monitoring/MonitoringModel.h"

#include <QLocale>

SyslogTableModel::SyslogTableModel(MonitoringModel& monitoring, QObject* parent)
    : QAbstractTableModel(parent)
    , m_monitoring(monitoring)
{
    connect(&m_monitoring, &MonitoringModel::syslogChanged, this, &SyslogTableModel::follow);
    rebuild();
}

// An empty filter matches everything. With device "sw1" and raw text "link down", the filter "1
// link" is found in neither part alone but matches the joined "sw1 link down".
bool SyslogTableModel::matches(const SyslogLine& line, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    if (line.raw.contains(filter, Qt::CaseInsensitive) || line.device.contains(filter, Qt::CaseInsensitive))
        return true;
    // Only a filter that holds the joining space can straddle the two.
    return filter.contains(QLatin1Char(' '))
        && (line.device + QLatin1Char(' ') + line.raw).contains(filter, Qt::CaseInsensitive);
}

void SyslogTableModel::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

void SyslogTableModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    const QList<SyslogLine>& lines = m_monitoring.syslog();
    // Serials only need to order the lines the model holds now.
    m_newestSerial = lines.size();
    m_newestId = lines.isEmpty() ? QUuid() : lines.first().id;
    // Newest first, so the first line gets the highest serial: three lines are numbered 3, 2, 1.
    // Lines the filter hides still use up a number, which keeps serials aligned with positions in
    // the source list.
    for (qsizetype i = 0; i < lines.size() && m_rows.size() < maxRows; ++i)
        if (matches(lines[i], m_filter))
            m_rows.append({lines[i], m_newestSerial - i});
    endResetModel();
}

void SyslogTableModel::follow()
{
    const QList<SyslogLine>& lines = m_monitoring.syslog();
    qsizetype fresh = 0;
    while (fresh < lines.size() && lines[fresh].id != m_newestId)
        ++fresh;
    // A null id means the list was empty last time, so every line counts as new and no reset is
    // needed. An emptied list also ends up here and clears the rows.
    if (fresh == lines.size() && !m_newestId.isNull()) {
        // The newest line we knew is gone: not a plain arrival.
        rebuild();
        return;
    }
    if (fresh == 0 && m_rows.isEmpty())
        return;

    QList<Row> added;
    // With newest serial 5 and two new lines, they get 7 and 6, and the newest serial becomes 7.
    for (qsizetype i = 0; i < fresh && added.size() < maxRows; ++i)
        if (matches(lines[i], m_filter))
            added.append({lines[i], m_newestSerial + fresh - i});
    m_newestSerial += fresh;
    if (fresh > 0)
        m_newestId = lines.first().id;

    // An insert range must hold at least one row, so nothing is announced when the filter hides
    // all new lines. The rows may exceed the cap until the trim below.
    if (!added.isEmpty()) {
        beginInsertRows({}, 0, int(added.size()) - 1);
        m_rows = added + m_rows;
        endInsertRows();
    }
    // Rows past the cap, and rows whose line the monitoring model has dropped (older than its
    // oldest line), leave from the bottom.
    const qint64 oldestKept = m_newestSerial - lines.size() + 1;
    qsizetype keep = std::min<qsizetype>(m_rows.size(), maxRows);
    // Serials fall towards the bottom, so the scan can stop at the first row still held. With
    // newest serial 7 and five source lines, the oldest kept serial is 3.
    while (keep > 0 && m_rows[keep - 1].serial < oldestKept)
        --keep;
    if (keep < m_rows.size()) {
        beginRemoveRows({}, int(keep), int(m_rows.size()) - 1);
        m_rows.resize(keep);
        endRemoveRows();
    }
}

int SyslogTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SyslogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Column::columns);
}

QVariant SyslogTableModel::data(const QModelIndex& index, int role) const
{
    // Refuses invalid, foreign and out-of-range indexes, so the row lookup below stays within
    // m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SyslogLine& line = m_rows.at(index.row()).line;
    switch (role) {
    case SeverityRole:
        return line.severity;
    case Qt::ToolTipRole:
        return index.column() == Column::messageColumn ? QVariant(line.raw) : QVariant();
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case Column::timeColumn:
            return QLocale().toString(line.time.toLocalTime().time(), QLocale::ShortFormat);
        case Column::severityColumn:
            return syslogSeverityName(line.severity);
        case Column::deviceColumn:
            return line.device;
        case Column::messageColumn:
            return line.message;
        case Column::columns:
            return {};
        }
    }
    return {};
}

QVariant SyslogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case Column::timeColumn:
        return tr("Time");
    case Column::severityColumn:
        return tr("Severity");
    case Column::deviceColumn:
        return tr("Device");
    case Column::messageColumn:
        return tr("Message");
    case Column::columns:
        break;
    }
    return {};
}
