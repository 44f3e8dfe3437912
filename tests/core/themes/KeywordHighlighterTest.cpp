#include "core/themes/KeywordHighlighter.h"
#include "KeywordReference.h"
#include "ManualWaitScheduler.h"

#include "core/platform/Defaults.h"
#include "core/session/DemoTransport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The colour sequence around one match, as the screen receives it.
QByteArray coloured(const QByteArray& sgr, const QByteArray& text)
{
    return "\x1b[" + sgr + "m" + text + "\x1b[22;39m";
}

const QByteArray kRed = "91";
const QByteArray kOrange = "38;5;208";
const QByteArray kYellow = "93";
const QByteArray kGreen = "1;92";

class KeywordHighlighterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};

    QByteArray run(const QByteArray& chunk) { return highlightKeywords(chunk, defaults); }
};

// The demo switch's replies to its show commands, as a tab receives them, and a line with letters
// that match ASCII words case-insensitively.
QByteArray demoOutput()
{
    const auto clock = std::make_shared<ManualWaitScheduler>();
    auto t = makeTransport<DemoTransport>(clock);
    QByteArray out;
    t->onData = [&out](const QByteArray& b) { out += b; };
    t->onClose = [](const QString&) {};
    t->start(200, 50);
    clock->advance(DemoTransport::replyDelayMs);
    for (const char* line :
         {"enable\r", "show interfaces status\r", "show logging\r", "show version\r", "show running-config\r",
          "show vlan brief\r", "show ip interface brief\r", "show interfaces Gi1/0/1\r"}) {
        t->send(line);
        for (int i = 0; i < 10; ++i) {
            clock->advance(DemoTransport::replyDelayMs);
            t->send(" "); // past any pager
        }
    }
    return out + "Kelvin \u212A ok, \u017Ftate state, \u00e9t\u00e9 up, %LINK-3-UPDOWN\r\n";
}

} // namespace

TEST(KeywordHighlighter, WordListsSplitAtCommasAndTrimBlanks)
{
    EXPECT_EQ(splitKeywordList(" core-sw1 ,  , \tGi1/0/24 "), (QStringList {"core-sw1", "Gi1/0/24"}));
    EXPECT_EQ(splitKeywordList(QString::fromUtf8("a\u00A0b\u00A0,c")),
              (QStringList {QString::fromUtf8("a\u00A0b"), "c"}));
    EXPECT_TRUE(splitKeywordList("").isEmpty());
    EXPECT_EQ(highlightColorKey("red"), "highlightRed");
    EXPECT_EQ(highlightColorKey("green"), "highlightGreen");
    EXPECT_EQ(highlightColorKey("blue"), "");
}

TEST(KeywordHighlighter, DefaultWordsComeFromTheCompiledInResource)
{
    const auto words = loadDefaultKeywords();
    for (const char* w : {"down", "err-disabled", "error"})
        EXPECT_TRUE(words.value("critical").contains(w)) << w;
    for (const char* w : {"up", "connected"})
        EXPECT_TRUE(words.value("good").contains(w)) << w;
    EXPECT_FALSE(words.value("major").isEmpty());
    EXPECT_FALSE(words.value("minor").isEmpty());
}

TEST(KeywordHighlighter, DefaultWordResourceFormat)
{
    EXPECT_TRUE(parseDefaultKeywords("not json").isEmpty());
    EXPECT_TRUE(parseDefaultKeywords("[\"down\"]").isEmpty());
    const auto words
        = parseDefaultKeywords(R"({"critical": ["down"], "major": ["a", 1], "minor": "x", "extra": ["y"]})");
    EXPECT_EQ(words.value("critical"), QStringList {"down"});
    EXPECT_TRUE(words.value("major").isEmpty());
    EXPECT_TRUE(words.value("minor").isEmpty());
    EXPECT_TRUE(words.value("good").isEmpty());
    EXPECT_FALSE(words.contains("extra"));
}

TEST_F(KeywordHighlighterTest, SwitchReadsOnlyABooleanAsOff)
{
    EXPECT_TRUE(keywordHighlightingEnabled(defaults));
    defaults.set("highlightKeywords", "false");
    EXPECT_TRUE(keywordHighlightingEnabled(defaults));
    defaults.set("highlightKeywords", 0);
    EXPECT_TRUE(keywordHighlightingEnabled(defaults));
    defaults.set("highlightKeywords", false);
    EXPECT_FALSE(keywordHighlightingEnabled(defaults));
    EXPECT_EQ(run("Gi1/0/1 is down\r\n"), "Gi1/0/1 is down\r\n");
}

TEST_F(KeywordHighlighterTest, SeverityTags)
{
    struct Case
    {
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {"%LINK-3-UPDOWN: x", coloured(kOrange, "%LINK-3-UPDOWN") + ": x"},
        {"%SYS-2-MALLOCFAIL", coloured(kRed, "%SYS-2-MALLOCFAIL")},
        {"%SW_MATM-4-MACFLAP_NOTIF", coloured(kYellow, "%SW_MATM-4-MACFLAP_NOTIF")},
        {"%ETHPORT-5-IF_DOWN_CFG_CHANGE", "%ETHPORT-5-IF_DOWN_CFG_CHANGE"},
        {"%SYS-5-CONFIG_I", "%SYS-5-CONFIG_I"},
        {"%link-3-updown", "%link-3-updown"},
        // Several facility parts joined by "-".
        {"%ILPOWER-7-DETECT-4-X", coloured(kYellow, "%ILPOWER-7-DETECT-4-X")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.in), c.out) << c.in.toStdString();
}

TEST_F(KeywordHighlighterTest, WordBoundariesAndCase)
{
    defaults.set("highlightRed", "failed, oops");
    struct Case
    {
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {"OOPS Oops oops",
         coloured(kRed, "OOPS") + " " + coloured(kRed, "Oops") + " " + coloured(kRed, "oops")},
        {"oopsy oops-free pre-oops oops_1 1oops", "oopsy oops-free pre-oops oops_1 1oops"},
        {"(oops):oops/oops.",
         "(" + coloured(kRed, "oops") + "):" + coloured(kRed, "oops") + "/" + coloured(kRed, "oops") + "."},
        // Word characters are Unicode letters, not only ASCII.
        {"éoops oopsé", "éoops oopsé"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.in), c.out) << c.in.toStdString();
}

TEST_F(KeywordHighlighterTest, LongestWordWinsAndLiteralWordsMatchAsTyped)
{
    defaults.set("highlightYellow", "err, err-disabled, Gi1/0/24, a+b, (x)");
    EXPECT_EQ(run("port err-disabled"), "port " + coloured(kRed, "err-disabled"));
    EXPECT_EQ(run("Gi1/0/24 a+b aab (x)"),
              coloured(kYellow, "Gi1/0/24") + " " + coloured(kYellow, "a+b") + " aab "
                  + coloured(kYellow, "(x)"));
    defaults.set("highlightYellow", "err");
    // Listed alone, "err" does not match inside a longer word joined with "-".
    EXPECT_EQ(run("err err-x"), coloured(kYellow, "err") + " err-x");
}

TEST_F(KeywordHighlighterTest, EarlierRulesWinOverlapsAndTouchingMatchesBothColour)
{
    defaults.set("highlightGreen", "boom, (a), (b), LINK");
    defaults.set("highlightRed", "boom");
    EXPECT_EQ(run("boom"), coloured(kRed, "boom"));
    EXPECT_EQ(run("(a)(b)"), coloured(kGreen, "(a)") + coloured(kGreen, "(b)"));
    // A word inside a severity tag is never coloured on its own.
    EXPECT_EQ(run("%LINK-3-DOWN"), coloured(kOrange, "%LINK-3-DOWN"));
}

TEST_F(KeywordHighlighterTest, EscapesAndInvalidUtf8PassUnchanged)
{
    const QByteArray cases[] = {
        "\x1b[32mdown\x1b[0m", "Gi1 down \x1b]0;title\x07", "down \xff\xfe",
        "down \xc3", // a character split at the chunk's end
        "\xa9 is down", // its other half at the start of the next chunk
        "down \xed\xa0\x80", // an encoded surrogate
        "down \xc0\xaf", // an overlong form
    };
    for (const QByteArray& c : cases)
        EXPECT_EQ(run(c), c) << c.toHex().toStdString();
}

TEST_F(KeywordHighlighterTest, SplitChunksAndNonAsciiText)
{
    // A keyword split across chunks stays uncoloured in both.
    EXPECT_EQ(run("Gi1 is do"), "Gi1 is do");
    EXPECT_EQ(run("wn\r\n"), "wn\r\n");
    // Text around matches keeps its characters, including ones outside the basic plane.
    EXPECT_EQ(run("état 😀 down ü"), "état 😀 " + coloured(kRed, "down") + " ü");
    // Nothing to colour: the very same bytes, BOM included.
    EXPECT_EQ(run("\xef\xbb\xbfplain"), "\xef\xbb\xbfplain");
    EXPECT_EQ(run("\xef\xbb\xbf"
                  "down"),
              "\xef\xbb\xbf" + coloured(kRed, "down"));
    EXPECT_EQ(run(""), "");
}

TEST_F(KeywordHighlighterTest, RulesFollowTheWordListsAtTheNextChunk)
{
    EXPECT_EQ(run("zork"), "zork");
    defaults.set("highlightGreen", "zork");
    EXPECT_EQ(run("zork"), coloured(kGreen, "zork"));
    defaults.set("highlightGreen", "");
    EXPECT_EQ(run("zork"), "zork");
    const QList<HighlightRule>& rules = highlightRules(defaults);
    EXPECT_EQ(&rules, &highlightRules(defaults)) << "cached while the lists stay the same";
    EXPECT_EQ(rules.size(), 7);
}

TEST_F(KeywordHighlighterTest, PathologicalInputStaysFast)
{
    // Tag-like runs and long lines without any blank must not make the expressions backtrack
    // without end (the test binary's time limit catches that).
    defaults.set("highlightRed", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab");
    QByteArray tag;
    while (tag.size() < 4000)
        tag += "%A-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5-5";
    const QByteArray words(4096, 'a');
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(run(tag), tag);
        EXPECT_EQ(run(words), words);
    }
}

TEST_F(KeywordHighlighterTest, DemoOutputInAnyChunksMatchesTheFullRulesOnEveryChunk)
{
    // Chunks of one byte take the quick way out almost always, large ones the full rules: both
    // must give exactly what running every rule on every chunk gives.
    const QByteArray demo = demoOutput();
    ASSERT_TRUE(demo.contains("connected") && demo.contains("%LINK-3-UPDOWN")) << demo.toStdString();
    for (const char* userWords : {"", "k, \u00e9t\u00e9, state, x, Gi1/0/1, 10.0"}) {
        defaults.set("highlightGreen", QString::fromUtf8(userWords));
        for (const qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(100), qsizetype(64 << 10)}) {
            QByteArray ours;
            QByteArray reference;
            for (qsizetype at = 0; at < demo.size(); at += size) {
                ours += run(demo.mid(at, size));
                reference += referenceHighlight(demo.mid(at, size), defaults);
            }
            EXPECT_EQ(ours, reference) << "chunks of " << size << ", user words: " << userWords;
            if (size == 1 && *userWords)
                EXPECT_NE(ours, demo) << "one-letter words colour single bytes";
        }
    }
}

TEST_F(KeywordHighlighterTest, ChunksLaidEndToEndColourAsEachOnItsOwn)
{
    // Held output reaches the screen in one piece: its colours must be each chunk's own (none
    // across a chunk end), empty chunks and chunks shorter than any word included.
    const QByteArray demo = demoOutput().left(12000);
    const auto spans = [](const std::vector<TerminalHighlight>& highlights) {
        QList<std::tuple<qsizetype, qsizetype, uint32_t, bool>> out;
        for (const TerminalHighlight& h : highlights)
            out.append({h.start, h.end, h.foreground.packed, h.bold});
        return out;
    };
    for (const char* userWords : {"", "x, Gi1/0/1"}) {
        defaults.set("highlightGreen", QString::fromUtf8(userWords));
        uint32_t seed = 7;
        std::vector<uint16_t> ends;
        std::vector<TerminalHighlight> expected;
        std::vector<TerminalHighlight> one;
        for (qsizetype at = 0; at < demo.size();) {
            seed = seed * 1664525u + 1013904223u;
            const qsizetype size
                = std::min<qsizetype>(demo.size() - at, (seed >> 8) % 5 == 0 ? 0 : (seed >> 12) % 90);
            keywordHighlights(demo.mid(at, size), defaults, one);
            for (TerminalHighlight h : one) {
                h.start += at;
                h.end += at;
                expected.push_back(h);
            }
            at += size;
            if (at < demo.size())
                ends.push_back(uint16_t(at));
        }
        std::vector<TerminalHighlight> together;
        keywordHighlights(demo, ends, defaults, together);
        EXPECT_EQ(spans(together), spans(expected)) << "user words: " << userWords;
        EXPECT_FALSE(together.empty());
    }
}

TEST_F(KeywordHighlighterTest, SaysAsciiWithoutEscapeOnlyWhereEveryByteIs)
{
    // The screen trusts a true and skips its own look at the bytes: a chunk with ESC or a byte
    // from 0x80 anywhere, even in a block's last bytes or in a held chunk too short to scan,
    // must never be reported clean.
    const QByteArray line = "Gi1/0/1 is down, line protocol is up\r\n";
    const QByteArray longLine = line.repeated(3); // past the first 64-byte block
    struct Case
    {
        QByteArray bytes;
        std::vector<uint16_t> ends;
        bool clean;
    };
    const std::vector<Case> cases = {
        {line, {}, true},
        {longLine, {}, true},
        {longLine + "x", {}, true},
        {longLine + "\x1b", {}, false},
        {longLine + "\xc3\xa9", {}, false},
        {"\x1b[1m" + line, {}, false},
        {line.left(20) + "\x80" + line.mid(20), {}, false},
        {line + line, {uint16_t(line.size())}, true},
        {line + "\x1b" + line, {uint16_t(line.size()), uint16_t(line.size() + 1)}, false},
        {line + "\xe2\x82\xac", {uint16_t(line.size())}, false},
        {line + line,
         {uint16_t(line.size()), uint16_t(line.size())},
         false}, // an empty chunk is not looked at
    };
    std::vector<TerminalHighlight> highlights;
    for (const Case& c : cases) {
        EXPECT_EQ(keywordHighlights(c.bytes, c.ends, defaults, highlights), c.clean) << c.bytes.toStdString();
        if (c.ends.empty()) {
            EXPECT_EQ(keywordHighlights(c.bytes, defaults, highlights), c.clean) << c.bytes.toStdString();
        }
    }
    defaults.set("highlightKeywords", false);
    EXPECT_FALSE(keywordHighlights(line, defaults, highlights));
    EXPECT_FALSE(keywordHighlights(line, {}, defaults, highlights));
}

TEST_F(KeywordHighlighterTest, WideAndNarrowScansColourAlike)
{
    // Where the processor has AVX2 the chunks are scanned with it; the SSE2 scan other processors
    // take must colour every chunk the same, at every length around the 64-byte blocks, under
    // words that begin with each kind of byte the scan tells.
    setKeywordScanWide(true);
    if (!setKeywordScanWide(true))
        GTEST_SKIP() << "no AVX2 here";
    // Words and tags next to one another and to every kind of byte.
    const QList<QByteArray> pieces
        = {"up", "Down", "FAIL", "failed", "%LINK-3-UPDOWN", "%A-0-B", "9", "_", "-", " ", "\r\n", ".",
           "x",  "10.0", "_ab",  "-cd",    "%foo",           "#z",     "#", "a", "%", "0"};
    uint32_t seed = 99;
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (const char* userWords : {"", "x, 10.0, _ab, -cd, %foo, #z"}) {
        defaults.set("highlightGreen", QString::fromUtf8(userWords));
        for (int i = 0; i < 3000; ++i) {
            QByteArray chunk;
            while (chunk.size() < i % 200)
                chunk += pieces[qsizetype(next() % pieces.size())];
            if (i % 50 == 0)
                chunk.insert(qsizetype(next() % (chunk.size() + 1)), next() % 2 ? "\x1b" : "\xc3\xa9");
            setKeywordScanWide(true);
            const QByteArray wide = run(chunk);
            setKeywordScanWide(false);
            EXPECT_EQ(run(chunk), wide) << chunk.toStdString();
        }
    }
    setKeywordScanWide(true);
}

TEST_F(KeywordHighlighterTest, AsciiChunksMatchTheFullRulesForTrickyTagsAndWords)
{
    // Plain ASCII output is matched on its bytes; pieces that probe every edge of the tag grammar,
    // the look-arounds, case, the longest word and overlaps between rules, joined at random,
    // must colour exactly as the expressions do.
    const QByteArray pieces[] = {
        "%LINK-3-UPDOWN",
        "%A-1-B-2-C",
        "%A-3-B-4-C-3-D",
        "%ILPOWER-7-DETECT-4-X",
        "%A--3-B",
        "%A-3-",
        "%-3-A",
        "%A-3-b",
        "%A-33-B",
        "%A-3-B%C-4-D",
        "%%A-0-B",
        "%A_1-2-_",
        "x%SYS-2-X",
        "%a-3-B",
        "%A-3-B-",
        "down",
        "DOWN",
        "Down",
        "up",
        "uP",
        "ok",
        "err-disabled",
        "err-disabledx",
        "administratively down",
        "administratively  down",
        "timed out",
        "notconnect",
        "connected",
        "disconnected",
        "crc",
        "CRC-",
        "flap",
        "flapping",
        "zork",
        "Zork%",
        "%zork",
        "a+b",
        "k",
        "K",
        "s",
        "10.0",
        "x-",
        "-",
        "_",
        "1",
        " ",
        "  ",
        "\r\n",
        "\t",
        ".",
        ",",
        "(",
        ")",
        ":",
        "/",
        "%",
        "ab",
        "",
    };
    const char* wordLists[][3] = {
        {"", "", ""},
        {"zork, %zork, Zork%, %.", "flap, a+b", "k, s, up"},
        {"down x, x", "1, _1, -", "ok ok, o"},
    };
    uint32_t seed = 20261217;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& lists : wordLists) {
        defaults.set("highlightRed", lists[0]);
        defaults.set("highlightYellow", lists[1]);
        defaults.set("highlightGreen", lists[2]);
        for (int i = 0; i < 3000; ++i) {
            QByteArray chunk;
            const int count = int(next() % 9);
            for (int p = 0; p < count; ++p)
                chunk += pieces[(next() >> 8) % std::size(pieces)];
            ASSERT_EQ(run(chunk), referenceHighlight(chunk, defaults))
                << "chunk \"" << chunk.toStdString() << "\" with words " << lists[0] << " | " << lists[1]
                << " | " << lists[2];
        }
    }
}

// A settings file may hold any character; a word that begins with NUL is no ASCII start the byte
// matcher can look for, yet the expression finds it.
TEST_F(KeywordHighlighterTest, AWordBeginningWithNulColoursAsTheExpressionDoes)
{
    defaults.set("highlightGreen", QString(QChar(0)) + "x");
    for (const QByteArray& chunk :
         {QByteArray("\0x y", 4), QByteArray("a \0x", 4), QByteArray(64, '\0') + QByteArray("\0x", 2)}) {
        EXPECT_NE(run(chunk), chunk) << chunk.toPercentEncoding().toStdString();
        EXPECT_EQ(run(chunk), referenceHighlight(chunk, defaults)) << chunk.toPercentEncoding().toStdString();
    }
}

// NUL before digits stays NUL: not the start of an octal escape taking the digits along. Non-ASCII
// text goes to the expressions, ASCII to the byte matcher; both colour the word as typed.
TEST_F(KeywordHighlighterTest, NulBeforeDigitsInAWordIsMatchedAsTyped)
{
    defaults.set("highlightGreen", QString("U0") + QChar(0) + "71");
    const QByteArray word("U0\0"
                          "71",
                          5);
    const struct
    {
        QByteArray in, out;
    } cases[] = {
        {"at " + word, "at " + coloured(kGreen, word)},
        {"\xc3\xa9 " + word, "\xc3\xa9 " + coloured(kGreen, word)},
        {"\xc3\xa9 U09", "\xc3\xa9 U09"}, // "\071" read as octal is "9"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.in), c.out) << c.in.toPercentEncoding().toStdString();
        EXPECT_EQ(run(c.in), referenceHighlight(c.in, defaults)) << c.in.toPercentEncoding().toStdString();
    }
}

TEST_F(KeywordHighlighterTest, MatchesAroundEveryPlaceOfTheFirstWordsColourAsTheExpressionsDo)
{
    // A run of word characters or a tag may begin, end or go on anywhere in the chunk, across
    // the places where it is looked at eight and sixty-four bytes at a time.
    const QByteArray tails[] = {"down", "up ok", "%LINK-3-UPDOWN: x", "err-disabled-down", "x%SYS-2-Y"};
    for (const char pad : {' ', 'x', '-', '%', '1'}) {
        for (const QByteArray& tail : tails) {
            for (int before = 0; before <= 140; ++before) {
                const QByteArray chunk = QByteArray(before, pad) + tail + QByteArray(before % 9, pad);
                ASSERT_EQ(run(chunk), referenceHighlight(chunk, defaults)) << chunk.toStdString();
            }
        }
    }
}
