#include "core/session/PTYTransport.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// Reads per notifier wake-up (readChunk bytes at most), so that a child that writes without pause
// cannot starve the loop.
constexpr int readsPerWake = 16;
// Time a closed child gets to end on SIGHUP and SIGTERM before it is killed.
constexpr int killGraceMs = 3000;

unsigned short clampDimension(int value)
{
    return static_cast<unsigned short>(std::clamp(value, 1, 65535));
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    return -1;
#endif
}

// What the child runs before exec, on a stack of its own in this process's memory.
struct ChildSetup
{
    int slave;
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* home;
};

// Only system calls: this runs in the child, sharing this process's memory until exec. Signals
// are blocked until the handlers are back to their defaults, so that none of ours runs here. Not
// instrumented by AddressSanitizer: the child's frames would mark the parent's stack in the shadow
// memory both share, and the parent would later trip over those marks.
__attribute__((no_sanitize_address)) int execChild(void* arg)
{
    const auto* setup = static_cast<const ChildSetup*>(arg);
    ::setsid();
    ::ioctl(setup->slave, TIOCSCTTY, 0);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        ::dup2(setup->slave, fd);
    if (setup->home && *setup->home)
        (void)::chdir(setup->home);
    struct sigaction dfl
    { };
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
    {
        const long max = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
        for (long fd = 3; fd < max; ++fd)
            ::close(static_cast<int>(fd));
    }
    ::execve(setup->path, setup->argv, setup->envp);
    ::_exit(127);
}

// Starts the child on the slave side as its controlling terminal; its pid, or -1. Not a fork: a
// fork of this large process copies its page tables, and each page it writes afterwards faults
// once more. The child shares the memory and this thread waits until it has called exec.
pid_t spawnChild(ChildSetup& setup)
{
    // This thread is suspended while the child runs, so a part of its own stack serves.
    alignas(64) char stack[64 * 1024];
    sigset_t all, former;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &former);
    const pid_t pid = ::clone(execChild, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
    return pid;
}

} // namespace

PTYTransport::PTYTransport(QString executable, QStringList args, std::optional<QString> execName,
                           QObject* parent)
    : Transport(parent)
    , m_executable(std::move(executable))
    , m_args(std::move(args))
    , m_execName(std::move(execName))
{
    m_size.ws_row = 24;
    m_size.ws_col = 80;
}

PTYTransport::~PTYTransport()
{
    stopIO();
    if (m_pid > 0) {
        const pid_t pid = m_pid;
        m_pid = -1;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // Reap without blocking the main thread on a child stuck in the kernel.
        if (::waitpid(pid, nullptr, WNOHANG) == 0)
            std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

QByteArrayList PTYTransport::childEnvironment(const QByteArrayList& inherited)
{
    static const QByteArrayList replaced {"TERM", "COLORTERM", "TERM_PROGRAM"};
    QByteArrayList env;
    env.reserve(inherited.size() + 4);
    bool hasLang = false;
    for (const QByteArray& entry : inherited) {
        const qsizetype eq = entry.indexOf('=');
        const QByteArray name = eq < 0 ? entry : entry.left(eq);
        if (replaced.contains(name))
            continue;
        if (name == "LANG")
            hasLang = true;
        env.append(entry);
    }
    env.append("TERM=xterm-256color");
    env.append("COLORTERM=truecolor");
    env.append("TERM_PROGRAM=Vornhelm");
    if (!hasLang)
        env.append("LANG=en_US.UTF-8");
    return env;
}

void PTYTransport::start(int cols, int rows)
{
    m_size.ws_col = clampDimension(cols);
    m_size.ws_row = clampDimension(rows);
    if (m_started)
        return;
    m_started = true;

    // Everything the child needs is prepared before it starts: after that only exec may follow.
    QByteArrayList inherited;
    for (char** e = environ; e && *e; ++e)
        inherited.append(QByteArray(*e));
    const QByteArrayList env = childEnvironment(inherited);
    const QByteArray path = QFile::encodeName(m_executable);
    QByteArrayList argStorage;
    argStorage.append(QFile::encodeName(m_execName.value_or(m_executable)));
    for (const QString& a : m_args)
        argStorage.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QByteArrayList envStorage = env;
    std::vector<char*> envp;
    for (QByteArray& e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray home = QFile::encodeName(QDir::homePath());

    int master = -1;
    int slave = -1;
    winsize size = m_size;
    pid_t pid = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) == 0) {
        ChildSetup setup {slave, path.constData(), argv.data(), envp.data(), home.constData()};
        pid = spawnChild(setup);
        ::close(slave);
        if (pid < 0)
            ::close(master);
    }
    if (pid < 0) {
        // No pseudo-terminal could be made: the same report as a program that cannot run.
        const int code = 127;
        QTimer::singleShot(0, this, [this, code] { finish(code); });
        return;
    }

    m_pid = pid;
    m_master = master;
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PTYTransport::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PTYTransport::flushPending);

    m_pidfd = openPidFd(pid);
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PTYTransport::checkChild);
    } else {
        m_exitPoll = new QTimer(this);
        m_exitPoll->setInterval(50);
        connect(m_exitPoll, &QTimer::timeout, this, &PTYTransport::checkChild);
        m_exitPoll->start();
    }
}

bool PTYTransport::isEchoHidden() const
{
    if (m_master < 0)
        return false;
    termios t {};
    if (::tcgetattr(m_master, &t) != 0)
        return false;
    return (t.c_lflag & ECHO) == 0 && (t.c_lflag & ICANON) != 0;
}

void PTYTransport::send(const QByteArray& bytes)
{
    if (m_pid <= 0 || m_master < 0 || m_closedByUser || bytes.isEmpty())
        return;
    m_pending.append(bytes);
    if (!m_writeNotifier->isEnabled())
        flushPending();
}

void PTYTransport::flushPending()
{
    while (m_pendingOffset < m_pending.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData() + m_pendingOffset,
                                  size_t(m_pending.size() - m_pendingOffset));
        if (n > 0) {
            m_pendingOffset += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            m_writeNotifier->setEnabled(true);
            return;
        } else {
            break; // the terminal is gone: what is left is dropped
        }
    }
    m_pending.clear();
    m_pendingOffset = 0;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void PTYTransport::resize(int cols, int rows)
{
    m_size.ws_col = clampDimension(cols);
    m_size.ws_row = clampDimension(rows);
    if (m_master >= 0)
        ::ioctl(m_master, TIOCSWINSZ, &m_size);
}

void PTYTransport::close()
{
    m_closedByUser = true;
    if (m_pid <= 0)
        return;
    // Nothing is read or written any more. Closing the master hangs up the terminal, which
    // sends SIGHUP to the child's session; SIGTERM follows, and SIGKILL if it still runs later.
    stopIO();
    killGroup(SIGTERM);
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        connect(m_killTimer, &QTimer::timeout, this, [this] { killGroup(SIGKILL); });
    }
    m_killTimer->start(killGraceMs);
    checkChild();
}

void PTYTransport::killGroup(int signal)
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, signal);
    ::kill(m_pid, signal);
}

void PTYTransport::readAvailable()
{
    // What one wake-up reads goes on as one chunk, copied once: the terminal hands over a few KB
    // per read, and every chunk costs the receiver a pass of its own.
    char buffer[readChunk];
    qsizetype filled = 0;
    bool ended = false;
    for (int i = 0; i < readsPerWake && filled < readChunk && m_master >= 0; ++i) {
        const ssize_t n = ::read(m_master, buffer + filled, size_t(readChunk - filled));
        if (n > 0) {
            filled += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: every holder of the terminal's other side has gone. The child's end follows.
        ended = !(n < 0 && errno == EAGAIN);
        break;
    }
    if (filled > 0 && !emitData(QByteArray(buffer, filled)))
        return;
    if (!ended)
        return;
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    checkChild();
}

void PTYTransport::drainOutput()
{
    // Output the child wrote before it ended is still in the terminal: deliver it first. A
    // background process that keeps writing is not waited for.
    char buffer[readChunk];
    qint64 budget = 16 * readChunk;
    while (m_master >= 0 && budget > 0 && !m_closedByUser) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            budget -= n;
            if (!emitData(QByteArray(buffer, n)))
                return;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void PTYTransport::checkChild()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return;
    m_pid = -1;
    std::optional<int> code;
    if (r > 0 && WIFEXITED(status))
        code = WEXITSTATUS(status);
    drainOutput();
    if (isReleased())
        return;
    finish(code);
}

namespace {

// A notifier may be dropped from inside its own activation: disable now, delete later.
void dropNotifier(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

void PTYTransport::stopIO()
{
    dropNotifier(m_readNotifier);
    dropNotifier(m_writeNotifier);
    m_pending.clear();
    m_pendingOffset = 0;
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PTYTransport::finish(std::optional<int> exitCode)
{
    stopIO();
    dropNotifier(m_exitNotifier);
    if (m_exitPoll) {
        m_exitPoll->stop();
        m_exitPoll->deleteLater();
        m_exitPoll = nullptr;
    }
    if (m_killTimer)
        m_killTimer->stop();
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    if (m_reported)
        return;
    m_reported = true;
    QString message;
    if (m_closedByUser)
        message = QStringLiteral("Disconnected");
    else if (!exitCode)
        message = QStringLiteral("Session terminated");
    else if (*exitCode == 0)
        message = QStringLiteral("Session ended");
    else
        message = QStringLiteral("Exited with code %1").arg(*exitCode);
    emitClose(message);
}
