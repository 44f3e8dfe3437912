#pragma once

#include "core/files/clients/RemoteError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// The SFTP version 3 wire format: packet types, field encoding, the receiving side's frame splitter
// and the reply checks that every operation shares. Pure values: no I/O, no threads.
namespace sftp {

enum PacketType : quint8 {
    fxpInit = 1,
    fxpVersion = 2,
    fxpOpen = 3,
    fxpClose = 4,
    fxpRead = 5,
    fxpWrite = 6,
    fxpLstat = 7,
    fxpFstat = 8,
    fxpSetstat = 9,
    fxpFsetstat = 10,
    fxpOpendir = 11,
    fxpReaddir = 12,
    fxpRemove = 13,
    fxpMkdir = 14,
    fxpRmdir = 15,
    fxpRealpath = 16,
    fxpStat = 17,
    fxpRename = 18,
    fxpStatus = 101,
    fxpHandle = 102,
    fxpData = 103,
    fxpName = 104,
    fxpAttrs = 105,
};

enum StatusCode : quint32 {
    fxOK = 0,
    fxEOF = 1,
    fxNoSuchFile = 2,
    fxPermissionDenied = 3,
    fxFailure = 4,
};

enum AttributeFlag : quint32 {
    attrSize = 0x1,
    attrUidGid = 0x2,
    attrPermissions = 0x4,
    attrAcModTime = 0x8,
    attrExtended = 0x80000000,
};

enum OpenFlag : quint32 {
    fxfRead = 0x1,
    fxfWrite = 0x2,
    fxfAppend = 0x4,
    fxfCreat = 0x8,
    fxfTrunc = 0x10,
};

// The longest frame accepted from a server: the largest READ reply a client asks for (256 KiB of data)
// with room for its header. Anything longer is a broken or hostile peer.
inline constexpr quint32 maxFrameLength = 256 * 1024 + 1024;

void appendUInt32(QByteArray& out, quint32 value);
void appendUInt64(QByteArray& out, quint64 value);
void appendString(QByteArray& out, const QByteArray& bytes);
void appendString(QByteArray& out, const QString& text);
// A whole frame: length, type, payload.
QByteArray frame(quint8 type, const QByteArray& payload);

struct Attributes
{
    std::optional<quint64> size;
    std::optional<quint32> uid;
    std::optional<quint32> gid;
    std::optional<quint32> permissions;
    std::optional<quint32> atime;
    std::optional<quint32> mtime;

    bool operator==(const Attributes&) const = default;
};

// A read position over a received payload. Reads past the end give nothing and do not move.
struct Reader
{
    QByteArray data;
    qsizetype pos = 0;

    std::optional<quint32> readUInt32();
    std::optional<QString> readString();
    std::optional<QByteArray> readData();
    Attributes readAttributes();
};

// One reply: its type and a reader positioned after the request id.
struct Packet
{
    quint8 type = 0;
    Reader reader;
};

// The `status` error of a STATUS reply (code 4 when absent).
SFTPError statusError(const Packet& packet);
// The handle of a HANDLE reply; a STATUS reply (even with code 0) or any other type fails.
std::expected<QByteArray, SFTPError> expectHandle(const Packet& packet);
// Succeeds for a STATUS reply with code 0 only.
std::expected<void, SFTPError> expectStatusOK(const Packet& packet);

// Cuts the byte stream from the server into frames. Bytes of an unfinished frame wait for the rest.
class FrameSplitter
{
public:
    struct Frame
    {
        quint8 type = 0;
        QByteArray payload;
    };

    struct Result
    {
        // The complete frames, in order.
        QList<Frame> frames;
        // A frame of length 0 or longer than maxFrameLength: the stream cannot be trusted from there
        // on (the frames before it are still good).
        std::optional<SFTPError> error;
    };

    // Adds bytes and takes out every complete frame.
    Result feed(const QByteArray& bytes);
    qsizetype buffered() const { return m_buffer.size() - m_start; }

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

} // namespace sftp
