/*
 * Holds the command library: the commands, the group paths saved beside them, and their export and
 * import. Group edits are worked out by CommandGroups from both lists and come back as a change
 * that is applied through the two setters, which drop the cached group list, signal, and save once
 * storing is on. Import has two stages: reading a file into prepared rows, which does not touch
 * the library, and merging those rows into it. That split lets the reading run on a worker thread
 * while the merge stays on the main thread.
 */
#include "core/app/CommandLibrary.h"

#include "core/model/CommandExport.h"
#include "core/model/DataStores.h"
#include "core/model/FolderRules.h"
#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"
#include "core/platform/MainThread.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>

#include <thread>

namespace {

// Two commands count as the same for an import when group, name and text all match; the id is left
// out, since imported rows get new ones.
QString importKey(const CommandItem& c)
{
    return c.group + QLatin1Char('|') + c.name + QLatin1Char('|') + c.text;
}

// Assigns what a group operation changed, commands first.
void apply(CommandLibrary& library, CommandGroups::Change change)
{
    // Each half of the change is optional. A half that is absent skips its setter, so it causes no
    // signal and no write.
    if (change.items)
        library.setCommands(std::move(*change.items));
    if (change.folders)
        library.setSavedGroupPaths(std::move(*change.folders));
}

} // namespace

CommandItem makeCommand(const QString& group, const QString& name, const QString& text, bool inButtonBar)
{
    CommandItem command;
    command.name = name;
    command.group = group;
    command.text = text;
    command.inButtonBar = inButtonBar;
    return command;
}

CommandLibrary::CommandLibrary(DataStores& stores, QObject* parent)
    : QObject(parent)
    , m_stores(stores)
{ }

void CommandLibrary::setCommands(QList<CommandItem> commands)
{
    m_commands = std::move(commands);
    // The cache goes before the signal, so a listener that asks for allCommandGroups gets groups
    // built from the new commands. setSavedGroupPaths keeps the same order.
    m_allGroups.reset();
    Q_EMIT commandsChanged();
    if (m_storing)
        m_stores.saveCommandsFileInBackground(m_commands);
}

void CommandLibrary::setSavedGroupPaths(QStringList paths)
{
    m_savedGroupPaths = std::move(paths);
    m_allGroups.reset();
    Q_EMIT savedGroupPathsChanged();
    if (m_storing)
        m_stores.writeStringListStore(m_savedGroupPaths, DataStores::commandGroupsFile);
}

QStringList CommandLibrary::allCommandGroups() const
{
    // The list depends on both the commands and the saved paths, so it is built on the first
    // request after either changes and reused until then. Code that changes either member must go
    // through its setter or reset the cache itself.
    if (!m_allGroups)
        m_allGroups = CommandGroups(m_commands, m_savedGroupPaths).allFolders();
    return *m_allGroups;
}

const QList<CommandItem>& CommandLibrary::starterCommands()
{
    // Built on the first call and kept, so later calls return a reference to the same list.
    static const QList<CommandItem> starter = [] {
        const QString cisco = QStringLiteral("Cisco");
        const QString linux = QStringLiteral("Linux");
        return QList<CommandItem> {
            makeCommand(cisco, QStringLiteral("No paging"), QStringLiteral("terminal length 0")),
            makeCommand(cisco, QStringLiteral("Show run"), QStringLiteral("show running-config"), true),
            makeCommand(cisco, QStringLiteral("Interfaces brief"), QStringLiteral("show ip interface brief"),
                        true),
            makeCommand(cisco, QStringLiteral("Show version"), QStringLiteral("show version")),
            makeCommand(cisco, QStringLiteral("Save config"),
                        QStringLiteral("copy running-config startup-config\n")),
            makeCommand(linux, QStringLiteral("System info"), QStringLiteral("uname -a && uptime"), true),
            makeCommand(linux, QStringLiteral("Disk usage"), QStringLiteral("df -h")),
            makeCommand(linux, QStringLiteral("Top processes"),
                        QStringLiteral("ps aux --sort=-%cpu | head -15")),
            makeCommand(linux, QStringLiteral("Listening ports"), QStringLiteral("ss -tulpn")),
        };
    }();
    return starter;
}

void CommandLibrary::saveCommand(const CommandItem& command)
{
    QList<CommandItem> commands = m_commands;
    // The id decides: a known command is replaced where it stands and keeps its place in the
    // order, an unknown one goes to the end.
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const CommandItem& c) { return c.id == command.id; });
    if (found != commands.end())
        *found = command;
    else
        commands.append(command);
    setCommands(std::move(commands));
}

void CommandLibrary::deleteCommands(const QSet<QUuid>& ids)
{
    QList<CommandItem> commands = m_commands;
    commands.removeIf([&ids](const CommandItem& c) { return ids.contains(c.id); });
    setCommands(std::move(commands));
}

void CommandLibrary::addCommandGroup(const QString& path)
{
    // The group operations share this pattern: a temporary CommandGroups computes the outcome from
    // the current lists, and apply assigns only what it reports as changed.
    apply(*this, CommandGroups(m_commands, m_savedGroupPaths).addFolder(path));
}

void CommandLibrary::renameCommandGroup(const QString& oldPath, const QString& newPath)
{
    apply(*this, CommandGroups(m_commands, m_savedGroupPaths).renameFolder(oldPath, newPath));
}

void CommandLibrary::deleteCommandGroup(const QString& path)
{
    apply(*this, CommandGroups(m_commands, m_savedGroupPaths).deleteFolder(path));
}

void CommandLibrary::moveCommandsToGroup(const QSet<QUuid>& ids, const QString& path)
{
    apply(*this, CommandGroups(m_commands, m_savedGroupPaths).moveToFolder(ids, path));
}

void CommandLibrary::moveCommands(const QSet<QUuid>& ids, const CommandItem& target, bool after)
{
    apply(*this, CommandGroups(m_commands, m_savedGroupPaths).moveBeside(ids, target, after));
}

void CommandLibrary::sortCommandGroup(const QString& path)
{
    apply(*this, CommandGroups(m_commands, m_savedGroupPaths).sortFolder(path));
}

int CommandLibrary::commandCount(const QString& path) const
{
    return int(CommandGroups(m_commands, m_savedGroupPaths).countUnder(path));
}

std::expected<void, QString> CommandLibrary::exportCommands(const QString& filePath) const
{
    const CommandExport document {allCommandGroups(), m_commands};
    const QByteArray bytes = QJsonDocument(document.toJson()).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(filePath);
    // Unbuffered, so that a short write is seen before the old file is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return std::unexpected(QStringLiteral("Could not write “%1”: %2")
                                   .arg(QFileInfo(filePath).fileName(), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is fetched before cancelWriting, while it still describes the failed write or
        // commit. A short write may come without error text, hence the fallback wording.
        const QString reason
            = file.errorString().isEmpty() ? QStringLiteral("the disk may be full") : file.errorString();
        file.cancelWriting();
        return std::unexpected(
            QStringLiteral("Could not write “%1”: %2").arg(QFileInfo(filePath).fileName(), reason));
    }
    return {};
}

std::expected<int, QString> CommandLibrary::importCommands(const QString& filePath)
{
    // The same two stages as the background import, but both run in the calling thread and the
    // caller waits for the file.
    auto contents = readCommandImport(filePath);
    if (!contents)
        return std::unexpected(contents.error());
    return mergeCommandImport(std::move(*contents));
}

void CommandLibrary::importCommandsInBackground(const QString& filePath, QObject* context,
                                                std::function<void(std::expected<int, QString>)> done)
{
    // Both pointers are taken here, on the main thread; the worker never touches the library.
    QPointer<CommandLibrary> library(this);
    QPointer<QObject> receiver(context);
    // The worker has its own copy of the path and only passes the guarded pointers along. Since
    // the thread is detached, nobody waits for it, and its result has to travel back with the
    // posted callback.
    std::thread([library, filePath, receiver, done = std::move(done)]() mutable {
        auto contents = readCommandImport(filePath);
        postToMainThread(
            library,
            [receiver, done = std::move(done), contents = std::move(contents)](CommandLibrary* self) mutable {
                // The merge compares with the commands the library holds now, not those it had
                // when the reading began. It goes ahead even if the receiver is gone; only the
                // report to done is dropped then.
                const std::expected<int, QString> result = contents
                    ? self->mergeCommandImport(std::move(*contents))
                    : std::expected<int, QString>(std::unexpected(contents.error()));
                if (receiver)
                    done(result);
            });
    }).detach();
}

std::expected<CommandLibrary::CommandImport, QString>
CommandLibrary::readCommandImport(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("Could not read “%1”: %2")
                                   .arg(QFileInfo(filePath).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got, so an error partway through shows only in the file's error
    // state. Without this check a truncated file would go on to be parsed.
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
        // keys and commands run in parallel: keys[i] belongs to commands[i], and
        // mergeCommandImport depends on that. Neither list may be filtered or reordered alone.
        prepared.keys.append(importKey(command));
        command.group = normalizedFolderPath(command.group);
        // A group with nothing left after normalising is replaced, so no imported command is
        // without a group.
        if (command.group.isEmpty())
            command.group = QStringLiteral("Imported");
    }
    return prepared;
}

int CommandLibrary::mergeCommandImport(CommandImport import)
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
        // The row gets a fresh id, because saveCommand and deleteCommands find commands by id and
        // one taken from the file could match a command already here.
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
        // With A/B/C the loop below adds A and A/B to the known groups, and the full path follows,
        // so a later row naming A or A/B is skipped.
        saved.append(p);
        // The new group and its ancestors are known from now on.
        for (qsizetype slash = p.indexOf(QLatin1Char('/')); slash >= 0;
             slash = p.indexOf(QLatin1Char('/'), slash + 1))
            knownGroups.insert(p.left(slash));
        knownGroups.insert(p);
    }
    // The list is only ever appended to here, so an equal size means no new group, and the
    // assignment with its signal and write is left out.
    if (saved.size() != m_savedGroupPaths.size())
        setSavedGroupPaths(std::move(saved));
    return added;
}
