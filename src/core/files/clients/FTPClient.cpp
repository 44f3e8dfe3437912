/*
 * Carries out remote file operations over FTP by turning each call into a body that receives an
 * FTPConnection and whose result fulfils a promise. Listings and file commands are posted to a
 * serial queue, where State::run() keeps one logged-in connection and repeats a body once after a
 * lost connection. Transfers get a thread and connection of their own unless the session allows
 * just one. Queued work shares State through a shared_ptr, so it can outlive the client object.
 * connect() has to settle the password first, because later logins reuse the stored one without
 * asking again.
 */
#include "core/files/clients/FTPClient.h"

#include "core/files/clients/FTPListingParser.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// A serial queue on one worker thread of its own. The thread ends once the queue was stopped and
// every item posted before has run; it never has to be joined.
class SerialQueue
{
public:
    // The thread's lambda holds its own shared_ptr, so the queue lives until run() returns even if
    // the owner lets go first. The name is read on the new thread, so it must outlive this call,
    // as a string literal does.
    static std::shared_ptr<SerialQueue> start(const char* name)
    {
        auto queue = std::make_shared<SerialQueue>();
        std::thread([queue, name] {
            pthread_setname_np(pthread_self(), name);
            queue->run();
        }).detach();
        return queue;
    }

    // Wakes the worker after the lock is released, so it doesn't wake up just to wait for the
    // mutex. Once the worker has stopped, a posted item no longer runs.
    void post(std::function<void()> item)
    {
        {
            std::lock_guard guard(m_lock);
            m_items.push_back(std::move(item));
        }
        m_wake.notify_one();
    }

    // Only raises the flag and returns without waiting. With three items still queued, the worker
    // runs all three before it ends.
    void stop()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(m_lock);
                // The predicate is checked under the lock, so a post() or stop() that came before
                // the wait isn't missed, and a spurious wake-up just waits again.
                m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
                // Empty here means that the queue was stopped, since the wait ends with either an
                // item or the stop flag.
                if (m_items.empty())
                    return;
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            // Runs without the lock, so others can post during a slow network command and an item
            // may itself post. The item is destroyed at the end of the pass, which releases what
            // it captured before the next wait.
            item();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    bool m_stopping = false;
};

FTPError disconnectedError()
{
    return FTPError {QStringLiteral("Disconnected"), true};
}

// The promise is shared because QPromise can only be moved, while the std::function items of the
// queue must be copyable.
template<typename T>
std::shared_ptr<QPromise<RemoteResult<T>>> newPromise()
{
    auto promise = std::make_shared<QPromise<RemoteResult<T>>>();
    promise->start();
    return promise;
}

// The result has to go in before finish(), as a finished promise takes no more results and its
// waiters wake up at once.
template<typename T>
void fulfil(QPromise<RemoteResult<T>>& promise, RemoteResult<T> result)
{
    promise.addResult(std::move(result));
    promise.finish();
}

// Splits at every kind of line break and drops empty lines.
QStringList listingLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the end and sees a line break there, so a last line without a terminator
    // is kept. For "a\r\nb" it emits "a" at index 1, nothing at 2 because start is 2 as well, and
    // "b" at index 4.
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t c = i < n ? text[i].unicode() : u'\n';
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            if (i > start)
                lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

// Reads the raw listing to its end, then the server's final reply, and only then decodes and
// parses. Must run on a logged-in connection, since the choice of command depends on the features
// that login() collected.
RemoteResult<QList<RemoteEntry>> listFolder(FTPConnection& connection, const QString& path,
                                            double offsetSeconds)
{
    // FEAT announces MLSD through its MLST line. That line goes on with a list of facts, hence the
    // prefix test; login() has already put the features in upper case.
    const bool mlsd = std::any_of(connection.features().begin(), connection.features().end(),
                                  [](const QString& f) { return f.startsWith(QLatin1String("MLST")); });
    auto data = connection.openData((mlsd ? QStringLiteral("MLSD ") : QStringLiteral("LIST -a ")) + path);
    if (!data)
        return std::unexpected(data.error());
    QByteArray bytes;
    QByteArray buffer(65536, Qt::Uninitialized);
    bool tooLarge = false;
    for (;;) {
        // End of data and a read error both end the loop. Whether the listing is complete is
        // decided by the final reply below.
        const qint64 n = (*data)->read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        bytes.append(buffer.constData(), n);
        if (bytes.size() > FTPClient::maxListingBytes) {
            tooLarge = true;
            break;
        }
    }
    if (tooLarge)
        (*data)->abort();
    else
        (*data)->close();
    // Read even when the listing was too large: left unread, this reply would be taken as the
    // answer to the next command on the same control connection.
    auto reply = connection.readReply();
    if (!reply)
        return std::unexpected(reply.error());
    const QString tooLargeText = QStringLiteral("The folder listing is too large to show.");
    // Not marked as a lost connection, so State::run() doesn't fetch the same oversized listing
    // again.
    if (tooLarge)
        return std::unexpected(FTPError {tooLargeText, false});
    if (reply->code < 200 || reply->code > 299)
        return std::unexpected(FTPError {reply->text, false});

    QString text;
    bool decoded = false;
    // The listing is decoded as a whole, so one invalid UTF-8 sequence sends all of it to Latin-1,
    // which has a character for each byte and can't fail.
    if (connection.utf8()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(bytes);
        decoded = !decoder.hasError();
    }
    if (!decoded)
        text = QString::fromLatin1(bytes);
    // Taken once, so that all lines are parsed against the same moment.
    const ListingClock clock = ListingClock::system();
    QList<RemoteEntry> entries;
    for (const QString& line : listingLines(text)) {
        if (auto entry = parseListingLine(line, mlsd, path, offsetSeconds, clock)) {
            // Tested before the append: exactly maxListingEntries entries pass and one more fails
            // the listing. Lines that don't parse as an entry aren't counted.
            if (entries.size() == FTPClient::maxListingEntries)
                return std::unexpected(FTPError {tooLargeText, false});
            entries.append(std::move(*entry));
        }
    }
    return entries;
}

// "/a/b//" gives "b", and a bare "name" gives itself, because lastIndexOf() returns -1 and the cut
// then starts at 0. The root has no name and stays "/".
QString lastComponent(const QString& path)
{
    QString rest = path;
    while (rest.size() > 1 && rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest == QLatin1String("/"))
        return rest;
    return rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
}

// Returns an error that isn't a lost connection, so State::run() doesn't start the cancelled
// transfer again. The dropped control connection is noticed by the next operation, which then logs
// in anew.
RemoteResult<void> cancelTransfer(FTPConnection& connection, FTPChannel& data)
{
    // Closing the control channel ends the server's side of the transfer at once.
    data.abort();
    connection.abortControl();
    return std::unexpected(SFTPError::cancelled());
}

// After a transfer stopped without its final reply, the control connection would be out of step:
// it is dropped, and the next operation logs in again.
template<typename E>
RemoteResult<void> abandon(FTPConnection& connection, FTPChannel& data, E error)
{
    data.abort();
    connection.abortControl();
    return std::unexpected(std::move(error));
}

// Expects the data connection to be closed already, as the server sends this reply when the
// transfer is over. A 226 counts as success; a 426 or 451 fails with the server's own text.
RemoteResult<void> finalReply(FTPConnection& connection)
{
    auto reply = connection.readReply();
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->code < 200 || reply->code > 299)
        return std::unexpected(FTPError {reply->text, false});
    return {};
}

// Gives the finished temporary file the target's name (and its permissions when it replaces one).
RemoteResult<void> commitDownload(QTemporaryFile& file, const QString& localPath)
{
    // Buffered bytes may fail to reach the disk only now, for example when it is full. Flushing
    // before the rename leaves the existing target untouched in that case.
    if (!file.flush())
        return std::unexpected(LocalFileError {file.errorString()});
    // QTemporaryFile creates its file readable by the owner alone. A replaced file passes on its
    // permissions; a new one gets the equivalent of 0644.
    const QFileDevice::Permissions permissions = QFile::exists(localPath)
        ? QFile::permissions(localPath)
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    file.setPermissions(permissions);
    // Plain rename() replaces an existing target in one step, which QFile's own rename refuses to
    // do. It can't cross file systems, which is why the temporary file sits in the target's
    // folder.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(localPath).constData())
        != 0)
        return std::unexpected(LocalFileError {QString::fromLocal8Bit(strerror(errno))});
    // Up to here each early return leaves the removal of the partial file to the destructor. Now
    // the data bears its final name and there is nothing left to remove.
    file.setAutoRemove(false);
    return {};
}

// Progress gets the running total after each chunk, on the thread that does the transfer.
// Cancelling is checked before the first read and after each chunk, so it takes effect once the
// current read returns.
RemoteResult<void> retrieveFile(FTPConnection& connection, const QString& remotePath,
                                const QString& localPath, const RemoteFileClient::ProgressHandler& progress,
                                const RemoteFileClient::CancelCheck& isCancelled)
{
    auto data = connection.openData(QStringLiteral("RETR ") + remotePath);
    if (!data)
        return std::unexpected(data.error());
    FTPChannel& channel = **data;
    // Written beside the target and renamed over it only once the whole file has arrived, so a
    // failed download never leaves a replaced file half-written. (No fsync: that would cost large
    // downloads seconds for no gain in what the user sees.)
    const QFileInfo target(localPath);
    // For "report.pdf" this makes a hidden ".report.pdf.XXXXXX.part" in the same folder, with the
    // X's replaced by random characters.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX.part"));
    // The server has already begun sending at this point, so a local failure has to drop both
    // channels rather than just return.
    if (!file.open())
        return abandon(connection, channel, LocalFileError {file.errorString()});
    if (isCancelled && isCancelled())
        return cancelTransfer(connection, channel);
    QByteArray buffer(FTPClient::transferChunk, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const qint64 n = channel.read(buffer.data(), buffer.size());
        // The closed data connection marks the end of the file, but a transfer that the server
        // broke off can end the same way. The file is therefore committed only after a successful
        // final reply.
        if (n == 0) {
            channel.close();
            if (auto done = finalReply(connection); !done)
                return done;
            return commitDownload(file, localPath);
        }
        if (n < 0)
            return abandon(connection, channel,
                           FTPError {QStringLiteral("The download was interrupted."), false});
        if (file.write(buffer.constData(), n) != n)
            return abandon(connection, channel, LocalFileError {file.errorString()});
        total += quint64(n);
        if (progress)
            progress(total);
        if (isCancelled && isCancelled())
            return cancelTransfer(connection, channel);
    }
}

// Opens the local file before STOR goes out, so an unreadable file never creates or empties the
// remote one.
RemoteResult<void> storeFile(FTPConnection& connection, const QString& localPath, const QString& remotePath,
                             const RemoteFileClient::ProgressHandler& progress,
                             const RemoteFileClient::CancelCheck& isCancelled)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(LocalFileError {file.errorString()});
    auto data = connection.openData(QStringLiteral("STOR ") + remotePath);
    if (!data)
        return std::unexpected(data.error());
    FTPChannel& channel = **data;
    if (isCancelled && isCancelled())
        return cancelTransfer(connection, channel);
    QByteArray buffer(FTPClient::transferChunk, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A normal close here would tell the server that the part sent so far is the whole file,
        // so both channels are aborted instead.
        if (n < 0)
            return abandon(connection, channel, LocalFileError {file.errorString()});
        if (n == 0) {
            // Closing the data connection tells the server that the file is complete.
            channel.close();
            // The sent bytes alone don't make the upload a success: the server can still report a
            // full disk or a quota in this reply.
            return finalReply(connection);
        }
        if (!channel.write(QByteArrayView(buffer.constData(), n)))
            return abandon(connection, channel,
                           FTPError {QStringLiteral("The upload was interrupted."), false});
        total += quint64(n);
        if (progress)
            progress(total);
        if (isCancelled && isCancelled())
            return cancelTransfer(connection, channel);
    }
}

} // namespace

// Shared by the client and its queued work. The context and options are filled in by the
// constructor before anything is posted and aren't changed later, so they need no lock; `lock`
// guards the password and the disconnect handler.
struct FTPClient::State
{
    FTPConnectionContext context;
    Options options;
    std::shared_ptr<SerialQueue> queue = SerialQueue::start("ftp.main");
    // Set once by disconnect() and never cleared, so a disconnected client can't be connected
    // again.
    std::atomic<bool> closed {false};
    // The client object is gone: queued work does nothing more.
    std::atomic<bool> released {false};
    std::atomic<bool> encrypted {true};
    std::mutex lock;
    // Empty until connect() has settled it. Later logins and transfers read it instead of
    // prompting.
    std::optional<QString> password;
    DisconnectHandler onDisconnect;
    // Used on the queue only.
    std::unique_ptr<FTPConnection> main;

    // Copies under the lock, because transfer() reads it on the caller's thread while a connect()
    // job may be writing it on the queue.
    std::optional<QString> currentPassword()
    {
        std::lock_guard guard(lock);
        return password;
    }
    // The session keeps the offset in hours: 2 gives 7200 seconds and -3.5 gives -12600.
    double offsetSeconds() const { return context.session.ftp.timeOffset * 3600.0; }

    // A new connection, logged in with the client's password.
    std::expected<std::unique_ptr<FTPConnection>, FTPError> logIn()
    {
        auto connection = std::make_unique<FTPConnection>(context);
        const auto login = connection->login(currentPassword());
        encrypted = connection->secure();
        if (!login)
            return std::unexpected(login.error());
        return connection;
    }

    // Runs a body on `main`, logging in first when needed and once more after a lost connection.
    template<typename T>
    RemoteResult<T> run(const std::function<RemoteResult<T>(FTPConnection&)>& body)
    {
        // Checked when the job runs, not when it was posted, so work that was still waiting at
        // disconnect() or at the client's release ends here without touching the network.
        if (closed || released)
            return std::unexpected(disconnectedError());
        if (!main) {
            auto connection = logIn();
            if (!connection)
                return std::unexpected(connection.error());
            main = std::move(*connection);
        }
        RemoteResult<T> result = body(*main);
        if (result)
            return result;
        // Only an FTP error marked as a lost connection is worth a new login. Refusals, cancelled
        // transfers and local file errors go back to the caller as they are.
        const FTPError* error = result.error().ftp();
        if (!error || !error->lostConnection || closed)
            return result;
        main->abortControl();
        auto connection = logIn();
        // On failure `main` keeps the aborted connection. The next operation on it gets "Not
        // connected", marked as lost, and so tries the login again.
        if (!connection)
            return std::unexpected(connection.error());
        main = std::move(*connection);
        // The second result is final, even if the connection was lost again. Bodies must therefore
        // bear running twice; a download, for instance, starts over with a new temporary file.
        return body(*main);
    }
};

FTPClient::FTPClient(const Session& session, FTPPrompt ask)
    : FTPClient(session, std::move(ask), Options())
{ }

FTPClient::FTPClient(const Session& session, FTPPrompt ask, Options options)
    : m_state(std::make_shared<State>())
{
    m_state->context.session = session;
    m_state->context.ask = std::move(ask);
    // Has to be read before the options are moved from. Nothing connects here, though the queue's
    // thread already runs since State was made.
    m_state->context.settings = options.settings;
    m_state->options = std::move(options);
}

// The release flag goes up before the queue is stopped, so waiting jobs still run but end at once
// with "Disconnected" and no future is left unfinished. A transfer on its own thread doesn't use
// State and carries on.
FTPClient::~FTPClient()
{
    m_state->released = true;
    m_state->queue->stop();
}

void FTPClient::setOnDisconnect(DisconnectHandler handler)
{
    std::lock_guard guard(m_state->lock);
    m_state->onDisconnect = std::move(handler);
}

bool FTPClient::isEncrypted() const
{
    return m_state->encrypted;
}

// The job holds the State, not the client, so it stays valid after the client is gone. The promise
// is fulfilled on "ftp.main", so a continuation that runs synchronously there holds up the queue.
template<typename T>
RemoteFuture<T> FTPClient::onMain(std::function<RemoteResult<T>(FTPConnection&)> body)
{
    auto promise = newPromise<T>();
    RemoteFuture<T> future = promise->future();
    m_state->queue->post(
        [state = m_state, body = std::move(body), promise] { fulfil(*promise, state->run(body)); });
    return future;
}

// Settles the password by the session's logon type, stores it, and then has run() log in. This
// happens inside the job because both the keyring lookup and the prompt may block.
RemoteFuture<void> FTPClient::connect()
{
    auto promise = newPromise<void>();
    RemoteFuture<void> future = promise->future();
    m_state->queue->post([state = m_state, promise] {
        if (state->closed || state->released)
            return fulfil<void>(*promise, std::unexpected(disconnectedError()));
        const Session& session = state->context.session;
        std::optional<QString> password;
        bool askUser = false;
        switch (session.ftp.logon) {
        case FTPClientSettings::Logon::anonymous:
            password = QStringLiteral("anonymous@");
            break;
        case FTPClientSettings::Logon::normal:
            // The saved password is looked up only when the session is set to save it. If there is
            // none, the user is asked as with the `ask` type.
            if (session.savePassword && state->options.savedPassword)
                password = state->options.savedPassword(session.id);
            askUser = !password.has_value();
            break;
        case FTPClientSettings::Logon::ask:
            askUser = true;
            break;
        }
        if (askUser) {
            const QString user = session.username.isEmpty() ? QString() : session.username + QLatin1Char('@');
            // Reads like "Password for ann@host:", or "Password for host:" without a user name.
            // With no prompt operation the login counts as cancelled.
            password = state->context.ask ? state->context.ask(
                           QStringLiteral("Password for ") + user + session.host + QLatin1Char(':'), true)
                                          : std::nullopt;
            if (!password)
                return fulfil<void>(*promise,
                                    std::unexpected(FTPError {QStringLiteral("Login cancelled"), false}));
        }
        {
            // Must be stored before run(), because logIn() fetches the password through
            // currentPassword().
            std::lock_guard guard(state->lock);
            state->password = password;
        }
        // The empty body does nothing itself; run() logs in first when there is no connection yet,
        // and that is the point of the call.
        fulfil(*promise, state->run<void>([](FTPConnection&) { return RemoteResult<void>(); }));
    });
    return future;
}

void FTPClient::disconnect()
{
    // The exchange lets only the first caller through, even when two threads disconnect at once,
    // so one QUIT is queued and the handler is called once.
    if (m_state->closed.exchange(true))
        return;
    // Closing waits its turn on the queue, because `main` may only be used there and a job in
    // progress may still need it.
    m_state->queue->post([state = m_state] {
        if (state->main)
            state->main->quit();
        state->main.reset();
    });
    // Copied and then called without the lock, so the handler may call setOnDisconnect() without a
    // deadlock. It runs on the caller's thread, possibly before QUIT was sent.
    DisconnectHandler handler;
    {
        std::lock_guard guard(m_state->lock);
        handler = m_state->onDisconnect;
    }
    if (handler)
        handler(QStringLiteral("Disconnected"));
}

// Lets the server resolve the path by entering it with CWD and asking with PWD. An empty path or
// "." skips CWD and yields the current folder; a path the server won't enter comes back unchanged.
RemoteFuture<QString> FTPClient::realPath(const QString& path)
{
    return onMain<QString>([path](FTPConnection& connection) -> RemoteResult<QString> {
        if (!path.isEmpty() && path != QLatin1String(".")) {
            auto cwd = connection.command(QStringLiteral("CWD ") + path);
            if (!cwd)
                return std::unexpected(cwd.error());
            if (cwd->code < 200 || cwd->code > 299)
                return path;
        }
        auto pwd = connection.command(QStringLiteral("PWD"));
        if (!pwd)
            return std::unexpected(pwd.error());
        if (pwd->code == 257) {
            // The path stands between the first and the last quote, with quotes inside it doubled:
            // "/a""b" in the reply becomes /a"b.
            const qsizetype first = pwd->text.indexOf(QLatin1Char('"'));
            const qsizetype last = pwd->text.lastIndexOf(QLatin1Char('"'));
            if (first >= 0 && last > first)
                return pwd->text.mid(first + 1, last - first - 1)
                    .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        return std::unexpected(
            FTPError {QStringLiteral("Couldn’t read the current folder: ") + pwd->text, false});
    });
}

RemoteFuture<QList<RemoteEntry>> FTPClient::list(const QString& path)
{
    const double offset = m_state->offsetSeconds();
    return onMain<QList<RemoteEntry>>(
        [path, offset](FTPConnection& connection) { return listFolder(connection, path, offset); });
}

// Any failure counts as "not there", so callers that must tell the two apart need checkedExists().
QFuture<bool> FTPClient::exists(const QString& path)
{
    return checkedExists(path).then(QtFuture::Launch::Sync,
                                    [](RemoteResult<bool> result) { return result.value_or(false); });
}

// SIZE answers for files; anything else is looked for in its folder's listing, which must succeed.
RemoteFuture<bool> FTPClient::checkedExists(const QString& path)
{
    const double offset = m_state->offsetSeconds();
    return onMain<bool>([path, offset](FTPConnection& connection) -> RemoteResult<bool> {
        // Another code than 213 doesn't prove absence, as servers commonly refuse SIZE for
        // folders. The parent's listing then decides, by an exact, case-sensitive match of the
        // name.
        auto size = connection.command(QStringLiteral("SIZE ") + path);
        if (!size)
            return std::unexpected(size.error());
        if (size->code == 213)
            return true;
        auto entries = listFolder(connection, remoteParentPath(path), offset);
        if (!entries)
            return std::unexpected(entries.error());
        const QString name = lastComponent(path);
        return std::any_of(entries->begin(), entries->end(),
                           [&](const RemoteEntry& e) { return e.name == name; });
    });
}

namespace {

// Makes a body for commands that need nothing but a 2xx reply. The line is captured by value,
// since the body runs later and perhaps twice.
std::function<RemoteResult<void>(FTPConnection&)> simple(const QString& line)
{
    return [line](FTPConnection& connection) -> RemoteResult<void> {
        if (auto done = connection.simpleCommand(line); !done)
            return std::unexpected(done.error());
        return {};
    };
}

} // namespace

RemoteFuture<void> FTPClient::makeDirectory(const QString& path)
{
    return onMain<void>(simple(QStringLiteral("MKD ") + path));
}

RemoteFuture<void> FTPClient::removeDirectory(const QString& path)
{
    return onMain<void>(simple(QStringLiteral("RMD ") + path));
}

RemoteFuture<void> FTPClient::removeFile(const QString& path)
{
    return onMain<void>(simple(QStringLiteral("DELE ") + path));
}

RemoteFuture<void> FTPClient::setPermissions(const QString& path, quint32 mode)
{
    // Sent in octal with the file type bits masked off: 0100644 goes out as "644". SITE CHMOD is
    // an extension, and a server without it answers with a refusal.
    return onMain<void>(
        simple(QStringLiteral("SITE CHMOD ") + QString::number(mode & 07777, 8) + QLatin1Char(' ') + path));
}

RemoteFuture<void> FTPClient::setModificationDate(const QString& path, const QDateTime& date)
{
    const qint64 offsetMs = qRound64(m_state->offsetSeconds() * 1000.0);
    // Takes the session's offset away before sending: with 2 hours, 12:00 UTC is sent as 10:00.
    const QString stamp = date.addMSecs(-offsetMs).toUTC().toString(QStringLiteral("yyyyMMddHHmmss"));
    return onMain<void>(simple(QStringLiteral("MFMT ") + stamp + QLatin1Char(' ') + path));
}

RemoteFuture<void> FTPClient::rename(const QString& from, const QString& to)
{
    return onMain<void>([from, to](FTPConnection& connection) -> RemoteResult<void> {
        // Both names are checked before RNFR goes out, so a bad target leaves no rename pending.
        for (const QString& name : {from, to}) {
            if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'))
                || name.contains(QChar(0)))
                return std::unexpected(
                    FTPError {QStringLiteral("Names with line breaks can’t be sent over FTP."), false});
        }
        // RNTO must directly follow RNFR on the same connection. Sending both from one body keeps
        // other queued commands from getting between them.
        auto rnfr = connection.command(QStringLiteral("RNFR ") + from);
        if (!rnfr)
            return std::unexpected(rnfr.error());
        if (rnfr->code != 350)
            return std::unexpected(FTPError {rnfr->text, false});
        if (auto done = connection.simpleCommand(QStringLiteral("RNTO ") + to); !done)
            return std::unexpected(done.error());
        return {};
    });
}

RemoteFuture<void> FTPClient::transfer(std::function<RemoteResult<void>(FTPConnection&)> body)
{
    // With a single allowed connection the transfer shares the queue, so listings and file
    // commands wait until it is done.
    const FTPClientSettings& ftp = m_state->context.session.ftp;
    if (ftp.limitConnections && ftp.maxConnections <= 1)
        return onMain<void>(std::move(body));

    auto promise = newPromise<void>();
    RemoteFuture<void> future = promise->future();
    // Copies all it needs on the calling thread and holds no State, so the thread can outlive the
    // client.
    std::thread([context = m_state->context, password = m_state->currentPassword(), body = std::move(body),
                 promise] {
        pthread_setname_np(pthread_self(), "ftp.transfer");
        FTPConnection connection(context);
        auto login = connection.login(password);
        // The future is fulfilled before quit(), so the caller doesn't wait for the goodbye.
        // Unlike run(), this path makes no second attempt after a lost connection.
        fulfil(*promise, login ? body(connection) : RemoteResult<void>(std::unexpected(login.error())));
        connection.quit();
    }).detach();
    return future;
}

// The size isn't needed, since the end of the data connection marks the end of the file. The
// lambda copies its arguments because the caller's references are gone by the time it runs.
RemoteFuture<void> FTPClient::download(const QString& remotePath, const QString& localPath, quint64,
                                       ProgressHandler progress, CancelCheck isCancelled)
{
    return transfer([=](FTPConnection& connection) {
        return retrieveFile(connection, remotePath, localPath, progress, isCancelled);
    });
}

// Takes the local path first, the reverse of download(); both are strings, so the compiler won't
// notice a swap.
RemoteFuture<void> FTPClient::upload(const QString& localPath, const QString& remotePath,
                                     ProgressHandler progress, CancelCheck isCancelled)
{
    return transfer([=](FTPConnection& connection) {
        return storeFile(connection, localPath, remotePath, progress, isCancelled);
    });
}
