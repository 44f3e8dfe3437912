/*
 * Answers a remote file client's requests from maps and sets that a test fills in, logging each
 * operation in `calls` before its outcome is known. Normally the returned future is already
 * finished. A held connect, listing or transfer instead keeps a started promise, which the
 * matching finish method completes later. Operations never edit `folders`, so after a successful
 * mkdir, rename or upload a listing stays the same until the test changes the map itself.
 */
#pragma once

#include "core/files/clients/RemoteFileClient.h"

#include <QFile>
#include <QMap>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <memory>

// A server held in memory that records every call. Answers are ready at once unless a test holds
// them (connect, or the listing of a folder) to finish them later.
class FakeRemoteClient : public RemoteFileClient
{
public:
    // One line per operation: the verb, then its arguments separated by spaces, as in "rename /a
    // /b". Downloads log the remote path first, uploads the local path first.
    QStringList calls;
    DisconnectHandler onDisconnect;
    bool disconnected = false;

    // Not consulted while `holdConnect` is set; a held attempt gets its outcome from
    // finishConnect().
    std::optional<RemoteError> connectError;
    bool holdConnect = false;
    std::shared_ptr<QPromise<RemoteResult<void>>> heldConnect;

    // realPath: "." gives `home` (or fails when empty); other paths resolve through `links`, else
    // stay as asked; paths in `unresolvable` fail.
    QString home = QStringLiteral("/home/me");
    // Looked up once, without following chains: with /a to /b and /b to /c, realPath("/a") gives
    // "/b".
    QMap<QString, QString> links;
    QSet<QString> unresolvable;

    // Listings by folder path. A folder with no entry here lists as empty rather than failing; put
    // it in `unlistable` to get an error.
    QMap<QString, QList<RemoteEntry>> folders;
    QSet<QString> unlistable;
    // Checked before `unlistable`, so a path in both is held and finishListing() then succeeds.
    QSet<QString> heldLists;
    QMap<QString, std::shared_ptr<QPromise<RemoteResult<QList<RemoteEntry>>>>> heldListings;
    // Changes (mkdir, rename, chmod, rm, rmdir, transfers) of these paths fail.
    QSet<QString> failingPaths;
    // checkedExists fails for these.
    QSet<QString> uncheckable;
    // Transfers wait for the test to finish them (by remote path).
    bool holdTransfers = false;
    // Uploads set the date themselves: no "touch" follows them.
    bool uploadKeepsDate = false;
    // What a test needs to play the server's part: report progress, ask whether the caller has
    // cancelled, and complete the promise.
    struct HeldTransfer
    {
        ProgressHandler progress;
        CancelCheck isCancelled;
        std::shared_ptr<QPromise<RemoteResult<void>>> promise;
    };
    // Keyed by remote path alone. A second held transfer of the same path replaces the first,
    // whose future is cancelled once its promise is destroyed.
    QMap<QString, HeldTransfer> heldTransfers;
    // The path must have a held transfer, since take() gives a null promise for an unknown key.
    // The entry is removed before the promise finishes, so a continuation may start the same
    // transfer again. A held download writes no local file, even when it ends in success.
    void finishTransfer(const QString& remotePath, RemoteResult<void> result = {})
    {
        HeldTransfer held = heldTransfers.take(remotePath);
        held.promise->addResult(std::move(result));
        held.promise->finish();
    }

    static RemoteError failure(const QString& text = QStringLiteral("Permission denied"))
    {
        return SFTPError::status(3, text);
    }

    void setOnDisconnect(DisconnectHandler handler) override { onDisconnect = std::move(handler); }
    // The connection ends by itself.
    void reportEnd(const QString& reason)
    {
        if (onDisconnect)
            onDisconnect(reason);
    }

    RemoteFuture<void> connect() override
    {
        calls << QStringLiteral("connect");
        if (holdConnect) {
            heldConnect = std::make_shared<QPromise<RemoteResult<void>>>();
            // Marks the future as running, so the caller sees a pending connection until
            // finishConnect().
            heldConnect->start();
            return heldConnect->future();
        }
        return connectError ? ready(RemoteResult<void>(std::unexpected(*connectError))) : ok();
    }
    void finishConnect(RemoteResult<void> result)
    {
        // The result has to go in before finish(), because a finished future accepts no more
        // results.
        heldConnect->addResult(std::move(result));
        heldConnect->finish();
    }
    // Only notes the request; `onDisconnect` is not called from here, but from reportEnd().
    void disconnect() override
    {
        calls << QStringLiteral("disconnect");
        disconnected = true;
    }

    RemoteFuture<QString> realPath(const QString& path) override
    {
        calls << QStringLiteral("realpath ") + path;
        // Handled first, so "." in `links` or `unresolvable` has no effect.
        if (path == QLatin1String("."))
            return home.isEmpty() ? ready(RemoteResult<QString>(std::unexpected(failure())))
                                  : ready(RemoteResult<QString>(home));
        if (unresolvable.contains(path))
            return ready(RemoteResult<QString>(std::unexpected(failure())));
        return ready(RemoteResult<QString>(links.value(path, path)));
    }
    RemoteFuture<QList<RemoteEntry>> list(const QString& path) override
    {
        calls << QStringLiteral("list ") + path;
        if (heldLists.contains(path)) {
            auto promise = std::make_shared<QPromise<RemoteResult<QList<RemoteEntry>>>>();
            promise->start();
            heldListings[path] = promise;
            return promise->future();
        }
        if (unlistable.contains(path))
            return ready(
                RemoteResult<QList<RemoteEntry>>(std::unexpected(failure(QStringLiteral("No such file")))));
        return ready(RemoteResult<QList<RemoteEntry>>(folders.value(path)));
    }
    void finishListing(const QString& path)
    {
        auto promise = heldListings.take(path);
        // The folder is read now, not when list() was called, so a test can change its content
        // while the listing is pending.
        promise->addResult(RemoteResult<QList<RemoteEntry>>(folders.value(path)));
        promise->finish();
    }
    QFuture<bool> exists(const QString& path) override
    {
        calls << QStringLiteral("exists ") + path;
        // A path exists when it is a key of `folders` or an entry in some folder's listing.
        // `uncheckable` plays no part here, as a plain bool has no room for an error.
        return QtFuture::makeReadyFuture(folders.contains(path) || entryAt(path).has_value());
    }
    RemoteFuture<bool> checkedExists(const QString& path) override
    {
        calls << QStringLiteral("check ") + path;
        if (uncheckable.contains(path))
            return ready(RemoteResult<bool>(std::unexpected(failure())));
        return ready(RemoteResult<bool>(folders.contains(path) || entryAt(path).has_value()));
    }
    RemoteFuture<void> makeDirectory(const QString& path) override
    {
        return change(QStringLiteral("mkdir "), path);
    }
    RemoteFuture<void> removeDirectory(const QString& path) override
    {
        return change(QStringLiteral("rmdir "), path);
    }
    RemoteFuture<void> removeFile(const QString& path) override
    {
        return change(QStringLiteral("rm "), path);
    }
    RemoteFuture<void> rename(const QString& from, const QString& to) override
    {
        // Failure depends on `from` alone; listing only the target in `failingPaths` lets the
        // rename succeed.
        return change(QStringLiteral("rename "), from, QStringLiteral(" ") + to);
    }
    RemoteFuture<void> setPermissions(const QString& path, quint32 mode) override
    {
        // The mode is logged in octal without a leading zero: 0644 on /a gives "chmod /a 644".
        return change(QStringLiteral("chmod "), path, QStringLiteral(" ") + QString::number(mode, 8));
    }
    RemoteFuture<void> setModificationDate(const QString& path, const QDateTime&) override
    {
        return change(QStringLiteral("touch "), path);
    }
    bool uploadKeepsModificationDate() const override { return uploadKeepsDate; }
    RemoteFuture<void> download(const QString& remotePath, const QString& localPath, quint64,
                                ProgressHandler progress, CancelCheck isCancelled) override
    {
        // A failing path is not held: it falls through and fails at once.
        if (holdTransfers && !failingPaths.contains(remotePath)) {
            calls << QStringLiteral("get ") + remotePath + QStringLiteral(" ") + localPath;
            return hold(remotePath, std::move(progress), std::move(isCancelled));
        }
        RemoteFuture<void> result
            = change(QStringLiteral("get "), remotePath, QStringLiteral(" ") + localPath);
        // Leaves a small file behind, so that code which goes on to use the local copy finds one.
        if (!failingPaths.contains(remotePath)) {
            QFile file(localPath);
            if (file.open(QIODevice::WriteOnly))
                file.write("downloaded");
        }
        return result;
    }
    RemoteFuture<void> upload(const QString& localPath, const QString& remotePath, ProgressHandler progress,
                              CancelCheck isCancelled) override
    {
        if (holdTransfers && !failingPaths.contains(remotePath)) {
            calls << QStringLiteral("put ") + localPath + QStringLiteral(" ") + remotePath;
            return hold(remotePath, std::move(progress), std::move(isCancelled));
        }
        // Logged by hand because change() puts the path it checks first, while here the local path
        // leads and the remote one decides failure.
        calls << QStringLiteral("put ") + localPath + QStringLiteral(" ") + remotePath;
        if (failingPaths.contains(remotePath))
            return ready(RemoteResult<void>(std::unexpected(failure())));
        return ok();
    }

    std::optional<RemoteEntry> entryAt(const QString& path) const
    {
        for (const QList<RemoteEntry>& entries : folders)
            for (const RemoteEntry& entry : entries)
                if (entry.path == path)
                    return entry;
        return std::nullopt;
    }

    static RemoteEntry entry(const QString& path, quint32 mode = 0100644, quint64 size = 0)
    {
        RemoteEntry e;
        e.path = path;
        // "/a/b.txt" gives "b.txt". Without a slash lastIndexOf() is -1, so mid(0) keeps the whole
        // path.
        e.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        e.permissions = mode;
        e.size = size;
        return e;
    }

private:
    RemoteFuture<void> hold(const QString& remotePath, ProgressHandler progress, CancelCheck isCancelled)
    {
        auto promise = std::make_shared<QPromise<RemoteResult<void>>>();
        promise->start();
        heldTransfers[remotePath] = {std::move(progress), std::move(isCancelled), promise};
        return promise->future();
    }
    // Errors travel as a value inside the finished future, not as an exception or a cancellation.
    template<typename T>
    static RemoteFuture<T> ready(RemoteResult<T> result)
    {
        return QtFuture::makeReadyFuture(std::move(result));
    }
    static RemoteFuture<void> ok() { return ready(RemoteResult<void>()); }
    // Logs before checking for failure, so failed changes appear in `calls` too. `rest` brings its
    // own leading space.
    RemoteFuture<void> change(const QString& verb, const QString& path, const QString& rest = QString())
    {
        calls << verb + path + rest;
        if (failingPaths.contains(path))
            return ready(RemoteResult<void>(std::unexpected(failure())));
        return ok();
    }
};
