// AppModel: operations on saved commands and command groups, and command files.
#include "core/app/AppModel.h"

#include "core/model/CommandExport.h"
#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>

#include <thread>

namespace {

// The slash after the prefix keeps siblings apart: "net/core" lies in "net", "network" does not.
// The size test has to come before q[g.size()], which would otherwise read past the end.
bool liesIn(const QString& q, const QString& g)
{
    return q == g || (q.size() > g.size() && q.startsWith(g) && q[g.size()] == QLatin1Char('/'));
}

// Two commands count as the same row only when group, name and text all match. The id and the
// other settings take no part, so a row that differs only in its delays is treated as already
// present.
QString importKey(const CommandItem& c)
{
    return c.group + QLatin1Char('|') + c.name + QLatin1Char('|') + c.text;
}

} // namespace

void AppModel::saveCommand(const CommandItem& command)
{
    QList<CommandItem> commands = m_commands;
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const CommandItem& c) { return c.id == command.id; });
    // A known id is overwritten in place and keeps its position in the list; an unknown one goes
    // to the end.
    if (found != commands.end())
        *found = command;
    else
        commands.append(command);
    setCommands(std::move(commands));
}

void AppModel::deleteCommands(const QSet<QUuid>& ids)
{
    QList<CommandItem> commands = m_commands;
    commands.removeIf([&ids](const CommandItem& c) { return ids.contains(c.id); });
    setCommands(std::move(commands));
}

void AppModel::addCommandGroup(const QString& path)
{
    const QString p = normalizedFolderPath(path);
    // A path that normalises to nothing, or that is already a group, leaves the saved paths as
    // they are.
    if (p.isEmpty() || allCommandGroups().contains(p))
        return;
    setSavedGroupPaths(m_savedGroupPaths + QStringList {p});
}

// Moves a whole subtree: commands and saved paths at or below the old path get the new prefix and
// keep the rest of their path.
void AppModel::renameCommandGroup(const QString& oldPath, const QString& newPath)
{
    const QString n = normalizedFolderPath(newPath);
    // A group cannot move into itself, so "net" to "net/old" is refused. The slash in the test
    // still lets "net" become "network".
    if (n.isEmpty() || n == oldPath || n.startsWith(oldPath + QLatin1Char('/')))
        return;
    const qsizetype k = oldPath.size();

    QList<CommandItem> commands = m_commands;
    for (CommandItem& command : commands) {
        // With oldPath "net" and n "lab", k is 3: "net/core" leaves "/core" and becomes
        // "lab/core", while "net" leaves an empty rest and becomes "lab".
        if (liesIn(command.group, oldPath))
            command.group = n + command.group.mid(k);
    }
    setCommands(std::move(commands));

    QStringList groups;
    for (const QString& entry : m_savedGroupPaths)
        groups.append(liesIn(entry, oldPath) ? n + entry.mid(k) : entry);
    // Records the new name even when the old group had no saved path of its own. The duplicates
    // dropped next arise when the loop already produced n or when the rename merges into an
    // existing group.
    groups.append(n);
    groups.removeDuplicates();
    setSavedGroupPaths(std::move(groups));
}

// Deletes the commands of the whole subtree along with its saved paths, unlike
// deleteSessionFolder, which keeps the sessions and moves them to the parent.
void AppModel::deleteCommandGroup(const QString& path)
{
    QList<CommandItem> commands = m_commands;
    commands.removeIf([&path](const CommandItem& c) { return liesIn(c.group, path); });
    setCommands(std::move(commands));
    QStringList groups = m_savedGroupPaths;
    groups.removeIf([&path](const QString& entry) { return liesIn(entry, path); });
    setSavedGroupPaths(std::move(groups));
}

// The moved commands keep their order among themselves and land behind the last command already in
// the target group.
void AppModel::moveCommandsToGroup(const QSet<QUuid>& ids, const QString& path)
{
    const QString t = normalizedFolderPath(path);
    if (t.isEmpty())
        return;
    QList<CommandItem> moved;
    QList<CommandItem> rest;
    for (const CommandItem& command : m_commands) {
        if (ids.contains(command.id)) {
            moved.append(command);
            moved.last().group = t;
        } else {
            rest.append(command);
        }
    }
    // Stays at the end of the list when no remaining command is in the target group. Otherwise the
    // backward scan stops at the last member: for groups a, b, a, c and target a it stops at index
    // 2 and inserts at 3, before c.
    qsizetype at = rest.size();
    for (qsizetype i = rest.size() - 1; i >= 0; --i) {
        if (normalizedFolderPath(rest[i].group) == t) {
            at = i + 1;
            break;
        }
    }
    // The growing offset keeps the moved commands in order; inserting each at the same index would
    // reverse them.
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(at + i, moved[i]);
    setCommands(std::move(rest));
}

// Drops the commands directly before or after the target, and they take over its group. A target
// that is itself being moved is refused, since it would no longer be in the list that gives the
// position.
void AppModel::moveCommands(const QSet<QUuid>& ids, const CommandItem& target, bool after)
{
    if (ids.contains(target.id))
        return;
    QList<CommandItem> moved;
    QList<CommandItem> rest;
    for (const CommandItem& command : m_commands) {
        if (ids.contains(command.id)) {
            moved.append(command);
            moved.last().group = target.group;
        } else {
            rest.append(command);
        }
    }
    if (moved.isEmpty())
        return;
    // The position is counted after the moved commands are taken out, so it needs no correction.
    // Moving A behind C in A, B, C, D leaves B, C, D, finds C at 1, inserts at 2 and gives B, C,
    // A, D. If the target is not found, the commands go to the end.
    qsizetype at = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i].id == target.id) {
            at = i + (after ? 1 : 0);
            break;
        }
    }
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(at + i, moved[i]);
    setCommands(std::move(rest));
}

// Sorts only the commands directly in this group, not those of its subgroups. Sorted members go
// back into the slots the group already held, so commands of other groups in between do not move:
// slots 0 and 2 are refilled and slot 1 stays.
void AppModel::sortCommandGroup(const QString& path)
{
    const QString t = normalizedFolderPath(path);
    QList<qsizetype> positions;
    QList<CommandItem> members;
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        if (normalizedFolderPath(m_commands[i].group) == t) {
            positions.append(i);
            members.append(m_commands[i]);
        }
    }
    nameorder::stableSort(members, [](const CommandItem& c) { return c.title(); });
    QList<CommandItem> commands = m_commands;
    for (qsizetype i = 0; i < positions.size(); ++i)
        commands[positions[i]] = std::move(members[i]);
    setCommands(std::move(commands));
}

// Counts subgroups too, which is the same set deleteCommandGroup removes for this path.
int AppModel::commandCount(const QString& path) const
{
    return int(std::count_if(m_commands.begin(), m_commands.end(),
                             [&path](const CommandItem& c) { return liesIn(c.group, path); }));
}

std::expected<void, QString> AppModel::exportCommands(const QString& filePath) const
{
    const CommandExport document {allCommandGroups(), m_commands};
    const QByteArray bytes = QJsonDocument(document.toJson()).toJson(QJsonDocument::Indented);
    QSaveFile file(filePath);
    // Unbuffered, so that a short write is seen before the old file is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return std::unexpected(QStringLiteral("Could not write “%1”: %2")
                                   .arg(QFileInfo(filePath).fileName(), file.errorString()));
    // commit() runs only after a complete write, and only it replaces the file at the destination;
    // until then an existing export stays intact.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is fetched before the write is cancelled. A short write need not come with an
        // error text, hence the fallback wording.
        const QString reason
            = file.errorString().isEmpty() ? QStringLiteral("the disk may be full") : file.errorString();
        file.cancelWriting();
        return std::unexpected(
            QStringLiteral("Could not write “%1”: %2").arg(QFileInfo(filePath).fileName(), reason));
    }
    return {};
}

// Reads and merges in one go on the calling thread and returns the number of commands added. A
// read error leaves the library unchanged.
std::expected<int, QString> AppModel::importCommands(const QString& filePath)
{
    auto contents = readCommandImport(filePath);
    if (!contents)
        return std::unexpected(contents.error());
    return mergeCommandImport(std::move(*contents));
}

// Reading and parsing run on a worker thread; the merge is queued back to this object's thread,
// because it changes the lists. The callback must hold a callable, and with a null context it is
// never called.
void AppModel::importCommandsInBackground(const QString& filePath, QObject* context,
                                          std::function<void(std::expected<int, QString>)> done)
{
    QPointer<QObject> receiver(context);
    std::thread([this, filePath, receiver, done = std::move(done)]() mutable {
        auto contents = readCommandImport(filePath);
        // The one place where the import comes back to the main thread.
        QMetaObject::invokeMethod(
            this,
            [this, receiver, done = std::move(done), contents = std::move(contents)]() mutable {
                // The merge comes before the receiver check, so the commands arrive even if the
                // context object has been destroyed meanwhile; only the callback is dropped.
                const std::expected<int, QString> result = contents
                    ? mergeCommandImport(std::move(*contents))
                    : std::expected<int, QString>(std::unexpected(contents.error()));
                if (receiver)
                    done(result);
            },
            Qt::QueuedConnection);
    }).detach();
}

// Uses none of the model's lists, which is what lets the worker thread run it. Everything that
// depends on the library is left to mergeCommandImport.
std::expected<AppModel::CommandImport, QString> AppModel::readCommandImport(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("Could not read “%1”: %2")
                                   .arg(QFileInfo(filePath).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so only this check tells a broken read from
    // a short or empty file.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("Could not read “%1”: %2")
                                   .arg(QFileInfo(filePath).fileName(), file.errorString()));
    file.close();

    auto contents = readCommandFile(bytes, filePath);
    if (!contents)
        return std::unexpected(contents.error().message);
    // Keys from the rows as the file gives them; the groups are normalised only afterwards.
    CommandImport prepared {std::move(contents->groups), std::move(contents->commands), {}};
    prepared.keys.reserve(prepared.commands.size());
    for (CommandItem& command : prepared.commands) {
        // Filled in step with the commands, so keys[i] belongs to commands[i]; mergeCommandImport
        // relies on that when it looks rows up by index.
        prepared.keys.append(importKey(command));
        command.group = normalizedFolderPath(command.group);
        if (command.group.isEmpty())
            command.group = QStringLiteral("Imported");
    }
    return prepared;
}

// Adds the rows the library does not hold yet, then the groups. The result counts commands only,
// so a file that brings nothing but new groups returns 0.
int AppModel::mergeCommandImport(CommandImport import)
{
    // What the library already holds, one hash lookup per row. Identical rows of one file are all
    // kept: the set is not extended while going through them.
    QSet<QString> known;
    known.reserve(m_commands.size());
    for (const CommandItem& command : m_commands)
        known.insert(importKey(command));

    QList<CommandItem> commands = m_commands;
    commands.reserve(m_commands.size() + import.commands.size());
    int added = 0;
    for (qsizetype i = 0; i < import.commands.size(); ++i) {
        if (known.contains(import.keys[i]))
            continue;
        CommandItem& command = import.commands[i];
        // A fresh id keeps an imported row from sharing one with an existing command, which
        // saveCommand and deleteCommands tell apart by id alone.
        command.id = QUuid::createUuid();
        commands.append(std::move(command));
        ++added;
    }
    setCommands(std::move(commands));

    // The file's groups as addCommandGroup takes them one by one (normalised, skipped when empty or
    // already known), against one set of the known groups, and recorded in one assignment.
    const QStringList groups = allCommandGroups();
    QSet<QString> knownGroups(groups.begin(), groups.end());
    QStringList saved = m_savedGroupPaths;
    for (const QString& group : std::as_const(import.groups)) {
        const QString p = normalizedFolderPath(group);
        if (p.isEmpty() || knownGroups.contains(p))
            continue;
        // Recording "a/b/c" also marks "a" and "a/b" as known, so a later "a/b" in the same file
        // is not saved separately.
        saved.append(p);
        // The new group and its ancestors are known from now on.
        for (qsizetype slash = p.indexOf(QLatin1Char('/')); slash >= 0;
             slash = p.indexOf(QLatin1Char('/'), slash + 1))
            knownGroups.insert(p.left(slash));
        knownGroups.insert(p);
    }
    // The list can only have grown, so comparing sizes is enough to see whether there is anything
    // to store.
    if (saved.size() != m_savedGroupPaths.size())
        setSavedGroupPaths(std::move(saved));
    return added;
}
