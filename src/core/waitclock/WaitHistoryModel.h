#pragma once

#include "core/waitclock/WaitRecord.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QUuid>

#include <memory>

class WaitHistoryStore;
class WaitScheduler;

// The recent waits of one saved session as a table, newest first: time taken, command, when.
//
// Main thread only. The model follows the store's announcements for its session, whichever tab
// recorded the wait, with precise row inserts and removals (a new wait at the top, the oldest
// dropped past the limit, everything on a clear). It holds the store weakly.
class WaitHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        timeTaken,
        command,
        when,
        columnCount_
    };

    // "When" is read against `clock`'s time ("Today", "Yesterday").
    WaitHistoryModel(WaitHistoryStore& store, const QUuid& sessionID,
                     std::shared_ptr<const WaitScheduler> clock, QObject* parent = nullptr);

    QUuid sessionID() const { return m_sessionID; }
    const QList<WaitRecord>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "Today 14:05", "Yesterday 09:12", else the locale's short date and time.
    static QString whenText(const QDateTime& ended, const QDateTime& now, const QLocale& locale = QLocale());
    // The command as the list shows it: "(Enter)" for a wait with no command.
    static QString commandText(const QString& command);

private:
    void follow();

    QPointer<WaitHistoryStore> m_store;
    QUuid m_sessionID;
    QList<WaitRecord> m_records;
    std::shared_ptr<const WaitScheduler> m_clock;
};
