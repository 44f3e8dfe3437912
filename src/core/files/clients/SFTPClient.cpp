/*
 * Carries out remote file operations as SFTP requests over one shared connection: a request body
 * is built and sent, and the reply packet becomes a RemoteResult. Short operations and listings do
 * this in synchronous continuations, on whichever thread completes the reply. Transfers start on
 * pooled threads: a download waits there for its replies with several reads under way, while an
 * upload first tries a route for small files that needs no waiting thread, then falls back to a
 * waiting loop of writes. Jobs hold the connection by shared pointer, not the client, whose
 * destructor disconnects it.
 */
#include "core/files/clients/SFTPClient.h"

#include "core/model/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>

using namespace sftp;

namespace {

// A date as the 32-bit seconds of the time fields: whole seconds, clamped to what they hold.
quint32 modificationSeconds(const QDateTime& date)
{
    // 1999 ms gives 1, and a date before 1970, such as -5000 ms, gives 0 instead of wrapping to a
    // huge unsigned value.
    return quint32(std::clamp<qint64>(date.toMSecsSinceEpoch() / 1000, 0, 0xFFFFFFFFLL));
}

// Shared because the promise is captured by copyable callables such as std::function jobs, while a
// QPromise can only be moved.
template<typename T>
std::shared_ptr<QPromise<RemoteResult<T>>> startedPromise()
{
    auto promise = std::make_shared<QPromise<RemoteResult<T>>>();
    promise->start();
    return promise;
}

// The type_identity_t leaves T to be deduced from the promise alone, so callers can pass `{}` or
// std::unexpected(...) as the result.
template<typename T>
void finish(const std::shared_ptr<QPromise<RemoteResult<T>>>& promise,
            std::type_identity_t<RemoteResult<T>> result)
{
    promise->addResult(std::move(result));
    promise->finish();
}

QByteArray pathBody(const QString& path)
{
    QByteArray body;
    appendString(body, path);
    return body;
}

QByteArray mkdirBody(const QString& path)
{
    QByteArray body = pathBody(path);
    // An attribute set with no flags: no permissions are asked for, so the server picks its own.
    appendUInt32(body, 0);
    return body;
}

// An LSTAT's answer: false only when the server says there is no such file.
RemoteResult<bool> existsOf(RemoteResult<Packet> reply)
{
    if (!reply)
        return std::unexpected(reply.error());
    // A reply that is not a status is taken as attributes, so something is there. LSTAT does not
    // follow links, so a link whose target is missing counts as existing.
    if (reply->type != fxpStatus)
        return true;
    const auto status = expectStatusOK(*reply);
    if (status)
        return std::unexpected(
            RemoteError(SFTPError::protocolError(QStringLiteral("LSTAT answered OK without attributes"))));
    if (status.error().kind == SFTPError::Kind::status && status.error().code == fxNoSuchFile)
        return false;
    return std::unexpected(RemoteError(status.error()));
}

// A request answered by a status alone.
RemoteResult<void> statusOf(RemoteResult<Packet> reply)
{
    if (!reply)
        return std::unexpected(reply.error());
    const auto ok = expectStatusOK(*reply);
    if (!ok)
        return std::unexpected(RemoteError(ok.error()));
    return {};
}

// One request per path, all in one write; `read` makes each answer the path's result.
template<typename T>
QFuture<QList<RemoteResult<T>>> requestEach(const std::shared_ptr<SFTPConnection>& connection, quint8 type,
                                            const QStringList& paths, QByteArray (*body)(const QString&),
                                            RemoteResult<T> (*read)(RemoteResult<Packet>))
{
    QList<std::pair<quint8, QByteArray>> batch;
    batch.reserve(paths.size());
    for (const QString& path : paths)
        batch.append({type, body(path)});
    QList<RemoteFuture<T>> answers;
    answers.reserve(paths.size());
    // The replies are matched to the paths by position, so the order of `batch` must stay that of
    // `paths`. A path that fails only affects its own result.
    for (RemoteFuture<Packet> reply : connection->requests(batch))
        answers.append(reply.then(QtFuture::Launch::Sync, read));
    return gatherResults(answers);
}

RemoteError localError(const QFileDevice& file)
{
    return LocalFileError {file.errorString()};
}

// Waits, on a transfer's own thread, for one reply.
RemoteResult<Packet> await(RemoteFuture<Packet> future)
{
    // This blocks, so it must not run on the thread that delivers replies: that thread would wait
    // for itself.
    future.waitForFinished();
    return future.result();
}

// What one listing carries from reply to reply. Only one of its requests awaits an answer at a
// time, so the fields need no lock; the pending continuation keeps the state alive.
struct ListState
{
    std::shared_ptr<SFTPConnection> connection;
    QString folder;
    QByteArray handle;
    QList<RemoteEntry> entries;
    // Counts the replies with names, so that replies holding no entries still reach the limit.
    int rounds = 0;
    std::shared_ptr<QPromise<RemoteResult<QList<RemoteEntry>>>> promise;
};

// Sends one READDIR and handles its reply: names lead to another call, a status ends the listing.
// Each way out closes the handle without waiting for it and finishes the promise once; a new exit
// must do both.
void readDirectory(std::shared_ptr<ListState> state)
{
    QByteArray body;
    appendString(body, state->handle);
    state->connection->request(fxpReaddir, body)
        .then(QtFuture::Launch::Sync, [state](RemoteResult<Packet> reply) {
            if (!reply) {
                state->connection->closeInBackground(state->handle);
                finish(state->promise, std::unexpected(reply.error()));
                return;
            }
            if (reply->type == fxpStatus) {
                state->connection->closeInBackground(state->handle);
                const SFTPError error = statusError(*reply);
                // End of file is how a server says that the folder is complete, so here the status
                // means success.
                if (error.code == fxEOF)
                    finish(state->promise, std::move(state->entries));
                else
                    finish(state->promise, std::unexpected(RemoteError(error)));
                return;
            }
            // Adds to the entries of earlier replies. The limit is tested after a whole reply is
            // taken in, so the list can pass it by that reply's names before the listing is
            // refused.
            SFTPClient::readNameEntries(reply->reader, state->folder, state->entries);
            // A server that never ends a folder (or answers with empty replies for ever) is stopped.
            if (state->entries.size() > SFTPClient::maxListEntries
                || ++state->rounds > SFTPClient::maxListEntries) {
                state->connection->closeInBackground(state->handle);
                finish(state->promise,
                       std::unexpected(RemoteError(
                           SFTPError::protocolError(QStringLiteral("the folder has more than %1 entries")
                                                        .arg(SFTPClient::maxListEntries)))));
                return;
            }
            readDirectory(state);
        });
}

} // namespace

SFTPClient::SFTPClient(const Session& session, const QProcessEnvironment& environment,
                       const SSHAlgorithmSource& algorithms)
    : SFTPClient(SFTPConnection::sessionLaunch(session, environment, algorithms))
{ }

SFTPClient::SFTPClient(SFTPConnection::Launch launch)
    : m_connection(SFTPConnection::create(std::move(launch)))
{ }

SFTPClient::~SFTPClient()
{
    // No child outlives its client.
    m_connection->disconnect();
}

void SFTPClient::setOnDisconnect(DisconnectHandler handler)
{
    m_connection->setOnDisconnect(std::move(handler));
}

RemoteFuture<void> SFTPClient::connect()
{
    return m_connection->connect();
}

void SFTPClient::disconnect()
{
    m_connection->disconnect();
}

// Parses one names reply: a count, then name, long name and attributes for each entry. The reader
// only moves forward, so the fields must be read in this order. A reply cut short keeps what was
// complete: a count of 3 whose data ends after two entries appends two. A missing count appends
// nothing.
void SFTPClient::readNameEntries(Reader reader, const QString& folder, QList<RemoteEntry>& entries)
{
    const quint32 count = reader.readUInt32().value_or(0);
    for (quint32 i = 0; i < count; ++i) {
        const std::optional<QString> name = reader.readString();
        if (!name)
            return;
        const std::optional<QString> longName = reader.readString();
        if (!longName)
            return;
        // Read before "." and ".." are skipped, or the next entry would be parsed from the middle
        // of this one.
        const Attributes attributes = reader.readAttributes();
        if (*name == QLatin1String(".") || *name == QLatin1String(".."))
            continue;
        RemoteEntry entry;
        entry.name = *name;
        entry.path = remoteChildPath(folder, *name);
        entry.size = attributes.size.value_or(0);
        // Without a time from the server the date stays unset rather than becoming 1970.
        if (attributes.mtime)
            entry.modified = QDateTime::fromSecsSinceEpoch(qint64(*attributes.mtime), Qt::UTC);
        entry.permissions = attributes.permissions.value_or(0);
        // The long name usually looks like a line of `ls -l`: in "-rw-r--r-- 1 root wheel 12 Jan 1
        // 00:00 a" field 2 is "root" and field 3 is "wheel". With fewer than four fields the
        // numeric ids stand in, or empty text when those are missing too.
        const QStringList fields = longName->split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 4) {
            entry.owner = fields[2];
            entry.group = fields[3];
        } else {
            entry.owner = attributes.uid ? QString::number(*attributes.uid) : QString();
            entry.group = attributes.gid ? QString::number(*attributes.gid) : QString();
        }
        entries.append(std::move(entry));
    }
}

RemoteFuture<QString> SFTPClient::realPath(const QString& path)
{
    return m_connection->request(fxpRealpath, pathBody(path))
        .then(QtFuture::Launch::Sync, [](RemoteResult<Packet> reply) -> RemoteResult<QString> {
            if (!reply)
                return std::unexpected(reply.error());
            if (reply->type == fxpStatus)
                return std::unexpected(RemoteError(statusError(*reply)));
            Reader reader = reply->reader;
            const std::optional<quint32> count = reader.readUInt32();
            std::optional<QString> name;
            // Only the first name counts. A missing count, a count of 0 or an unreadable name
            // leaves `name` unset, which becomes a protocol error below.
            if (count && *count > 0)
                name = reader.readString();
            if (!name)
                return std::unexpected(
                    RemoteError(SFTPError::protocolError(QStringLiteral("bad realpath reply"))));
            return *name;
        });
}

// Opens the folder and hands the state to readDirectory(), which then has the duty to finish the
// promise. Failures up to that point finish it here and have no handle to close.
RemoteFuture<QList<RemoteEntry>> SFTPClient::list(const QString& path)
{
    auto state = std::make_shared<ListState>();
    state->connection = m_connection;
    state->folder = path;
    state->promise = startedPromise<QList<RemoteEntry>>();
    auto future = state->promise->future();
    m_connection->request(fxpOpendir, pathBody(path))
        .then(QtFuture::Launch::Sync, [state](RemoteResult<Packet> reply) {
            if (!reply) {
                finish(state->promise, std::unexpected(reply.error()));
                return;
            }
            const auto handle = expectHandle(*reply);
            if (!handle) {
                finish(state->promise, std::unexpected(RemoteError(handle.error())));
                return;
            }
            state->handle = *handle;
            readDirectory(state);
        });
    return future;
}

QFuture<bool> SFTPClient::exists(const QString& path)
{
    return m_connection->request(fxpLstat, pathBody(path))
        .then(QtFuture::Launch::Sync, [](RemoteResult<Packet> reply) {
            if (!reply || reply->type == fxpStatus)
                return false;
            Reader reader = reply->reader;
            reader.readAttributes();
            return true;
        });
}

RemoteFuture<bool> SFTPClient::checkedExists(const QString& path)
{
    return m_connection->request(fxpLstat, pathBody(path)).then(QtFuture::Launch::Sync, existsOf);
}

QFuture<QList<RemoteResult<bool>>> SFTPClient::checkedExistsAll(const QStringList& paths)
{
    return requestEach(m_connection, fxpLstat, paths, pathBody, existsOf);
}

// Serves the operations whose answer is plain success or an error; anything that returns data
// needs its own continuation.
RemoteFuture<void> SFTPClient::statusRequest(quint8 type, const QByteArray& body)
{
    return m_connection->request(type, body).then(QtFuture::Launch::Sync, statusOf);
}

RemoteFuture<void> SFTPClient::makeDirectory(const QString& path)
{
    return statusRequest(fxpMkdir, mkdirBody(path));
}

QFuture<QList<RemoteResult<void>>> SFTPClient::makeDirectories(const QStringList& paths)
{
    return requestEach(m_connection, fxpMkdir, paths, mkdirBody, statusOf);
}

RemoteFuture<void> SFTPClient::removeDirectory(const QString& path)
{
    return statusRequest(fxpRmdir, pathBody(path));
}

RemoteFuture<void> SFTPClient::removeFile(const QString& path)
{
    return statusRequest(fxpRemove, pathBody(path));
}

RemoteFuture<void> SFTPClient::rename(const QString& from, const QString& to)
{
    // The order carries the meaning: the old path comes first, the new one second.
    QByteArray body = pathBody(from);
    appendString(body, to);
    return statusRequest(fxpRename, body);
}

RemoteFuture<void> SFTPClient::setPermissions(const QString& path, quint32 mode)
{
    QByteArray body = pathBody(path);
    appendUInt32(body, attrPermissions);
    // Keeps the permission, set-ID and sticky bits and drops the file type: 0x81A4, a regular file
    // with mode 0644, is sent as 0x1A4.
    appendUInt32(body, mode & 0xFFF);
    return statusRequest(fxpSetstat, body);
}

RemoteFuture<void> SFTPClient::setModificationDate(const QString& path, const QDateTime& date)
{
    QByteArray body = pathBody(path);
    // This one flag covers access and modification time together, so two values must follow it.
    // Both get the same date, which means that the access time is overwritten as well.
    appendUInt32(body, attrAcModTime);
    appendUInt32(body, modificationSeconds(date));
    appendUInt32(body, modificationSeconds(date));
    return statusRequest(fxpSetstat, body);
}

namespace {

QByteArray readBody(const QByteArray& handle, quint64 offset, quint32 length)
{
    QByteArray body;
    appendString(body, handle);
    appendUInt64(body, offset);
    appendUInt32(body, length);
    return body;
}

QByteArray writeBody(const QByteArray& handle, quint64 offset, QByteArrayView data)
{
    QByteArray body;
    // Beside the handle and the data there are two 4-byte lengths and an 8-byte offset, 4 + 8 + 4
    // = 16, so appending the block needs no second allocation.
    body.reserve(handle.size() + data.size() + 16);
    appendString(body, handle);
    appendUInt64(body, offset);
    appendUInt32(body, quint32(data.size()));
    body.append(data);
    return body;
}

// Sets the open file's access and modification times to `date`.
QByteArray dateBody(const QByteArray& handle, const QDateTime& date)
{
    QByteArray body;
    appendString(body, handle);
    appendUInt32(body, attrAcModTime);
    appendUInt32(body, modificationSeconds(date));
    appendUInt32(body, modificationSeconds(date));
    return body;
}

// Blocks its transfer thread until the copy has ended. The remote file is opened before the local
// one is touched, so a refused open leaves the local file as it was. Size 0 is read one block at a
// time, any other size with several reads under way. Once the local file is open, each return must
// go through `end`, which settles that file and closes the remote handle.
RemoteResult<void> runDownload(const std::shared_ptr<SFTPConnection>& connection, const QString& remotePath,
                               const QString& localPath, quint64 size,
                               const RemoteFileClient::ProgressHandler& progress,
                               const RemoteFileClient::CancelCheck& isCancelled)
{
    QByteArray open = pathBody(remotePath);
    appendUInt32(open, fxfRead);
    appendUInt32(open, 0);
    const auto opened = await(connection->request(fxpOpen, open));
    if (!opened)
        return std::unexpected(opened.error());
    const auto handle = expectHandle(*opened);
    if (!handle)
        return std::unexpected(RemoteError(handle.error()));

    // An existing file is replaced only by a complete copy: the data goes to a hidden file beside it
    // that takes its place at the end. A new file is written in place.
    std::unique_ptr<QFileDevice> file;
    // A second view of the object that `file` owns, null when writing in place. A QSaveFile is
    // ended with commit(), not with close(), so `end` needs the concrete type.
    QSaveFile* replacement = nullptr;
    if (QFileInfo::exists(localPath)) {
        auto saveFile = std::make_unique<QSaveFile>(localPath);
        replacement = saveFile.get();
        file = std::move(saveFile);
    } else {
        file = std::make_unique<QFile>(localPath);
    }
    // The remote handle is already open here, so a local failure has to close it too.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        connection->closeInBackground(*handle);
        return std::unexpected(localError(*file));
    }
    // An earlier error is kept: after cancelWriting() the commit() discards the copy and returns
    // false, and `&& result` stops that from hiding the real cause. A commit that fails after a
    // good transfer turns success into an error.
    const auto end = [&](RemoteResult<void> result) -> RemoteResult<void> {
        if (replacement) {
            // Committing renames the copy over the original; otherwise it is thrown away.
            if (!result)
                replacement->cancelWriting();
            if (!replacement->commit() && result)
                result = std::unexpected(localError(*replacement));
        } else {
            file->close();
        }
        connection->closeInBackground(*handle);
        return result;
    };
    // Seeks every time, because the rest of a shortened read is written after blocks that lie
    // further on.
    const auto writeAt = [&](quint64 offset, const QByteArray& data) {
        return file->seek(qint64(offset)) && file->write(data) == data.size();
    };
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    const auto report = [&](quint64 done) {
        if (progress)
            progress(done);
    };

    // Size 0 can also mean unknown, since readNameEntries() stores 0 when the server sends no
    // size. So the file is read until the server reports its end instead of being taken as empty.
    if (size == 0) {
        if (cancelled())
            return end(std::unexpected(RemoteError(SFTPError::cancelled())));
        quint64 offset = 0;
        for (;;) {
            const auto reply = await(
                connection->request(fxpRead, readBody(*handle, offset, quint32(SFTPClient::blockSize))));
            if (!reply)
                return end(std::unexpected(reply.error()));
            if (reply->type == fxpStatus) {
                const SFTPError error = statusError(*reply);
                return end(error.code == fxEOF ? RemoteResult<void>() : std::unexpected(RemoteError(error)));
            }
            Reader reader = reply->reader;
            const std::optional<QByteArray> data = reader.readData();
            if (!data)
                return end(
                    std::unexpected(RemoteError(SFTPError::protocolError(QStringLiteral("bad data")))));
            // Counts as the end: the offset would not move, and the same request would be repeated
            // for ever.
            if (data->isEmpty())
                return end({});
            if (!writeAt(offset, *data))
                return end(std::unexpected(localError(*file)));
            // Moves on by what arrived, not by what was asked: 1000 bytes received at offset 0
            // make the next request start at 1000.
            offset += quint64(data->size());
            report(offset);
            if (cancelled())
                return end(std::unexpected(RemoteError(SFTPError::cancelled())));
        }
    }

    // One request under way. A data reply does not say where it belongs, so the offset is kept
    // here, and the length shows whether the reply fell short.
    struct Read
    {
        RemoteFuture<Packet> reply;
        quint64 offset;
        quint64 length;
    };
    // Requests wait here in the order they were sent, and the front one is awaited first even if a
    // later answer is already in. `next` is the first offset not yet asked for; `done` counts
    // received bytes for the progress reports.
    std::deque<Read> inFlight;
    quint64 next = 0;
    quint64 done = 0;
    const auto ask = [&](quint64 offset, quint64 length) {
        inFlight.push_back(
            {connection->request(fxpRead, readBody(*handle, offset, quint32(length))), offset, length});
    };
    // Fills the window before the first wait. With room for three reads, a file of two and a half
    // blocks gives two full reads and one of half a block.
    while (inFlight.size() < size_t(SFTPClient::window) && next < size) {
        const quint64 length = std::min(size - next, SFTPClient::blockSize);
        ask(next, length);
        next += length;
    }
    while (!inFlight.empty()) {
        if (cancelled())
            return end(std::unexpected(RemoteError(SFTPError::cancelled())));
        Read read = std::move(inFlight.front());
        inFlight.pop_front();
        const auto reply = await(read.reply);
        if (!reply)
            return end(std::unexpected(reply.error()));
        // End of file here means that the file is shorter than the listing said. This read adds
        // nothing and brings no new request, but the others under way are still taken in.
        if (reply->type == fxpStatus) {
            const SFTPError error = statusError(*reply);
            if (error.code != fxEOF)
                return end(std::unexpected(RemoteError(error)));
            continue;
        }
        Reader reader = reply->reader;
        const std::optional<QByteArray> data = reader.readData();
        // More data than asked for would spill into the next block's range and make the
        // subtraction below wrap around.
        if (!data || quint64(data->size()) > read.length)
            return end(std::unexpected(RemoteError(SFTPError::protocolError(QStringLiteral("bad data")))));
        if (!writeAt(read.offset, *data))
            return end(std::unexpected(localError(*file)));
        done += quint64(data->size());
        report(done);
        // A server may send less than asked, so the rest is requested again: 60 bytes for a read
        // of 100 at offset 500 lead to a request for 40 at 560. An empty answer is not repeated,
        // as that might never end.
        if (!data->isEmpty() && quint64(data->size()) < read.length)
            ask(read.offset + quint64(data->size()), read.length - quint64(data->size()));
        // An answered read makes room for the next block, which keeps the window full. Nothing
        // beyond the listed size is started.
        if (next < size) {
            const quint64 length = std::min(size - next, SFTPClient::blockSize);
            ask(next, length);
            next += length;
        }
    }
    return end({});
}

// The waiting route, for files larger than one window or not readable by startSmallUpload(). The
// local file is opened first, so an unreadable one does not truncate the remote file. Blocks are
// sent ahead up to the window while replies are awaited in order. Once the remote handle is open,
// errors inside the loop must leave through `fail`, so that the handle gets closed.
RemoteResult<void> runUpload(const std::shared_ptr<SFTPConnection>& connection, const QString& localPath,
                             const QString& remotePath, const RemoteFileClient::ProgressHandler& progress,
                             const RemoteFileClient::CancelCheck& isCancelled)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(localError(file));
    QByteArray open = pathBody(remotePath);
    appendUInt32(open, fxfWrite | fxfCreat | fxfTrunc);
    appendUInt32(open, 0);
    const auto opened = await(connection->request(fxpOpen, open));
    if (!opened)
        return std::unexpected(opened.error());
    const auto handle = expectHandle(*opened);
    if (!handle)
        return std::unexpected(RemoteError(handle.error()));
    QByteArray closeBody;
    appendString(closeBody, *handle);

    // The file's date and the close follow the last write at once, without waiting for the writes'
    // answers: requests on one handle are handled in order, so a small file costs one round trip
    // after the open. A server that refuses the date still keeps the file.
    std::optional<RemoteFuture<Packet>> dated;
    std::optional<RemoteFuture<Packet>> closing;
    // Sends the close at most once; later calls, from `fail` or after the loop, find `closing` set
    // and do nothing. The date has to go before the close, because the handle is no longer valid
    // after it. Without a valid date only the close is sent.
    const auto close = [&](bool dating) {
        if (closing)
            return;
        const QDateTime modified = dating ? QFileInfo(localPath).lastModified() : QDateTime();
        if (!modified.isValid()) {
            closing = connection->request(fxpClose, closeBody);
            return;
        }
        const auto sent
            = connection->requests({{fxpFsetstat, dateBody(*handle, modified)}, {fxpClose, closeBody}});
        dated = sent.at(0);
        closing = sent.at(1);
    };
    // Waits for the close to be answered before reporting, so the caller does not act on the
    // remote path while the close is still pending. The close's own result gives way to the error
    // that led here.
    const auto fail = [&](RemoteError error) -> RemoteResult<void> {
        close(false);
        await(*closing);
        return std::unexpected(std::move(error));
    };

    struct Write
    {
        RemoteFuture<Packet> reply;
        quint64 length;
    };
    std::deque<Write> inFlight;
    quint64 offset = 0;
    quint64 done = 0;
    bool atEnd = false;
    QByteArray block(qsizetype(SFTPClient::blockSize), Qt::Uninitialized);
    // Each round fills the window and then waits for the oldest write. The loop ends only when the
    // local file is read to its end and no write is unanswered.
    for (;;) {
        if (atEnd && inFlight.empty())
            break;
        if (isCancelled && isCancelled())
            return fail(SFTPError::cancelled());
        while (!atEnd && inFlight.size() < size_t(SFTPClient::window)) {
            const qint64 got = file.read(block.data(), block.size());
            if (got < 0)
                return fail(localError(file));
            if (got == 0) {
                atEnd = true;
                close(true);
                break;
            }
            // writeBody() copies the bytes into the request, so `block` can be reused for the next
            // read while this write is still under way.
            inFlight.push_back(
                {connection->request(fxpWrite, writeBody(*handle, offset, QByteArrayView(block).first(got))),
                 quint64(got)});
            offset += quint64(got);
        }
        // Nothing was left to send, as with an empty file; the test at the top of the loop then
        // ends it.
        if (inFlight.empty())
            continue;
        Write write = std::move(inFlight.front());
        inFlight.pop_front();
        const auto reply = await(write.reply);
        if (!reply)
            return fail(reply.error());
        const auto ok = expectStatusOK(*reply);
        if (!ok)
            return fail(ok.error());
        // Counts bytes the server has confirmed, not bytes merely sent.
        done += write.length;
        if (progress)
            progress(done);
    }
    close(true);
    if (dated)
        (void)await(*dated);
    // The server may only now find that it cannot keep the file (quota, full disk).
    return statusOf(await(*closing));
}

// A file that fits in one window of writes is sent without a thread waiting for its replies: read
// at once, its writes, date and close go out together when the open is answered, and the replies
// end it on the thread that reads them. A queue of small files pays no thread switch per reply.
struct SmallUpload
{
    std::shared_ptr<SFTPConnection> connection;
    QByteArray data;
    // Left invalid when the file's status cannot be read; no date is sent then.
    QDateTime modified;
    RemoteFileClient::ProgressHandler progress;
    RemoteFileClient::CancelCheck isCancelled;
    std::shared_ptr<QPromise<RemoteResult<void>>> promise;

    // Guards `waiting` and `failures`, as replies may arrive while the sending thread is still
    // inside requests().
    std::mutex lock;
    // Replies still to come, and the first failure among them in request order.
    int waiting = 0;
    std::vector<std::optional<RemoteError>> failures;
    // Cancelled once the file was open: only the close was sent.
    bool cancelled = false;
};

// Runs once, after the last reply, when no other handler touches the state any more, hence without
// the lock. The slots are searched in order, so a failed write is reported before a failure of the
// close that follows from it. Progress is reported a single time, with the full size, and only on
// success; an empty file reports none.
void endSmallUpload(const std::shared_ptr<SmallUpload>& upload)
{
    if (upload->cancelled)
        return finish(upload->promise, std::unexpected(RemoteError(SFTPError::cancelled())));
    for (const std::optional<RemoteError>& failure : upload->failures)
        if (failure)
            return finish(upload->promise, std::unexpected(*failure));
    if (upload->progress && !upload->data.isEmpty())
        upload->progress(quint64(upload->data.size()));
    finish(upload->promise, {});
}

// Counts a reply in; `failure` at `slot` (the date's refusal has none: the file is kept all the same).
void answerSmallUpload(const std::shared_ptr<SmallUpload>& upload, std::optional<qsizetype> slot,
                       std::optional<RemoteError> failure)
{
    {
        // Only the reply that brings the count to 0 goes on to end the upload. The lock is
        // released before that, because the progress callback and the promise's continuations run
        // there.
        std::lock_guard guard(upload->lock);
        if (slot)
            upload->failures[size_t(*slot)] = std::move(failure);
        if (--upload->waiting > 0)
            return;
    }
    endSmallUpload(upload);
}

// Runs inside the handler of the open's reply, so it must not wait for anything: it sends the
// batch and leaves the ending to the reply handlers.
void sendSmallUpload(const std::shared_ptr<SmallUpload>& upload, const QByteArray& handle)
{
    QByteArray closeBody;
    appendString(closeBody, handle);
    const auto failureOf = [](RemoteResult<Packet> reply) -> std::optional<RemoteError> {
        if (const RemoteResult<void> ok = statusOf(std::move(reply)); !ok)
            return ok.error();
        return std::nullopt;
    };
    // The writes, the date and the close in one write to the pipe: one packet through ssh.
    QList<std::pair<quint8, QByteArray>> batch;
    if (upload->isCancelled && upload->isCancelled()) {
        upload->cancelled = true;
    } else {
        const QByteArrayView data(upload->data);
        // The last piece is whatever remains: two and a half blocks give three writes, the third
        // of half a block. An empty file gives none, and creating it was done by the open.
        for (qsizetype offset = 0; offset < data.size(); offset += qsizetype(SFTPClient::blockSize))
            batch.append({fxpWrite,
                          writeBody(handle, quint64(offset),
                                    data.sliced(offset).first(std::min<qsizetype>(
                                        qsizetype(SFTPClient::blockSize), data.size() - offset)))});
        if (upload->modified.isValid())
            batch.append({fxpFsetstat, dateBody(handle, upload->modified)});
    }
    // The server may only now find that it cannot keep the file (quota, full disk).
    batch.append({fxpClose, closeBody});
    // Must agree with what was put into the batch above, since the slots are computed from it.
    // Three writes with a date and a close make 5 items, so writes = 5 - 1 - 1 = 3, with slots 0
    // to 2 for them and slot 3 for the close. After a cancel the batch is the close alone, giving
    // 0 writes and one slot.
    const bool dated = upload->modified.isValid() && !upload->cancelled;
    // The writes' slots, then the close's; the date's refusal counts no failure.
    const qsizetype writes = batch.size() - 1 - (dated ? 1 : 0);
    {
        // Set before anything is sent: a reply can arrive before requests() returns, and it would
        // find no slot and a wrong count.
        std::lock_guard guard(upload->lock);
        upload->failures.resize(size_t(writes) + 1);
        upload->waiting = int(batch.size());
    }
    // One handler per item of the batch, in the same order: writes, the date if there is one, then
    // the close.
    QList<SFTPConnection::ReplyHandler> handlers;
    handlers.reserve(batch.size());
    for (qsizetype i = 0; i < writes; ++i)
        handlers.append([upload, i, failureOf](RemoteResult<Packet> reply) {
            answerSmallUpload(upload, i, failureOf(std::move(reply)));
        });
    if (dated)
        handlers.append(
            [upload](RemoteResult<Packet>) { answerSmallUpload(upload, std::nullopt, std::nullopt); });
    handlers.append([upload, writes, failureOf](RemoteResult<Packet> reply) {
        answerSmallUpload(upload, writes, failureOf(std::move(reply)));
    });
    upload->connection->requests(batch, std::move(handlers));
}

// Starts the upload of a file of at most one window; false, with nothing sent, when it is bigger
// or cannot be read here (the waiting path then reports why).
bool startSmallUpload(const std::shared_ptr<SFTPConnection>& connection, const QString& localPath,
                      const QString& remotePath, const RemoteFileClient::ProgressHandler& progress,
                      const RemoteFileClient::CancelCheck& isCancelled,
                      const std::shared_ptr<QPromise<RemoteResult<void>>>& promise)
{
    // Returning true takes over the duty to finish `promise`, now or when the replies are in. On
    // false the promise is untouched and the caller has to finish it.
    constexpr qint64 most = qint64(SFTPClient::blockSize) * SFTPClient::window;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Asks for one byte more than allowed: a file of exactly `most` bytes passes, while a larger
    // one shows itself by filling the extra byte.
    QByteArray data = file.read(most + 1);
    // A failed read gives no sign in the returned bytes, so the error is looked up separately;
    // otherwise a partly read file could be sent as if whole.
    if (file.error() != QFileDevice::NoError || data.size() > most)
        return false;
    // Cancelled before the open is sent, so the remote file is neither created nor truncated.
    if (isCancelled && isCancelled()) {
        finish(promise, std::unexpected(RemoteError(SFTPError::cancelled())));
        return true;
    }
    auto upload = std::make_shared<SmallUpload>();
    upload->connection = connection;
    upload->data = std::move(data);
    // In UTC from the open file: a local date costs a look at the time zone file per conversion,
    // and the date is converted for every file of a queue.
    struct stat info
    { };
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5 * 1000 + 250 =
    // 5250.
    if (::fstat(file.handle(), &info) == 0)
        upload->modified = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    upload->progress = progress;
    upload->isCancelled = isCancelled;
    upload->promise = promise;
    QByteArray open = pathBody(remotePath);
    appendUInt32(open, fxfWrite | fxfCreat | fxfTrunc);
    appendUInt32(open, 0);
    // The handler holds `upload`, which keeps the data and the promise alive after this function
    // has returned and its thread has moved on. A refused open leaves no handle to close.
    connection->requests({{fxpOpen, open}}, {[upload](RemoteResult<Packet> opened) {
                             if (!opened)
                                 return finish(upload->promise, std::unexpected(opened.error()));
                             const auto handle = expectHandle(*opened);
                             if (!handle)
                                 return finish(upload->promise, std::unexpected(RemoteError(handle.error())));
                             sendSmallUpload(upload, *handle);
                         }});
    return true;
}

// The threads that run transfers (each waits for its replies). A thread stays a while after its
// transfer: a queue of many small files would otherwise start one thread per file on the main thread.
class TransferThreads
{
public:
    // Queues a job and makes sure that a thread will take it, either by waking an idle one or by
    // starting another.
    void run(std::function<void()> job)
    {
        // Compared with the whole queue, not just this job, because a thread already woken counts
        // as idle until it has taken its job. With 2 idle threads, a second queued job still finds
        // one (2 <= 2), but a third needs a new thread (3 > 2).
        bool idle = false;
        {
            std::lock_guard guard(m_lock);
            m_jobs.push_back(std::move(job));
            // Each idle thread takes one job; the rest get threads of their own, so that transfers
            // never wait for each other.
            idle = m_jobs.size() <= m_idle;
        }
        // Woken after the lock is let go: woken under it, the thread would at once wait for it
        // again, a second switch per file of a queue.
        if (idle)
            m_wake.notify_one();
        else
            std::thread([this] { work(); }).detach();
    }

private:
    void work()
    {
        // Linux accepts at most 15 characters for a thread name and fails for longer ones; this
        // one has 13.
        pthread_setname_np(pthread_self(), "sftp.transfer");
        std::unique_lock lock(m_lock);
        // The lock is held through the whole loop except during the wait and while a job runs, so
        // the queue and the idle count change together.
        for (;;) {
            ++m_idle;
            // A new thread finds its job already queued and does not wait at all. The predicate
            // also sends a thread back to waiting if another one took the job first. After 20
            // seconds without work the thread ends.
            const bool woken
                = m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return !m_jobs.empty(); });
            --m_idle;
            if (!woken)
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Let go while the job runs, or no other transfer could be queued or started until
            // this one ended.
            lock.unlock();
            job();
            // What the job holds (the connection, the promise) goes before the thread waits again.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    // Threads inside the wait, including those notified but not yet running again.
    std::size_t m_idle = 0;
};

// One pool for the process's transfers, never destroyed: idle threads may still wait on it when the
// process ends.
TransferThreads& transferThreads()
{
    // The static is initialised once even if several threads get here first together.
    static auto* threads = new TransferThreads;
    return *threads;
}

} // namespace

RemoteFuture<void> SFTPClient::download(const QString& remotePath, const QString& localPath, quint64 size,
                                        ProgressHandler progress, CancelCheck isCancelled)
{
    auto promise = startedPromise<void>();
    auto future = promise->future();
    // Captures the connection instead of `this`, so the job does not depend on the client object
    // still existing.
    transferThreads().run([connection = m_connection, remotePath, localPath, size,
                           progress = std::move(progress), isCancelled = std::move(isCancelled), promise] {
        finish(promise, runDownload(connection, remotePath, localPath, size, progress, isCancelled));
    });
    return future;
}

RemoteFuture<void> SFTPClient::upload(const QString& localPath, const QString& remotePath,
                                      ProgressHandler progress, CancelCheck isCancelled)
{
    auto promise = startedPromise<void>();
    auto future = promise->future();
    transferThreads().run([connection = m_connection, localPath, remotePath, progress = std::move(progress),
                           isCancelled = std::move(isCancelled), promise] {
        // On true the small route finishes the promise itself, perhaps after this job has ended
        // and its thread has taken another. Finishing it here as well would end it twice.
        if (!startSmallUpload(connection, localPath, remotePath, progress, isCancelled, promise))
            finish(promise, runUpload(connection, localPath, remotePath, progress, isCancelled));
    });
    return future;
}
