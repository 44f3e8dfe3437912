#pragma once

#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

class Defaults;

// The five JSON stores of the data folder: each a top-level array, written whole, pretty-printed
// with sorted keys, atomically, 0600.
//
// Lives on the main thread. Writes are synchronous, except the sessions and commands stores, which a
// large library makes slow to encode: they are encoded and written on a writer thread of this object,
// the newest list replacing one still waiting. A synchronous write first waits for the writer to be
// done with its own file, a read waits for every file, and the destructor and the application's
// aboutToQuit wait for the writer (waitForWrites), so the files end up with the newest state. Failures
// never stop the caller; they are reported as notices for the user (noticeRaised), on the main thread:
// - a store that cannot be read is moved aside as "<name>.unreadable-<yyyyMMdd-HHmmss>" before the
//   caller falls back to its default, so the next write cannot destroy the user's data; one notice
//   per file;
// - the first failed write of a run gives one notice; later failures only return false.
class DataStores : public QObject
{
    Q_OBJECT
public:
    static inline const QString sessionsFile = QStringLiteral("sessions.json");
    static inline const QString sessionFoldersFile = QStringLiteral("session-folders.json");
    static inline const QString commandsFile = QStringLiteral("commands.json");
    static inline const QString commandGroupsFile = QStringLiteral("command-groups.json");
    static inline const QString barsFile = QStringLiteral("button-bars.json");

    explicit DataStores(const QString& folder, QObject* parent = nullptr);
    ~DataStores() override;

    QString folder() const { return m_folder; }
    QString filePath(const QString& fileName) const;
    bool exists(const QString& fileName) const;

    // nullopt when the store is missing or unreadable (then moved aside): the caller's default applies.
    std::optional<QList<Session>> readSessions(const Defaults& defaults);
    std::optional<QList<CommandItem>> readCommands();
    std::optional<QList<CommandBar>> readBars();
    std::optional<QStringList> readStringList(const QString& fileName);
    // Reads without moving anything aside or raising a notice: whether the file now decodes.
    bool decodesAsCommands() const;

    bool saveSessionsFile(const QList<Session>& sessions);
    bool saveCommandsFile(const QList<CommandItem>& commands);
    // Return at once; the list is encoded and written on the writer thread.
    void saveSessionsFileInBackground(const QList<Session>& sessions);
    void saveCommandsFileInBackground(const QList<CommandItem>& commands);
    // Blocks until every background write has reached its file (or failed).
    void waitForWrites();
    bool saveBarsFile(const QList<CommandBar>& bars);
    bool writeStringListStore(const QStringList& list, const QString& fileName);
    bool writeJSONStore(const QJsonArray& array, const QString& fileName);

    // Whether any write has failed in this run.
    bool writeFailed() const { return m_writeFailed; }

Q_SIGNALS:
    // A text for the user about a store problem.
    void noticeRaised(const QString& message);

private:
    // The elements of a readable store, or nullopt (the file missing, or moved aside when unreadable).
    std::optional<QJsonArray> readArray(const QString& fileName, bool setAside);
    template<typename T>
    std::optional<QList<T>> readList(const QString& fileName,
                                     const std::function<std::optional<T>(const QJsonValue&)>& decode);
    void setAside(const QString& fileName, const QString& reason);
    void noteWrite(bool ok, const QString& fileName, const QString& error);
    void writeInBackground(const QString& fileName, std::function<QByteArray()> encode);
    // Blocks while a write of this file is queued or running.
    void waitForWrite(const QString& fileName);
    void writerLoop();

    QString m_folder;
    bool m_writeFailed = false;

    // The writer thread's queue: the newest encoder per file. Guarded by m_writerLock.
    std::mutex m_writerLock;
    std::condition_variable m_writerWake;
    std::map<QString, std::function<QByteArray()>> m_pendingWrites;
    QString m_writing; // the file being written, empty when none
    bool m_stopWriter = false;
    std::thread m_writer;
};
