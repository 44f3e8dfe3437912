/*
 * Feeds byte streams to SyslogFramer and checks which messages come out and how many bytes stay
 * behind. A stream may mix two framings: a decimal count, a space and that many bytes, or a line
 * ended by a line feed. The framer keeps unfinished input between calls, so the tests cut streams
 * at awkward places and use a new framer for each stream. The last test covers how SyslogReceiver
 * writes a sender's address.
 */
#include "core/monitoring/SyslogFramer.h"
#include "core/monitoring/SyslogReceiver.h"

#include <gtest/gtest.h>

namespace {

// Feeds the bytes cut at every given position and collects what comes out.
QStringList feedInPieces(const QByteArray& bytes, const QList<qsizetype>& cuts)
{
    // One framer takes all the pieces, since the bytes it holds back from one feed must join the
    // next.
    SyslogFramer framer;
    QStringList out;
    qsizetype from = 0;
    // The cuts must ascend and stay within the size, or sliced() would get an invalid range. The
    // last cut is followed by whatever remains.
    for (qsizetype cut : cuts) {
        out += framer.feed(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    out += framer.feed(QByteArrayView(bytes).sliced(from));
    return out;
}

TEST(SyslogFramerTest, CountedFrameAndLineSplitAtEveryByte)
{
    const QByteArray bytes = "5 helloworld\n";
    // The stream has 13 bytes, so this makes 14 runs. Cuts at 0 and 13 also feed an empty piece,
    // which must change nothing.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
        EXPECT_EQ(feedInPieces(bytes, {cut}), (QStringList {"hello", "world"})) << "cut at " << cut;
    // One byte at a time.
    QList<qsizetype> everyByte;
    for (qsizetype i = 1; i < bytes.size(); ++i)
        everyByte.append(i);
    EXPECT_EQ(feedInPieces(bytes, everyByte), (QStringList {"hello", "world"}));
}

TEST(SyslogFramerTest, Framing)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QStringList messages;
        // Bytes still held after the feed, count and space included: "12 abc\n" has only 4 of its
        // 12 bytes, so all 7 wait.
        qsizetype leftOver;
    };
    // Empty frames differ by framing: a count of 0 delivers an empty message, while an empty line
    // delivers none. In the last row 2 takes "ab", 3 takes "cde", the line feed ends "line" and 1
    // takes "x".
    const Case cases[] = {
        {"empty counted frame is delivered", QByteArray("0 "), {""}, 0},
        {"digits and a space are a count even in a line", "12 abc\n", {}, 7},
        {"count then complete", "12 abc\ndefghijk", {"abc\ndefghijk"}, 0},
        {"CR LF, empty lines and CR-only lines", "one\r\n\n\r\r\n\rtwo\r\n", {"one", "two"}, 0},
        {"last line without a line feed waits", "a\nb", {"a"}, 1},
        {"count too long for 64 bits is a line",
         "123456789012345678901234 x\n",
         {"123456789012345678901234 x"},
         0},
        {"huge count waits", "9223372036854775807 abc", {}, 23},
        {"invalid UTF-8 is replaced, not stalled",
         "bad \xff byte\nnext\n",
         {QString::fromUtf8("bad \xEF\xBF\xBD byte"), "next"},
         0},
        {"Latin-1 byte inside a counted frame", "3 a\xe9z", {QString::fromUtf8("a\xEF\xBF\xBDz")}, 0},
        {"multi-byte character", "caf\xc3\xa9\n", {QString::fromUtf8("caf\xc3\xa9")}, 0},
        {"framings can alternate", "2 ab3 cdeline\n1 x", {"ab", "cde", "line", "x"}, 0},
    };
    for (const Case& c : cases) {
        SyslogFramer framer;
        EXPECT_EQ(framer.feed(c.bytes), c.messages) << c.what;
        EXPECT_EQ(framer.buffered(), c.leftOver) << c.what;
    }
}

TEST(SyslogFramerTest, MultiByteCharacterSplitAcrossReads)
{
    const QByteArray bytes = "caf\xc3\xa9 ok\n";
    // The cut after byte 4 separates the two bytes of the accented letter. Decoding each piece by
    // itself would yield replacement characters.
    EXPECT_EQ(feedInPieces(bytes, {4}), QStringList {QString::fromUtf8("caf\xc3\xa9 ok")});
}

TEST(SyslogFramerTest, EndlessFrameIsDroppedAndReadingGoesOn)
{
    SyslogFramer framer;
    const QByteArray chunk(65536, 'x');
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(framer.feed(chunk).isEmpty());
    // 1,310,720 bytes have gone in without a line feed, so the limit holds only if the framer
    // throws data away.
    EXPECT_LE(framer.buffered(), SyslogFramer::maxBuffered);
    // After the cut the stream goes on being framed.
    framer.feed("\n");
    EXPECT_EQ(framer.feed("after\n"), QStringList {"after"});
}

TEST(SyslogFramerTest, ManyLinesInOneLongStreamStayLinear)
{
    // 200,000 short lines fed in odd-sized pieces: a quadratic framer would take minutes here.
    QByteArray stream;
    for (int i = 0; i < 200'000; ++i)
        stream += "<13>line " + QByteArray::number(i) + "\n";
    SyslogFramer framer;
    qsizetype count = 0;
    // Lines rarely end where a piece does, so most seams fall inside a line. The minimum shortens
    // the last piece to what is left.
    for (qsizetype at = 0; at < stream.size(); at += 65'521)
        count
            += framer.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(65'521, stream.size() - at)))
                   .size();
    EXPECT_EQ(count, 200'000);
}

TEST(SyslogReceiverTest, SenderText)
{
    // An IPv4 address mapped into IPv6 is shown in its plain IPv4 form, and a zone after the
    // percent sign is cut off. The text and QHostAddress overloads must agree on this.
    EXPECT_EQ(SyslogReceiver::peerText(QStringLiteral("::ffff:192.0.2.7")), "192.0.2.7");
    EXPECT_EQ(SyslogReceiver::peerText(QStringLiteral("fe80::1%en0")), "fe80::1");
    EXPECT_EQ(SyslogReceiver::peerText(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))), "127.0.0.1");
    EXPECT_EQ(SyslogReceiver::peerText(QHostAddress(QStringLiteral("2001:db8::5"))), "2001:db8::5");
    EXPECT_EQ(SyslogReceiver::peerText(QHostAddress()), "");
}

} // namespace
