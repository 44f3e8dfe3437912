#include "core/session/LogRenderer.h"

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
    // An operating-system command longer than the carry reaches the log as text.
    const QString longOsc = E + "]0;" + QString(80, 'a');
    EXPECT_EQ(renderAll({longOsc, "\n"}), E + "]0;" + QString(80, 'a') + "\n");
    // A short one is held and completed by the next chunk.
    EXPECT_EQ(renderAll({"x" + E + "]0;ti", "tle\x07y\n"}), "xy\n");
}
