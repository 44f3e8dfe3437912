/*
 * Accepts askpass connections on a background thread and passes their questions to handlers on the
 * main thread. The thread polls the listening socket together with a wake pipe, reads one request
 * per connection and queues a call to the application object. Only the handler table is shared
 * through a lock; the descriptors are set before the thread starts and closed after it has been
 * joined. The connection's descriptor moves along with the question, and whoever holds it last
 * sends the reply and closes it.
 */
#include "core/session/AskPassServer.h"

#include "core/session/AskPassProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Held by shared pointer because calls queued for the main thread keep a copy: one that runs after
// the server is gone still finds a valid table.
struct AskPassServer::Table
{
    std::mutex lock;
    QHash<QString, Handler> handlers;

    // Returns a copy of the handler, so that the lock is released before the handler runs. A
    // handler can therefore call registerHandler or removeHandler without blocking on this mutex.
    std::optional<Handler> find(const QString& token)
    {
        std::lock_guard guard(lock);
        const auto it = handlers.constFind(token);
        if (it == handlers.constEnd())
            return std::nullopt;
        return *it;
    }
};

namespace {

// One accepted connection waiting for its answer. Refuses when dropped unanswered.
class PendingReply
{
public:
    explicit PendingReply(int fd)
        : m_fd(fd)
    { }
    ~PendingReply()
    {
        if (m_fd >= 0)
            writeAskPassReply(m_fd, std::nullopt);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const std::optional<QString>& answer)
    {
        if (m_fd < 0)
            return;
        writeAskPassReply(m_fd, answer);
        // writeAskPassReply has closed the descriptor. Forgetting it makes a second answer and the
        // destructor do nothing, where they could otherwise hit an unrelated file that got the
        // same number.
        m_fd = -1;
    }

private:
    int m_fd;
};

// One byte less than the field, which leaves room for the terminating NUL.
constexpr size_t maxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

bool isPrivateFolder(const QByteArray& path)
{
    struct stat info
    { };
    // lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR. No permission
    // bit may be set for group or others: 0700 passes, 0750 leaves 0050 under the mask and fails.
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 0077) == 0;
}

} // namespace

QString AskPassServer::privateSocketPath()
{
    const QString name = QStringLiteral("/askpass-%1.sock").arg(::getpid());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime)) {
        const QByteArray folder = runtime + "/vornhelm";
        // An existing folder is fine at this point, since its owner and mode are checked below
        // before the path is used.
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        const QString path = QFile::decodeName(folder) + name;
        if (isPrivateFolder(folder) && size_t(QFile::encodeName(path).size()) <= maxSocketPath)
            return path;
    }
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        QByteArray pattern = QFile::encodeName(base) + "/vornhelm-XXXXXX";
        // mkdtemp replaces the X characters in place and creates the folder with mode 0700, so the
        // pattern holds the real name afterwards.
        if (!::mkdtemp(pattern.data()))
            continue;
        const QString path = QFile::decodeName(pattern) + name;
        if (size_t(QFile::encodeName(path).size()) <= maxSocketPath)
            return path;
        ::rmdir(pattern.constData());
    }
    return {};
}

AskPassServer::AskPassServer(const QString& socketPath, std::chrono::milliseconds readTimeout)
    : m_socketPath(socketPath)
    , m_readTimeout(readTimeout)
    , m_table(std::make_shared<Table>())
{
    // A folder made by mkdtemp for this socket alone is removed with it.
    const QString folder = QFileInfo(socketPath).path();
    // Matches the names that privateSocketPath gets from mkdtemp. The folder under XDG_RUNTIME_DIR
    // is plainly "vornhelm", does not match and so stays, as other running instances may have
    // sockets in it.
    static const QRegularExpression madeFolder(QStringLiteral("^vornhelm-[A-Za-z0-9]{6}$"));
    if (madeFolder.match(QFileInfo(folder).fileName()).hasMatch())
        m_ownFolder = folder;

    const QByteArray path = QFile::encodeName(socketPath);
    if (path.isEmpty() || size_t(path.size()) > maxSocketPath)
        return;
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // No moment in which another user could reach the socket file.
    const mode_t previous = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0) {
        ::close(fd);
        return;
    }
    ::chmod(path.constData(), 0600);
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return;
    }
    // Stored only now that every step has succeeded, so isListening() stays false after each early
    // return. The thread reads these fields, so they must be set before it starts.
    m_listenFd = fd;
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "askpass");
        acceptLoop();
    });
}

AskPassServer::~AskPassServer()
{
    // The byte in the pipe wakes the poll in acceptLoop. The join has to come before the
    // descriptors are closed, because the thread uses them until it returns.
    if (m_thread.joinable()) {
        const char stop = 'x';
        [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &stop, 1);
        m_thread.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    // rmdir removes only an empty folder, so this has to follow the removal of the socket file.
    if (!m_ownFolder.isEmpty())
        ::rmdir(QFile::encodeName(m_ownFolder).constData());
}

void AskPassServer::registerHandler(const QString& token, Handler handler)
{
    std::lock_guard guard(m_table->lock);
    m_table->handlers.insert(token, std::move(handler));
}

void AskPassServer::removeHandler(const QString& token)
{
    std::lock_guard guard(m_table->lock);
    m_table->handlers.remove(token);
}

QProcessEnvironment AskPassServer::clientEnvironment(const QString& token, const QString& executable) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString program = executable;
    if (program.isEmpty())
        program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QCoreApplication::arguments().first();
    environment.insert(QStringLiteral("SSH_ASKPASS"), program);
    environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    // SSH clients that do not know SSH_ASKPASS_REQUIRE turn to the askpass program only when
    // DISPLAY is set.
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    environment.insert(QStringLiteral("VORNHELM_ASKPASS_SOCKET"), m_socketPath);
    environment.insert(QStringLiteral("VORNHELM_ASKPASS_TOKEN"), token);
    return environment;
}

void AskPassServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listening socket, so a stop request wins over waiting connections.
        if (fds[1].revents)
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors and the like: wait a little instead of spinning, but stop at once.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
                pollfd wake {m_wakeRead, POLLIN, 0};
                if (::poll(&wake, 1, 100) > 0)
                    return;
            }
            continue;
        }
        handleConnection(fd);
    }
}

void AskPassServer::handleConnection(int fd)
{
    // Questions from another user's processes are not even read.
    if (!peerIsSameUser(fd)) {
        ::close(fd);
        return;
    }
    // One deadline for the whole request: the only askpass thread is not held by a slow client.
    const std::optional<QString> line = readAskPassLine(fd, std::chrono::steady_clock::now() + m_readTimeout);
    if (!line) {
        writeAskPassReply(fd, std::nullopt);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(line->toUtf8());
    const QJsonObject request = document.object();
    const QJsonValue token = request.value(QStringLiteral("token"));
    const QJsonValue prompt = request.value(QStringLiteral("prompt"));
    // An unknown token is refused here, on the askpass thread, without queuing anything for the
    // main thread.
    if (!document.isObject() || !token.isString() || !prompt.isString() || !m_table->find(token.toString())) {
        writeAskPassReply(fd, std::nullopt);
        return;
    }
    const QJsonValue confirm = request.value(QStringLiteral("confirm"));
    const Prompt question {prompt.toString(), confirm.isBool() && confirm.toBool()};

    // Shared because std::function needs copyable captures and PendingReply cannot be copied. When
    // the last copy goes unanswered, for instance because the handler was removed, its destructor
    // refuses.
    auto pending = std::make_shared<PendingReply>(fd);
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return; // no main thread to ask: the pending reply refuses
    // The handler is looked up again on the main thread: its owner may have removed it meanwhile.
    QMetaObject::invokeMethod(
        application,
        [table = m_table, tokenText = token.toString(), question, pending] {
            const std::optional<Handler> handler = table->find(tokenText);
            if (!handler)
                return;
            (*handler)(question, [pending](std::optional<QString> answer) { pending->answer(answer); });
        },
        Qt::QueuedConnection);
}
