#include "core/themes/KeywordHighlighter.h"

#include "core/platform/CpuFeatures.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct Category
{
    const char* name;
    const char* colorKey; // nullptr: no user list
    const char* sgr;
};

// Also the order of the word rules.
constexpr Category kCategories[] = {
    {"critical", "red", "91"},
    {"major", nullptr, "38;5;208"},
    {"minor", "yellow", "93"},
    {"good", "green", "1;92"},
};

// Message tags "%FACILITY-SEVERITY-MNEMONIC"; the facility may have several parts joined by "-".
// Segments cannot hold "-", so backtracking is bounded by the number of segments of one tag.
// The third column: the severity digits the expression takes.
constexpr const char* kSeverityRules[][3] = {
    {"%[A-Z0-9_]+(-[A-Z0-9_]+)*-[0-2]-[A-Z0-9_]+", "91", "012"},
    {"%[A-Z0-9_]+(-[A-Z0-9_]+)*-3-[A-Z0-9_]+", "38;5;208", "3"},
    {"%[A-Z0-9_]+(-[A-Z0-9_]+)*-4-[A-Z0-9_]+", "93", "4"},
};

const QByteArray kReset = QByteArrayLiteral("\x1b[22;39m");

constexpr size_t kMaxRules = std::size(kSeverityRules) + std::size(kCategories);

// "%A-0-A": the shortest text a severity rule matches.
constexpr qsizetype kShortestTag = 6;

// Bit n for the digit n, none for any other byte.
constexpr uint16_t digitBit(uint8_t c)
{
    return c >= '0' && c <= '9' ? uint16_t(1u << (c - '0')) : 0;
}

// What a chunk is scanned with before any decoding.
struct HighlighterScan
{
    // For every rule, the bytes at which one of its matches can begin: ASCII ones, and whether
    // any byte of a multi-byte character can.
    struct Starts
    {
        QByteArray ascii;
        bool nonAscii = false;
    };
    QList<Starts> ruleStarts;
    // No match is shorter than this many characters, so a chunk of fewer bytes holds none.
    qsizetype shortestMatch = 0;

    // ASCII chunks are matched on their bytes in one pass, giving what the expressions give: an
    // ASCII letter matches only ASCII letters there, and word characters are [A-Za-z0-9_].
    // Unusable when a word is not ASCII (its case partners and word characters are Unicode's).
    bool bytesUsable = true;
    // Rules by index: the severity digits of a tag rule (bit n: the digit n), none for a word rule.
    std::array<uint16_t, kMaxRules> tagDigitBits {};
    // Bit r: rule r is a tag rule.
    uint8_t tagRules = 0;
    // Bit r: rule r can begin a match at this byte.
    std::array<uint8_t, 256> startRules {};
    // Bytes that begin a match but are no word character or "-" ("%" of the tags).
    QByteArray loneStarts;
    // The kinds of byte some word begins with (wordStartLetter and so on).
    uint8_t wordStartKinds = 0;
    // The words that begin with a byte (lower case), lower-cased, with their rules: rule by rule,
    // each rule's longest first. One list for all rules: a word start looks only at the words
    // that can begin there.
    struct Word
    {
        QByteArray lower;
        qsizetype rule;
        // Its leading word characters and "-": a match begins a run of exactly so many.
        qsizetype run;
        // Its first 16 bytes (zeros after its end) and a bit for each: compared in one go.
        std::array<uint8_t, 16> head {};
        uint32_t headBits = 0;
    };
    std::array<std::vector<Word>, 128> wordsByFirst;
    // Bit n (the last bit: n of 63 or more): some word of that first byte has a run of n.
    std::array<uint64_t, 128> runsByFirst {};
    // Nibble tables of a byte and the next two, bit b of an entry for words of bucket b (words of
    // one first byte share a bucket): a place is a word's only where all six agree on a bucket, or
    // the first four on one of `shortWords` and the third byte joins no word. Buckets mix, so
    // this only filters.
    struct PairTables
    {
        std::array<uint8_t, 16> firstLow {}, firstHigh {}, secondLow {}, secondHigh {}, thirdLow {},
            thirdHigh {};
        uint8_t shortWords = 0; // buckets with a word of two bytes
    } pairs;
    // "%" begins nothing but a tag, which needs a tag byte after it.
    bool loneTagsOnly = false;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString setting(const Defaults& defaults, const QString& key)
{
    return defaults.string(key).value_or(QString());
}

// Marks the bytes at which `word` can begin a match of a case-insensitive rule.
void markWordStart(const QString& word, HighlighterScan::Starts& starts)
{
    const char16_t first = word.front().unicode();
    // Case-insensitive "k" also matches the Kelvin sign and "s" the long s: both are not ASCII.
    if (first >= 0x80 || first == u'k' || first == u'K' || first == u's' || first == u'S')
        starts.nonAscii = true;
    if (first < 0x80)
        for (const char16_t c : {first, char16_t(QChar::toLower(first)), char16_t(QChar::toUpper(first))})
            if (!starts.ascii.contains(char(c)))
                starts.ascii.append(char(c));
}

qsizetype codePoints(const QString& word)
{
    return word.size() - std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// Word characters and "-": what the word rules' look-arounds refuse next to a match.
constexpr std::array<bool, 256> kJoining = [] {
    std::array<bool, 256> table {};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
    return table;
}();

enum : uint8_t {
    wordStartLetter = 1,
    wordStartDigit = 2,
    wordStartUnderscore = 4,
    wordStartDash = 8,
};

constexpr uint8_t wordStartKind(uint8_t c)
{
    return (c >= '0' && c <= '9')                          ? wordStartDigit
        : c == '_'                                         ? wordStartUnderscore
        : c == '-'                                         ? wordStartDash
        : (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? wordStartLetter
                                                           : 0;
}

constexpr uint64_t runBit(qsizetype run)
{
    return uint64_t(1) << std::min<qsizetype>(run, 63);
}

// Byte pairs in ascending order of first byte fill the buckets in turn, so that neighbours, which
// share a high nibble, share a bucket and let few other bytes through.
void fillPairTables(HighlighterScan& scan)
{
    HighlighterScan::PairTables& t = scan.pairs;
    const auto add = [](std::array<uint8_t, 16>& low, std::array<uint8_t, 16>& high, uint8_t c, uint8_t bit) {
        low[c & 15] |= bit;
        high[c >> 4] |= bit;
    };
    const auto withUpper = [](uint8_t c) {
        return std::array<uint8_t, 2> {c, c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c};
    };
    int firsts = 0;
    for (const auto& words : scan.wordsByFirst)
        firsts += words.empty() ? 0 : 1;
    int rank = 0;
    for (size_t first = 0; first < scan.wordsByFirst.size(); ++first) {
        if (scan.wordsByFirst[first].empty())
            continue;
        const uint8_t bit = uint8_t(1u << (rank++ * 8 / firsts));
        for (const uint8_t c : withUpper(uint8_t(first)))
            add(t.firstLow, t.firstHigh, c, bit);
        for (const HighlighterScan::Word& word : scan.wordsByFirst[first]) {
            if (word.lower.size() < 2) {
                // A one-byte word: any bytes may follow.
                for (size_t n = 0; n < 16; ++n) {
                    t.secondLow[n] |= bit;
                    t.secondHigh[n] |= bit;
                    t.thirdLow[n] |= bit;
                    t.thirdHigh[n] |= bit;
                }
                continue;
            }
            for (const uint8_t c : withUpper(uint8_t(word.lower[1])))
                add(t.secondLow, t.secondHigh, c, bit);
            // A two-byte word: no word character or "-" after it, which the scan checks on its masks.
            if (word.lower.size() == 2)
                t.shortWords |= bit;
            else
                for (const uint8_t c : withUpper(uint8_t(word.lower[2])))
                    add(t.thirdLow, t.thirdHigh, c, bit);
        }
    }
}

// The rules, and in `scan` the bytes a match can begin at and the length of the shortest match.
QList<HighlightRule> buildRules(const Defaults& defaults, HighlighterScan& scan)
{
    QList<HighlightRule> rules;
    scan = HighlighterScan();
    scan.shortestMatch = std::numeric_limits<qsizetype>::max();
    const QMap<QString, QStringList> defaultWords = loadDefaultKeywords();

    const auto appendRule = [&](QRegularExpression re, const char* sgr) {
        re.optimize();
        rules.append({re, QString::fromLatin1(sgr)});
        scan.ruleStarts.append(HighlighterScan::Starts());
    };

    for (const auto& rule : kSeverityRules) {
        QRegularExpression re(QString::fromLatin1(rule[0]));
        if (re.isValid()) {
            appendRule(re, rule[1]);
            scan.ruleStarts.last().ascii = QByteArrayLiteral("%");
            scan.startRules['%'] |= uint8_t(1u << (rules.size() - 1));
            scan.tagRules |= uint8_t(1u << (rules.size() - 1));
            for (const char c : std::string_view(rule[2]))
                scan.tagDigitBits[size_t(rules.size() - 1)] |= digitBit(uint8_t(c));
            scan.shortestMatch = std::min(scan.shortestMatch, kShortestTag);
        }
    }

    for (const Category& category : kCategories) {
        QStringList words;
        if (category.colorKey)
            words = splitKeywordList(
                setting(defaults, highlightColorKey(QString::fromLatin1(category.colorKey))));
        words += defaultWords.value(QString::fromLatin1(category.name));
        if (words.isEmpty())
            continue;
        // Longest first, so that of two words starting at one place the longer is taken.
        std::stable_sort(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        QStringList escaped;
        escaped.reserve(words.size());
        for (const QString& w : std::as_const(words)) {
            // escape() writes NUL as \0, which would take the octal digits after it along.
            QStringList pieces = w.split(QChar(0));
            for (QString& piece : pieces)
                piece = QRegularExpression::escape(piece);
            escaped.append(pieces.join(QStringLiteral("\\x{0}")));
        }
        QRegularExpression re(
            QStringLiteral("(?<![\\w-])(") + escaped.join(QLatin1Char('|')) + QStringLiteral(")(?![\\w-])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (!re.isValid())
            continue;
        appendRule(re, category.sgr);
        const uint8_t bit = uint8_t(1u << (rules.size() - 1));
        // An empty word only ever matches empty text, which is never coloured.
        for (const QString& w : std::as_const(words)) {
            if (w.isEmpty())
                continue;
            markWordStart(w, scan.ruleStarts.last());
            scan.shortestMatch = std::min(scan.shortestMatch, codePoints(w));
            const bool ascii = std::all_of(w.begin(), w.end(), [](QChar c) { return c.unicode() < 0x80; });
            // NUL begins nothing the byte pass looks at (it pads the last bytes with it).
            if (!ascii || w.front().isNull()) {
                scan.bytesUsable = false;
                continue;
            }
            const QByteArray lower = w.toLatin1().toLower();
            // Still longest first: `words` is sorted so.
            const qsizetype run
                = std::find_if(lower.begin(), lower.end(), [](char c) { return !kJoining[uint8_t(c)]; })
                - lower.begin();
            HighlighterScan::Word word {lower, rules.size() - 1, run};
            const qsizetype head = std::min<qsizetype>(lower.size(), qsizetype(word.head.size()));
            std::memcpy(word.head.data(), lower.constData(), size_t(head));
            word.headBits = (uint32_t(1) << head) - 1;
            scan.wordsByFirst[uint8_t(lower.front())].push_back(word);
            scan.wordStartKinds |= wordStartKind(uint8_t(lower.front()));
            scan.runsByFirst[uint8_t(lower.front())] |= runBit(run);
            scan.startRules[uint8_t(lower.front())] |= bit;
            scan.startRules[uint8_t(QChar::toUpper(char16_t(lower.front())))] |= bit;
        }
    }
    for (int c = 1; c < 0x80; ++c)
        if (scan.startRules[size_t(c)] && !kJoining[size_t(c)])
            scan.loneStarts.append(char(c));
    fillPairTables(scan);
    scan.loneTagsOnly = scan.loneStarts == "%" && scan.startRules['%'] == scan.tagRules;
    return rules;
}

// Bit masks of a chunk, bit i of word w standing for byte 64 w + i, and what the chunk holds,
// from one pass. Room reused from chunk to chunk: only the first `words` are the chunk's, the
// rest is left from larger ones (growing alone zero-fills).
struct ByteClasses
{
    size_t words = 0;
    // A word character or "-".
    std::vector<uint64_t> joining;
    // A byte that begins a match without being one ("%").
    std::vector<uint64_t> starts;
    // A byte of a kind some word begins with (with AVX2: a byte that with the next two may begin
    // a word).
    std::vector<uint64_t> wordStarts;
    bool escape = false;
    bool nonAscii = false;

    void setSize(qsizetype bytes)
    {
        words = size_t(bytes + 63) / 64;
        if (joining.size() < words) {
            joining.resize(words);
            starts.resize(words);
            wordStarts.resize(words);
        }
    }
    void keep(qsizetype at, uint64_t joiningBits, uint64_t startBits, uint64_t wordStartBits)
    {
        joining[size_t(at / 64)] = joiningBits;
        starts[size_t(at / 64)] = startBits;
        wordStarts[size_t(at / 64)] = wordStartBits;
    }
};

// The 64 bytes from `at` (and `Reach - 64` more to look ahead at). Blocks that would run past the
// chunk's end are read from a copy of its last `Reach` bytes followed by `Reach` zeros, which are
// none of the bytes the scan looks for: made once a chunk, in copies of a fixed size, so that the
// scan's end costs no calls nor branches on the chunk's length.
template<size_t Reach>
class ChunkEnd
{
public:
    ChunkEnd(const uint8_t* data, qsizetype size)
        : m_data(data)
        , m_size(size)
    {
        std::memset(m_bytes + Reach, 0, Reach);
        if (size >= qsizetype(Reach))
            std::memcpy(m_bytes, data + size - qsizetype(Reach), Reach);
        else
            std::memcpy(m_bytes + Reach - size_t(size), data, size_t(size));
    }
    const uint8_t* blockAt(qsizetype at) const
    {
        const qsizetype left = m_size - at;
        return left >= qsizetype(Reach) ? m_data + at : m_bytes + (qsizetype(Reach) - left);
    }

private:
    const uint8_t* m_data;
    qsizetype m_size;
    alignas(32) uint8_t m_bytes[2 * Reach];
};

#if defined(__x86_64__)
// Thirty-two bytes at a time, for processors that have AVX2: the masks of the SSE2 loop of
// classifyBytes, which is kept for the others, by table look-ups on nibbles; the word starts narrowed
// to bytes that begin a word with the next.
[[gnu::target("avx2")]] inline __m256i nibbleTable(const std::array<uint8_t, 16>& t)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// The buckets of the tables a byte's low and high nibbles agree on.
[[gnu::target("avx2")]] inline __m256i buckets(__m256i v, __m256i low, __m256i high)
{
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// Word characters and "-" by nibbles: bit 0 digits, 1 letters but "Z" and "z", 2 "P" to "Z" and
// "p" to "z", 3 "-", 4 "_".
constexpr std::array<uint8_t, 16> kJoiningByLow
    = {0x05, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x06, 0x02, 0x02, 0x0a, 0x02, 0x12};
constexpr std::array<uint8_t, 16> kJoiningByHigh = {0, 0, 0x08, 0x01, 0x02, 0x14, 0x02, 0x04};

[[gnu::target("avx2")]] void classifyBytesAvx2(const uint8_t* data, qsizetype size,
                                               const HighlighterScan& scan, ByteClasses& bits)
{
    const bool oneLone = scan.loneStarts.size() == 1;
    const __m256i lone0 = _mm256_set1_epi8(scan.loneStarts.isEmpty() ? 0 : scan.loneStarts[0]);
    const __m256i joiningLow = nibbleTable(kJoiningByLow);
    const __m256i joiningHigh = nibbleTable(kJoiningByHigh);
    const __m256i firstLow = nibbleTable(scan.pairs.firstLow);
    const __m256i firstHigh = nibbleTable(scan.pairs.firstHigh);
    const __m256i secondLow = nibbleTable(scan.pairs.secondLow);
    const __m256i secondHigh = nibbleTable(scan.pairs.secondHigh);
    const __m256i thirdLow = nibbleTable(scan.pairs.thirdLow);
    const __m256i thirdHigh = nibbleTable(scan.pairs.thirdHigh);
    const __m256i shortWords = _mm256_set1_epi8(char(scan.pairs.shortWords));
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i zero = _mm256_setzero_si256();
    __m256i escapes = zero;
    __m256i high = zero;
    // Two bytes past the block: the two after a word's first.
    const ChunkEnd<96> end(data, size);
    for (qsizetype at = 0; at < size; at += 64) {
        const uint8_t* block = end.blockAt(at);
        uint64_t notJoining = 0;
        uint64_t lone = 0;
        uint64_t noTriples = 0;
        uint64_t noShortWords = 0;
#pragma GCC unroll 2
        for (int k = 0; k < 2; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * k));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * k + 1));
            const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * k + 2));
            const __m256i low = _mm256_and_si256(v, nibble);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            const __m256i joining = _mm256_and_si256(_mm256_shuffle_epi8(joiningLow, low),
                                                     _mm256_shuffle_epi8(joiningHigh, hi));
            const __m256i first
                = _mm256_and_si256(_mm256_shuffle_epi8(firstLow, low), _mm256_shuffle_epi8(firstHigh, hi));
            // A word's first byte and the next two agree on a bucket: a superset of the places a word
            // begins at, which is all the match pass needs.
            const __m256i pair = _mm256_and_si256(first, buckets(next, secondLow, secondHigh));
            const __m256i triple = _mm256_and_si256(pair, buckets(third, thirdLow, thirdHigh));
            __m256i begins = oneLone ? _mm256_cmpeq_epi8(v, lone0) : zero;
            if (!oneLone)
                for (const char c : scan.loneStarts)
                    begins = _mm256_or_si256(begins, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)));
            escapes = _mm256_or_si256(escapes, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x1b)));
            high = _mm256_or_si256(high, v);
            notJoining |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(joining, zero))))
                << (32 * k);
            lone |= uint64_t(uint32_t(_mm256_movemask_epi8(begins))) << (32 * k);
            noTriples |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(triple, zero))))
                << (32 * k);
            noShortWords |= uint64_t(uint32_t(_mm256_movemask_epi8(
                                _mm256_cmpeq_epi8(_mm256_and_si256(pair, shortWords), zero))))
                << (32 * k);
        }
        // The byte after a two-byte word joins none; the last two bytes' one is in the next block.
        const uint64_t shortWordEnds = (notJoining >> 2) | (uint64_t(3) << 62);
        bits.keep(at, ~notJoining, lone, ~noTriples | (~noShortWords & shortWordEnds));
    }
    bits.escape = _mm256_movemask_epi8(escapes) != 0;
    bits.nonAscii = _mm256_movemask_epi8(high) != 0;
}

// Whether classifyBytes takes the AVX2 loop.
bool& wideScan()
{
    static bool wide = cpuHasAvx2();
    return wide;
}
#endif

// Sixteen bytes at a time where the processor has the instructions (thirty-two with AVX2), byte by
// byte elsewhere.
void classifyBytes(const uint8_t* data, qsizetype size, const HighlighterScan& scan, ByteClasses& bits)
{
    bits.setSize(size);
    qsizetype at = 0;
#if defined(__x86_64__)
    if (wideScan()) {
        classifyBytesAvx2(data, size, scan, bits);
        return;
    }
#endif
#if defined(__SSE2__)
    // ASCII bytes compare the same as signed ones.
    const auto within = [](__m128i v, char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(lo - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(char(hi + 1))));
    };
    const auto kind = [&](uint8_t k) { return _mm_set1_epi8(char((scan.wordStartKinds & k) ? 0xff : 0)); };
    const __m128i letterStarts = kind(wordStartLetter);
    const __m128i digitStarts = kind(wordStartDigit);
    const __m128i underscoreStarts = kind(wordStartUnderscore);
    const __m128i dashStarts = kind(wordStartDash);
    const bool oneLone = scan.loneStarts.size() == 1;
    const __m128i lone0 = _mm_set1_epi8(scan.loneStarts.isEmpty() ? 0 : scan.loneStarts[0]);
    __m128i escapes = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    const ChunkEnd<64> end(data, size);
    for (; at < size; at += 64) {
        const uint8_t* block = end.blockAt(at);
        uint64_t wordChars = 0;
        uint64_t lone = 0;
        uint64_t wordBegins = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
            const __m128i letters = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
            const __m128i digits = within(v, '0', '9');
            const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
            const __m128i dash = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
            const __m128i word = _mm_or_si128(_mm_or_si128(letters, digits), _mm_or_si128(underscore, dash));
            const __m128i begin = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(letters, letterStarts), _mm_and_si128(digits, digitStarts)),
                _mm_or_si128(_mm_and_si128(underscore, underscoreStarts), _mm_and_si128(dash, dashStarts)));
            __m128i begins = oneLone ? _mm_cmpeq_epi8(v, lone0) : _mm_setzero_si128();
            if (!oneLone)
                for (const char c : scan.loneStarts)
                    begins = _mm_or_si128(begins, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
            escapes = _mm_or_si128(escapes, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1b)));
            high = _mm_or_si128(high, v);
            wordChars |= uint64_t(uint16_t(_mm_movemask_epi8(word))) << (16 * k);
            lone |= uint64_t(uint16_t(_mm_movemask_epi8(begins))) << (16 * k);
            wordBegins |= uint64_t(uint16_t(_mm_movemask_epi8(begin))) << (16 * k);
        }
        bits.keep(at, wordChars, lone, wordBegins);
    }
    bits.escape = _mm_movemask_epi8(escapes) != 0;
    bits.nonAscii = _mm_movemask_epi8(high) != 0;
#else
    uint8_t any = 0;
    bool escape = false;
    for (; at < size; at += 64) {
        uint64_t wordChars = 0;
        uint64_t lone = 0;
        uint64_t wordBegins = 0;
        const qsizetype end = std::min(size, at + 64);
        for (qsizetype i = at; i < end; ++i) {
            const uint8_t c = data[i];
            wordChars |= uint64_t(kJoining[c]) << (i - at);
            lone |= uint64_t(scan.startRules[c] && !kJoining[c]) << (i - at);
            wordBegins |= uint64_t((scan.wordStartKinds & wordStartKind(c)) != 0) << (i - at);
            any |= c;
            escape = escape || c == 0x1b;
        }
        bits.keep(at, wordChars, lone, wordBegins);
    }
    bits.escape = escape;
    bits.nonAscii = any >= 0x80;
#endif
}

// Where the run of word characters and "-" from `at` ends.
qsizetype runEndFrom(const ByteClasses& bits, qsizetype at, qsizetype size)
{
    const std::vector<uint64_t>& joining = bits.joining;
    size_t w = size_t(at / 64);
    uint64_t rest = ~joining[w] >> (at % 64);
    if (rest)
        return std::min(size, at + std::countr_zero(rest));
    for (++w; w < bits.words; ++w)
        if (~joining[w])
            return std::min(size, qsizetype(w * 64) + std::countr_zero(~joining[w]));
    return size;
}

constexpr bool isTagByte(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr uint8_t lowerAscii(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}

// One match of a rule in a chunk.
struct Match
{
    qsizetype start;
    qsizetype end;
    qsizetype rule;
};

// The end of the match of a severity rule at a "%" whose segments follow, or -1. A tag is segments of
// [A-Z0-9_] joined by single "-"; the expression's greedy repetition takes the last segment that
// is one of the rule's digits with at least one segment before it and one after it, and the
// whole segment after it.
qsizetype tagMatchEnd(const uint8_t* data, uint16_t digits,
                      const QList<std::pair<qsizetype, qsizetype>>& segments)
{
    for (qsizetype j = segments.size() - 2; j >= 1; --j) {
        const auto [start, end] = segments[j];
        if (end - start == 1 && (digitBit(data[start]) & digits))
            return segments[j + 1].second;
    }
    return -1;
}

#if defined(__SSE2__)
// Whether the 16 bytes at `at`, ASCII letters lower-cased, begin with the word's first 16: one
// compare, where a byte loop would branch on every letter of every candidate.
inline bool sameHead(const uint8_t* at, const HighlighterScan::Word& word)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i upper
        = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    const __m128i lower = _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word.head.data()));
    const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(lower, head)));
    return (same & word.headBits) == word.headBits;
}
#endif

// The matches of every rule in an ASCII chunk without ESC, classified by classifyBytes, in one
// pass; each rule's own matches are those its expression's global match finds: leftmost first,
// then on from the match's end.
void matchBytes(const HighlighterScan& scan, const uint8_t* data, qsizetype size, QList<Match>& matches,
                QList<std::pair<qsizetype, qsizetype>>& segments, const ByteClasses& bits)
{
    std::array<qsizetype, kMaxRules> resume {};
    const uint8_t tagRules = scan.tagRules;
    // Only where a run of word characters and "-" begins with a byte some word begins with, or a
    // byte that is none of them begins a match ("%"): no word match begins right after such a
    // run, nor inside one.
    const std::vector<uint64_t>& joining = bits.joining;
#if defined(__SSE2__)
    const ChunkEnd<16> end16(data, size);
#endif
    uint64_t joiningBefore = 0;
    for (size_t w = 0; w < bits.words; ++w) {
        const uint64_t wordChars = joining[w];
        // A "%" with no tag byte after it begins nothing (the next word's first byte is not known
        // here).
        const uint64_t lone
            = scan.loneTagsOnly ? bits.starts[w] & ((wordChars >> 1) | (uint64_t(1) << 63)) : bits.starts[w];
        uint64_t places = (wordChars & ~((wordChars << 1) | joiningBefore) & bits.wordStarts[w]) | lone;
        joiningBefore = wordChars >> 63;
        for (; places; places &= places - 1) {
            const qsizetype at = qsizetype(w * 64) + std::countr_zero(places);
            const uint8_t c = data[at];
            const uint8_t candidates = scan.startRules[c];
            if (!candidates)
                continue;
            // A tag has a segment right after the "%".
            if (c == '%' && (candidates & tagRules) && at + 1 < size && isTagByte(data[at + 1])) {
                // The segments after the "%": runs of tag bytes, each but the first after one "-".
                segments.clear();
                qsizetype i = at + 1;
                while (true) {
                    const qsizetype start = i;
                    while (i < size && isTagByte(data[i]))
                        ++i;
                    if (i == start)
                        break;
                    segments.append({start, i});
                    if (i < size && data[i] == '-')
                        ++i;
                    else
                        break;
                }
                for (unsigned tags = candidates & tagRules; tags; tags &= tags - 1) {
                    const qsizetype r = std::countr_zero(tags);
                    const qsizetype end = tagMatchEnd(data, scan.tagDigitBits[size_t(r)], segments);
                    if (end > at)
                        matches.append({at, end, r});
                }
            }
            if (!(candidates & ~tagRules) || (at > 0 && kJoining[data[at - 1]]))
                continue;
            const qsizetype run = kJoining[c] ? runEndFrom(bits, at, size) - at : 0;
            if (!(scan.runsByFirst[lowerAscii(c)] & runBit(run)))
                continue;
            // Each rule takes its first (longest) word that matches here; the list is in rule
            // order, so the matches stay in the order the rules' own passes give.
            uint8_t matched = 0;
            for (const HighlighterScan::Word& word : scan.wordsByFirst[lowerAscii(c)]) {
                const uint8_t bit = uint8_t(1u << word.rule);
                if (word.run != run || (matched & bit) || at < resume[size_t(word.rule)])
                    continue;
                const qsizetype end = at + word.lower.size();
                if (end > size || (end < size && kJoining[data[end]]))
                    continue;
                const char* lower = word.lower.constData();
#if defined(__SSE2__)
                bool same = sameHead(end16.blockAt(at), word);
                for (qsizetype i = qsizetype(word.head.size()); i < word.lower.size() && same; ++i)
                    same = lowerAscii(data[at + i]) == uint8_t(lower[i]);
#else
                bool same = true;
                for (qsizetype i = 1; i < word.lower.size() && same; ++i)
                    same = lowerAscii(data[at + i]) == uint8_t(lower[i]);
#endif
                if (same) {
                    matches.append({at, end, word.rule});
                    resume[size_t(word.rule)] = end;
                    matched |= bit;
                }
            }
        }
    }
}

// Bytes of the UTF-8 encoding of valid UTF-16 text.
qsizetype utf8Length(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return n;
}

bool isLowSurrogateAt(const QString& text, qsizetype i)
{
    return i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate();
}

// What the screen's pen becomes for the SGR parameters of a rule (bold, and a foreground as
// "9x", "3x", "38;5;n" or "38;2;r;g;b").
TerminalHighlight penOf(const QString& sgr)
{
    TerminalHighlight pen;
    const QStringList parts = sgr.split(QLatin1Char(';'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const int n = parts[i].toInt();
        if (n == 1)
            pen.bold = true;
        else if (n >= 30 && n <= 37)
            pen.foreground = TerminalColor::makeIndexed(uint8_t(n - 30));
        else if (n >= 90 && n <= 97)
            pen.foreground = TerminalColor::makeIndexed(uint8_t(n - 90 + 8));
        else if (n == 38 && i + 2 < parts.size() && parts[i + 1] == QLatin1String("5")) {
            pen.foreground = TerminalColor::makeIndexed(uint8_t(parts[i + 2].toInt()));
            i += 2;
        } else if (n == 38 && i + 4 < parts.size() && parts[i + 1] == QLatin1String("2")) {
            pen.foreground = TerminalColor::makeRgb(
                uint8_t(parts[i + 2].toInt()), uint8_t(parts[i + 3].toInt()), uint8_t(parts[i + 4].toInt()));
            i += 4;
        }
    }
    return pen;
}

// The switch, the rules and what a chunk is scanned with, kept for one settings object until one
// of the four settings changes. Main thread only, like the settings object it follows.
class HighlighterState
{
public:
    using Scan = HighlighterScan;

    void follow(const Defaults& defaults)
    {
        if (m_defaults == &defaults)
            return;
        QObject::disconnect(m_changed);
        QObject::disconnect(m_destroyed);
        m_defaults = &defaults;
        m_enabled.reset();
        m_rules.reset();
        m_changed = QObject::connect(&defaults, &Defaults::changed, &defaults, [this](const QString& key) {
            if (key == settingKeys::highlightKeywords.name)
                m_enabled.reset();
            else if (key == settingKeys::highlightRed.name || key == settingKeys::highlightYellow.name
                     || key == settingKeys::highlightGreen.name)
                m_rules.reset();
        });
        // Another settings object may later be made at the same address.
        m_destroyed = QObject::connect(&defaults, &QObject::destroyed, &defaults, [this] {
            m_defaults = nullptr;
            m_enabled.reset();
            m_rules.reset();
        });
    }

    bool enabled()
    {
        if (!m_enabled)
            m_enabled = keywordHighlightingEnabled(*m_defaults);
        return *m_enabled;
    }
    const QList<HighlightRule>& rules() { return built().rules; }
    const Scan& scan() { return built().scan; }
    const QByteArray& colourStart(qsizetype rule) { return built().colourStarts[rule]; }
    const TerminalHighlight& pen(qsizetype rule) { return built().pens[rule]; }

    // Room reused from chunk to chunk.
    QList<Match> matches;
    QList<Match> kept;
    QList<Match> merged;
    QList<std::pair<qsizetype, qsizetype>> segments;
    ByteClasses bits;
    // The byte ranges a chunk gets coloured, in order, with their rules.
    QList<Match> spans;
    // Whether the last chunk was classified and found ASCII without ESC.
    bool asciiClean = false;

private:
    struct Built
    {
        QList<HighlightRule> rules;
        QList<QByteArray> colourStarts;
        QList<TerminalHighlight> pens;
        Scan scan;
    };

    // Asked for several times per chunk: the check stays inline, the building does not.
    const Built& built()
    {
        if (!m_rules) [[unlikely]]
            build();
        return *m_rules;
    }

    [[gnu::noinline]] void build()
    {
        m_rules.emplace();
        m_rules->rules = buildRules(*m_defaults, m_rules->scan);
        for (const HighlightRule& rule : std::as_const(m_rules->rules)) {
            m_rules->colourStarts.append("\x1b[" + rule.sgr.toLatin1() + 'm');
            m_rules->pens.append(penOf(rule.sgr));
        }
    }

    const Defaults* m_defaults = nullptr;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
    std::optional<bool> m_enabled;
    std::optional<Built> m_rules;
};

HighlighterState& highlighterState(const Defaults& defaults)
{
    // Never destroyed: the shared settings object may outlive static destruction and still signal.
    static HighlighterState& state = *new HighlighterState;
    state.follow(defaults);
    return state;
}

// The spans of an ASCII chunk without ESC, classified in `state.bits`, matched on its bytes.
void spansOfBytes(const QByteArray& chunk, HighlighterState& state, const HighlighterScan& scan)
{
    const auto* data = reinterpret_cast<const uint8_t*>(chunk.constData());
    const qsizetype size = chunk.size();
    QList<Match>& matches = state.matches;
    matches.clear();
    matchBytes(scan, data, size, matches, state.segments, state.bits);
    if (matches.isEmpty())
        return;
    // Usually no two matches touch the same bytes: they come in order of place, and all are kept.
    bool apart = true;
    for (qsizetype i = 1; i < matches.size() && apart; ++i)
        apart = matches[i].start >= matches[i - 1].end;
    if (apart) {
        state.spans.swap(matches);
        return;
    }

    // Earlier rules win overlaps: a match is kept unless it overlaps a kept match of an earlier
    // rule (a rule's own matches never overlap one another). Each rule's matches are in order, so
    // the kept ones stay in order by merging rule after rule.
    QList<Match>& kept = state.kept;
    QList<Match>& merged = state.merged;
    kept.clear();
    for (qsizetype r = 0; r < qsizetype(kMaxRules); ++r) {
        merged.clear();
        qsizetype k = 0;
        for (const Match& m : std::as_const(matches)) {
            if (m.rule != r)
                continue;
            while (k < kept.size() && kept[k].end <= m.start)
                merged.append(kept[k++]);
            if (k < kept.size() && kept[k].start < m.end)
                continue;
            merged.append(m);
        }
        if (merged.isEmpty())
            continue;
        while (k < kept.size())
            merged.append(kept[k++]);
        kept.swap(merged);
    }

    state.spans.swap(kept);
}

} // namespace

QString highlightColorKey(const QString& colorKey)
{
    if (colorKey == QLatin1String("red"))
        return settingKeys::highlightRed.name;
    if (colorKey == QLatin1String("yellow"))
        return settingKeys::highlightYellow.name;
    if (colorKey == QLatin1String("green"))
        return settingKeys::highlightGreen.name;
    return QString();
}

QStringList splitKeywordList(const QString& text)
{
    QStringList words;
    for (const QStringView piece : QStringView(text).split(QLatin1Char(','))) {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && isBlank(piece.at(begin)))
            ++begin;
        while (end > begin && isBlank(piece.at(end - 1)))
            --end;
        if (end > begin)
            words.append(piece.sliced(begin, end - begin).toString());
    }
    return words;
}

QMap<QString, QStringList> parseDefaultKeywords(const QByteArray& json)
{
    QMap<QString, QStringList> map;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return map;
    const QJsonObject object = doc.object();
    for (const Category& category : kCategories) {
        const QString name = QString::fromLatin1(category.name);
        QStringList words;
        const QJsonValue value = object.value(name);
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            bool allText = true;
            for (const QJsonValue& item : array)
                allText = allText && item.isString();
            if (allText)
                for (const QJsonValue& item : array)
                    words.append(item.toString());
        }
        map.insert(name, words);
    }
    return map;
}

QMap<QString, QStringList> loadDefaultKeywords()
{
    // Only the compiled-in resource: never a file of the working folder.
    QFile file(QStringLiteral(":/keywords-default.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseDefaultKeywords(file.readAll());
}

bool keywordHighlightingEnabled(const Defaults& defaults)
{
    const QVariant value = defaults.object(settingKeys::highlightKeywords.name);
    if (value.typeId() != QMetaType::Bool)
        return settingKeys::highlightKeywords.fallback;
    return value.toBool();
}

bool setKeywordScanWide(bool wide)
{
#if defined(__x86_64__)
    const bool was = wideScan();
    wideScan() = wide && cpuHasAvx2();
    return was;
#else
    return false;
#endif
}

const QList<HighlightRule>& highlightRules(const Defaults& defaults)
{
    return highlighterState(defaults).rules();
}

namespace {

// The byte ranges of `chunk` to colour into `state.spans`; none when highlighting is off or the
// chunk passes unchanged.
void findSpans(const QByteArray& chunk, HighlighterState& state)
{
    state.spans.clear();
    state.asciiClean = false;
    if (!state.enabled())
        return;
    // One look at every byte: a chunk holding ESC passes as it came (the device's colours and
    // cursor moves must reach the screen untouched), and so does one in which no byte can begin a
    // match, which is most small chunks. Rules that cannot match are not run.
    const HighlighterState::Scan& scan = state.scan();
    // A device's colour prompt, its own read, starts with its ESC: no need to look further.
    if (chunk.size() < scan.shortestMatch || chunk.front() == '\x1b')
        return;
    if (scan.bytesUsable) {
        // The same pass tells ESC and bytes from 0x80.
        classifyBytes(reinterpret_cast<const uint8_t*>(chunk.constData()), chunk.size(), scan, state.bits);
        if (state.bits.escape)
            return;
        if (!state.bits.nonAscii) {
            state.asciiClean = true;
            spansOfBytes(chunk, state, scan);
            return;
        }
    } else if (std::memchr(chunk.constData(), 0x1B, size_t(chunk.size()))) {
        return;
    }
    std::array<bool, 256> seen {};
    for (const char c : chunk)
        seen[uint8_t(c)] = true;
    const bool seenNonAscii = std::find(seen.begin() + 0x80, seen.end(), true) != seen.end();
    std::array<bool, kMaxRules> runRule {};
    bool canMatch = false;
    for (qsizetype r = 0; r < scan.ruleStarts.size(); ++r) {
        const HighlighterScan::Starts& starts = scan.ruleStarts[r];
        bool run = starts.nonAscii && seenNonAscii;
        for (qsizetype i = 0; i < starts.ascii.size() && !run; ++i)
            run = seen[uint8_t(starts.ascii[i])];
        runRule[size_t(r)] = run;
        canMatch = canMatch || run;
    }
    if (!canMatch)
        return;

    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return;

    const QList<HighlightRule>& rules = state.rules();
    // Kept ranges by start: end and rule index. They never overlap one another.
    std::map<qsizetype, std::pair<qsizetype, qsizetype>> kept;
    for (qsizetype r = 0; r < rules.size(); ++r) {
        if (!runRule[size_t(r)])
            continue;
        // The text came out of a strict decoder: checking it again for every rule is wasted.
        QRegularExpressionMatchIterator it = rules[r].expression.globalMatch(
            text, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            const qsizetype end = m.capturedEnd();
            if (end <= start)
                continue;
            // The kept range that starts last before `end` is the only one that can overlap.
            auto next = kept.lower_bound(end);
            if (next != kept.begin() && std::prev(next)->second.first > start)
                continue;
            kept.emplace(start, std::pair {end, r});
        }
    }
    // The chunk is valid UTF-8, so its own bytes are the encoding of any part of the text.
    qsizetype at = 0;
    qsizetype atByte = 0;
    for (const auto& [start, value] : kept) {
        const auto [end, r] = value;
        if (isLowSurrogateAt(text, start) || isLowSurrogateAt(text, end))
            continue;
        const qsizetype startByte = atByte + utf8Length(QStringView(text).sliced(at, start - at));
        const qsizetype endByte = startByte + utf8Length(QStringView(text).sliced(start, end - start));
        state.spans.append({startByte, endByte, r});
        at = end;
        atByte = endByte;
    }
}

} // namespace

QByteArray highlightKeywords(const QByteArray& chunk, const Defaults& defaults)
{
    HighlighterState& state = highlighterState(defaults);
    findSpans(chunk, state);
    if (state.spans.isEmpty())
        return chunk;
    QByteArray out;
    out.reserve(chunk.size() + state.spans.size() * 16);
    qsizetype at = 0;
    for (const Match& m : std::as_const(state.spans)) {
        out.append(chunk.constData() + at, m.start - at);
        out += state.colourStart(m.rule);
        out.append(chunk.constData() + m.start, m.end - m.start);
        out += kReset;
        at = m.end;
    }
    out.append(chunk.constData() + at, chunk.size() - at);
    return out;
}

namespace {

// The spans `findSpans` left in `state`, as pens, moved by `offset`.
void appendHighlights(HighlighterState& state, qsizetype offset, std::vector<TerminalHighlight>& out)
{
    for (const Match& m : std::as_const(state.spans)) {
        TerminalHighlight highlight = state.pen(m.rule);
        highlight.start = offset + m.start;
        highlight.end = offset + m.end;
        out.push_back(highlight);
    }
}

} // namespace

bool keywordHighlights(const QByteArray& chunk, const Defaults& defaults, std::vector<TerminalHighlight>& out)
{
    out.clear();
    HighlighterState& state = highlighterState(defaults);
    findSpans(chunk, state);
    appendHighlights(state, 0, out);
    return state.asciiClean;
}

bool keywordHighlights(const QByteArray& bytes, std::span<const uint16_t> chunkEnds, const Defaults& defaults,
                       std::vector<TerminalHighlight>& out)
{
    out.clear();
    HighlighterState& state = highlighterState(defaults);
    if (!state.enabled())
        return false;
    // Chunks too short to hold a match, such as a slow link's single bytes, are passed over here
    // rather than one call each.
    const qsizetype shortest = state.scan().shortestMatch;
    qsizetype from = 0;
    bool clean = true;
    const auto colour = [&](qsizetype end) {
        if (end - from >= shortest) {
            findSpans(from == 0 && end == bytes.size()
                          ? bytes
                          : QByteArray::fromRawData(bytes.constData() + from, end - from),
                      state);
            appendHighlights(state, from, out);
            clean = clean && state.asciiClean;
        } else {
            clean = false;
        }
        from = end;
    };
    for (const uint16_t end : chunkEnds)
        colour(end);
    colour(bytes.size());
    return clean;
}
