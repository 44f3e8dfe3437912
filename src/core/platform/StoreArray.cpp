#include "core/platform/StoreArray.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first buffer; an element larger than what is left doubles it.
constexpr qsizetype kChunk = qsizetype(256) << 10;
// Deeper elements are left to the whole-document parser and its own nesting limit.
constexpr int kMaxDepth = 128;

bool isSpace(char c)
{
    // The whitespace JSON allows between tokens; anything else there declines.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// How many elements like the first the text holds, a quarter over, since the first may be larger
// than most; no guess from a tiny first element, and never more than a guess worth making room for
// at once.
qsizetype guessCount(qint64 size, qsizetype firstElement)
{
    if (size <= 0 || firstElement < 64)
        return 0;
    const qint64 like = size / (firstElement + 1);
    return qsizetype(std::min<qint64>(like + like / 4, 65536));
}

enum class Where {
    beforeArray,
    beforeFirst, // after "[": an element or "]"
    beforeElement, // after ",": an element
    inElement,
    afterElement, // "," or "]"
    afterArray,
};

} // namespace

std::optional<QJsonObject> parseStoreElement(QByteArrayView element)
{
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

StoreArrayRead readStoreArray(const StoreArraySource& source, qint64 limit, const StoreArrayTake& take,
                              qint64 size)
{
    return readStoreArrayText(
        source, limit,
        [&take](QByteArrayView text, qsizetype expected) {
            const std::optional<QJsonObject> element = parseStoreElement(text);
            return element && take(*element, expected);
        },
        size);
}

StoreArrayRead readStoreArrayText(const StoreArraySource& source, qint64 limit,
                                  const StoreArrayTakeText& take, qint64 size)
{
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qsizetype end = 0; // bytes in the buffer
    qsizetype pos = 0; // next byte to look at
    qsizetype elementStart = 0;
    qint64 total = 0;
    bool atEnd = false;
    Where where = Where::beforeArray;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype expected = -1;

    while (true) {
        if (pos == end) {
            if (atEnd)
                break;
            // Bytes before the element being scanned (or before `pos`) are done with.
            const qsizetype keep = where == Where::inElement ? elementStart : pos;
            if (keep > 0) {
                std::memmove(buffer.data(), buffer.constData() + keep, size_t(end - keep));
                end -= keep;
                pos -= keep;
                elementStart -= keep;
            }
            if (end == buffer.size())
                buffer.resize(buffer.size() * 2);
            const qsizetype n = source(buffer.data() + end, buffer.size() - end);
            if (n < 0)
                return StoreArrayRead::declined;
            total += n;
            if (total > limit)
                return StoreArrayRead::declined;
            atEnd = n == 0;
            end += n;
            continue;
        }
        const char* p = buffer.constData();
        switch (where) {
        case Where::beforeArray:
        case Where::beforeFirst:
        case Where::beforeElement:
        case Where::afterElement:
        case Where::afterArray: {
            const char c = p[pos];
            if (isSpace(c)) {
                ++pos;
                continue;
            }
            if (where == Where::beforeArray && c == '[') {
                where = Where::beforeFirst;
            } else if ((where == Where::beforeFirst || where == Where::afterElement) && c == ']') {
                where = Where::afterArray;
            } else if (where == Where::afterElement && c == ',') {
                where = Where::beforeElement;
            } else if ((where == Where::beforeFirst || where == Where::beforeElement) && c == '{') {
                where = Where::inElement;
                elementStart = pos;
                depth = 1;
            } else {
                return StoreArrayRead::declined;
            }
            ++pos;
            continue;
        }
        case Where::inElement:
            break;
        }

        // Inside an element: only strings and brackets matter for finding its end; the parser
        // checks the rest.
        for (; pos < end && depth > 0; ++pos) {
            const char c = p[pos];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                if (++depth > kMaxDepth)
                    return StoreArrayRead::declined;
            } else if (c == '}' || c == ']') {
                --depth;
            }
        }
        if (depth > 0)
            continue; // needs more bytes
        if (expected < 0)
            expected = guessCount(size, pos - elementStart);
        if (!take(QByteArrayView(p + elementStart, pos - elementStart), expected))
            return StoreArrayRead::declined;
        where = Where::afterElement;
    }
    return where == Where::afterArray ? StoreArrayRead::complete : StoreArrayRead::declined;
}

StoreArrayRead readStoreArray(const QString& path, qint64 limit, const StoreArrayTake& take)
{
    return readStoreArrayText(path, limit, [&take](QByteArrayView text, qsizetype expected) {
        const std::optional<QJsonObject> element = parseStoreElement(text);
        return element && take(*element, expected);
    });
}

StoreArrayRead readStoreArrayText(const QString& path, qint64 limit, const StoreArrayTakeText& take)
{
    // Opened as readStoreFile opens a store: never waiting on a FIFO or a device.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? StoreArrayRead::missing : StoreArrayRead::declined;
    struct stat info
    { };
    StoreArrayRead result = StoreArrayRead::declined;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        result = readStoreArrayText(
            [fd](char* to, qsizetype size) -> qsizetype {
                for (;;) {
                    const ssize_t n = ::read(fd, to, size_t(size));
                    if (n < 0 && errno == EINTR)
                        continue;
                    return n;
                }
            },
            limit, take, info.st_size);
    }
    ::close(fd);
    return result;
}
