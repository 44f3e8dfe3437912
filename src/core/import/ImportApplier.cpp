#include "core/import/ImportApplier.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/import/ImportMatch.h"
#include "core/import/LastImport.h"
#include "core/model/DataStores.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/CountText.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

QString summaryText(qsizetype sessions, qsizetype bars, qsizetype commands, const QString& source,
                    int skipped, int needPassword)
{
    QStringList parts;
    if (sessions > 0)
        parts << countText("%n session(s)", sessions);
    if (bars > 0)
        parts << countText("%n button bar(s)", bars);
    if (commands > 0)
        parts << countText("%n command(s)", commands);
    QString text
        = QStringLiteral("Imported ") + (parts.isEmpty() ? QStringLiteral("nothing") : parts.join(u", "));
    if (!source.isEmpty())
        text += QStringLiteral(" from ") + source;
    text += u'.';
    if (skipped > 0)
        text += QStringLiteral(" Skipped %1 that %2 already in Vornhelm.")
                    .arg(skipped)
                    .arg(skipped == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (needPassword > 0)
        text += QStringLiteral(" %1 had a saved password there — Vornhelm asks for it on the first connect.")
                    .arg(needPassword);
    return text;
}

// The items whose key no saved item and no earlier item of the import has; counts the others.
template<typename T, typename Key>
QList<T> unsaved(const QList<T>& given, const QList<T>& saved, Key key, int& skipped)
{
    QSet<QString> keys;
    for (const T& item : saved)
        keys.insert(key(item));
    QList<T> taken;
    for (const T& item : given) {
        const QString k = key(item);
        if (keys.contains(k)) {
            ++skipped;
            continue;
        }
        keys.insert(k);
        taken.append(item);
    }
    return taken;
}

template<typename T>
QList<QUuid> idsOf(const QList<T>& items)
{
    QList<QUuid> ids;
    for (const T& item : items)
        ids.append(item.id);
    return ids;
}

} // namespace

ImportApplier::ImportApplier(SessionLibrary& sessions, CommandLibrary& commands, ButtonBars& bars,
                             Services services, QObject* parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_commands(commands)
    , m_bars(bars)
    , m_services(std::move(services))
{ }

std::expected<QString, QString> ImportApplier::applyImport(const QList<Session>& sessions,
                                                           const QList<CommandBar>& bars,
                                                           const QList<CommandItem>& commands,
                                                           const QString& source, int needPassword,
                                                           int cheatSheetsPresent)
{
    if (auto backup = backupBeforeImport(); !backup)
        return std::unexpected(QStringLiteral("Couldn’t back up before importing: %1. Nothing was imported.")
                                   .arg(backup.error()));
    int skipped = cheatSheetsPresent;
    const QList<CommandBar> takenBars = unsaved(bars, m_bars.bars(), &barMatchKey, skipped);
    const QList<CommandItem> takenCommands
        = unsaved(commands, m_commands.commands(), &commandMatchKey, skipped);

    m_sessions.setSessions(m_sessions.sessions() + sessions);
    m_bars.setBars(m_bars.bars() + takenBars);
    m_commands.setCommands(m_commands.commands() + takenCommands);

    const QString summary
        = summaryText(sessions.size(), takenBars.size(), takenCommands.size(), source, skipped, needPassword);
    const LastImport record {m_services.clock.now(), idsOf(sessions), idsOf(takenBars), idsOf(takenCommands),
                             summary};
    m_services.defaults.set(settingKey, record.toBytes());
    Q_EMIT lastImportChanged();
    return summary;
}

QString ImportApplier::undoLastImport()
{
    const std::optional<QByteArray> bytes = m_services.defaults.data(settingKey);
    const std::optional<LastImport> record = bytes ? LastImport::fromBytes(*bytes) : std::nullopt;
    if (!record)
        return {};
    const QSet<QUuid> sessionIDs(record->sessions.begin(), record->sessions.end());
    const QSet<QUuid> barIDs(record->bars.begin(), record->bars.end());
    const QSet<QUuid> commandIDs(record->commands.begin(), record->commands.end());

    QList<Session> sessions = m_sessions.sessions();
    const qsizetype removed = sessions.removeIf([&](const Session& s) { return sessionIDs.contains(s.id); });
    m_sessions.setSessions(std::move(sessions));
    QList<CommandBar> keptBars = m_bars.bars();
    keptBars.removeIf([&](const CommandBar& b) { return barIDs.contains(b.id); });
    m_bars.setBars(std::move(keptBars));
    QList<CommandItem> keptCommands = m_commands.commands();
    keptCommands.removeIf([&](const CommandItem& c) { return commandIDs.contains(c.id); });
    m_commands.setCommands(std::move(keptCommands));

    m_services.defaults.remove(settingKey);
    Q_EMIT lastImportChanged();

    QString text = QStringLiteral("Removed the last import (") + countText("%n session(s)", removed);
    if (!barIDs.isEmpty())
        text += QStringLiteral(", ") + countText("%n button bar(s)", barIDs.size());
    if (!commandIDs.isEmpty())
        text += QStringLiteral(", ") + countText("%n command(s)", commandIDs.size());
    return text + QStringLiteral(").");
}

bool ImportApplier::hasLastImport() const
{
    return m_services.defaults.data(settingKey).has_value();
}

std::expected<void, QString> ImportApplier::backupBeforeImport()
{
    DataStores& stores = m_services.stores;
    stores.waitForWrites();
    const QDir data(stores.folder());
    const QString backups = data.filePath(backupFolderName);
    if (!Folders::makePrivateFolder(backups))
        return std::unexpected(QStringLiteral("the folder “%1” could not be made").arg(backupFolderName));
    const QString stamp
        = m_services.clock.now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) + u'Z';
    const QString folder = QDir(backups).filePath(backupPrefix + stamp);
    if (!Folders::makePrivateFolder(folder))
        return std::unexpected(QStringLiteral("the folder “%1” could not be made").arg(backupPrefix + stamp));
    for (const QString& name : {DataStores::sessionsFile, DataStores::commandsFile, DataStores::barsFile}) {
        const QString target = QDir(folder).filePath(name);
        // Two imports in one second share the folder, which keeps the first copies.
        if (!QFile::exists(data.filePath(name)) || QFileInfo::exists(target))
            continue;
        QFile source(data.filePath(name));
        if (!source.open(QIODevice::ReadOnly))
            return std::unexpected(
                QStringLiteral("%1 could not be read (%2)").arg(name, source.errorString()));
        const QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError)
            return std::unexpected(
                QStringLiteral("%1 could not be read (%2)").arg(name, source.errorString()));
        QString error;
        if (!writeFileAtomically(target, bytes, &error))
            return std::unexpected(QStringLiteral("%1 could not be copied (%2)").arg(name, error));
    }
    QStringList entries
        = QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeIf([](const QString& entry) { return !entry.startsWith(backupPrefix); });
    std::sort(entries.begin(), entries.end(), std::greater<>());
    for (qsizetype i = keptBackups; i < entries.size(); ++i) {
        const QString path = QDir(backups).filePath(entries[i]);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    return {};
}
