#include "core/session/LogRenderer.h"

#include "EscapeReference.h"
#include "core/session/AnsiEscapes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString E = QStringLiteral("\x1b");

// Everything a renderer writes for these chunks, the unfinished line included.
QString renderAll(const QStringList& chunks)
{
    LogRenderer r;
    QString out;
    for (const QString& c : chunks)
        out += r.feed(c);
    return out + r.takeLine();
}

} // namespace

TEST(StripAnsiEscapes, RemovesTheThreeFormsAndKeepsOtherEscapes)
{
    const std::pair<QString, QString> cases[] = {
        {E + "[1;32mgreen" + E + "[0m text", "green text"},
        {"a" + E + "]0;window title\x07" + "b", "ab"},
        {"a" + E + "]8;;http://x" + E + "\\link" + E + "]8;;" + E + "\\b", "alinkb"},
        {"a" + E + "]0;never ended", "a" + E + "]0;never ended"},
        {E + "(B" + E + ")0" + E + "=" + E + ">" + E + "7" + E + "8" + E + "M" + E + "c" + "x", "x"},
        {E + "[?25l" + E + "[2J" + E + "[1 q" + E + "[>0c" + "x", "x"},
        {E + "Zkept", E + "Zkept"},
        {E + "[12", E + "[12"},
        // Removing an operating-system command can complete a control sequence around it.
        {E + E + "]0;t\x07[31mX", "X"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stripANSIEscapes(in), out) << in.toStdString();
}

// Random runs of sequence pieces, stripped in one go and a character at a time, against three
// passes over the whole text.
TEST(StripAnsiEscapes, MatchesThreePassesOverTheWhole)
{
    const QStringList pieces
        = {E, "[", "]", "\x07", "\\", "(", "B", "7", "1;3", "!", " ", "m", "x", "Z", "\n"};
    uint32_t seed = 99;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(next() % 24);
        for (int i = 0; i < length; ++i)
            text += pieces[next() % pieces.size()];
        const QString expected = escapeReference::strip(text);
        EXPECT_EQ(stripANSIEscapes(text), expected) << text.toStdString();
        EscapeStripper stripper;
        QString out;
        for (const QChar c : std::as_const(text))
            stripper.strip(QStringView(&c, 1), out);
        stripper.finish(out);
        EXPECT_EQ(out, expected) << text.toStdString();
    }
}

TEST(LogRenderer, LineEditingLeavesTheFinalState)
{
    const std::pair<QStringList, QString> cases[] = {
        {{"Copying 10%\rCopying 55%\rCopying 100%\r\n"}, "Copying 100%\n"},
        {{"Progress 100%\rDone\r\n"}, "Doneress 100%\n"},
        {{"shw\b\bhow run\r\n"}, "show run\n"},
        {{"\b\bab\r\n"}, "ab\n"},
        {{"   \r\n", "text   \t\r\n"}, "\ntext\n"},
        {{QString("a\x07") + QChar(0) + "b\n"}, "ab\n"},
        {{"tab\there\n"}, "tab\there\n"},
        {{"😀x\b\by\n"}, "yx\n"},
        // Long runs over a line of pairs, and pairs over a long line: a character for a character.
        {{"😀😀😀😀😀ab\rcdefghijkl\r\n"}, "cdefghijkl\n"},
        {{"abcdefghijkl\r😀😀😀😀😀\r\n"}, "😀😀😀😀😀fghijkl\n"},
        {{"core-sw1#"}, "core-sw1#"},
    };
    for (const auto& [chunks, out] : cases)
        EXPECT_EQ(renderAll(chunks), out) << chunks.join("|").toStdString();
}

TEST(LogRenderer, OnlyCompletedLinesLeaveAChunk)
{
    LogRenderer r;
    EXPECT_EQ(r.feed(QStringLiteral("first\r\nsec")), "first\n");
    EXPECT_EQ(r.feed(QStringLiteral("ond\r\n")), "second\n");
    EXPECT_EQ(r.feed(QStringLiteral("prompt# ")), "");
    EXPECT_EQ(r.takeLine(), "prompt#");
    EXPECT_EQ(r.takeLine(), "");
}

TEST(LogRenderer, EscapeSequencesSplitAtAnyPointNeverReachTheLog)
{
    const QString text = "a" + E + "[1;32mgreen" + E + "[0m " + E + "]0;title\x07" + "x" + E + "(By\r\n";
    for (qsizetype at = 0; at <= text.size(); ++at)
        EXPECT_EQ(renderAll({text.left(at), text.mid(at)}), "agreen xy\n") << at;
    // Byte by byte.
    QStringList singles;
    for (const QChar c : text)
        singles << QString(c);
    EXPECT_EQ(renderAll(singles), "agreen xy\n");
}

TEST(LogRenderer, AnUnfinishedEscapeIsHeldBackOnlySoFar)
{
    // An operating-system command that never ends reaches the log as text when the log ends.
    const QString longOsc = E + "]0;" + QString(80, 'a');
    EXPECT_EQ(renderAll({longOsc, "\n"}), E + "]0;" + QString(80, 'a') + "\n");
    // A short one is held and completed by the next chunk.
    EXPECT_EQ(renderAll({"x" + E + "]0;ti", "tle\x07y\n"}), "xy\n");
    // One that grows past what is held is text from there on, wherever it is cut.
    const QString huge = E + "]0;" + QString(LogRenderer::longestHeld + 10, 'a') + "\x07z\n";
    const QString kept = E + "]0;" + QString(LogRenderer::longestHeld + 10, 'a') + "z\n";
    EXPECT_EQ(renderAll({huge}), kept);
    EXPECT_EQ(renderAll({huge.left(100), huge.mid(100)}), kept);
    const QString params = E + "[" + QString(LogRenderer::longestHeld + 1, '1') + "mq\n";
    EXPECT_EQ(renderAll({params.left(3), params.mid(3)}), params);
}

// The stripper's rounds join pieces around a removed sequence; a cut anywhere must give what the
// whole gives.
TEST(LogRenderer, CutsGiveWhatTheWholeGives)
{
    const std::pair<QString, QString> cases[] = {
        {E + E + "[7[7@\n", "@\n"},
        {"a" + E + "]0;title" + E + "\\b\n", "ab\n"},
        {E + E + "]0;t\x07[31mX\n", "X\n"},
        {E + "]0;t" + E + "[1mx" + E + "(" + E + "(Bz\n", E + "]0;tx" + E + "(z\n"},
        {E + "[12" + E + "Zq\n", E + "[12" + E + "Zq\n"},
        {E + "[1!5mk" + E + "[1!" + E + "7\n", "k" + E + "[1!\n"},
        {"done" + E, "done" + E},
        {"x" + E + "]t" + E, "x" + E + "]t" + E},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(renderAll({text}), lines) << text.toStdString();
        for (qsizetype at = 1; at < text.size(); ++at)
            EXPECT_EQ(renderAll({text.left(at), text.mid(at)}), lines) << text.toStdString() << " at " << at;
        QStringList singles;
        for (const QChar c : text)
            singles << QString(c);
        EXPECT_EQ(renderAll(singles), lines) << text.toStdString();
        // The stripper on its own, the same way.
        EscapeStripper pieces;
        QString out;
        for (const QString& c : std::as_const(singles))
            pieces.strip(c, out);
        pieces.finish(out);
        EXPECT_EQ(out, stripANSIEscapes(text)) << text.toStdString();
    }
}

// Random line editing (overwrites after CR and BS, characters of two UTF-16 units, trailing blanks)
// against a model that keeps the line as a list of whole characters, whole and cut at random.
TEST(LogRenderer, RandomEditingMatchesACharacterModel)
{
    const QStringList alphabet = {"a", "b", " ", "\t", "\r", "\n", "\b", "\x07", "😀", "ü"};
    uint32_t seed = 12345;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 300; ++round) {
        QString text;
        QStringList line;
        qsizetype column = 0;
        QString expected;
        const auto trimmed = [](QStringList chars) {
            while (!chars.isEmpty() && chars.last().front().isSpace())
                chars.removeLast();
            return chars.join(QString());
        };
        const int length = int(next() % 60);
        for (int i = 0; i < length; ++i) {
            const QString& c = alphabet[next() % alphabet.size()];
            text += c;
            if (c == "\r") {
                column = 0;
            } else if (c == "\n") {
                expected += trimmed(line) + "\n";
                line.clear();
                column = 0;
            } else if (c == "\b") {
                column = std::max<qsizetype>(column - 1, 0);
            } else if (c != "\x07") {
                if (column < line.size())
                    line[column] = c;
                else
                    line.append(c);
                ++column;
            }
        }
        expected += trimmed(line);
        // Between characters: a pair cut in two is two characters to the renderer.
        qsizetype cut = text.isEmpty() ? 0 : qsizetype(next() % text.size());
        if (cut > 0 && text.at(cut).isLowSurrogate())
            --cut;
        EXPECT_EQ(renderAll({text}), expected) << text.toStdString();
        EXPECT_EQ(renderAll({text.left(cut), text.mid(cut)}), expected)
            << text.toStdString() << " at " << cut;
    }
}

// ASCII fed as bytes must give, in UTF-8, the lines the same text gives, however it is cut and
// whatever text came before (a line begun with other characters, an escape sequence held).
TEST(LogRenderer, AsciiBytesGiveWhatTheTextGives)
{
    const std::pair<QString, QByteArray> cases[] = {
        {"", "plain line\r\nsecond\nthird  \t\r\n\r\n\n   \r\nlast"},
        {"", "Copying 10%\rCopying 100%\r\nshw\b\bhow\r\n\b\bab\r\nx\r\r\ny\x07z\n"},
        {"", "Progress 100%  \rDone\r\nx\r\ry\rlonger run\r\n10%\r20%\b5\r\n1\r2\r\x1b[K3\n"},
        {"", "a\x1b[1;32mgreen\x1b[0m \x1b]0;title\x07x\x1b(By\r\nplain after\r\n"},
        {"", "\x1b]0;a title\nwith a line feed\x07kept\r\n\x1b[12"},
        {"", "tab\there\x0b\x0c\r\nform\x1c\x1f\r\nwide run of text that is longer than sixteen bytes\r\n"},
        // Lines edited in their bytes: prompts in colour, pagers rubbed out, sequences the
        // stripper keeps as text or joins with what is around them.
        {"", "\x1b[1;32mcore-sw1#\x1b[0m show\r\n --More-- \b\b\b\b\b   \b\b\bGi1/0/1  up\r\n"},
        {"",
         QByteArray("a\x1b[ qb\x1b[!pc\x1b[?25ld\x1b[>1;2;3 @e\x1b[[f") + '\0'
             + "g\x07\r\n\x1b[1 2m\r\n\x1b[12\r\n"},
        {"",
         "\x1b\x1b[m7x\r\n\x1b[\x1b[mA\r\n\x1b[\b\r\n\x1b"
         "c\x1b[0mz\r\n\x1b]0;t\x07\x1b[0my\r\n"},
        {"", "x\x1b[" + QByteArray(80, '1') + "my\r\n\b\b\bab\rc\x1b[Kd\r\n"},
        // Earlier text left the line begun, or an escape sequence open.
        {"über", "\rab\r\nnext\r\n"},
        {"😀😀", "\b\bx\r\ny\n"},
        {"x\x1b]0;ti", "tle\x07y\r\nz\r\n"},
        {"progress 50%", "\rprogress 100%\r\ndone\r\n"},
    };
    for (const auto& [before, ascii] : cases) {
        LogRenderer whole;
        const QString text = before + QString::fromLatin1(ascii);
        const QString lines = whole.feed(text);
        const QByteArray expected = (lines + '|' + whole.takeLine()).toUtf8();
        for (const qsizetype size : {qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(17), ascii.size()}) {
            LogRenderer r;
            QByteArray out = r.feed(before).toUtf8();
            for (qsizetype at = 0; at < ascii.size(); at += size)
                r.feedAscii(QByteArrayView(ascii).sliced(at, std::min(size, ascii.size() - at)), out);
            out += '|' + r.takeLine().toUtf8();
            EXPECT_EQ(out, expected) << ascii.toStdString() << " in chunks of " << size;
        }
    }
}

// Random output of plain runs, escape pieces and line editing, cut at random, each piece fed as
// bytes or as text at random: the same as the whole as text.
TEST(LogRenderer, AsciiAndTextPiecesMixed)
{
    const QList<QByteArray> alphabet = {"abc",  "  ",  "\t",   "\r",   "\n",
                                        "\r\n", "\b",  "\x07", "\x1b", "[1;3",
                                        "m",    "]0;", "(",    "B",    "0123456789abcdefghij"};
    uint32_t seed = 4242;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 500; ++round) {
        QByteArray ascii;
        const int length = int(next() % 40);
        for (int i = 0; i < length; ++i)
            ascii += alphabet[next() % alphabet.size()];
        LogRenderer whole;
        const QString lines = whole.feed(QString::fromLatin1(ascii));
        const QByteArray expected = (lines + '|' + whole.takeLine()).toUtf8();
        LogRenderer r;
        QByteArray out;
        for (qsizetype at = 0; at < ascii.size();) {
            const qsizetype n = std::min<qsizetype>(1 + next() % 24, ascii.size() - at);
            if (next() % 2)
                r.feedAscii(QByteArrayView(ascii).sliced(at, n), out);
            else
                out += r.feed(QString::fromLatin1(ascii.sliced(at, n))).toUtf8();
            at += n;
        }
        out += '|' + r.takeLine().toUtf8();
        EXPECT_EQ(out, expected) << ascii.toStdString();
    }
}
