#pragma once

#include "core/files/clients/RemoteFileClient.h"
#include "core/files/clients/SFTPPacket.h"
#include "core/session/SSHArguments.h"

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/types.h>

struct Session;

// One SFTP conversation with a server through a child process, normally the OpenSSH client started
// with the "sftp" subsystem: packets go to its standard input and come from its standard output;
// its standard error explains why it ended. Authentication questions do not pass here: the child
// asks them through the askpass helper (see AskPassServer).
//
// Threads: any thread may call every member. The connection runs four threads of its own while the
// child lives: a request is written by its caller when nothing waits before it (the pipe never
// blocks the caller), else "sftp.write" writes the queued frames in order; one reads replies, one
// collects the error output, and one waits for the child's exit and then fails whatever still waits. Futures
// finish on those threads; continuations that touch models go to the main thread with .then(context, ...).
// Ownership: created through create() and shared; its threads hold it until the child has exited,
// so dropping the last outside reference never blocks. disconnect() ends the child.
// Failure: requests fail with SFTPError::disconnected carrying the close reason (the child's last
// error line, its exit code, "Connection closed" or "Disconnected"), or a protocol error when the
// peer sends frames that cannot be SFTP.
class SFTPConnection : public std::enable_shared_from_this<SFTPConnection>
{
public:
    struct Launch
    {
        QString program = QStringLiteral("/usr/bin/ssh");
        QStringList arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };
    using DisconnectHandler = RemoteFileClient::DisconnectHandler;

    static std::shared_ptr<SFTPConnection> create(Launch launch);
    // The OpenSSH client (or `program` in its place) opening the "sftp" subsystem of the session's
    // server, in `environment` (the askpass server's client environment leads its questions to a
    // handler), offering the algorithms the session chooses from `algorithms`.
    static Launch sessionLaunch(const Session& session, const QProcessEnvironment& environment,
                                const SSHAlgorithmSource& algorithms,
                                const QString& program = QStringLiteral("/usr/bin/ssh"));
    ~SFTPConnection();

    // Why a child that wrote `stderrText` and exited with `exitStatus` ended, in the user's words.
    static QString closeReason(const QString& stderrText, int exitStatus);

    // Called once, on the thread that noticed the end, when the child ends without disconnect().
    void setOnDisconnect(DisconnectHandler handler);
    // Starts the child and exchanges versions; finishes when the server's VERSION has arrived.
    RemoteFuture<void> connect();
    // Ends the conversation: new requests fail at once, waiting ones when the child has exited.
    void disconnect();

    // Sends a request (the id is added in front of `body`) and finishes with its reply.
    RemoteFuture<sftp::Packet> request(quint8 type, const QByteArray& body);
    // Sends requests in order in one write, so that ssh carries them in one packet; each future
    // finishes with its own reply.
    QList<RemoteFuture<sftp::Packet>> requests(const QList<std::pair<quint8, QByteArray>>& batch);
    // Runs once with a request's reply or failure, on the thread that read the reply or noticed
    // the end (the caller's own when the connection had already ended).
    using ReplyHandler = std::function<void(RemoteResult<sftp::Packet>)>;
    // The same with a handler per request in place of its future: a queue of small files makes no
    // future, and no continuation on it, for each of its requests.
    void requests(const QList<std::pair<quint8, QByteArray>>& batch, QList<ReplyHandler> handlers);
    // Queues a frame as it is.
    void send(quint8 type, const QByteArray& payload);
    // Closes a remote handle without waiting for the answer.
    void closeInBackground(const QByteArray& handle);

    std::optional<QString> closedReason() const;
    quint32 nextID() const;
    // Tests start the numbering near its end.
    void setNextID(quint32 id);

private:
    using VoidPromise = QPromise<RemoteResult<void>>;

    explicit SFTPConnection(Launch launch);
    void startThreads(int in, int out, int err);
    void writeLoop();
    void readLoop(int fd);
    void errorLoop(int fd);
    void waitLoop();
    void receive(const QByteArray& bytes);
    // Queues whole frames, written in one piece when nothing waits before them.
    void sendFrames(QByteArray frames);
    // Fails every waiting request and the version exchange; calls onDisconnect when `reason` is the
    // first reason of this connection and it did not come from disconnect().
    void failAll(const QString& reason, bool notify);
    void stopWriter();

    Launch m_launch;

    mutable std::mutex m_lock;
    sftp::FrameSplitter m_splitter;
    quint32 m_nextID = 1;
    QHash<quint32, ReplyHandler> m_pending;
    std::shared_ptr<VoidPromise> m_versionWaiter;
    QString m_stderrText;
    std::optional<QString> m_closedReason;
    DisconnectHandler m_onDisconnect;
    bool m_started = false;
    pid_t m_pid = -1;
    bool m_exited = false;
    // The peer sent something that is not SFTP: the rest of its output is ignored.
    bool m_broken = false;
    std::thread m_stderrReader;

    std::mutex m_writeLock;
    std::condition_variable m_writeReady;
    std::deque<QByteArray> m_writes;
    bool m_writerStopped = false;
    // The writer thread holds a frame it took from m_writes.
    bool m_writing = false;
    // A write failed: the child is going, nothing more is written.
    bool m_writeBroken = false;
    int m_stdin = -1;
};
