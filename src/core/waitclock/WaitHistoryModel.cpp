/*
 * Keeps a table view in step with one session's history. The model holds its own copy of the
 * records; on each announcement for that session `follow` compares the copy with the store's list
 * and turns the difference into row removals and inserts. `data` reads only the copy, so rows
 * change only between the begin and end calls that views are told about.
 */
#include "core/waitclock/WaitHistoryModel.h"

#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitScheduler.h"

WaitHistoryModel::WaitHistoryModel(WaitHistoryStore& store, const QUuid& sessionID,
                                   std::shared_ptr<const WaitScheduler> clock, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(&store)
    , m_sessionID(sessionID)
    , m_records(store.history(sessionID))
    , m_clock(std::move(clock))
{
    connect(&store, &WaitHistoryStore::sessionChanged, this, [this](const QUuid& id) {
        if (id == m_sessionID)
            follow();
    });
}

// Example with a limit of three: the copy is C, B, A and the store now holds D, C, B. C is found
// at 1, so one row was added; C and B match, so two are kept; 1 + 2 equals the new size. Row 2 is
// removed, then row 0 inserted.
void WaitHistoryModel::follow()
{
    const QList<WaitRecord> now = m_store ? m_store->history(m_sessionID) : QList<WaitRecord>();
    // The usual change: records put in front, perhaps the oldest dropped at the end.
    qsizetype added = m_records.isEmpty() ? -1 : now.indexOf(m_records.first());
    qsizetype kept = 0;
    if (added >= 0) {
        while (added + kept < now.size() && kept < m_records.size()
               && now.at(added + kept).id == m_records.at(kept).id)
            ++kept;
        // Records left over after the matching stretch mean that the new list is not just the old
        // one with a new front, so the full replacement below takes over.
        if (added + kept != now.size())
            added = -1;
    }
    if (added < 0) {
        // Anything else (a clear, or a file that changed under us): out with the old, in with the new.
        if (!m_records.isEmpty()) {
            beginRemoveRows({}, 0, int(m_records.size()) - 1);
            m_records.clear();
            endRemoveRows();
        }
        if (!now.isEmpty()) {
            beginInsertRows({}, 0, int(now.size()) - 1);
            m_records = now;
            endInsertRows();
        }
        return;
    }
    // The tail goes before the front is filled, because `kept` counts rows from the old top and an
    // insert would shift them.
    if (kept < m_records.size()) {
        beginRemoveRows({}, int(kept), int(m_records.size()) - 1);
        m_records.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, int(added) - 1);
        // The rows still held match the end of `now` one for one, so taking the whole list amounts
        // to prepending the added ones.
        m_records = now;
        endInsertRows();
    }
}

int WaitHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int WaitHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant WaitHistoryModel::data(const QModelIndex& index, int role) const
{
    // Also rejects a row past the end of the list, which `at` below requires.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const WaitRecord& record = m_records.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (Column(index.column())) {
        case timeTaken:
            return durationText(record.seconds);
        case command:
            return commandText(record.command);
        case when:
            return whenText(record.ended, m_clock->now());
        case columnCount_:
            break;
        }
    } else if (role == Qt::ToolTipRole && index.column() == command && !record.command.isEmpty()) {
        return record.command;
    }
    return {};
}

QVariant WaitHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case timeTaken:
        return tr("Time taken");
    case command:
        return tr("Command");
    case when:
        return tr("When");
    case columnCount_:
        break;
    }
    return {};
}

QString WaitHistoryModel::whenText(const QDateTime& ended, const QDateTime& now, const QLocale& locale)
{
    // Both times are made local before their dates are compared, so the calendar day decides: a
    // wait ended at 23:59 reads as "Yesterday" two minutes later.
    const QDateTime local = ended.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == today)
        return tr("Today %1").arg(time);
    if (local.date() == today.addDays(-1))
        return tr("Yesterday %1").arg(time);
    return locale.toString(local, QLocale::ShortFormat);
}

QString WaitHistoryModel::commandText(const QString& command)
{
    return command.isEmpty() ? tr("(Enter)") : command;
}
