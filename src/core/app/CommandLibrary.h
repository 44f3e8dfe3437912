#pragma once

#include "core/model/CommandItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class DataStores;

// A command as the starter library and the seeds make them.
CommandItem makeCommand(const QString& group, const QString& name, const QString& text,
                        bool inButtonBar = false);

// The saved commands and command groups, and command files. A main-thread object; each change
// assigns a changed list once, which publishes it and, once storing has started, rewrites the store
// (commands.json on the stores' writer thread, command-groups.json at once).
class CommandLibrary : public QObject
{
    Q_OBJECT
public:
    explicit CommandLibrary(DataStores& stores, QObject* parent = nullptr);

    const QList<CommandItem>& commands() const { return m_commands; }
    void setCommands(QList<CommandItem> commands);
    const QStringList& savedGroupPaths() const { return m_savedGroupPaths; }
    void setSavedGroupPaths(QStringList paths);
    // From now on every assignment is written; start-up assigns before that.
    void startStoring() { m_storing = true; }

    // Every group in use or saved, with all ancestors, sorted for people; no default entry.
    QStringList allCommandGroups() const;
    // The built-in command library used when "commands.json" is missing or unreadable; built once per
    // process.
    static const QList<CommandItem>& starterCommands();

    // Group rules compare a command's group exactly as stored (except where a target group is
    // normalised).
    void saveCommand(const CommandItem& command);
    void deleteCommands(const QSet<QUuid>& ids);
    void addCommandGroup(const QString& path);
    void renameCommandGroup(const QString& oldPath, const QString& newPath);
    // Deletes the group, its subgroups and all their commands.
    void deleteCommandGroup(const QString& path);
    void moveCommandsToGroup(const QSet<QUuid>& ids, const QString& path);
    void moveCommands(const QSet<QUuid>& ids, const CommandItem& target, bool after);
    // Sorts the commands of exactly that group by title, in place among the others.
    void sortCommandGroup(const QString& path);
    // The commands in the group and its subgroups.
    int commandCount(const QString& path) const;

    // Writes every group and command to one JSON file, atomically; the error text on failure (the
    // file is then left as it was).
    std::expected<void, QString> exportCommands(const QString& filePath) const;
    // Adds the commands of a command file (export, JSON list or CSV) that the library lacks, under new
    // ids, and records the file's groups; returns how many commands were added, or the error text.
    std::expected<int, QString> importCommands(const QString& filePath);
    // The same import with the file read and parsed on a thread of its own, so that a large file
    // does not hold the window; the merge runs on the main thread, where `done` is then called
    // (not at all once `context` is gone). Nothing is merged once the library is gone.
    void importCommandsInBackground(const QString& filePath, QObject* context,
                                    std::function<void(std::expected<int, QString>)> done);

Q_SIGNALS:
    void commandsChanged();
    void savedGroupPathsChanged();

private:
    // A command file read and prepared for merging: new groups normalised, and for each command the
    // key of the row as the file gave it.
    struct CommandImport
    {
        QStringList groups;
        QList<CommandItem> commands;
        QStringList keys;
    };
    // Thread-safe: touches no member.
    static std::expected<CommandImport, QString> readCommandImport(const QString& filePath);
    int mergeCommandImport(CommandImport import);

    DataStores& m_stores;
    bool m_storing = false;
    QList<CommandItem> m_commands;
    QStringList m_savedGroupPaths;
    // allCommandGroups() until either list changes: a drop asks for it before and after the move.
    mutable std::optional<QStringList> m_allGroups;
};
