/*
 * Loads a whole store into memory, saves one, and words the notices for the user when either goes
 * wrong. Reading works on one descriptor from open to close, so the checks apply to the very file
 * that is read. A missing file counts as a successful, empty result; other failures come back as a
 * reason, in words that fit the brackets of the notices below.
 */
#include "core/platform/StoreFile.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/Folders.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::expected<std::optional<QByteArray>, QString> readStoreFile(const QString& path, qint64 limit)
{
    // Opened without waiting, so that a FIFO or a device in the store's place cannot stall start-up;
    // what the descriptor refers to is checked before anything is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<QByteArray>();
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Until the close() below, every refusal leaves through here, so the descriptor is not leaked.
    // The reason is built before close() runs, which could change errno.
    auto fail = [fd](const QString& reason) {
        ::close(fd);
        return std::unexpected(reason);
    };
    struct stat info
    { };
    if (::fstat(fd, &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    const QString tooLarge = QStringLiteral("it is larger than %1 MiB").arg(limit >> 20);
    if (info.st_size > limit)
        return fail(tooLarge);
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype have = 0;
    for (;;) {
        // The buffer starts at the file's size, so it is normally full before the end has been
        // seen; more room lets read() answer 0. A file of 100 bytes grows the buffer to 65636,
        // reads 0 and is cut back to 100.
        if (have == bytes.size()) {
            if (have > limit)
                return fail(tooLarge);
            bytes.resize(have + 65536); // the file grew while being read
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    // Checked again after the loop: the last read may have passed the limit without filling the
    // buffer.
    if (have > limit)
        return std::unexpected(tooLarge);
    bytes.resize(have);
    return std::optional<QByteArray>(std::move(bytes));
}

bool saveStoreFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!Folders::makePrivateFolder(folder)) {
        *error = QStringLiteral("the folder %1 could not be made").arg(folder);
        return false;
    }
    return writeFileAtomically(path, bytes, error);
}

QString setAsideWithNotice(const QString& path, const QString& reason)
{
    const QFileInfo file(path);
    const QString aside = setAsideUnreadable(path);
    // The values go into one arg() call, so that a "%1" inside a file name is not taken for a
    // placeholder.
    if (!aside.isEmpty())
        return QStringLiteral("“%1” could not be read (%2). Vornhelm started without it and kept "
                              "the file as “%3” in %4.")
            .arg(file.fileName(), reason, QFileInfo(aside).fileName(), file.absolutePath());
    return QStringLiteral("“%1” in %2 could not be read (%3), and it could not be set aside. "
                          "Vornhelm started without it; the file will be replaced at the next save.")
        .arg(file.fileName(), file.absolutePath(), reason);
}

QString saveFailedNotice(const QString& path, const QString& reason)
{
    const QFileInfo file(path);
    return QStringLiteral("Vornhelm could not save “%1” in %2 (%3). Changes made now will "
                          "be lost when Vornhelm quits.")
        .arg(file.fileName(), file.absolutePath(),
             reason.isEmpty() ? QStringLiteral("the disk may be full") : reason);
}
