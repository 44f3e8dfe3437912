/*
 * Hands the bytes to write() and moves on by what each call took, until none are left.
 */
#include "core/platform/WriteAll.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // One call asks for at most 1 GiB; 3 GiB need three or more.
        const ssize_t written = ::write(fd, at, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}
