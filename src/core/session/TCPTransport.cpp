/*
 * Carries a terminal's bytes over a TCP socket, either raw or as Telnet. After start() the
 * socket's signals drive everything: readAvailable takes chunks, filterTelnet strips and answers
 * the protocol parts in Telnet mode, and the remaining text is emitted. Input goes the other way
 * through send(), which escapes it with encodeTelnet before write(). The Telnet parser's state
 * lives in members, so a sequence may be split between chunks. Remote end, error, timeout and
 * close() each set `m_closed` and drop the socket before emitting the close, so only the first of
 * them is reported.
 */
#include "core/session/TCPTransport.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 readChunk = 65536;
// What the socket takes from the system before its reader has caught up. A peer that floods is
// then read in slices the event loop passes between (the system's own buffer can hold megabytes,
// which would otherwise all be handled in one pass), and waits for the rest.
constexpr qint64 readBufferLimit = readChunk;

// A data byte equal to IAC goes out twice; a single one would start a command at the receiver.
void appendDoubled(QByteArray& out, quint8 byte)
{
    out.append(char(byte));
    if (byte == TCPTransport::IAC)
        out.append(char(byte));
}

} // namespace

// Opens nothing yet. The port is clamped before narrowing: 70000 becomes 65535, and -5 becomes 0,
// which start() refuses.
TCPTransport::TCPTransport(QString host, int port, bool telnet, int connectTimeoutSeconds, QObject* parent)
    : Transport(parent)
    , m_host(std::move(host))
    , m_port(quint16(std::clamp(port, 0, 65535)))
    , m_telnet(telnet)
    , m_connectTimeoutSeconds(connectTimeoutSeconds)
{ }

TCPTransport::~TCPTransport()
{
    // Signals are cut before abort(), which would otherwise call remoteClosed on an object being
    // destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void TCPTransport::start(int cols, int rows)
{
    m_cols = cols;
    m_rows = rows;
    if (m_port == 0) {
        emitClose(QStringLiteral("Invalid port %1").arg(m_port));
        return;
    }
    // A repeated call only updates the stored size, and a transport closed before its start stays
    // closed.
    if (m_socket || m_closed)
        return;
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(readBufferLimit);
    connect(m_socket, &QTcpSocket::connected, this, &TCPTransport::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TCPTransport::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &TCPTransport::remoteClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TCPTransport::socketError);
    // Zero or a negative value sets no timer of our own.
    if (m_connectTimeoutSeconds > 0) {
        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        connect(m_connectTimer, &QTimer::timeout, this,
                [this] { fail(QStringLiteral("Connection failed: Connection timed out")); });
        m_connectTimer->start(m_connectTimeoutSeconds * 1000);
    }
    m_socket->connectToHost(m_host, m_port);
}

void TCPTransport::connected()
{
    // From here on socketError words a failure as a connection error instead of a failed
    // connection.
    m_ready = true;
    if (m_connectTimer)
        m_connectTimer->stop();
    // Sends small writes such as single keystrokes at once instead of gathering them.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    readAvailable();
}

void TCPTransport::readAvailable()
{
    // Socket and flag are tested again on each pass, because dropSocket() may run while a chunk is
    // being handled and clears `m_socket`.
    while (m_socket && !m_closed && m_socket->bytesAvailable() > 0) {
        QByteArray chunk = m_socket->read(readChunk);
        if (chunk.isEmpty())
            return;
        if (m_telnet)
            chunk = filterTelnet(chunk);
        // A chunk of nothing but negotiation leaves no text, and the loop goes on. When emitData
        // returns false, unread bytes stay in the socket's buffer.
        if (!chunk.isEmpty() && !emitData(chunk))
            return;
    }
}

void TCPTransport::remoteClosed()
{
    // Remaining data is delivered before the close is reported; dropSocket() would discard it. The
    // flags are checked afterwards because delivery itself may have closed the transport.
    readAvailable();
    if (m_closed || isReleased())
        return;
    m_closed = true;
    dropSocket();
    emitClose(QStringLiteral("Connection closed by remote host"));
}

void TCPTransport::socketError()
{
    if (!m_socket || m_closed)
        return;
    // The end of the stream is reported by remoteClosed, after the last data.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    // Copied before fail(), which drops the socket the text comes from.
    const QString text = m_socket->errorString();
    fail((m_ready ? QStringLiteral("Connection error: ") : QStringLiteral("Connection failed: ")) + text);
}

void TCPTransport::fail(const QString& message)
{
    if (m_closed)
        return;
    // Set before the close is emitted, so a handler that calls close() in turn finds nothing left
    // to do.
    m_closed = true;
    dropSocket();
    emitClose(message);
}

void TCPTransport::close()
{
    if (m_closed)
        return;
    m_closed = true;
    dropSocket();
    emitClose(QStringLiteral("Disconnected"));
}

void TCPTransport::dropSocket()
{
    if (m_connectTimer)
        m_connectTimer->stop();
    if (!m_socket)
        return;
    // Disconnecting first keeps the signals of abort() from re-entering remoteClosed. Deletion is
    // deferred because this may run inside one of the socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void TCPTransport::write(const QByteArray& bytes)
{
    if (m_socket && !m_closed)
        m_socket->write(bytes);
}

// "a", CR becomes "a", CR, NUL, while CR LF passes unchanged. In binary mode a CR gets no NUL, but
// IAC is still doubled.
QByteArray TCPTransport::encodeTelnet(const QByteArray& bytes, bool binary)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        appendDoubled(out, b);
        // A lone CR is CR NUL on the wire (a CR at the end of a chunk counts as lone).
        if (b == '\r' && !binary && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            out.append('\0');
    }
    return out;
}

void TCPTransport::send(const QByteArray& bytes)
{
    if (m_closed || bytes.isEmpty())
        return;
    // Binary applies to our direction only once the peer's DO has put it in `m_localEnabled`.
    write(m_telnet ? encodeTelnet(bytes, m_localEnabled.contains(optBinary)) : bytes);
}

void TCPTransport::resize(int cols, int rows)
{
    // Stored even when it isn't sent, so a later DO for the window size reports the current
    // values.
    m_cols = cols;
    m_rows = rows;
    if (m_telnet && m_localEnabled.contains(optNAWS))
        sendWindowSize();
}

// Telnet's break command; a raw connection has no equivalent, so nothing is sent there.
void TCPTransport::sendBreak()
{
    if (m_telnet)
        write(QByteArray {"\xff\xf3", 2});
}

// For 80 by 24 the bytes are ff fa 1f 00 50 00 18 ff f0. A width of 255 is sent as 00 ff ff, since
// size bytes are data and need doubling too.
QByteArray TCPTransport::windowSizeReport(int cols, int rows)
{
    const int width = std::clamp(cols, 0, 65535);
    const int height = std::clamp(rows, 0, 65535);
    QByteArray out {"\xff\xfa\x1f", 3};
    appendDoubled(out, quint8(width >> 8));
    appendDoubled(out, quint8(width & 0xff));
    appendDoubled(out, quint8(height >> 8));
    appendDoubled(out, quint8(height & 0xff));
    out.append("\xff\xf0", 2);
    return out;
}

void TCPTransport::sendWindowSize()
{
    write(windowSizeReport(m_cols, m_rows));
}

// Returns only the text of the chunk and writes replies on the way. An IAC that ends one chunk is
// completed by the first byte of the next, since `m_state` persists.
QByteArray TCPTransport::filterTelnet(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    for (const char* p = begin; p < end; ++p) {
        if (m_state == State::data) {
            // Plain data runs up to the next IAC are copied in one piece.
            const void* found = std::memchr(p, IAC, size_t(end - p));
            const char* stop = found ? static_cast<const char*>(found) : end;
            out.append(p, stop - p);
            p = stop;
            if (p == end)
                break;
        }
        const char c = *p;
        const quint8 b = quint8(c);
        switch (m_state) {
        case State::data:
            if (b == IAC)
                m_state = State::iac;
            else
                out.append(c);
            break;
        case State::iac:
            // The four negotiation verbs are consecutive values, so a range test covers them; the
            // option byte follows.
            if (b >= WILL && b <= DONT) {
                m_command = b;
                m_state = State::command;
            } else if (b == SB) {
                m_subBuffer.clear();
                m_state = State::sub;
            } else {
                // A doubled IAC stands for one data byte; other two-byte commands are dropped.
                if (b == IAC)
                    out.append(c);
                m_state = State::data;
            }
            break;
        case State::command:
            m_state = State::data;
            // Updated before the command is handled, so that text earlier in this same chunk
            // counts when an echo offer sets `m_echoHidden`.
            m_textSeen = m_textSeen || !out.isEmpty();
            handleTelnetCommand(m_command, b);
            break;
        case State::sub:
            if (b == IAC)
                m_state = State::subIac;
            else if (m_subBuffer.size() < subBufferLimit)
                m_subBuffer.append(c);
            break;
        case State::subIac:
            if (b == SE) {
                m_state = State::data;
                endSubnegotiation();
            } else {
                // IAC followed by anything but SE doesn't end the block; the second byte is kept,
                // so a doubled IAC is stored once.
                if (m_subBuffer.size() < subBufferLimit)
                    m_subBuffer.append(c);
                m_state = State::sub;
            }
            break;
        }
    }
    m_textSeen = m_textSeen || !out.isEmpty();
    return out;
}

void TCPTransport::endSubnegotiation()
{
    // Answers a request to send the terminal type; other blocks are ignored. The explicit lengths
    // matter because the prefix contains a NUL.
    if (m_subBuffer.size() >= 2 && quint8(m_subBuffer[0]) == optTerminalType && m_subBuffer[1] == 1)
        write(QByteArray {"\xff\xfa\x18\x00", 4} + "XTERM-256COLOR" + QByteArray {"\xff\xf0", 2});
    m_subBuffer.clear();
}

// Accepted options are confirmed only when their state changes. Answering repeats could make both
// ends confirm each other without end.
void TCPTransport::handleTelnetCommand(quint8 command, quint8 option)
{
    auto reply = [this, option](quint8 verb) {
        const char command[3] = {char(IAC), char(verb), char(option)};
        write(QByteArray(command, 3));
    };
    switch (command) {
    case WILL:
        if (option == optEcho || option == optSuppressGoAhead || option == optBinary) {
            if (!m_remoteEnabled.contains(option)) {
                m_remoteEnabled.insert(option);
                // True only if text came before the offer: a prompt followed by WILL echo sets it,
                // an offer made before any text doesn't.
                if (option == optEcho)
                    m_echoHidden = m_textSeen;
                reply(DO);
            }
        } else {
            reply(DONT);
        }
        break;
    case WONT:
        if (option == optEcho)
            m_echoHidden = false;
        // remove() is false for an option that wasn't on, so a repeated WONT gets no answer.
        if (m_remoteEnabled.remove(option))
            reply(DONT);
        break;
    case DO:
        if (option == optNAWS || option == optTerminalType || option == optSuppressGoAhead
            || option == optBinary) {
            if (!m_localEnabled.contains(option)) {
                m_localEnabled.insert(option);
                reply(WILL);
            }
            // Comes after the WILL, and is sent again for a repeated DO although the WILL isn't.
            if (option == optNAWS)
                sendWindowSize();
        } else {
            reply(WONT);
        }
        break;
    case DONT:
        if (m_localEnabled.remove(option))
            reply(WONT);
        break;
    default:
        break;
    }
}
