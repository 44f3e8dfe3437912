#include "core/runmany/RunFileWriter.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pieces in an unnamed file in `folder`, synced; -1 when the system makes no such file or a
// write fails.
int writeUnnamed(const QString& folder, const QList<QByteArrayView>& pieces)
{
#ifdef O_TMPFILE
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Owner only, whatever the umask, as every results file.
    ::fchmod(fd, 0600);
    for (const QByteArrayView piece : pieces) {
        if (!writeAll(fd, piece)) {
            ::close(fd);
            return -1;
        }
    }
    // As a saved file is (a failed sync is no failed write there either).
    ::fdatasync(fd);
    return fd;
#else
    (void)folder;
    (void)pieces;
    return -1;
#endif
}

// The file's bytes read back.
bool readAll(int fd, QByteArray* out)
{
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        return false;
    out->resize(qsizetype(size));
    qsizetype done = 0;
    while (done < out->size()) {
        const ssize_t got = ::pread(fd, out->data() + done, size_t(out->size() - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace

RunFileWriter::RunFileWriter(QString folder)
    : m_folder(std::move(folder))
    , m_thread([this] { run(); })
{ }

RunFileWriter::~RunFileWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    for (const auto& file : m_files)
        if (file->fd >= 0)
            ::close(file->fd);
}

int RunFileWriter::write(Content content)
{
    auto file = std::make_unique<File>();
    file->content = std::move(content);
    int index = 0;
    {
        const std::lock_guard lock(m_mutex);
        index = int(m_files.size());
        m_files.push_back(std::move(file));
        m_queue.push_back(index);
    }
    m_wake.notify_one();
    return index;
}

void RunFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        File& file = *m_files[size_t(m_queue.front())];
        m_queue.pop_front();
        lock.unlock();
        // The main thread leaves a file alone until it is done.
        const int fd = writeUnnamed(m_folder, file.content.pieces);
        // Written: its memory goes now, here, rather than at the run's end on the main thread.
        Content written;
        if (fd >= 0)
            written = std::exchange(file.content, {});
        written = {};
        lock.lock();
        file.fd = fd;
        file.done = true;
        m_written.notify_all();
    }
}

void RunFileWriter::waitFor(int file)
{
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [&] { return m_files[size_t(file)]->done; });
}

RunFileWriter::Placed RunFileWriter::place(int file, const QString& path, QString* error)
{
    waitFor(file);
    File& written = *m_files[size_t(file)];
    if (written.fd < 0)
        return Placed::notWritten;
    const QByteArray name = QFile::encodeName(path);
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(written.fd);
    bool ok = ::linkat(AT_FDCWD, link.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    if (!ok) {
        // No link (no /proc, or the folder is now on another file system): the bytes are copied.
        QByteArray bytes;
        if (readAll(written.fd, &bytes))
            ok = writeFileAtomically(path, bytes, error);
        else if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
    }
    ::close(written.fd);
    written.fd = -1;
    return ok ? Placed::placed : Placed::failed;
}

RunFileWriter::Content RunFileWriter::take(int file)
{
    waitFor(file);
    return std::exchange(m_files[size_t(file)]->content, {});
}
