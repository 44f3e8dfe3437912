/*
 * Cuts two texts into lines and rebuilds them as one list of rows, same, added, removed or
 * changed, with JSON writers for the result. compare() drops noise through numbered(), has
 * matchLines() pair equal lines, then fills the gaps between the pairs, where a removed and an
 * added line may join as changed. matchLines() turns lines into numbers so that Myers compares
 * integers. The pairs must rise on both sides, since compare() walks them once from the top. Rows
 * hold indices into the kept lines, and answer() and changesJson() read the texts back through
 * them.
 */
#include "core/compare/LineDiff.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace LineDiff {

namespace {

// The engine's \s (and \S).
bool isSpace(char16_t c)
{
    // 0x85 is absent, so a word from firstWord() may contain it although isTrimmed() takes it off
    // a line's ends.
    switch (c) {
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x20:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0xfeff:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

// What the engine's String.prototype.trim takes off: \s and NEL.
bool isTrimmed(char16_t c)
{
    return c == 0x85 || isSpace(c);
}

QStringView trimmed(QStringView text)
{
    // Both loops stop where the bounds meet, so a line of nothing but space gives an empty view,
    // which matches none of the phrases in isNoise().
    qsizetype from = 0, to = text.size();
    while (from < to && isTrimmed(text[from].unicode()))
        ++from;
    while (to > from && isTrimmed(text[to - 1].unicode()))
        --to;
    return text.sliced(from, to - from);
}

// \w outside Unicode mode.
bool isWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Case-insensitive as the engine's /i outside Unicode mode: only ASCII letters fold. `word` is lower case.
bool hasAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    // Refusing a position too near the end lets callers pass whatever skipSpaces() returns, the
    // end of the text included.
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        // Folded by hand: full Unicode lower-casing would also turn U+212A, the Kelvin sign, into
        // k and match more than the pattern does.
        char16_t c = text[at + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

// Takes all the spaces and gives none back, as a backtracking \s* could. The result is equal here
// because what the callers look for next (a letter, a digit, a colon) is not a space itself.
qsizetype skipSpaces(QStringView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at].unicode()))
        ++at;
    return at;
}

// /^!\s*PHRASE/i
bool bangThen(QStringView t, QLatin1StringView phrase)
{
    return !t.isEmpty() && t[0] == u'!' && hasAt(t, skipSpaces(t, 1), phrase);
}

// /^Current configuration\s*:\s*\d+\s*bytes/i
bool isConfigurationSize(QStringView t)
{
    const QLatin1StringView head("current configuration");
    if (!hasAt(t, 0, head))
        return false;
    // For "Current configuration : 1234 bytes" the head ends at 21, the colon is at 22, the digits
    // run from 24 to 28 and "bytes" is found at 29.
    qsizetype at = skipSpaces(t, head.size());
    if (at >= t.size() || t[at] != u':')
        return false;
    at = skipSpaces(t, at + 1);
    const qsizetype digits = at;
    while (at < t.size() && t[at] >= u'0' && t[at] <= u'9')
        ++at;
    return at > digits && hasAt(t, skipSpaces(t, at), QLatin1StringView("bytes"));
}

// /(^|\s)uptime(\s+is\b|\s*:)/i
bool isUptime(QStringView t)
{
    const QLatin1StringView word("uptime");
    // Goes on after a failed candidate: in "uptimes and uptime: 5" the word at 0 is followed by
    // "s", and the one at 12 matches.
    for (qsizetype at = 0; at + word.size() <= t.size(); ++at) {
        if (!hasAt(t, at, word) || (at > 0 && !isSpace(t[at - 1].unicode())))
            continue;
        const qsizetype after = at + word.size();
        const qsizetype spaced = skipSpaces(t, after);
        // "is" needs a space before it, while a colon may follow directly. "uptime is 3 weeks"
        // matches; "uptime issues" does not, as a word character follows "is". hasAt() has already
        // proved that spaced + 2 is within the text or at its end.
        if (spaced > after && hasAt(t, spaced, QLatin1StringView("is"))
            && (spaced + 2 == t.size() || !isWordChar(t[spaced + 2].unicode())))
            return true;
        if (spaced < t.size() && t[spaced] == u':')
            return true;
    }
    return false;
}

// Empty for a blank line, which similar() and compare() take as having no word, so two blank lines
// are not similar.
QStringView firstWord(QStringView line)
{
    qsizetype from = 0;
    while (from < line.size() && isSpace(line[from].unicode()))
        ++from;
    qsizetype to = from;
    while (to < line.size() && !isSpace(line[to].unicode()))
        ++to;
    return line.sliced(from, to - from);
}

// At least half of the longer line's characters found in the other, counted with repeats.
bool manyInCommon(QStringView left, QStringView right)
{
    // One counter per UTF-16 unit, kept between calls, so that a call costs time by the two
    // lengths and not by 65536 entries. All counters must be zero on entry.
    thread_local std::unique_ptr<std::array<int, 65536>> counts = std::make_unique<std::array<int, 65536>>();
    std::array<int, 65536>& count = *counts;
    qsizetype common = 0;
    for (const QChar c : left)
        ++count[c.unicode()];
    for (const QChar c : right) {
        // A hit uses up one occurrence from the left. "abca" and "aab" share a, a and b: common is
        // 3, and 6 >= 4 holds.
        int& n = count[c.unicode()];
        if (n > 0) {
            --n;
            ++common;
        }
    }
    // Clearing the left line's units is enough, since the right line lowers counters above zero
    // and raises none.
    for (const QChar c : left)
        count[c.unicode()] = 0;
    // Doubled instead of halved, so nothing is rounded: with lengths 4 and 7, 3 in common give 6
    // and fail, 4 give 8 and pass.
    return 2 * common >= std::max(left.size(), right.size());
}

// Myers' minimal diff with the middle snake, in linear space, as the script makes it (same
// bisection, same order of the two halves), over line numbers.
class Myers
{
public:
    // Keeps references: both lists and the callback must outlive the object.
    Myers(const std::vector<int>& a, const std::vector<int>& b, const Stopped& stopped)
        : m_a(a)
        , m_b(b)
        , m_stopped(stopped)
    { }

    // Matched pairs of indices into a and b; false when stopped.
    bool run(std::vector<std::pair<int, int>>& out)
    {
        struct Task
        {
            // A range to match, or (tail) the pairs (aLo, bLo), (aLo + 1, bLo + 1)… up to aHi.
            bool tail;
            // A tail leaves bHi unused, as both its sides are aHi - aLo long.
            int aLo, aHi, bLo, bHi;
        };
        // An explicit stack in place of recursion, so long lists do not deepen the call stack. The
        // earlier range is popped first, which makes `out` rise in both indices.
        std::vector<Task> tasks {{false, 0, int(m_a.size()), 0, int(m_b.size())}};
        while (!tasks.empty()) {
            Task task = tasks.back();
            tasks.pop_back();
            if (task.tail) {
                for (int i = task.aLo; i < task.aHi; ++i)
                    out.emplace_back(i, task.bLo + (i - task.aLo));
                continue;
            }
            int aLo = task.aLo, aHi = task.aHi, bLo = task.bLo, bHi = task.bHi;
            while (aLo < aHi && bLo < bHi && m_a[aLo] == m_b[bLo])
                out.emplace_back(aLo++, bLo++);
            // The common end is known now, but its pairs must follow those of the middle, so it is
            // kept as a task instead of written at once.
            const int endA = aHi;
            while (aLo < aHi && bLo < bHi && m_a[aHi - 1] == m_b[bHi - 1]) {
                --aHi;
                --bHi;
            }
            // Stack order: the first half, then the second, then the common tail.
            if (endA > aHi)
                tasks.push_back({true, aHi, endA, bHi, 0});
            if (aLo < aHi && bLo < bHi) {
                std::pair<int, int> split;
                if (!bisect(aLo, aHi, bLo, bHi, split)) {
                    // bisect() answers false in two cases. m_stop tells a stop from a middle with
                    // nothing in common, whose tail is already on the stack.
                    if (m_stop)
                        return false;
                    continue;
                }
                // The split is relative to the range, hence the added starts. For a = {1, 2}, b =
                // {2, 1} and split (2, 1), the first half is {1, 2} against {2} and gives the pair
                // (1, 0); the second has no line of a left and gives none.
                tasks.push_back({false, aLo + split.first, aHi, bLo + split.second, bHi});
                tasks.push_back({false, aLo, aLo + split.first, bLo, bLo + split.second});
            }
        }
        return true;
    }

private:
    // The middle snake's point in the range, relative to its start; false when none was found or
    // when stopped (m_stop).
    bool bisect(int aLo, int aHi, int bLo, int bHi, std::pair<int, int>& found)
    {
        const int n = aHi - aLo, m = bHi - bLo;
        // The searches from both ends share the edits, so half of n + m, rounded up, is enough for
        // each. Diagonal k = x - y is stored at off + k, and len leaves room for the neighbour at
        // k + 1.
        const int maxD = (n + m + 1) / 2;
        const int off = maxD, len = 2 * maxD + 2;
        // Shared by every bisection; only the touched entries are reset afterwards.
        if (int(m_v1.size()) < len) {
            // -1 marks a diagonal not reached yet. Later ranges are cut from the first one
            // bisected, so the tables need no further growth within a run.
            m_v1.assign(size_t(len), -1);
            m_v2.assign(size_t(len), -1);
        }
        // f holds the furthest x reached on each diagonal from the start of the range, r the same
        // counted backwards from its end.
        int* f = m_v1.data();
        int* r = m_v2.data();
        const int* a = m_a.data();
        const int* b = m_b.data();
        const int delta = n - m;
        // With an odd difference in length the two paths meet on a forward step, with an even one
        // on a backward step, so one of the two loops does the test.
        const bool front = delta % 2 != 0;
        // Diagonals cut from either end once a path has run off the range. They grow by 2 because
        // k keeps the parity of d.
        int k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        bool got = false;
        int d = 0;
        // Seeds for d = 0, where diagonal 0 reads its neighbour at k + 1 and so starts from x = 0.
        f[off + 1] = 0;
        r[off + 1] = 0;
        for (; d < maxD && !got; ++d) {
            // Asked first at d = 63 and then every 64 steps, so a range of up to 126 lines, both
            // sides together, does not ask at all.
            if ((d & 63) == 63 && m_stopped && m_stopped()) {
                m_stop = true;
                break;
            }
            for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const int k1o = off + k1;
                // Extends whichever neighbour got further: from k + 1 a line of b is skipped and x
                // stays, from k - 1 a line of a is skipped and x grows by one.
                int x1 = (k1 == -d || (k1 != d && f[k1o - 1] < f[k1o + 1])) ? f[k1o + 1] : f[k1o - 1] + 1;
                int y1 = x1 - k1;
                while (x1 < n && y1 < m && a[aLo + x1] == b[bLo + y1]) {
                    ++x1;
                    ++y1;
                }
                f[k1o] = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // The same diagonal as the backward search numbers it. The shift by delta can
                    // leave the table, so the index is checked before the read.
                    const int k2o = off + delta - k1;
                    // r counts from the end, so n - r[k2o] is its place from the start; the paths
                    // overlap once x1 has reached it.
                    if (k2o >= 0 && k2o < len && r[k2o] != -1 && x1 >= n - r[k2o]) {
                        found = {x1, y1};
                        got = true;
                        break;
                    }
                }
            }
            if (got)
                break;
            for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const int k2o = off + k2;
                int x2 = (k2 == -d || (k2 != d && r[k2o - 1] < r[k2o + 1])) ? r[k2o + 1] : r[k2o - 1] + 1;
                int y2 = x2 - k2;
                while (x2 < n && y2 < m && a[aHi - x2 - 1] == b[bHi - y2 - 1]) {
                    ++x2;
                    ++y2;
                }
                r[k2o] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const int k1o = off + delta - k2;
                    if (k1o >= 0 && k1o < len && f[k1o] != -1) {
                        // y comes back from x and the diagonal. For a = {1, 2}, b = {2, 1} at d =
                        // 1 and k2 = -1: x2 is 1, k1o is 3, xf is 2 and yf is 2 + 2 - 3 = 1. As 2
                        // >= 2 - 1, the split is (2, 1).
                        const int xf = f[k1o], yf = off + xf - k1o;
                        if (xf >= n - x2) {
                            found = {xf, yf};
                            got = true;
                            break;
                        }
                    }
                }
            }
            if (got)
                break;
        }
        // Covers the diagonals from -d to d and the seed at off + 1, even when d is 0. A value
        // left behind would pass for a reached diagonal in the next bisection.
        const int from = std::max(0, off - d - 1), to = std::min(len, off + d + 2);
        std::fill(m_v1.begin() + from, m_v1.begin() + to, -1);
        std::fill(m_v2.begin() + from, m_v2.begin() + to, -1);
        return got && !m_stop;
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    const Stopped& m_stopped;
    bool m_stop = false;
    std::vector<int> m_v1;
    std::vector<int> m_v2;
};

// Adds to `ignored` without resetting it, so compare() gets the total of both sides from one
// counter.
QList<Line> numbered(QStringView text, bool ignoreNoise, qint64& ignored)
{
    const QList<QStringView> lines = splitLines(text);
    QList<Line> kept;
    kept.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (ignoreNoise && isNoise(lines[i]))
            ++ignored;
        else
            kept.append({lines[i], i + 1});
    }
    return kept;
}

void appendJsonString(QString& out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append(u'"');
    // Start of the text not copied yet. Plain stretches are copied whole: for a"b, "a" goes out at
    // the quote, then the escape, and "b" after the loop.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(text.sliced(run, i - run));
        run = i + 1;
        switch (c) {
        case u'"':
            out.append(QLatin1StringView("\\\""));
            break;
        case u'\\':
            out.append(QLatin1StringView("\\\\"));
            break;
        case u'\b':
            out.append(QLatin1StringView("\\b"));
            break;
        case u'\f':
            out.append(QLatin1StringView("\\f"));
            break;
        case u'\n':
            out.append(QLatin1StringView("\\n"));
            break;
        case u'\r':
            out.append(QLatin1StringView("\\r"));
            break;
        case u'\t':
            out.append(QLatin1StringView("\\t"));
            break;
        default:
            out.append(QLatin1StringView("\\u00"));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    out.append(text.sliced(run));
    out.append(u'"');
}

// A row as the script's object literal writes it, up to the end of `rn` (a changed row goes on).
void appendRow(QString& out, const Comparison& comparison, const Row& row)
{
    // Indexed by Kind, so the order must stay that of the enum.
    static const QLatin1StringView types[] = {QLatin1StringView("same"), QLatin1StringView("add"),
                                              QLatin1StringView("del"), QLatin1StringView("chg")};
    out.append(QLatin1StringView("{\"type\":\""));
    out.append(types[int(row.kind)]);
    out.append(u'"');
    if (row.left >= 0) {
        out.append(QLatin1StringView(",\"left\":"));
        appendJsonString(out, comparison.left[row.left].text);
    }
    if (row.right >= 0) {
        out.append(QLatin1StringView(",\"right\":"));
        appendJsonString(out, comparison.right[row.right].text);
    }
    if (row.left >= 0) {
        out.append(QLatin1StringView(",\"ln\":"));
        out.append(QString::number(comparison.left[row.left].number));
    }
    if (row.right >= 0) {
        out.append(QLatin1StringView(",\"rn\":"));
        out.append(QString::number(comparison.right[row.right].number));
    }
}

void appendTail(QString& out, const Comparison& comparison)
{
    // Each arg() fills the lowest marker left, so the calls must keep the order of the numbers.
    out.append(QStringLiteral("],\"counts\":{\"added\":%1,\"removed\":%2,\"changed\":%3},\"ignored\":%4}")
                   .arg(comparison.added)
                   .arg(comparison.removed)
                   .arg(comparison.changed)
                   .arg(comparison.ignored));
}

} // namespace

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    if (text.isEmpty())
        return lines;
    lines.reserve(text.count(u'\n') + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        lines.append(text.sliced(start, (end < 0 ? text.size() : end) - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    // Done before the CR is dropped: "a\n" is one line, but "a\n\r" stays two, the second ending
    // up empty. "\n" alone is one empty line.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QStringView& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

bool isNoise(QStringView line)
{
    const QStringView t = trimmed(line);
    // The phrases are tested at the start of the trimmed line, so indentation does not hide them;
    // uptime may stand further in. "ntp clock-period" is 16 long, and a word character at 16, as
    // in "ntp clock-periods", rules the line out.
    return hasAt(t, 0, QLatin1StringView("building configuration")) || isConfigurationSize(t)
        || bangThen(t, QLatin1StringView("last configuration change"))
        || bangThen(t, QLatin1StringView("nvram config last updated"))
        || bangThen(t, QLatin1StringView("time:"))
        || (hasAt(t, 0, QLatin1StringView("ntp clock-period"))
            && (t.size() == 16 || !isWordChar(t[16].unicode())))
        || isUptime(t);
}

bool similar(QStringView left, QStringView right)
{
    // compare() applies this same rule in two parts, the first word by lookup and then
    // manyInCommon(), so a change here has to be made there too.
    const QStringView word = firstWord(left);
    return !word.isEmpty() && word == firstWord(right) && manyInCommon(left, right);
}

std::optional<QList<std::pair<qsizetype, qsizetype>>>
matchLines(const QList<QStringView>& left, const QList<QStringView>& right, const Stopped& stopped)
{
    // Equal texts, equal numbers.
    QHash<QStringView, int> numbers;
    numbers.reserve(left.size() + right.size());
    int count = 0;
    // From 1: a new entry starts at 0.
    auto number = [&](QStringView text) {
        // The hash makes a missing entry 0, which therefore means "not numbered yet".
        int& slot = numbers[text];
        if (slot == 0)
            slot = ++count;
        return slot;
    };
    std::vector<int> leftIds, rightIds;
    leftIds.reserve(size_t(left.size()));
    rightIds.reserve(size_t(right.size()));
    for (const QStringView text : left)
        leftIds.push_back(number(text));
    for (const QStringView text : right)
        rightIds.push_back(number(text));
    // Flags by number, which run from 1 to count, hence the extra entry.
    std::vector<char> inA(size_t(count) + 1), inB(size_t(count) + 1);
    for (const int id : leftIds)
        inA[size_t(id)] = 1;
    for (const int id : rightIds)
        inB[size_t(id)] = 1;
    // A line found on one side only is never matched: leaving it out keeps the diff minimal and
    // makes wholly different listings cheap.
    std::vector<int> a, b;
    // Positions in the full lists for the lines kept in a and b. For left x, p, y and right p, q,
    // y, both a and b are {2, 3}, with indices {1, 2} and {0, 2}; the pairs (0, 0) and (1, 1)
    // become (1, 0) and (2, 2).
    std::vector<qsizetype> aIndex, bIndex;
    for (size_t i = 0; i < leftIds.size(); ++i)
        if (inB[size_t(leftIds[i])]) {
            a.push_back(leftIds[i]);
            aIndex.push_back(qsizetype(i));
        }
    for (size_t i = 0; i < rightIds.size(); ++i)
        if (inA[size_t(rightIds[i])]) {
            b.push_back(rightIds[i]);
            bIndex.push_back(qsizetype(i));
        }
    std::vector<std::pair<int, int>> pairs;
    // nullopt stands for a stop; lists with nothing in common give an empty list instead.
    if (!Myers(a, b, stopped).run(pairs))
        return std::nullopt;
    QList<std::pair<qsizetype, qsizetype>> matched;
    matched.reserve(qsizetype(pairs.size()));
    for (const auto& [i, j] : pairs)
        matched.append({aIndex[size_t(i)], bIndex[size_t(j)]});
    return matched;
}

std::optional<Comparison> compare(QStringView before, QStringView after, bool ignoreNoise,
                                  const Stopped& stopped)
{
    Comparison c;
    c.left = numbered(before, ignoreNoise, c.ignored);
    c.right = numbered(after, ignoreNoise, c.ignored);
    // Same order and length as c.left and c.right, so matched indices fit the rows directly.
    QList<QStringView> leftTexts, rightTexts;
    leftTexts.reserve(c.left.size());
    rightTexts.reserve(c.right.size());
    for (const Line& line : c.left)
        leftTexts.append(line.text);
    for (const Line& line : c.right)
        rightTexts.append(line.text);
    const auto pairs = matchLines(leftTexts, rightTexts, stopped);
    if (!pairs)
        return std::nullopt;
    c.rows.reserve(std::max(c.left.size(), c.right.size()) + pairs->size() / 64);

    // Unmatched lines between two matches: each removed line takes the first similar added line
    // after the previous change, the added lines it passes stay added. Only added lines with the
    // same first word can be similar: they are looked up by it, so that long runs of unlike lines
    // do not test every pair.
    qint64 checks = 0;
    // Works on half-open ranges and returns false when stopped. Pairing moves forward only: for
    // removed X, Y and added Y2, X2, where X is similar to X2, Y2 is written as added, X and X2 as
    // changed, and Y as removed, since Y2 is already behind.
    auto hunk = [&](qsizetype iFrom, qsizetype iTo, qsizetype jFrom, qsizetype jTo) {
        QHash<QStringView, QList<qsizetype>> byWord;
        // Without removed lines there is nothing to pair, and the last loop writes the added ones.
        if (iFrom < iTo)
            for (qsizetype k = jFrom; k < jTo; ++k)
                if (const QStringView word = firstWord(c.right[k].text); !word.isEmpty())
                    byWord[word].append(k);
        qsizetype j = jFrom;
        for (qsizetype i = iFrom; i < iTo; ++i) {
            qsizetype k = jTo;
            const QStringView word = firstWord(c.left[i].text);
            const auto same = word.isEmpty() ? byWord.constEnd() : byWord.constFind(word);
            if (same != byWord.constEnd()) {
                // The indices were appended in rising order, which the binary search relies on. It
                // skips the lines already used or passed, those below j.
                for (auto at = std::lower_bound(same->begin(), same->end(), j); at != same->end(); ++at) {
                    if (manyInCommon(c.left[i].text, c.right[*at].text)) {
                        k = *at;
                        break;
                    }
                    // Counts failed comparisons across all the gaps, so many small ones still come
                    // to ask every 4096.
                    if ((++checks & 4095) == 0 && stopped && stopped())
                        return false;
                }
            }
            if (k == jTo) {
                c.rows.append({Kind::removed, i, -1});
                ++c.removed;
                continue;
            }
            // Added lines before the partner go first, so the rows keep the order of the right
            // side.
            for (; j < k; ++j) {
                c.rows.append({Kind::added, -1, j});
                ++c.added;
            }
            c.rows.append({Kind::changed, i, k});
            ++c.changed;
            j = k + 1;
        }
        // What no removed line took, up to the next match.
        for (; j < jTo; ++j) {
            c.rows.append({Kind::added, -1, j});
            ++c.added;
        }
        return true;
    };
    qsizetype i = 0, j = 0;
    for (const auto& [mi, mj] : *pairs) {
        if (!hunk(i, mi, j, mj))
            return std::nullopt;
        c.rows.append({Kind::same, mi, mj});
        i = mi + 1;
        j = mj + 1;
    }
    // The gap after the last match; without any match it is the whole of both texts.
    if (!hunk(i, c.left.size(), j, c.right.size()))
        return std::nullopt;
    return c;
}

std::optional<QString> answer(const Comparison& comparison, const QStringList& pieces)
{
    // Two pieces are taken per changed row below, so this check keeps the reads within the list,
    // as long as `changed` agrees with the rows.
    if (pieces.size() != 2 * comparison.changed)
        return std::nullopt;
    // Enough for the rows unless many characters need escapes: built once, in place.
    qsizetype size = 128 + comparison.rows.size() * 80;
    for (const Line& line : comparison.left)
        size += line.text.size();
    for (const Line& line : comparison.right)
        size += line.text.size();
    for (const QString& piece : pieces)
        size += piece.size();
    QString out;
    out.reserve(size);
    out.append(QLatin1StringView("{\"rows\":["));
    qsizetype piece = 0;
    for (qsizetype i = 0; i < comparison.rows.size(); ++i) {
        const Row& row = comparison.rows[i];
        if (i > 0)
            out.append(u',');
        appendRow(out, comparison, row);
        if (row.kind == Kind::changed) {
            out.append(QLatin1StringView(",\"lw\":"));
            // Inserted as they are, without escaping: a piece has to be valid JSON by itself.
            out.append(pieces[piece++]);
            out.append(QLatin1StringView(",\"rw\":"));
            out.append(pieces[piece++]);
        }
        out.append(u'}');
    }
    appendTail(out, comparison);
    return out;
}

QString changesJson(const Comparison& comparison)
{
    QString out = QStringLiteral("{\"rows\":[");
    // The row index cannot decide the comma here, because skipped rows may come before the first
    // one written.
    bool first = true;
    for (const Row& row : comparison.rows) {
        if (row.kind == Kind::same)
            continue;
        if (!first)
            out.append(u',');
        first = false;
        appendRow(out, comparison, row);
        out.append(u'}');
    }
    appendTail(out, comparison);
    return out;
}

} // namespace LineDiff
