#pragma once

#include "core/terminal/TerminalCell.h"

#include <QString>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// A row that scrolled off the screen, kept compactly: its text as UTF-8 (trailing blanks dropped),
// attribute runs, and a per-cell layout only for rows that hold wide characters or combining
// marks. A 200-column row of coloured text costs a few hundred bytes instead of 3,200.
// The runs follow the text in the same block: a flood of coloured output allocates and frees one
// block per line, not two. A line whose runs set no background and no link keeps each run in 8
// bytes (start, flags, foreground) instead of 16: keyword and prompt colours are such runs.
class TerminalLine
{
public:
    struct Run
    {
        uint16_t start = 0; // first cell of the run
        TerminalAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    TerminalLine() = default;
    // `clusterText` turns a cluster cell into its code points (see TerminalCell::isCluster).
    // `spare`, a line about to be dropped, lends its block when the row fits it without much to
    // spare: a full scrollback then takes a line as it drops one and allocates nothing.
    template<typename ClusterText>
    static TerminalLine fromCells(const TerminalCell* cells, int count, bool wrapped,
                                  ClusterText&& clusterText, TerminalLine* spare = nullptr);

    // Writes the row back as `columns` cells (cut or padded with blanks). Clusters are re-stored
    // through `storeCluster`, which takes a std::u32string and returns the cell's char32_t.
    template<typename StoreCluster>
    void toCells(TerminalCell* cells, int columns, StoreCluster&& storeCluster) const;

    std::string_view utf8() const { return {m_data.data(), m_textSize}; }
    QString text() const { return QString::fromUtf8(m_data.data(), qsizetype(m_textSize)); }
    size_t runCount() const { return m_runCount; }
    Run run(size_t index) const
    {
        Run r;
        if (m_fullRuns) {
            std::memcpy(static_cast<void*>(&r), m_data.data() + m_textSize + index * sizeof(Run),
                        sizeof(Run));
            return r;
        }
        ShortRun s;
        std::memcpy(&s, m_data.data() + m_textSize + index * sizeof(ShortRun), sizeof(ShortRun));
        r.start = s.start;
        r.attributes.flags = s.flags;
        r.attributes.foreground = s.foreground;
        return r;
    }
    int cellCount() const { return m_cellCount; }
    bool isWrapped() const { return m_wrapped; }
    void setWrapped(bool wrapped) { m_wrapped = wrapped; }
    // Heap and inline bytes this line holds.
    size_t memoryUsage() const;

private:
    static void appendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80)
            out.push_back(char(c));
        else
            appendMultibyte(out, c);
    }
    static void appendMultibyte(std::string& out, char32_t c);
    // A run with the default background and no link.
    struct ShortRun
    {
        uint16_t start;
        uint16_t flags;
        TerminalColor foreground;
    };
    static_assert(sizeof(ShortRun) == 8);
    static bool isShort(const TerminalAttributes& a) { return a.background.isDefault() && a.link == 0; }
    static size_t runSize(bool fullRuns) { return fullRuns ? sizeof(Run) : sizeof(ShortRun); }
    // Capacity for `bytes` that fills the allocator's chunk (16-byte steps, 8 bytes of header, and
    // the string's terminator), so that a later row a few bytes longer still fits the block.
    static size_t blockCapacity(size_t bytes) { return ((bytes + 1 + 8 + 15) & ~size_t(15)) - 9; }
    // A spare block this much larger than the row is freed rather than kept, to bound memory.
    static constexpr size_t maxSpareSlack = 48;
    // The runs after the text, which is m_data as it stands: run k starts at `startOf(k)` in
    // `attributesOf(k)`. `fullRuns` if any is not short.
    template<typename StartOf, typename AttributesOf>
    void appendRuns(size_t count, bool fullRuns, StartOf&& startOf, AttributesOf&& attributesOf);

    // The text, then m_runCount runs as Run or ShortRun bytes (unaligned: read through run()).
    std::string m_data;
    // Empty for plain rows; else per stored cell: number of code points (low 7 bits), 0x80 if wide.
    std::string m_layout;
    uint32_t m_textSize = 0;
    uint16_t m_runCount = 0;
    uint16_t m_cellCount = 0;
    bool m_wrapped = false;
    bool m_fullRuns = false; // runs stored as Run, not ShortRun
};

template<typename ClusterText>
TerminalLine TerminalLine::fromCells(const TerminalCell* cells, int count, bool wrapped,
                                     ClusterText&& clusterText, TerminalLine* spare)
{
    TerminalLine line;
    line.m_wrapped = wrapped;
    int end = count;
    while (end > 0 && cells[end - 1].ch == U' ' && cells[end - 1].attributes.isPlain())
        --end;

    // Most rows are ASCII in a few attribute runs: one pass into small buffers, then one exact
    // allocation each. Any other row takes the general path below.
    {
        constexpr int maxText = 512;
        constexpr int maxRuns = 32;
        char text[maxText];
        uint16_t starts[maxRuns]; // a run's attributes are those of its first cell
        int runCount = 0;
        bool fullRuns = false;
        TerminalAttributes current;
        int i = 0;
        if (end <= maxText) {
            for (; i < end; ++i) {
                const TerminalCell& cell = cells[i];
                if (cell.ch >= 0x80 || cell.ch == 0)
                    break; // also continuations and clusters (their high bits are set)
                if (!(cell.attributes == current)) {
                    if (runCount == maxRuns)
                        break;
                    starts[runCount++] = uint16_t(i);
                    fullRuns = fullRuns || !isShort(cell.attributes);
                    current = cell.attributes;
                }
                text[i] = char(cell.ch);
            }
        }
        if (i == end) {
            const size_t need = size_t(end) + size_t(runCount) * runSize(fullRuns);
            if (spare && spare->m_data.capacity() >= need && spare->m_data.capacity() <= need + maxSpareSlack)
                line.m_data = std::move(spare->m_data);
            else
                line.m_data.reserve(blockCapacity(need));
            line.m_data.assign(text, size_t(end));
            line.appendRuns(
                size_t(runCount), fullRuns, [&](size_t k) { return starts[k]; },
                [&](size_t k) -> const TerminalAttributes& { return cells[starts[k]].attributes; });
            line.m_cellCount = uint16_t(end);
            return line;
        }
    }

    // First pass: sizes, so that every buffer is allocated once and exactly.
    bool complex = false;
    size_t bytes = 0;
    size_t runs = 0;
    bool shortRuns = true;
    TerminalAttributes current;
    for (int i = 0; i < end; ++i) {
        const TerminalCell& cell = cells[i];
        if (cell.isContinuation()) {
            complex = true;
            continue;
        }
        if (!(cell.attributes == current)) {
            ++runs;
            shortRuns = shortRuns && isShort(cell.attributes);
            current = cell.attributes;
        }
        const char32_t c = cell.ch;
        if (c < 0x80)
            bytes += 1;
        else if (cell.isCluster() || c == 0)
            complex = true;
        else
            bytes += c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::vector<Run> runList;
    runList.reserve(runs);
    const auto listStart = [&](size_t k) { return runList[k].start; };
    const auto listAttributes = [&](size_t k) -> const TerminalAttributes& { return runList[k].attributes; };
    if (!complex) {
        line.m_data.reserve(bytes + runs * runSize(!shortRuns));
        current = TerminalAttributes {};
        for (int i = 0; i < end; ++i) {
            const TerminalCell& cell = cells[i];
            if (!(cell.attributes == current)) {
                runList.push_back({uint16_t(i), cell.attributes});
                current = cell.attributes;
            }
            appendUtf8(line.m_data, cell.ch);
        }
        line.appendRuns(runList.size(), !shortRuns, listStart, listAttributes);
        line.m_cellCount = uint16_t(end);
        return line;
    }

    current = TerminalAttributes {};
    int stored = 0;
    for (int i = 0; i < end; ++i) {
        const TerminalCell& cell = cells[i];
        if (cell.isContinuation())
            continue;
        if (!(cell.attributes == current)) {
            runList.push_back({uint16_t(stored), cell.attributes});
            current = cell.attributes;
        }
        const bool wide = i + 1 < end && cells[i + 1].isContinuation();
        if (cell.isCluster()) {
            const std::u32string cluster = clusterText(cell.ch);
            for (char32_t c : cluster)
                appendUtf8(line.m_data, c);
            line.m_layout.push_back(char((cluster.size() & 0x7f) | (wide ? 0x80 : 0)));
        } else {
            appendUtf8(line.m_data, cell.ch == 0 ? U' ' : cell.ch);
            line.m_layout.push_back(char(1 | (wide ? 0x80 : 0)));
        }
        ++stored;
    }
    line.m_cellCount = uint16_t(stored);
    line.appendRuns(runList.size(), !shortRuns, listStart, listAttributes);
    line.m_data.shrink_to_fit();
    line.m_layout.shrink_to_fit();
    return line;
}

template<typename StartOf, typename AttributesOf>
void TerminalLine::appendRuns(size_t count, bool fullRuns, StartOf&& startOf, AttributesOf&& attributesOf)
{
    m_textSize = uint32_t(m_data.size());
    m_runCount = uint16_t(count);
    m_fullRuns = fullRuns;
    m_data.resize(m_data.size() + count * runSize(fullRuns));
    char* out = m_data.data() + m_textSize;
    for (size_t k = 0; k < count; ++k) {
        const TerminalAttributes& a = attributesOf(k);
        if (fullRuns) {
            const Run r {startOf(k), a};
            std::memcpy(static_cast<void*>(out + k * sizeof(Run)), &r, sizeof(Run));
        } else {
            const ShortRun r {startOf(k), a.flags, a.foreground};
            std::memcpy(out + k * sizeof(ShortRun), &r, sizeof(ShortRun));
        }
    }
}

namespace terminal_detail {
// Decodes one code point of valid UTF-8 (our own encoding) and advances `i`.
inline char32_t nextCodePoint(std::string_view s, size_t& i)
{
    const auto b = uint8_t(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : 1;
    char32_t c = b & (0x3f >> extra);
    ++i;
    while (extra-- > 0 && i < s.size())
        c = (c << 6) | (uint8_t(s[i++]) & 0x3f);
    return c;
}
} // namespace terminal_detail

template<typename StoreCluster>
void TerminalLine::toCells(TerminalCell* cells, int columns, StoreCluster&& storeCluster) const
{
    const std::string_view text = utf8();
    size_t byte = 0;
    size_t runIndex = 0;
    Run next = runIndex < m_runCount ? run(runIndex) : Run {};
    TerminalAttributes attributes;
    int column = 0;
    for (int stored = 0; stored < m_cellCount && column < columns; ++stored) {
        while (runIndex < m_runCount && next.start <= stored) {
            attributes = next.attributes;
            if (++runIndex < m_runCount)
                next = run(runIndex);
        }
        int points = 1;
        bool wide = false;
        if (!m_layout.empty()) {
            points = uint8_t(m_layout[size_t(stored)]) & 0x7f;
            wide = uint8_t(m_layout[size_t(stored)]) & 0x80;
        }
        char32_t ch;
        if (points == 1) {
            ch = terminal_detail::nextCodePoint(text, byte);
        } else {
            std::u32string cluster;
            for (int p = 0; p < points && byte < text.size(); ++p)
                cluster.push_back(terminal_detail::nextCodePoint(text, byte));
            ch = storeCluster(cluster);
        }
        if (wide && column + 1 >= columns) {
            cells[column++] = TerminalCell {U' ', attributes};
            break;
        }
        cells[column++] = TerminalCell {ch, attributes};
        if (wide)
            cells[column++] = TerminalCell {TerminalCell::wideContinuation, attributes};
    }
    for (; column < columns; ++column)
        cells[column] = TerminalCell {};
}
