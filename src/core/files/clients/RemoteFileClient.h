#pragma once

#include "core/files/clients/RemoteEntry.h"
#include "core/files/clients/RemoteError.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>

// The outcome of a remote-file operation: its value, or the error with the user's text.
template<typename T>
using RemoteResult = std::expected<T, RemoteError>;

// Every asynchronous operation returns a QFuture that always finishes with exactly one
// RemoteResult (never cancelled, never empty). Callers that touch models attach their continuation
// with `.then(context, ...)`, which runs it on the context object's thread (the main thread for
// models and views); `.then(QtFuture::Launch::Sync, ...)` runs it on whichever thread finished the
// operation.
template<typename T>
using RemoteFuture = QFuture<RemoteResult<T>>;

// One connection to a file server, whatever the protocol (SFTP or FTP/FTPS). The file browser holds
// one per file-transfer tab through std::shared_ptr and never looks at the concrete class.
//
// Threads: every member may be called from any thread (the browser calls them from the main thread)
// and returns at once; asynchronous members never block the caller: the client does its blocking
// work on threads of its own. Several operations may be under way at once (a listing while a
// transfer runs). `disconnect` is synchronous and may be called at any time.
//
// Ownership: the client owns its connections, processes and threads; a running operation keeps what
// it needs alive by itself, so dropping the last reference to a client never blocks.
//
// Failure: every operation that can fail finishes with a RemoteError carrying the user-facing text
// (SFTPError, FTPError or LocalFileError). A transfer stopped through its `isCancelled` callback
// fails with SFTPError::cancelled() on every protocol.
class RemoteFileClient
{
public:
    // The reason a connection ended.
    using DisconnectHandler = std::function<void(const QString& reason)>;
    // The number of bytes transferred so far in the operation. Called on any thread.
    using ProgressHandler = std::function<void(quint64 transferred)>;
    // Polled before and between chunks on any thread; must be cheap. True stops the transfer.
    using CancelCheck = std::function<bool()>;

    virtual ~RemoteFileClient() = default;

    // Stores the handler called when the connection has ended (on any thread). The browser sets it
    // right after creating the client.
    virtual void setOnDisconnect(DisconnectHandler handler) = 0;

    // Opens the session, authentication included; finishes when the server is ready for requests.
    // Called once per client: to connect again, create a new client.
    virtual RemoteFuture<void> connect() = 0;
    // Ends the session at once. Operations started afterwards fail at once.
    virtual void disconnect() = 0;

    // The server's absolute, canonical form of a path ("." gives the starting folder).
    virtual RemoteFuture<QString> realPath(const QString& path) = 0;
    // The entries of one folder, in the server's order, without "." and "..".
    virtual RemoteFuture<QList<RemoteEntry>> list(const QString& path) = 0;
    // True when anything exists at the path. Never fails: every failure gives false.
    virtual QFuture<bool> exists(const QString& path) = 0;
    // Whether anything exists at the path: false only when the server says there is no such file;
    // any other failure is an error (a caller about to replace something must not guess).
    virtual RemoteFuture<bool> checkedExists(const QString& path) = 0;
    virtual RemoteFuture<void> makeDirectory(const QString& path) = 0;
    // Several checkedExists or makeDirectory at once, sent together where the protocol allows;
    // each finishes once every answer is in, with one result per path in order. By default each
    // path is its own call, all started at once.
    virtual QFuture<QList<RemoteResult<bool>>> checkedExistsAll(const QStringList& paths);
    virtual QFuture<QList<RemoteResult<void>>> makeDirectories(const QStringList& paths);
    virtual RemoteFuture<void> removeDirectory(const QString& path) = 0;
    virtual RemoteFuture<void> removeFile(const QString& path) = 0;
    virtual RemoteFuture<void> rename(const QString& from, const QString& to) = 0;
    // Only the permission bits of `mode` matter.
    virtual RemoteFuture<void> setPermissions(const QString& path, quint32 mode) = 0;
    virtual RemoteFuture<void> setModificationDate(const QString& path, const QDateTime& date) = 0;

    // Copies the remote file into the local file at `localPath`, creating or replacing it. `size` is
    // the size the listing reported.
    virtual RemoteFuture<void> download(const QString& remotePath, const QString& localPath, quint64 size,
                                        ProgressHandler progress, CancelCheck isCancelled)
        = 0;
    // Copies the local file to `remotePath`, creating or replacing it.
    virtual RemoteFuture<void> upload(const QString& localPath, const QString& remotePath,
                                      ProgressHandler progress, CancelCheck isCancelled)
        = 0;
    // Whether upload() itself gives the server's copy the local file's modification date (a server
    // that refuses is no failure), so that no setModificationDate has to follow it.
    virtual bool uploadKeepsModificationDate() const { return false; }
};

// One future with the results of all `futures`, in their order, once the last has finished (at once
// for none). Nothing is attached but synchronous continuations, so it may finish on any thread.
template<typename T>
QFuture<QList<RemoteResult<T>>> gatherResults(const QList<RemoteFuture<T>>& futures)
{
    struct Gathered
    {
        QPromise<QList<RemoteResult<T>>> promise;
        QList<RemoteResult<T>> results;
        std::atomic<qsizetype> waiting;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->promise.start();
    QFuture<QList<RemoteResult<T>>> future = gathered->promise.future();
    gathered->results.resize(futures.size(), RemoteResult<T>(std::unexpected(RemoteError {})));
    // One more than there are futures until all are attached, so that none ends it early.
    gathered->waiting = futures.size() + 1;
    const auto arrived = [gathered] {
        if (gathered->waiting.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        gathered->promise.addResult(std::move(gathered->results));
        gathered->promise.finish();
    };
    for (qsizetype i = 0; i < futures.size(); ++i)
        RemoteFuture<T>(futures.at(i))
            .then(QtFuture::Launch::Sync, [gathered, i, arrived](RemoteResult<T> result) {
                gathered->results[i] = std::move(result);
                arrived();
            });
    arrived();
    return future;
}

// What an operation on an entry whose name is not a single file name fails with: refused here,
// before anything reaches the server.
RemoteError refusedNameError();

// Deletes an entry on the server: a folder's children first, one after the other in listing order,
// then the folder; anything else, symbolic links to folders included, with removeFile. The first
// failure ends the whole operation with that error, unchanged; a child whose name is not a single file
// name (hasSafeName) fails it with refusedNameError. Works on any client.
RemoteFuture<void> deleteRecursively(std::shared_ptr<RemoteFileClient> client, const RemoteEntry& entry);
