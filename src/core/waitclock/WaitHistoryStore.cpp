/*
 * Holds each session's finished waits in memory and mirrors them to one JSON file. Construction
 * with a folder loads it; `add` and `clear` change the map, save it whole and then announce the
 * session, so a listener that reads back finds the new state. Usual times are computed from the
 * records on each call and never stored.
 */
#include "core/waitclock/WaitHistoryStore.h"

#include "core/model/JsonRead.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/StoreFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

WaitHistoryStore::WaitHistoryStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_filePath(QDir(folder).filePath(QString::fromLatin1(fileName)))
{
    load();
}

// `m_filePath` stays empty, which is what makes `save` return at once.
WaitHistoryStore::WaitHistoryStore(QObject* parent)
    : QObject(parent)
{ }

void WaitHistoryStore::load()
{
    const auto bytes = readStoreFile(m_filePath);
    if (bytes && !*bytes)
        return;
    QString reason = bytes ? QStringLiteral("it does not hold a wait history") : bytes.error();
    if (bytes) {
        const QJsonDocument doc = QJsonDocument::fromJson(**bytes);
        QHash<QString, QList<WaitRecord>> all;
        bool ok = doc.isObject();
        const QJsonObject object = doc.object();
        // Sessions gather in a local map, and the first list that does not convert ends the loop;
        // `m_all` is then left empty instead of half filled.
        for (auto it = object.begin(); ok && it != object.end(); ++it) {
            const auto records = json::list<WaitRecord>(it.value(), WaitRecord::fromJson);
            ok = records.has_value();
            if (ok)
                all.insert(it.key(), *records);
        }
        if (ok) {
            m_all = all;
            return;
        }
    }
    // Keep the unreadable file: the next write would replace it.
    m_notice = setAsideWithNotice(m_filePath, reason);
}

void WaitHistoryStore::save()
{
    if (m_filePath.isEmpty())
        return;
    QJsonObject object;
    for (auto it = m_all.cbegin(); it != m_all.cend(); ++it)
        object.insert(it.key(), json::array(it.value(), [](const WaitRecord& r) { return r.toJson(); }));
    QString error;
    // The flag is set only if the write failed, since && skips its second operand otherwise. It is
    // not reset, so one store raises at most one such notice.
    if (!saveStoreFile(m_filePath, QJsonDocument(object).toJson(QJsonDocument::Compact), &error)
        && !std::exchange(m_saveFailed, true))
        Q_EMIT noticeRaised(saveFailedNotice(m_filePath, error));
}

QList<WaitRecord> WaitHistoryStore::history(const QUuid& sessionID) const
{
    return m_all.value(json::uuidText(sessionID));
}

void WaitHistoryStore::add(const WaitRecord& record, const QUuid& sessionID)
{
    QList<WaitRecord>& list = m_all[json::uuidText(sessionID)];
    list.prepend(record);
    if (list.size() > maxRecords)
        list.resize(maxRecords);
    // A failed save does not stop the announcement: the record is already in memory, which is what
    // `history` returns.
    save();
    Q_EMIT sessionChanged(sessionID);
}

void WaitHistoryStore::clear(const QUuid& sessionID)
{
    m_all.remove(json::uuidText(sessionID));
    save();
    Q_EMIT sessionChanged(sessionID);
}

std::optional<double> WaitHistoryStore::usual(const QString& command, const QUuid& sessionID) const
{
    const QString wanted = normalizedCommand(command);
    if (wanted.isEmpty())
        return std::nullopt;
    QList<double> times;
    const auto it = m_all.constFind(json::uuidText(sessionID));
    if (it == m_all.constEnd())
        return std::nullopt;
    // The list is newest first, so the first three matches are the newest runs.
    for (const WaitRecord& r : it.value()) {
        if (normalizedCommand(r.command) != wanted)
            continue;
        times.append(r.seconds);
        if (times.size() == 3)
            break;
    }
    if (times.isEmpty())
        return std::nullopt;
    std::sort(times.begin(), times.end());
    // Times 9, 4, 5 sort to 4, 5, 9 and index 1 gives 5. With two runs index 1 is the slower one;
    // with one run index 0 is that run.
    return times.at(times.size() / 2);
}

QList<WaitHistoryStore::UsualTime> WaitHistoryStore::usualTimes(const QUuid& sessionID) const
{
    const QList<WaitRecord> records = history(sessionID);
    // Runs are counted over the full history first, because a row is made at the command's newest
    // record, before its older ones are reached.
    QHash<QString, int> runs;
    for (const WaitRecord& r : records)
        ++runs[normalizedCommand(r.command)];
    QList<UsualTime> rows;
    QSet<QString> met;
    for (const WaitRecord& r : records) {
        const QString key = normalizedCommand(r.command);
        if (key.isEmpty() || met.contains(key))
            continue;
        met.insert(key);
        rows.append({r.command, usual(r.command, sessionID).value_or(0), runs.value(key)});
    }
    return rows;
}

QString WaitHistoryStore::normalizedCommand(const QString& command)
{
    // "  Show   RUN " gives the pieces "show" and "run", joined as "show run". Whitespace alone
    // gives an empty string, which `usual` and `usualTimes` treat as no command.
    QStringList pieces;
    QString piece;
    for (const QChar c : command.toLower()) {
        if (c.isSpace()) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char(' '));
}

// `load` runs inside the constructor, before a listener can connect, so its message waits here
// instead of going out as `noticeRaised`.
std::optional<QString> WaitHistoryStore::takeNotice()
{
    return std::exchange(m_notice, std::nullopt);
}
