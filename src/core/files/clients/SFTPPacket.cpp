/*
 * Encodes and decodes SFTP packets. For sending, the append functions build a payload field by
 * field and frame() puts length and type in front. For receiving, FrameSplitter::feed cuts the
 * incoming bytes into frames, a Reader takes the fields out of a payload in order, and the expect
 * functions turn a reply into its value or an SFTPError. Only the splitter keeps state between
 * calls, so it must get the bytes in the order they arrived.
 */
#include "core/files/clients/SFTPPacket.h"

#include <QtEndian>

namespace sftp {

void appendUInt32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendUInt64(QByteArray& out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

void appendString(QByteArray& out, const QByteArray& bytes)
{
    appendUInt32(out, quint32(bytes.size()));
    out.append(bytes);
}

void appendString(QByteArray& out, const QString& text)
{
    appendString(out, text.toUtf8());
}

QByteArray frame(quint8 type, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 5);
    // The length counts the type byte but not its own four bytes: a payload of 10 bytes gives
    // length 11 and a frame of 15 bytes.
    appendUInt32(out, quint32(payload.size() + 1));
    out.append(char(type));
    out.append(payload);
    return out;
}

std::optional<quint32> Reader::readUInt32()
{
    if (data.size() - pos < 4)
        return std::nullopt;
    const quint32 value = qFromBigEndian<quint32>(data.constData() + pos);
    pos += 4;
    return value;
}

std::optional<QByteArray> Reader::readData()
{
    const std::optional<quint32> count = readUInt32();
    if (!count)
        return std::nullopt;
    // The count comes from the peer, so it is checked against the bytes left before it serves as a
    // length. A count of 0 passes and gives an empty array, not nullopt.
    if (quint64(*count) > quint64(data.size() - pos))
        return std::nullopt;
    QByteArray bytes = data.mid(pos, qsizetype(*count));
    pos += qsizetype(*count);
    return bytes;
}

std::optional<QString> Reader::readString()
{
    const std::optional<QByteArray> bytes = readData();
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// Fields carry no tags: each is present only when its flag is set, so the tests below must keep
// the wire order. A block that ends early leaves the remaining fields empty instead of failing.
Attributes Reader::readAttributes()
{
    Attributes attributes;
    const std::optional<quint32> flags = readUInt32();
    if (!flags)
        return attributes;
    if (*flags & attrSize) {
        const std::optional<quint32> high = readUInt32();
        if (high) {
            // The high word comes first: high 1 and low 5 give 4294967301.
            if (const std::optional<quint32> low = readUInt32())
                attributes.size = (quint64(*high) << 32) | *low;
        }
    }
    if (*flags & attrUidGid) {
        attributes.uid = readUInt32();
        attributes.gid = readUInt32();
    }
    if (*flags & attrPermissions)
        attributes.permissions = readUInt32();
    if (*flags & attrAcModTime) {
        attributes.atime = readUInt32();
        attributes.mtime = readUInt32();
    }
    if (*flags & attrExtended) {
        const std::optional<quint32> count = readUInt32();
        // The extension pairs are read only to step over them, so that whatever follows in the
        // payload is read from the right place. The first unreadable pair ends the loop, whatever
        // the count claims.
        for (quint32 i = 0; count && i < *count; ++i) {
            if (!readData() || !readData())
                break;
        }
    }
    return attributes;
}

SFTPError statusError(const Packet& packet)
{
    // A copy of the reader, so the packet keeps its position and can be examined again.
    Reader reader = packet.reader;
    const quint32 code = reader.readUInt32().value_or(fxFailure);
    const QString message = reader.readString().value_or(QString());
    return SFTPError::status(code, message);
}

std::expected<QByteArray, SFTPError> expectHandle(const Packet& packet)
{
    if (packet.type == fxpHandle) {
        Reader reader = packet.reader;
        const std::optional<QByteArray> handle = reader.readData();
        if (!handle)
            return std::unexpected(SFTPError::protocolError(QStringLiteral("bad handle")));
        return *handle;
    }
    if (packet.type == fxpStatus)
        return std::unexpected(statusError(packet));
    return std::unexpected(SFTPError::protocolError(QStringLiteral("expected handle")));
}

std::expected<void, SFTPError> expectStatusOK(const Packet& packet)
{
    if (packet.type != fxpStatus)
        return std::unexpected(
            SFTPError::protocolError(QStringLiteral("expected status, got ") + QString::number(packet.type)));
    const SFTPError error = statusError(packet);
    if (error.code == fxOK)
        return {};
    return std::unexpected(error);
}

FrameSplitter::Result FrameSplitter::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    Result result;
    QList<Frame>& frames = result.frames;
    for (;;) {
        const qsizetype available = m_buffer.size() - m_start;
        if (available < 4)
            break;
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_start);
        // Tested before waiting for the rest, so that an oversized frame is refused from its first
        // four bytes instead of being buffered. m_start stays on the bad length, so a later feed
        // reports the error again.
        if (length == 0 || length > maxFrameLength) {
            result.error = length == 0
                ? SFTPError::protocolError(QStringLiteral("empty packet"))
                : SFTPError::protocolError(QStringLiteral("packet too long (%1 bytes)").arg(length));
            break;
        }
        if (quint64(available) < quint64(length) + 4)
            break;
        Frame frame;
        frame.type = quint8(m_buffer.at(m_start + 4));
        // With length 5 the type is at offset 4, the payload is the 4 bytes from offset 5, and the
        // next frame starts at offset 9.
        frame.payload = m_buffer.mid(m_start + 5, qsizetype(length) - 1);
        frames.append(std::move(frame));
        m_start += qsizetype(length) + 4;
    }
    // Drop what has been taken once it is worth the copy.
    if (m_start > 0 && (m_start == m_buffer.size() || m_start > 1024 * 1024)) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    return result;
}

} // namespace sftp
