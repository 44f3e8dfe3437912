/*
 * Asks the desktop's file manager over D-Bus to show files or a folder, and opens a folder through
 * a fallback if that fails. The public functions differ in the method they name and in the
 * fallback folder they work out; callFileManager() does the rest. Without a bus the fallback runs
 * at once, otherwise only when an error reply arrives.
 */
#include "gui/platform/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

// Asks the file manager to show `paths` by `method` (ShowItems, ShowFolders); `folder` is opened
// with the desktop's handler when that cannot be done.
void callFileManager(const QString& method, const QStringList& paths, const QUrl& folder,
                     const FileManagerReveal& how)
{
    // Held by value and copied into the reply handler, because `how` may be a temporary that is
    // gone when the answer comes.
    auto openFolder
        = how.openFolder ? how.openFolder : [](const QUrl& url) { QDesktopServices::openUrl(url); };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    QDBusMessage call
        = QDBusMessage::createMethodCall(how.service, QStringLiteral("/org/freedesktop/FileManager1"),
                                         QStringLiteral("org.freedesktop.FileManager1"), method);
    call << uris << QString();
    // The application owns the watcher, so it outlives this function; after the answer it deletes
    // itself.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, openFolder](QDBusPendingCallWatcher*) {
                         if (QDBusPendingReply<> reply = *watcher; reply.isError())
                             openFolder(folder);
                         watcher->deleteLater();
                     });
}

} // namespace

void revealInFileManager(const QStringList& paths)
{
    revealInFileManager(paths, FileManagerReveal {});
}

void revealInFileManager(const QStringList& paths, const FileManagerReveal& how)
{
    // The fallback folder comes from the first path, so an empty list has to stop here.
    if (paths.isEmpty())
        return;
    // absolutePath() drops the last part: for "/home/u/a.txt" the fallback opens "/home/u".
    callFileManager(QStringLiteral("ShowItems"), paths,
                    QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()), how);
}

void openFolderInFileManager(const QString& folder)
{
    openFolderInFileManager(folder, FileManagerReveal {});
}

void openFolderInFileManager(const QString& folder, const FileManagerReveal& how)
{
    if (folder.isEmpty())
        return;
    // absoluteFilePath() keeps the last part, so the fallback opens the folder itself and not its
    // parent.
    callFileManager(QStringLiteral("ShowFolders"), {folder},
                    QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()), how);
}
