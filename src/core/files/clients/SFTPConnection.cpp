/*
 * Runs a child program that speaks SFTP over three pipes and matches its replies to the requests
 * that asked for them. connect() spawns the child and starts four threads: one writes queued
 * frames, one reads replies, one collects error output and one waits for the exit. A request gets
 * an id and a place in m_pending, its frame goes to the pipe, and receive() hands the reply to the
 * handler stored under that id. When the child ends, failAll() fails whatever still waits. m_lock
 * guards the connection state and m_writeLock the outgoing side; the two are not held together,
 * and handlers run with neither held.
 */
#include "core/files/clients/SFTPConnection.h"

#include "core/model/Session.h"
#include "core/session/SSHArguments.h"

#include <QFile>
#include <QFuture>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Completes the promise in one go. The result has to be added first, since a finished promise
// accepts no more results.
template<typename T>
void finish(const std::shared_ptr<QPromise<RemoteResult<T>>>& promise, RemoteResult<T> result)
{
    promise->addResult(std::move(result));
    promise->finish();
}

// A promise already running, so that it can be finished at any later time from any thread. It is
// shared because QPromise cannot be copied, while the handlers that capture it are, for instance
// when failAll() takes the values of m_pending.
template<typename T>
std::shared_ptr<QPromise<RemoteResult<T>>> startedPromise()
{
    auto promise = std::make_shared<QPromise<RemoteResult<T>>>();
    promise->start();
    return promise;
}

// A future that is finished before the caller sees it, so early failures reach the caller the same
// way as late ones.
template<typename T>
RemoteFuture<T> failed(const SFTPError& error)
{
    auto promise = startedPromise<T>();
    finish<T>(promise, std::unexpected(RemoteError(error)));
    return promise->future();
}

// Linux takes at most 15 bytes for a thread name and rejects a longer one, leaving the old name in
// place. "sftp.stderr", the longest used here, has 11.
void nameThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

} // namespace

// The object must belong to a shared_ptr before connect() runs, because startThreads() calls
// shared_from_this().
std::shared_ptr<SFTPConnection> SFTPConnection::create(Launch launch)
{
    return std::shared_ptr<SFTPConnection>(new SFTPConnection(std::move(launch)));
}

SFTPConnection::SFTPConnection(Launch launch)
    : m_launch(std::move(launch))
{ }

// The threads each hold a shared_ptr to the connection, so letting go of the last outside
// reference does not get here while they run. Ending the child takes disconnect().
SFTPConnection::~SFTPConnection()
{
    // The wait thread joins the reader; it is left joinable only when the child never started.
    if (m_stderrReader.joinable())
        m_stderrReader.detach();
    if (m_stdin >= 0)
        ::close(m_stdin);
}

SFTPConnection::Launch SFTPConnection::sessionLaunch(const Session& session,
                                                     const QProcessEnvironment& environment,
                                                     const SSHAlgorithmSource& algorithms,
                                                     const QString& program)
{
    return {program, sftpArguments(session, algorithms), environment};
}

// Picks the text shown for a closed connection: the last useful line of error output, then the
// exit code, then a general phrase. Error output of "Warning: Permanently added ...", "Permission
// denied" and a blank line gives "Permission denied"; no output and status 255 gives "ssh exited
// with code 255".
QString SFTPConnection::closeReason(const QString& stderrText, int exitStatus)
{
    QStringList lines = stderrText.split(QRegularExpression(QStringLiteral("[\r\n\v\f\u0085\u2028\u2029]+")),
                                         Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String("Warning: Permanently added")) || line.trimmed().isEmpty();
    });
    if (!lines.isEmpty())
        return lines.last();
    if (exitStatus != 0)
        return QStringLiteral("ssh exited with code ") + QString::number(exitStatus);
    return QStringLiteral("Connection closed");
}

// The handler is called at most once, outside the lock, on the thread that notices the end. It is
// not called after disconnect(), nor when it is set after the connection has already closed.
void SFTPConnection::setOnDisconnect(DisconnectHandler handler)
{
    std::lock_guard guard(m_lock);
    m_onDisconnect = std::move(handler);
}

// Empty while the connection is usable. Once set, the reason is never cleared or replaced here, so
// a closed connection stays closed and a new one needs a new object.
std::optional<QString> SFTPConnection::closedReason() const
{
    std::lock_guard guard(m_lock);
    return m_closedReason;
}

quint32 SFTPConnection::nextID() const
{
    std::lock_guard guard(m_lock);
    return m_nextID;
}

// The next request takes this id and later ones count up from it. It must not run into ids that
// still await a reply, as m_pending is keyed by id.
void SFTPConnection::setNextID(quint32 id)
{
    std::lock_guard guard(m_lock);
    m_nextID = id;
}

// Spawns the child and returns a future that finishes when the server's VERSION frame arrives, or
// fails when the child ends first. A connection can be started once; a second call fails at once,
// also when the first did not manage to start the child.
RemoteFuture<void> SFTPConnection::connect()
{
    {
        std::lock_guard guard(m_lock);
        if (m_closedReason)
            return failed<void>(SFTPError::disconnected(*m_closedReason));
        if (m_started)
            return failed<void>(SFTPError::disconnected(QStringLiteral("Already connected")));
        m_started = true;
    }

    // Close-on-exec keeps these descriptors out of every child; the dup2 actions below give this
    // one its copies as 0, 1 and 2. The parent closes its copies of the child's ends after the
    // spawn, because a read sees the end of a pipe only when no writer is left.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return failed<void>(SFTPError::disconnected(QString::fromLocal8Bit(std::strerror(errno))));
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0)
                ::close(fd);
        return failed<void>(SFTPError::disconnected(QString::fromLocal8Bit(std::strerror(error))));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the child never reaches a terminal the application may have, and asks through
    // askpass instead; default signal handling, whatever this process ignores.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A child inherits the signal mask of the spawning thread. Were SIGTERM blocked there, the
    // signal sent by disconnect() would stay pending and the child would live on.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const QByteArray program = QFile::encodeName(m_launch.program);
    // argv and envp point into these byte arrays, so the vectors must be complete before the
    // pointers are taken and must outlive the spawn. posix_spawn does not search PATH: the program
    // has to be given as a path.
    std::vector<QByteArray> argumentBytes {program};
    for (const QString& argument : m_launch.arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    for (const QString& entry : m_launch.environment.toStringList())
        environmentBytes.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned
        = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawn returns its error code instead of setting errno, hence strerror(spawned).
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return failed<void>(SFTPError::disconnected(
            QStringLiteral("Could not start %1: %2")
                .arg(m_launch.program, QString::fromLocal8Bit(std::strerror(spawned)))));
    }

    // Both the pid and the waiter must be stored before the threads start: the wait thread reads
    // m_pid right away, and the read thread may receive the VERSION frame at any moment.
    auto waiter = startedPromise<void>();
    {
        std::lock_guard guard(m_lock);
        m_pid = pid;
        m_versionWaiter = waiter;
    }
    startThreads(in[1], out[0], err[0]);
    // INIT carries the protocol version where other requests have an id. It therefore bypasses
    // requests() and m_pending, and its answer is recognised by frame type in receive().
    QByteArray version;
    sftp::appendUInt32(version, 3);
    send(sftp::fxpInit, version);
    return waiter->future();
}

// Takes over the three descriptors: the write, read and stderr loops each close their own when
// they end.
void SFTPConnection::startThreads(int in, int out, int err)
{
    {
        std::lock_guard guard(m_writeLock);
        // Writers never wait on the pipe while they hold the lock; the writer thread polls it.
        ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
        m_stdin = in;
    }
    auto self = shared_from_this();
    std::thread([self] {
        nameThread("sftp.write");
        self->writeLoop();
    }).detach();
    std::thread([self, out] {
        nameThread("sftp.read");
        self->readLoop(out);
    }).detach();
    // Joined by the wait thread, so that the child's last words are all in before it reports.
    m_stderrReader = std::thread([self, err] {
        nameThread("sftp.stderr");
        self->errorLoop(err);
    });
    // Started last, because waitLoop() joins m_stderrReader, which must be assigned by then.
    std::thread([self] {
        nameThread("sftp.wait");
        self->waitLoop();
    }).detach();
}

namespace {

// Writes what a pipe takes now, SIGPIPE blocked on the calling thread (a child that has gone makes
// the write fail with EPIPE; the signal must not end the application). The bytes written, or -1 with
// errno set.
ssize_t writeWithoutSignal(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    ssize_t written;
    do
        written = ::write(fd, data, size);
    while (written < 0 && errno == EINTR);
    // A failed write leaves SIGPIPE pending on this thread. It is collected here with a zero
    // timeout, since restoring the old mask would otherwise deliver it. errno is kept for the
    // caller, as sigtimedwait may change it.
    if (written < 0 && errno == EPIPE) {
        const int error = errno;
        const timespec zero {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &zero);
        errno = error;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return written;
}

} // namespace

void SFTPConnection::send(quint8 type, const QByteArray& payload)
{
    sendFrames(sftp::frame(type, payload));
}

// Frames leave in the order in which callers get the write lock, and one call's frames are never
// split by another's. After stopWriter() they are dropped without a word; their handlers are still
// in m_pending and are failed by failAll().
void SFTPConnection::sendFrames(QByteArray frames)
{
    {
        std::lock_guard guard(m_writeLock);
        if (m_writerStopped)
            return;
        // Nothing ahead of it: written here, without a turn of the writer thread (one thread switch
        // less per request, which small files pay several times each). The pipe does not block:
        // what it does not take now goes to the writer.
        if (m_writes.empty() && !m_writing && !m_writeBroken && m_stdin >= 0) {
            const ssize_t written = writeWithoutSignal(m_stdin, frames.constData(), size_t(frames.size()));
            // A short write leaves the rest for the writer thread: if the pipe takes 60 of 100
            // bytes, the first 60 are cut off and 40 are queued. Until those are out, the queue or
            // m_writing keeps later frames from overtaking them in the middle of a frame.
            if (written == frames.size())
                return;
            if (written >= 0)
                frames.remove(0, written);
            else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The request stays pending until the child's end fails it.
                m_writeBroken = true;
                return;
            }
        }
        m_writes.push_back(std::move(frames));
    }
    m_writeReady.notify_one();
}

// Drains the queue in order and closes the child's input at the end. A stop request does not
// discard queued frames: the loop leaves only once the queue is empty.
void SFTPConnection::writeLoop()
{
    for (;;) {
        QByteArray frame;
        int fd = -1;
        bool broken = false;
        {
            std::unique_lock lock(m_writeLock);
            m_writing = false;
            m_writeReady.wait(lock, [this] { return !m_writes.empty() || m_writerStopped; });
            if (m_writes.empty()) {
                if (m_stdin >= 0)
                    ::close(m_stdin);
                m_stdin = -1;
                return;
            }
            frame = std::move(m_writes.front());
            m_writes.pop_front();
            // Set while the frame is out of the queue but not yet fully written. Without it
            // sendFrames() would see an empty queue and write into the middle of this frame. The
            // descriptor can be used outside the lock because only this thread closes it while the
            // threads run.
            m_writing = true;
            fd = m_stdin;
            broken = m_writeBroken;
        }
        qsizetype done = 0;
        while (!broken && done < frame.size()) {
            const ssize_t written
                = writeWithoutSignal(fd, frame.constData() + done, size_t(frame.size() - done));
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Waits without a time limit and without the lock. If the child goes away, poll
                // returns and the next write reports the error, so the thread does not hang.
                pollfd ready {fd, POLLOUT, 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            if (written <= 0) {
                // The request stays pending until the child's end fails it.
                std::lock_guard guard(m_writeLock);
                // From here on queued frames are taken out and dropped, and sendFrames() no longer
                // tries to write directly.
                m_writeBroken = broken = true;
                break;
            }
            done += written;
        }
    }
}

void SFTPConnection::stopWriter()
{
    {
        std::lock_guard guard(m_writeLock);
        m_writerStopped = true;
    }
    m_writeReady.notify_one();
}

// Passes the child's output on as it comes; a chunk may end in the middle of a frame, which
// m_splitter in receive() deals with. Reply handlers run on this thread, so a handler that blocks
// holds up all later replies.
void SFTPConnection::readLoop(int fd)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        receive(QByteArray(buffer.constData(), got));
    }
    ::close(fd);
}

void SFTPConnection::errorLoop(int fd)
{
    QByteArray buffer(16 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Trimming starts above 65536 characters and keeps the last 32768: a text of 70000 loses
        // its first 37232. Cutting to half the limit avoids moving the text again on every read.
        std::lock_guard guard(m_lock);
        m_stderrText += QString::fromUtf8(buffer.constData(), got);
        // Only the last lines matter; a chatty child must not fill the memory.
        if (m_stderrText.size() > 64 * 1024)
            m_stderrText.remove(0, m_stderrText.size() - 32 * 1024);
    }
    ::close(fd);
}

// Watches the child to its end, then closes down in a fixed order: mark it gone, reap it, gather
// its error output, stop the writer, fail what is pending.
void SFTPConnection::waitLoop()
{
    pid_t pid;
    {
        std::lock_guard guard(m_lock);
        pid = m_pid;
    }
    // Waited for without reaping: until m_exited is set under the lock, the id still names our
    // child (a zombie), so a signal sent under the lock can never reach a process that reused it.
    siginfo_t info {};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    {
        std::lock_guard guard(m_lock);
        m_exited = true;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // The child's error output ends when its pipe closes; read it in full before reporting.
    if (m_stderrReader.joinable())
        m_stderrReader.join();
    // A child killed by a signal is reported the way shells do it, as 128 plus the signal number:
    // SIGTERM, 15, gives 143.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    QString reason;
    {
        std::lock_guard guard(m_lock);
        // An earlier reason wins, so after disconnect() the pending requests fail with
        // "Disconnected" and not with the child's exit code.
        reason = m_closedReason.value_or(closeReason(m_stderrText, exitStatus));
    }
    stopWriter();
    failAll(reason, true);
}

// Empties the state under the lock and calls the handlers after releasing it, because a handler
// may call requests(), which takes the same lock. Such a new request fails at once, since
// m_closedReason is set by then. Only the call that sets the reason may notify, so a second call,
// such as the one from waitLoop() after a broken frame, stays silent.
void SFTPConnection::failAll(const QString& reason, bool notify)
{
    QList<ReplyHandler> requests;
    std::shared_ptr<VoidPromise> waiter;
    bool first = false;
    DisconnectHandler handler;
    {
        std::lock_guard guard(m_lock);
        requests = m_pending.values();
        m_pending.clear();
        waiter = std::move(m_versionWaiter);
        m_versionWaiter.reset();
        first = !m_closedReason;
        if (first)
            m_closedReason = reason;
        handler = m_onDisconnect;
    }
    const SFTPError error = SFTPError::disconnected(reason);
    for (const ReplyHandler& request : requests)
        request(std::unexpected(RemoteError(error)));
    if (waiter)
        finish<void>(waiter, std::unexpected(RemoteError(error)));
    if (first && notify && handler)
        handler(reason);
}

// Returns without waiting for the child. Running requests are not failed here but by waitLoop()
// once the child has ended; new ones are refused from now on. As the reason is already set,
// failAll() will not call the disconnect handler.
void SFTPConnection::disconnect()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_closedReason)
            m_closedReason = QStringLiteral("Disconnected");
        // Sent under the lock: the wait thread reaps the child only after marking it gone.
        if (m_started && !m_exited && m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    stopWriter();
}

RemoteFuture<sftp::Packet> SFTPConnection::request(quint8 type, const QByteArray& body)
{
    return requests({{type, body}}).first();
}

// The future-based form: each future gets the reply to the batch entry at the same index.
QList<RemoteFuture<sftp::Packet>> SFTPConnection::requests(const QList<std::pair<quint8, QByteArray>>& batch)
{
    QList<RemoteFuture<sftp::Packet>> futures;
    QList<ReplyHandler> handlers;
    futures.reserve(batch.size());
    handlers.reserve(batch.size());
    for (qsizetype i = 0; i < batch.size(); ++i) {
        auto promise = startedPromise<sftp::Packet>();
        futures.append(promise->future());
        handlers.append(
            [promise](RemoteResult<sftp::Packet> reply) { finish<sftp::Packet>(promise, std::move(reply)); });
    }
    requests(batch, std::move(handlers));
    return futures;
}

// Registers the whole batch under one lock and sends it as one block. Each handler is called once,
// with a reply or an error, on the reading thread, the closing thread or, if already closed, the
// caller's.
void SFTPConnection::requests(const QList<std::pair<quint8, QByteArray>>& batch, QList<ReplyHandler> handlers)
{
    // Nine bytes go around each body: 4 for the length, 1 for the type, 4 for the id. The length
    // field does not count itself, so a body of 12 bytes announces 17 and takes 21 in the pipe.
    qsizetype bytes = 0;
    for (const auto& [type, body] : batch)
        bytes += body.size() + 9;
    QByteArray frames;
    frames.reserve(bytes);
    std::optional<QString> closed;
    {
        std::lock_guard guard(m_lock);
        // Checked under the lock that failAll() uses to empty m_pending: a request is either
        // registered in time to be failed there or sees the reason here. When closed, the loop
        // does not run, so no handler has been moved away.
        closed = m_closedReason;
        for (qsizetype i = 0; i < batch.size() && !closed; ++i) {
            const auto& [type, body] = batch.at(i);
            const quint32 id = m_nextID++;
            m_pending.insert(id, std::move(handlers[i]));
            // Length, type, id, body: the frame built in place, without a copy of the body per step.
            sftp::appendUInt32(frames, quint32(body.size() + 5));
            frames.append(char(type));
            sftp::appendUInt32(frames, id);
            frames.append(body);
        }
    }
    // Outside the lock: a handler may send the next request.
    if (closed) {
        for (const ReplyHandler& handler : std::as_const(handlers))
            handler(std::unexpected(RemoteError(SFTPError::disconnected(*closed))));
        return;
    }
    if (!frames.isEmpty())
        sendFrames(std::move(frames));
}

// The future is dropped on purpose; the reply still removes the entry from m_pending, and its
// outcome goes unnoticed.
void SFTPConnection::closeInBackground(const QByteArray& handle)
{
    QByteArray body;
    sftp::appendString(body, handle);
    request(sftp::fxpClose, body);
}

// Sorts out complete frames under the lock and completes the waiting promises after releasing it.
// Whole frames returned ahead of a broken one are still delivered before the connection is failed.
void SFTPConnection::receive(const QByteArray& bytes)
{
    std::shared_ptr<VoidPromise> version;
    QList<std::pair<ReplyHandler, sftp::Packet>> replies;
    std::optional<SFTPError> broken;
    {
        std::lock_guard guard(m_lock);
        if (m_broken)
            return;
        sftp::FrameSplitter::Result fed = m_splitter.feed(bytes);
        if (fed.error) {
            m_broken = true;
            broken = fed.error;
        }
        for (sftp::FrameSplitter::Frame& frame : fed.frames) {
            if (frame.type == sftp::fxpVersion) {
                if (m_versionWaiter)
                    version = std::move(m_versionWaiter);
                m_versionWaiter.reset();
                continue;
            }
            // A reply needs at least the 4 bytes of its id; the check also makes the unchecked
            // dereference below valid.
            if (frame.payload.size() < 4)
                continue;
            sftp::Reader reader {frame.payload, 0};
            const quint32 id = *reader.readUInt32();
            // Taking the handler out ensures that it is called once. A reply with an unknown id,
            // or a second one for the same id, finds no handler and is skipped.
            ReplyHandler waiting = m_pending.take(id);
            if (!waiting)
                continue;
            replies.append({std::move(waiting), sftp::Packet {frame.type, std::move(reader)}});
        }
    }
    if (version)
        finish<void>(version, {});
    for (auto& [handler, packet] : replies)
        handler(std::move(packet));
    if (broken) {
        // Nothing after a broken frame can be trusted: end the connection.
        failAll(broken->errorDescription(), true);
        {
            std::lock_guard guard(m_lock);
            if (!m_exited && m_pid > 0)
                ::kill(m_pid, SIGTERM);
        }
        stopWriter();
    }
}
