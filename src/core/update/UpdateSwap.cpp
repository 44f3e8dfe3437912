/*
 * Puts an update in place by renaming, for a folder or a single file, and starts a shell waiter
 * that outlives this process. The waiter recognises the process it waits for by number and start
 * time, read from the same /proc field as processStartTime reads, so the two parsers must stay in
 * step. The file operations return the system's error as text, while startRelaunchWaiter only
 * tells whether the waiter started.
 */
#include "core/update/UpdateSwap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("UpdateSwap", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::expected<void, QString> exchangeFolders(const QString& a, const QString& b)
{
    const QByteArray from = QFile::encodeName(a);
    const QByteArray to = QFile::encodeName(b);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        return std::unexpected(tr("Vornhelm couldn’t be replaced (%1).").arg(systemError(errno)));
    return {};
}

std::expected<void, QString> replaceFileWith(const QString& source, const QString& target)
{
    const QFileInfo info(target);
    // The copy lies in the target's own folder because rename can't cross file systems.
    // Updater::removeLeftovers searches for this name pattern, so change both together.
    const QString hidden = info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".update-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return std::unexpected(in.errorString());
    const QByteArray path = QFile::encodeName(hidden);
    // O_EXCL refuses a name that exists already, links included. The mode keeps other users out
    // until the copy is complete.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        return std::unexpected(tr("Vornhelm couldn’t be replaced (%1).").arg(systemError(errno)));
    // Takes the error as a value, since close and unlink may overwrite errno before the text is
    // made.
    const auto fail = [&](int error) -> std::expected<void, QString> {
        ::close(fd);
        ::unlink(path.constData());
        return std::unexpected(tr("Vornhelm couldn’t be replaced (%1).").arg(systemError(error)));
    };
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        qsizetype done = 0;
        while (done < block.size()) {
            // write may take less than asked, so `done` moves on by what was accepted and the rest
            // follows in the next round.
            const ssize_t n = ::write(fd, block.constData() + done, size_t(block.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno, so it is reported as a full disk instead of
            // looping forever.
            if (n <= 0)
                return fail(n < 0 ? errno : ENOSPC);
            done += n;
        }
    }
    // read returns an empty block at the end and on an error alike; without this test a half-read
    // source would replace the target.
    if (in.error() != QFileDevice::NoError)
        return fail(EIO);
    // fchmod sets the final mode regardless of the umask. Syncing before the rename keeps a crash
    // from leaving the target's name on unwritten data.
    if (::fsync(fd) != 0 || ::fchmod(fd, 0755) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        // `fail` isn't used from here on: the descriptor is spent after close, and closing its
        // number again could hit another thread's file.
        const int error = errno;
        ::unlink(path.constData());
        return std::unexpected(tr("Vornhelm couldn’t be replaced (%1).").arg(systemError(error)));
    }
    if (::rename(path.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(path.constData());
        return std::unexpected(tr("Vornhelm couldn’t be replaced (%1).").arg(systemError(error)));
    }
    return {};
}

bool canReplace(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray parent = QFile::encodeName(info.absolutePath());
    const QByteArray self = QFile::encodeName(info.absoluteFilePath());
    // Replacing an entry needs write and search rights on its folder; the entry itself is tested
    // as well.
    return ::access(parent.constData(), W_OK | X_OK) == 0 && ::access(self.constData(), W_OK) == 0;
}

QString processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name may hold spaces and parentheses; the fields after it are plain.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skipping two characters passes ") ", so index 0 is the state, field 3, and index 19 is field
    // 22. A shorter line gives an empty string.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 of the line is the 20th after the name.
    return QString::fromLatin1(fields.value(19));
}

// `${s##*) }` cuts up to the last ") ", after which $1 is the state and $20 the start time. `set
// --` inside the function leaves the script's own parameters alone, so "$@" still holds the
// program and its arguments after the shift.
QString relaunchScript()
{
    // Waits while the same process (number and start time, not yet a zombie) lives, removes the old copy,
    // then starts the new one in its own session, detached from the terminal and from us.
    return QStringLiteral(
        "pid=$1; start=$2; old=$3; shift 3\n"
        "alive() { s=$(cat /proc/\"$pid\"/stat 2>/dev/null) || return 1; s=${s##*) }; set -- $s; "
        "[ \"$1\" != Z ] && [ \"${20}\" = \"$start\" ]; }\n"
        "while alive; do sleep 0.3; done\n"
        "[ -n \"$old\" ] && rm -rf -- \"$old\"\n"
        "exec \"$@\" </dev/null >/dev/null 2>&1\n");
}

std::optional<qint64> startRelaunchWaiter(const QString& shell, qint64 pid, const QString& startTime,
                                          const QString& removeAfter, const QString& program,
                                          const QStringList& arguments)
{
    QProcess process;
    process.setProgram(shell);
    // The shell takes the first word after the script as $0, so this name has to stand there for
    // the process number to become $1.
    process.setArguments(QStringList {QStringLiteral("-c"), relaunchScript(),
                                      QStringLiteral("vornhelm-update"), QString::number(pid), startTime,
                                      removeAfter, program}
                         + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 started = 0;
    if (!process.startDetached(&started))
        return std::nullopt;
    return started;
}
