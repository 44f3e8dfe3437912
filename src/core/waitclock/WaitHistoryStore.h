#pragma once

#include "core/waitclock/WaitRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The finished waits of every saved session, kept in "wait-history.json" in the data folder.
//
// Main thread only. Read once at construction; every change rewrites the whole file atomically
// (0600). Write errors are ignored: the change stays in memory and reaches the file with the next
// successful write. A file that does not decode is moved aside before anything overwrites it.
class WaitHistoryStore
{
public:
    static constexpr const char* fileName = "wait-history.json";
    // Records kept per session, newest first.
    static constexpr qsizetype maxRecords = 500;

    explicit WaitHistoryStore(const QString& folder);

    // Over the data folder, made on first use.
    static WaitHistoryStore& shared();

    // Records by the session's upper-case UUID text.
    const QHash<QString, QList<WaitRecord>>& all() const { return m_all; }
    QList<WaitRecord> history(const QUuid& sessionID) const;

    void add(const WaitRecord& record, const QUuid& sessionID);
    void clear(const QUuid& sessionID);
    // The median of the newest three runs of the command (compared normalised), or nothing.
    std::optional<double> usual(const QString& command, const QUuid& sessionID) const;

    QString filePath() const { return m_filePath; }
    // The message about an unreadable file that was moved aside; given once, then empty.
    std::optional<QString> takeNotice();

    // Lower case, whitespace runs collapsed to single spaces, ends trimmed.
    static QString normalizedCommand(const QString& command);

private:
    void load();
    void save();

    QString m_folder;
    QString m_filePath;
    QHash<QString, QList<WaitRecord>> m_all;
    std::optional<QString> m_notice;
};
