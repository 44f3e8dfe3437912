/*
 * Checks the SFTP wire layer from bytes up to replies. The append functions and frame() build
 * packets, FrameSplitter cuts a byte stream back into packets, Reader takes fields out of a
 * payload, and the reply checks turn a packet into a value or an error. Encoding is compared with
 * fixed hex, while later tests use the same encoders to build their input, so a fault in an
 * encoder can fail several tests at once.
 */
#include "core/files/clients/SFTPPacket.h"

#include <gtest/gtest.h>

using namespace sftp;

namespace {

QByteArray uint32Bytes(quint32 value)
{
    QByteArray out;
    appendUInt32(out, value);
    return out;
}

// Builds a reply as the checks receive it: the payload starts with the four bytes of ID 7 and the
// reader already stands at offset 4, so the first field read is the start of afterID.
Packet packet(quint8 type, const QByteArray& afterID)
{
    return Packet {type, Reader {uint32Bytes(7) + afterID, 4}};
}

} // namespace

TEST(SFTPPacket, Encoding)
{
    QByteArray out;
    appendUInt32(out, 0x01020304);
    appendUInt64(out, 0x0506070809101112ULL);
    // The count before a string is in bytes, not characters: this one character is c3 a9 in UTF-8,
    // so the count is 2.
    appendString(out, QStringLiteral("é"));
    EXPECT_EQ(out,
              QByteArray::fromHex("01020304"
                                  "0506070809101112"
                                  "00000002c3a9"));
    // The length covers the type byte and the payload but not itself: 1 + 4 = 5.
    EXPECT_EQ(frame(fxpInit, uint32Bytes(3)), QByteArray::fromHex("000000050100000003"));
}

TEST(SFTPPacket, FramesAreSplitAndJoinedAcrossReads)
{
    const QByteArray first = frame(fxpStatus, uint32Bytes(1) + uint32Bytes(0));
    const QByteArray second = frame(fxpHandle, uint32Bytes(2) + QByteArray::fromHex("00000001aa"));
    const QByteArray third = frame(fxpData, uint32Bytes(3) + QByteArray::fromHex("00000000"));

    FrameSplitter splitter;
    // Three bytes of the third frame end inside its four-byte length field, so the splitter has to
    // hold them without knowing yet how long the frame is.
    auto fed = splitter.feed(first + second + third.left(3));
    ASSERT_FALSE(fed.error);
    const auto& frames = fed.frames;
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].type, fxpStatus);
    // The payload comes without length and type but still begins with the request's ID.
    EXPECT_EQ(frames[1].payload, uint32Bytes(2) + QByteArray::fromHex("00000001aa"));
    EXPECT_EQ(splitter.buffered(), 3);

    // The rest one byte at a time: delivered once, with its last byte.
    for (qsizetype i = 3; i < third.size(); ++i) {
        const auto more = splitter.feed(third.mid(i, 1));
        ASSERT_FALSE(more.error);
        // The third frame has 4 + 1 + 8 = 13 bytes, so only the feed at i = 12 completes it.
        EXPECT_EQ(more.frames.size(), i == third.size() - 1 ? 1 : 0) << i;
    }
    EXPECT_EQ(splitter.buffered(), 0);
}

TEST(SFTPPacket, BrokenFramesAreProtocolErrors)
{
    // A length must cover at least the type byte, so zero is refused. The longest allowed length
    // passes with just ten bytes behind it, as the frame is merely incomplete; one more is refused
    // from the length field alone, before any body is there to be buffered.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"zero length", QByteArray::fromHex("00000000"), false},
        {"longest allowed", uint32Bytes(maxFrameLength) + QByteArray(10, 'x'), true},
        {"one byte longer", uint32Bytes(maxFrameLength + 1), false},
        {"hostile length", QByteArray::fromHex("7fffffff"), false},
    };
    for (const auto& c : cases) {
        FrameSplitter splitter;
        const auto fed = splitter.feed(c.bytes);
        EXPECT_EQ(!fed.error, c.ok) << c.name;
        if (fed.error) {
            EXPECT_TRUE(fed.error->errorDescription().startsWith(QStringLiteral("SFTP protocol error: ")))
                << c.name;
        }
    }
}

TEST(SFTPPacket, FramesBeforeABrokenOneAreKept)
{
    FrameSplitter splitter;
    // The good frame and the bad length arrive in one read, and the result carries both the frame
    // and the error. A caller that looks at the error alone would lose the frame.
    const auto fed = splitter.feed(frame(fxpVersion, uint32Bytes(3)) + QByteArray::fromHex("7fffffff65"));
    ASSERT_EQ(fed.frames.size(), 1);
    EXPECT_EQ(fed.frames.first().type, fxpVersion);
    ASSERT_TRUE(fed.error);
}

TEST(SFTPPacket, Reader)
{
    Reader reader {QByteArray::fromHex("00000003616263" // "abc"
                                       "000000ff61"), // a count past the end
                   0};
    EXPECT_EQ(reader.readString(), QStringLiteral("abc"));
    EXPECT_EQ(reader.readData(), std::nullopt);
    // A failed read does not rewind past the count: 7 bytes for "abc" plus 4 for the count give
    // 11. The number read next fails on the single byte left and moves nothing.
    EXPECT_EQ(reader.pos, 11); // after the count field
    EXPECT_EQ(reader.readUInt32(), std::nullopt);
    EXPECT_EQ(reader.pos, 11);

    Reader invalid {QByteArray::fromHex("00000002ff41"), 0};
    // A byte that is not valid UTF-8 becomes U+FFFD and the rest of the string is kept.
    EXPECT_EQ(invalid.readString(), QStringLiteral("\uFFFDA"));

    // Every field.
    Reader all {QByteArray::fromHex("8000000f"
                                    "0000000100000002" // size
                                    "000003e8000003e9" // uid, gid
                                    "000041ed" // permissions
                                    "5f5e10005f5e1001" // atime, mtime
                                    "00000001"
                                    "0000000178"
                                    "0000000179" // one extension pair
                                    "deadbeef"),
                0};
    Attributes attributes = all.readAttributes();
    EXPECT_EQ(attributes.size, 0x100000002ULL);
    EXPECT_EQ(attributes.uid, 1000u);
    EXPECT_EQ(attributes.gid, 1001u);
    EXPECT_EQ(attributes.permissions, 0x41EDu);
    EXPECT_EQ(attributes.atime, 0x5f5e1000u);
    EXPECT_EQ(attributes.mtime, 0x5f5e1001u);
    // This value is found only if readAttributes stepped over the extension pair exactly.
    EXPECT_EQ(all.readUInt32(), 0xdeadbeefu);

    // The flags announce a size, but four of its eight bytes are there. Cut-off attributes read as
    // empty ones, not as an error.
    Reader shortSize {QByteArray::fromHex("0000000100000001"), 0};
    EXPECT_EQ(shortSize.readAttributes(), Attributes());
    Reader tiny {QByteArray::fromHex("000001"), 0};
    EXPECT_EQ(tiny.readAttributes(), Attributes());
}

TEST(SFTPPacket, ReplyChecks)
{
    QByteArray noSuchFile = uint32Bytes(2);
    appendString(noSuchFile, QString());
    QByteArray denied = uint32Bytes(3);
    appendString(denied, QStringLiteral("no way"));
    QByteArray handle;
    // The length is given because the handle starts with a zero byte, which would end a C string.
    appendString(handle, QByteArray("\x00\x01", 2));

    EXPECT_EQ(expectHandle(packet(fxpHandle, handle)).value(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(expectHandle(packet(fxpHandle, QByteArray())).error().errorDescription(),
              QStringLiteral("SFTP protocol error: bad handle"));
    // Code 0 means success, yet without a handle it is still an error to a caller that needs one.
    EXPECT_EQ(expectHandle(packet(fxpStatus, uint32Bytes(0))).error().errorDescription(),
              QStringLiteral("Error 0"));
    EXPECT_EQ(expectHandle(packet(fxpStatus, denied)).error().errorDescription(), QStringLiteral("no way"));
    EXPECT_EQ(expectHandle(packet(fxpData, handle)).error().errorDescription(),
              QStringLiteral("SFTP protocol error: expected handle"));

    EXPECT_TRUE(expectStatusOK(packet(fxpStatus, uint32Bytes(0))).has_value());
    // A status too short to hold its code counts as a failure, never as success.
    EXPECT_EQ(expectStatusOK(packet(fxpStatus, QByteArray())).error().errorDescription(),
              QStringLiteral("Failure"));
    // The server sent an empty message, so the text comes from code 2; a message that is not empty
    // is shown as sent.
    EXPECT_EQ(expectStatusOK(packet(fxpStatus, noSuchFile)).error().errorDescription(),
              QStringLiteral("No such file or folder"));
    EXPECT_EQ(expectStatusOK(packet(fxpData, QByteArray())).error().errorDescription(),
              QStringLiteral("SFTP protocol error: expected status, got 103"));
    EXPECT_EQ(statusError(packet(fxpStatus, denied)), SFTPError::status(3, QStringLiteral("no way")));
}
