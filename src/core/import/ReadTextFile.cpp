#include "core/import/ReadTextFile.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole files, and a byte-order mark is content here: it is stripped by the rules below.
constexpr auto kFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::optional<QByteArray> readRegularFile(const QString& path)
{
    // Non-blocking, so that a named pipe chosen by mistake cannot hold the import up.
    Descriptor file {::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat status
    { };
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size >= maxTextFileBytes)
        return std::nullopt;
    // One byte more than the size tells a file that has grown since.
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= maxTextFileBytes)
                return std::nullopt;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxTextFileBytes));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

std::optional<QString> decodeUtf16(QByteArrayView bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, kFlags);
    QString text = decoder(bytes);
    // An odd byte at the end, or a surrogate without its partner, is no UTF-16.
    if (decoder.hasError() || bytes.size() % 2 != 0 || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> readTextFile(const QString& path)
{
    const auto bytes = readRegularFile(path);
    if (!bytes)
        return std::nullopt;
    return decodeTextFile(*bytes);
}

std::optional<QString> decodeTextFile(QByteArrayView view)
{
    if (view.startsWith("\xFF\xFE"))
        return decodeUtf16(view.sliced(2), QStringDecoder::Utf16LE);
    if (view.startsWith("\xFE\xFF"))
        return decodeUtf16(view.sliced(2), QStringDecoder::Utf16BE);
    QStringDecoder utf8(QStringDecoder::Utf8, kFlags);
    QString text = utf8(view);
    if (utf8.hasError())
        text = QString::fromLatin1(view);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
