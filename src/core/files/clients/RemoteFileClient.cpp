/*
 * Provides what works on any client through its interface alone: the default batch calls and the
 * recursive delete. The delete lists a folder and walks its children by index through a chain of
 * continuations, with deleteRecursively() and deleteChildren() calling each other. One promise per
 * folder carries the outcome up, and a folder is removed only after its listed children are gone.
 */
#include "core/files/clients/RemoteFileClient.h"

#include <QPromise>

namespace {

using Promise = std::shared_ptr<QPromise<RemoteResult<void>>>;

// The result goes in first, because a finished QPromise accepts no more results.
void finish(const Promise& promise, RemoteResult<void> result)
{
    promise->addResult(std::move(result));
    promise->finish();
}

// Deletes children[index..] one at a time, then the folder itself.
void deleteChildren(std::shared_ptr<RemoteFileClient> client, QString folder,
                    std::shared_ptr<const QList<RemoteEntry>> children, qsizetype index, Promise promise)
{
    if (index == children->size()) {
        client->removeDirectory(folder).then(
            QtFuture::Launch::Sync, [promise](RemoteResult<void> result) { finish(promise, result); });
        return;
    }
    // Checked before the child's path is used, so that a name such as ".." cannot lead the
    // deletion out of the folder. Children deleted earlier stay deleted.
    if (!children->at(index).hasSafeName()) {
        finish(promise, std::unexpected(refusedNameError()));
        return;
    }
    // The next child starts only from this one's continuation, whose captures keep the client and
    // the list alive.
    deleteRecursively(client, children->at(index))
        .then(QtFuture::Launch::Sync, [client, folder, children, index, promise](RemoteResult<void> result) {
            if (!result)
                finish(promise, result);
            else
                deleteChildren(client, folder, children, index + 1, promise);
        });
}

// One call per path, all started at once.
template<typename T>
QFuture<QList<RemoteResult<T>>> callEach(RemoteFileClient& client,
                                         RemoteFuture<T> (RemoteFileClient::*call)(const QString&),
                                         const QStringList& paths)
{
    QList<RemoteFuture<T>> answers;
    answers.reserve(paths.size());
    for (const QString& path : paths)
        answers.append((client.*call)(path));
    return gatherResults(answers);
}

} // namespace

QFuture<QList<RemoteResult<bool>>> RemoteFileClient::checkedExistsAll(const QStringList& paths)
{
    return callEach(*this, &RemoteFileClient::checkedExists, paths);
}

QFuture<QList<RemoteResult<void>>> RemoteFileClient::makeDirectories(const QStringList& paths)
{
    return callEach(*this, &RemoteFileClient::makeDirectory, paths);
}

RemoteError refusedNameError()
{
    return LocalFileError {QStringLiteral("the server sent a name that isn't a single file name")};
}

RemoteFuture<void> deleteRecursively(std::shared_ptr<RemoteFileClient> client, const RemoteEntry& entry)
{
    if (!entry.isDirectory())
        return client->removeFile(entry.path);

    auto promise = std::make_shared<QPromise<RemoteResult<void>>>();
    promise->start();
    RemoteFuture<void> future = promise->future();
    // The path is captured by value, as `entry` is the caller's and may be gone when the listing
    // arrives.
    client->list(entry.path)
        .then(QtFuture::Launch::Sync,
              [client, folder = entry.path, promise](RemoteResult<QList<RemoteEntry>> listed) {
                  if (!listed) {
                      finish(promise, std::unexpected(listed.error()));
                      return;
                  }
                  deleteChildren(client, folder,
                                 std::make_shared<const QList<RemoteEntry>>(std::move(*listed)), 0, promise);
              });
    return future;
}
