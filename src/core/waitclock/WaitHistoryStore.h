#pragma once

#include "core/waitclock/WaitRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The finished waits of every saved session, kept in "wait-history.json" in the data folder.
//
// Main thread only. Read once at construction; every change rewrites the whole file atomically
// (0600) and is announced for its session, so that every view of that session (whichever tab it
// came from) follows it. The first failed write of a run raises a notice; the change stays in
// memory and reaches the file with the next successful write. A file that cannot be read is moved
// aside before anything overwrites it. The application model keeps the one over the data folder.
class WaitHistoryStore : public QObject
{
    Q_OBJECT
public:
    // The usual time of one command and how often it ran.
    struct UsualTime
    {
        QString command;
        double usual = 0;
        int runs = 0;

        bool operator==(const UsualTime&) const = default;
    };

    static constexpr const char* fileName = "wait-history.json";
    // Records kept per session, newest first.
    static constexpr qsizetype maxRecords = 500;

    explicit WaitHistoryStore(const QString& folder, QObject* parent = nullptr);
    // A history kept in memory only, for as long as the store lives.
    explicit WaitHistoryStore(QObject* parent = nullptr);

    // Records by the session's upper-case UUID text.
    const QHash<QString, QList<WaitRecord>>& all() const { return m_all; }
    QList<WaitRecord> history(const QUuid& sessionID) const;

    void add(const WaitRecord& record, const QUuid& sessionID);
    void clear(const QUuid& sessionID);
    // The median of the newest three runs of the command (compared normalised), or nothing.
    std::optional<double> usual(const QString& command, const QUuid& sessionID) const;
    // One row per non-empty command (compared normalised), in the order of its latest run, named
    // by that run; `runs` counts the whole history.
    QList<UsualTime> usualTimes(const QUuid& sessionID) const;

    QString filePath() const { return m_filePath; }
    // The message about an unreadable file that was moved aside; given once, then empty.
    std::optional<QString> takeNotice();

    // Lower case, whitespace runs collapsed to single spaces, ends trimmed.
    static QString normalizedCommand(const QString& command);

Q_SIGNALS:
    // After a record was added to the session's history or the history was cleared.
    void sessionChanged(const QUuid& sessionID);
    // The first failed save of a run, as a text for the user.
    void noticeRaised(const QString& message);

private:
    void load();
    void save();

    QString m_folder;
    QString m_filePath;
    QHash<QString, QList<WaitRecord>> m_all;
    std::optional<QString> m_notice;
    bool m_saveFailed = false;
};
