// The FTP client's parsers: replies read from the control connection (lines, multi-line replies,
// over-long lines), and folder listings read line by line as MLSD or LIST. The first byte chooses.
#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/FTPConnection.h"
#include "core/files/clients/FTPListingParser.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 100000)
        return 0;
    const char* text = reinterpret_cast<const char*>(data) + 1;
    const qsizetype length = qsizetype(size - 1);
    if (data[0] % 2 == 0) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return 0;
        // The whole reply fits into the socket's buffer before anything reads it.
        const bool written = ::write(fds[1], text, size_t(length)) == ssize_t(length);
        ::close(fds[1]);
        FTPConnection connection {FTPConnectionContext {}};
        connection.adoptControl(std::make_unique<FTPChannel>(fds[0]));
        while (written && connection.readReply()) { }
        return 0;
    }
    static const ListingClock clock {QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()),
                                     QTimeZone::utc()};
    const bool mlsd = data[0] & 2;
    for (const QByteArray& line : QByteArray(text, length).split('\n')) {
        const auto entry
            = parseListingLine(QString::fromUtf8(line), mlsd, QStringLiteral("/pub"), 3600, clock);
        if (entry)
            (void)entry->hasSafeName();
    }
    return 0;
}
