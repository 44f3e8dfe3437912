#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

// Cuts the byte stream of one syslog TCP connection into messages: octet-counted frames
// ("<count> <bytes>") and line-feed terminated lines, chosen anew for every frame.
//
// Frames are cut on bytes and each is decoded on its own (invalid UTF-8 replaced), so a bad byte
// never stalls the connection; scanning resumes where it stopped, so framing stays linear in the
// bytes received. Unframed bytes beyond `maxBuffered` are dropped. One per connection, any thread.
class SyslogFramer
{
public:
    static constexpr qsizetype maxBuffered = 1'000'000;

    // The complete messages that the new bytes finish, in order.
    QStringList feed(QByteArrayView bytes);
    // Bytes waiting for the rest of their frame.
    qsizetype buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    // Where the search for a line feed goes on (no line feed before it).
    qsizetype m_scanned = 0;
};
