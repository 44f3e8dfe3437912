#pragma once

#include "model/CommandBar.h"
#include "model/CommandItem.h"
#include "model/Session.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Defaults;

// The five JSON stores of the data folder: each a top-level array, written whole, pretty-printed
// with sorted keys, atomically, 0600.
//
// Lives on the main thread and writes synchronously. Failures never stop the caller; they are
// reported as notices for the user (noticeRaised):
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

    QString m_folder;
    bool m_writeFailed = false;
};
