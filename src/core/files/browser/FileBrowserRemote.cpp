// The server side of FileBrowserModel: listing, navigation and the changes a user makes there.
#include "core/files/browser/FileBrowserModel.h"
#include "core/platform/MainThread.h"

namespace {

// Shared by the refusals of rename, delete, permission change and open. It is built during static
// initialization, so refusedNameError() runs before main() and must not depend on another source
// file's globals being ready.
const QString unsafeName = refusedNameError().text();

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

} // namespace

// Signals only a real change: when a second opening starts while the first is still loading, the
// flag is already true and views hear nothing.
void FileBrowserModel::setRemoteLoading(bool loading)
{
    if (m_remoteLoading == loading)
        return;
    m_remoteLoading = loading;
    Q_EMIT remoteLoadingChanged();
}

// The new set is stored before the signal goes out, so a slot that reads remoteSelection() already
// sees it.
void FileBrowserModel::setRemoteSelection(const QSet<QString>& selection)
{
    if (m_remoteSelection == selection)
        return;
    m_remoteSelection = selection;
    Q_EMIT remoteSelectionChanged();
}

// The path changes and is signalled before the entries are replaced, so a slot on
// remotePathChanged still reads the previous folder's entries. remoteEntriesChanged goes out on
// every call, even for an equal list. Selection, history and the listing counter are left to the
// caller.
void FileBrowserModel::setRemoteListing(const QString& path, const QList<RemoteEntry>& entries)
{
    if (m_remotePath != path) {
        m_remotePath = path;
        Q_EMIT remotePathChanged();
    }
    m_remoteEntries = entries;
    Q_EMIT remoteEntriesChanged();
}

// Works in two steps: realPath resolves the folder, then listRemote lists it. Both carry the same
// listing number and compare it with m_listing when their answer arrives.
void FileBrowserModel::openRemote(const QString& path, bool remember, std::function<void()> done)
{
    // The local copy is captured by the callback, so both steps use the same client even if
    // m_client is replaced in between.
    const std::shared_ptr<RemoteFileClient> client = m_client;
    if (!client) {
        if (done)
            done();
        return;
    }
    // A newer listing supersedes this one: a slow answer never replaces the folder the user went to.
    // A superseded listing changes nothing, but its caller still hears that it ended: the queue
    // reloads this computer's side after it, and callers waiting on it would wait for ever.
    const quint64 listing = ++m_listing;
    setRemoteLoading(true);
    onMainThread(client->realPath(path), this,
                 [this, client, path, remember, listing, done](RemoteResult<QString> real) {
                     // Example: opening A takes number 1, then opening B takes 2. A's answer finds
                     // 1 != 2 and stops here. The loading flag is left alone, because it now
                     // belongs to B.
                     if (listing != m_listing) {
                         if (done)
                             done();
                         return;
                     }
                     // A path that can't be resolved is listed as it was given, so a failure is
                     // reported once, by the listing itself.
                     listRemote(client, path, real ? *real : path, remember, listing, done);
                 });
}

void FileBrowserModel::listRemote(const std::shared_ptr<RemoteFileClient>& client, const QString& path,
                                  const QString& target, bool remember, quint64 listing,
                                  std::function<void()> done)
{
    onMainThread(client->list(target), this,
                 [this, path, target, remember, listing, done](RemoteResult<QList<RemoteEntry>> listed) {
                     // Checked a second time, since a newer opening may have started while the
                     // server was listing.
                     if (listing != m_listing) {
                         if (done)
                             done();
                         return;
                     }
                     if (!listed) {
                         // On failure the pane keeps its folder, entries, selection and history.
                         // The message names the path that was asked for, not the resolved one.
                         setErrorMessage(QStringLiteral("Can't open ") + path + QStringLiteral(": ")
                                         + listed.error().text());
                     } else {
                         // Must run before setRemoteListing overwrites m_remotePath. Going from /a
                         // to /b appends /a; opening /a again appends nothing, and neither does
                         // the first listing, whose previous path is empty. The comparison uses
                         // the resolved target, so another spelling of the current folder isn't
                         // recorded.
                         if (remember && !m_remotePath.isEmpty() && m_remotePath != target)
                             m_remoteBack.append(m_remotePath);
                         setRemoteListing(target, *listed);
                         setRemoteSelection({});
                     }
                     // Cleared on success and failure alike, and before `done`, so the caller
                     // finds the model settled.
                     setRemoteLoading(false);
                     if (done)
                         done();
                 });
}

// Passes remember as false, as listing the same folder again is not a step in the history.
void FileBrowserModel::refreshRemote(std::function<void()> done)
{
    if (m_status != Status::connected() || m_remotePath.isEmpty()) {
        if (done)
            done();
        return;
    }
    openRemote(m_remotePath, false, std::move(done));
}

void FileBrowserModel::goUpRemote()
{
    openRemote(remoteParentPath(m_remotePath), true);
}

void FileBrowserModel::goHomeRemote()
{
    openRemote(m_remoteHome, true);
}

// The folder is taken off the history and opened without remembering; otherwise the folder being
// left would be appended and Back would swap between two folders. With history [/, /a], Back opens
// /a and leaves [/].
void FileBrowserModel::goBackRemote()
{
    if (m_remoteBack.isEmpty())
        return;
    openRemote(m_remoteBack.takeLast(), false);
}

// Filters a copy; m_remoteEntries keeps the hidden names. ".profile" is dropped, "a.txt" stays,
// and the order is unchanged.
QList<RemoteEntry> FileBrowserModel::visibleRemoteEntries() const
{
    if (m_showHidden)
        return m_remoteEntries;
    QList<RemoteEntry> shown;
    shown.reserve(m_remoteEntries.size());
    for (const RemoteEntry& entry : m_remoteEntries)
        if (!entry.name.startsWith(QLatin1Char('.')))
            shown.append(entry);
    return shown;
}

// Walks the listing rather than the set, so the result has the listing's order and selected paths
// that aren't listed drop out.
QList<RemoteEntry> FileBrowserModel::selectedRemoteEntries() const
{
    QList<RemoteEntry> selected;
    for (const RemoteEntry& entry : m_remoteEntries)
        if (m_remoteSelection.contains(entry.path))
            selected.append(entry);
    return selected;
}

void FileBrowserModel::selectRemote(const QSet<QString>& paths)
{
    setRemoteSelection(paths);
}

void FileBrowserModel::makeRemoteFolder(const QString& name, std::function<void()> done)
{
    if (!m_client || name.isEmpty()) {
        if (done)
            done();
        return;
    }
    onMainThread(m_client->makeDirectory(remoteChildPath(m_remotePath, name)), this,
                 [this, name, done](RemoteResult<void> made) {
                     if (made) {
                         // `done` is handed on instead of being called here, so it runs once,
                         // after the refresh has ended. The other changes below do the same.
                         refreshRemote(done);
                         return;
                     }
                     setErrorMessage(QStringLiteral("Couldn't create ") + quoted(name) + QStringLiteral(": ")
                                     + made.error().text());
                     if (done)
                         done();
                 });
}

void FileBrowserModel::renameRemote(const RemoteEntry& entry, const QString& newName,
                                    std::function<void()> done)
{
    // An empty or unchanged name ends quietly: no request and no message.
    if (!m_client || newName.isEmpty() || newName == entry.name) {
        if (done)
            done();
        return;
    }
    // Neither the old name nor the new one may reach beyond the entry's folder.
    if (!entry.hasSafeName() || !isSafeRemoteName(newName)) {
        // One message serves both refusals: if the old name is safe, the new one must have failed
        // the check.
        setErrorMessage(
            QStringLiteral("Couldn't rename ") + quoted(entry.name) + QStringLiteral(": ")
            + (entry.hasSafeName() ? QStringLiteral("the name isn't a single file name") : unsafeName));
        if (done)
            done();
        return;
    }
    // The new path is built from the entry's own parent, not from m_remotePath, so it doesn't
    // depend on which folder the pane shows by now.
    onMainThread(m_client->rename(entry.path, remoteChildPath(remoteParentPath(entry.path), newName)), this,
                 [this, name = entry.name, done](RemoteResult<void> renamed) {
                     if (renamed) {
                         refreshRemote(done);
                         return;
                     }
                     setErrorMessage(QStringLiteral("Couldn't rename ") + quoted(name) + QStringLiteral(": ")
                                     + renamed.error().text());
                     if (done)
                         done();
                 });
}

void FileBrowserModel::deleteRemote(const QList<RemoteEntry>& entries, std::function<void()> done)
{
    if (!m_client) {
        if (done)
            done();
        return;
    }
    // The client is passed along by value, so the whole run stays on the connection it began with.
    // An empty list goes straight to the refresh.
    deleteRemoteFrom(m_client, entries, 0, std::move(done));
}

// Deletes entries[index..] one after the other; the first failure ends the run. Every run ends
// with a refresh, so that the listing shows what is gone.
void FileBrowserModel::deleteRemoteFrom(std::shared_ptr<RemoteFileClient> client, QList<RemoteEntry> entries,
                                        qsizetype index, std::function<void()> done)
{
    // End of the recursion: three entries are handled as index 0, 1 and 2, and the call with index
    // 3 refreshes.
    if (index == entries.size()) {
        refreshRemote(std::move(done));
        return;
    }
    const RemoteEntry entry = entries.at(index);
    // Each name is checked only when its turn comes. If the third of three is refused, the first
    // two are already deleted, hence the refresh here as well.
    if (!entry.hasSafeName()) {
        setErrorMessage(QStringLiteral("Couldn't delete ") + quoted(entry.name) + QStringLiteral(": ")
                        + unsafeName);
        refreshRemote(std::move(done));
        return;
    }
    onMainThread(deleteRecursively(client, entry), this,
                 [this, client, entries, index, name = entry.name, done](RemoteResult<void> deleted) {
                     if (!deleted) {
                         setErrorMessage(QStringLiteral("Couldn't delete ") + quoted(name)
                                         + QStringLiteral(": ") + deleted.error().text());
                         refreshRemote(done);
                         return;
                     }
                     deleteRemoteFrom(client, entries, index + 1, done);
                 });
}

void FileBrowserModel::setRemotePermissions(const RemoteEntry& entry, quint32 mode,
                                            std::function<void()> done)
{
    if (!m_client) {
        if (done)
            done();
        return;
    }
    if (!entry.hasSafeName()) {
        setErrorMessage(QStringLiteral("Couldn't change permissions: ") + unsafeName);
        if (done)
            done();
        return;
    }
    onMainThread(m_client->setPermissions(entry.path, mode), this, [this, done](RemoteResult<void> changed) {
        if (changed) {
            refreshRemote(done);
            return;
        }
        setErrorMessage(QStringLiteral("Couldn't change permissions: ") + changed.error().text());
        if (done)
            done();
    });
}

void FileBrowserModel::openRemoteEntry(const RemoteEntry& entry, std::function<void()> done)
{
    // Checked before the type is looked at, so the rule covers folders, links and downloads alike.
    if (!entry.hasSafeName()) {
        setErrorMessage(QStringLiteral("Can't open ") + entry.path + QStringLiteral(": ") + unsafeName);
        if (done)
            done();
        return;
    }
    if (entry.isDirectory()) {
        openRemote(entry.path, true, std::move(done));
        return;
    }
    // The listing only probes whether the link is a folder and its entries are discarded;
    // openRemote lists again to get the resolved path, the history and the superseding check.
    // Without a client, a link falls through to the download below.
    if (entry.isSymlink() && m_client) {
        // A link that lists is a folder; one that does not is copied like a file.
        onMainThread(m_client->list(entry.path), this,
                     [this, entry, done](RemoteResult<QList<RemoteEntry>> listed) {
                         if (listed)
                             openRemote(entry.path, true, done);
                         else
                             downloadEntries({entry}, m_localPath, done);
                     });
        return;
    }
    downloadEntries({entry}, m_localPath, std::move(done));
}
