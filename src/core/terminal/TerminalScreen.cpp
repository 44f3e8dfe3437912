/*
 * Runs a terminal on top of libvterm: host bytes pass a filter, then libvterm, whose callbacks
 * draw into the rows of the primary or the alternate buffer. Rows leaving the top of the primary
 * one are packed into the scrollback. Runs of plain ASCII skip most of libvterm and go straight
 * into the cells. Signals raised inside callbacks wait in m_deferred, which feed(), reset() and
 * resize() empty through flushReplies(). Read-back, selection and search number lines from the
 * oldest scrollback line down through the screen. Key, paste and mouse calls return the bytes for
 * the host.
 */
#include "core/terminal/TerminalScreen.h"

#include "core/platform/CpuFeatures.h"

#include <QStringDecoder>

#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A row of at most 4000 cells also fits the 16-bit cell count and run starts of TerminalLine.
constexpr int maxColumns = 4000;
constexpr int maxRows = 2000;
constexpr int minScrollback = 100;
// An OSC longer than this is handed to libvterm unfinished rather than held back.
constexpr qsizetype maxHeldString = 1 << 20;

// The default test comes first because libvterm marks a default colour with a flag on top of a
// concrete colour value: tested later, it would be stored as that value and no longer follow the
// palette.
TerminalColor toColor(const VTermColor& c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::makeDefault();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::makeIndexed(c.indexed.idx);
    return TerminalColor::makeRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// `altAllowed` false hides Alt from libvterm. keyPress() does so for the keypad's Enter unless
// Option acts as meta.
VTermModifier toModifier(Qt::KeyboardModifiers modifiers, bool altAllowed = true)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    if (altAllowed && (modifiers & Qt::AltModifier))
        mod |= VTERM_MOD_ALT;
    return VTermModifier(mod);
}

bool isWordCharacter(char32_t c)
{
    // The second half of a wide character counts as part of a word, so that wordStart() and
    // wordEnd() step across it to the neighbouring character.
    if (c == TerminalCell::wideContinuation)
        return true;
    // Beyond the BMP a single QChar cannot hold the character, so it is taken as part of a word
    // without a look at its category.
    if (c > 0xffff)
        return true;
    const QChar q(char16_t(c & 0xffff));
    // The listed punctuation keeps paths, addresses and command options in one piece: a double
    // click on ./src/main.cpp:12 takes the whole of it.
    return q.isLetterOrNumber() || QStringView(u"_-./~:@%+#=?&!$*\\").contains(q);
}

#if defined(__x86_64__)
// 32 bytes of which any is ESC or not ASCII have a top bit set in the result (ESC compares to 0xff).
[[gnu::target("avx2")]] inline __m256i flaggedAvx2(const uint8_t* at)
{
    // The load is unaligned, so `at` may point anywhere in the buffer, but 32 bytes must be
    // readable from there.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(v, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\x1b')));
}

// 128 bytes a pass where the processor has AVX2: every chunk of coloured text is checked whole.
// Returns how many bytes passed, or -1 at a flagged byte.
[[gnu::target("avx2")]] qsizetype asciiWithoutEscapeAvx2(const uint8_t* p, qsizetype size)
{
    qsizetype i = 0;
    // With 300 bytes this makes two passes and returns 256. The caller checks the other 44 bytes,
    // so a result below `size` does not mean that something was found.
    for (; i + 128 <= size; i += 128) {
        const __m256i any
            = _mm256_or_si256(_mm256_or_si256(flaggedAvx2(p + i), flaggedAvx2(p + i + 32)),
                              _mm256_or_si256(flaggedAvx2(p + i + 64), flaggedAvx2(p + i + 96)));
        if (_mm256_movemask_epi8(any) != 0)
            return -1;
    }
    return i;
}

// Read once at start-up. The AVX2 functions are compiled for that instruction set whatever the
// build's baseline is, so calling them without this check would stop an older processor with an
// illegal instruction.
const bool hasAvx2 = cpuHasAvx2();
#endif

// Whether every byte is ASCII and none is ESC: one pass where a feed of coloured text would
// otherwise look for ESC and then for other bytes.
bool isAsciiWithoutEscape(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
#if defined(__x86_64__)
    if (hasAvx2) {
        // The steps below go on from where this one stopped: of 300 bytes, 256 pass here, 32 in
        // the 16-byte loop and the last 12 one by one.
        i = asciiWithoutEscapeAvx2(p, size);
        if (i < 0)
            return false;
    }
#endif
#if defined(__SSE2__)
    const __m128i escape = _mm_set1_epi8('\x1b');
    // ESC compares to 0xff: either way the top bit of a byte is set.
    const auto flagged = [escape](const uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(v, _mm_cmpeq_epi8(v, escape));
    };
    // Four blocks are joined before one test, so ordinary text costs one branch per 64 bytes.
    // Which byte was flagged does not matter, only that one was.
    for (; i + 64 <= size; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(flagged(p + i), flagged(p + i + 16)),
                                         _mm_or_si128(flagged(p + i + 32), flagged(p + i + 48)));
        if (_mm_movemask_epi8(any) != 0)
            return false;
    }
    for (; i + 16 <= size; i += 16) {
        if (_mm_movemask_epi8(flagged(p + i)) != 0)
            return false;
    }
#endif
    // Takes the tail shorter than 16 bytes, or the whole array where neither vector path was
    // compiled in.
    for (; i < size; ++i) {
        if (p[i] >= 0x80 || p[i] == 0x1b)
            return false;
    }
    return true;
}

// Cells of `count` printable ASCII characters in one pen: as fast for a few cells between two
// keyword colours as for a whole line.
void fillCells(TerminalCell* cells, const char* text, qsizetype count, const TerminalAttributes& pen)
{
#if defined(__SSE2__)
    // The stores below write the four words of a cell by position. Reordering or widening a field
    // of TerminalCell or TerminalAttributes has to stop the build here instead of mixing up
    // colours and flags.
    static_assert(sizeof(TerminalCell) == 16 && offsetof(TerminalCell, attributes) == 4
                  && sizeof(TerminalAttributes) == 12 && offsetof(TerminalAttributes, flags) == 8);
    // A cell is the character's code, then the pen's three words: four characters become four
    // cells by interleaving them with the pen. The pen goes straight into registers, not through
    // a model cell in memory, since a row of keyword colours sets it every few cells.
    uint32_t flagsAndLink;
    // Copies four bytes from `flags` on, which takes in `link` right behind it: the two 16-bit
    // fields travel as the last word of the cell.
    std::memcpy(&flagsAndLink, &pen.flags, sizeof flagsAndLink);
    const __m128i foreground = _mm_set1_epi32(int(pen.foreground.packed));
    const __m128i rest = _mm_set_epi32(int(flagsAndLink), int(pen.background.packed), int(flagsAndLink),
                                       int(pen.background.packed)); // words 2, 3, 2, 3
    const __m128i zero = _mm_setzero_si128();
    auto* out = reinterpret_cast<__m128i*>(cells);
    const auto four = [&](__m128i codes, qsizetype at) __attribute__((always_inline))
    {
        // For codes a, b, c, d, `low` is a, fg, b, fg. Joining its lower half with `rest` gives a,
        // fg, bg, flags, which is one finished cell; the upper half gives the cell of b.
        const __m128i low = _mm_unpacklo_epi32(codes, foreground);
        const __m128i high = _mm_unpackhi_epi32(codes, foreground);
        _mm_storeu_si128(out + at, _mm_unpacklo_epi64(low, rest));
        _mm_storeu_si128(out + at + 1, _mm_unpackhi_epi64(low, rest));
        _mm_storeu_si128(out + at + 2, _mm_unpacklo_epi64(high, rest));
        _mm_storeu_si128(out + at + 3, _mm_unpackhi_epi64(high, rest));
    };
    const auto sixteenAt = [&](qsizetype at) __attribute__((always_inline))
    {
        // Interleaving with zero twice widens bytes to 16 and then to 32 bits without sign
        // extension. `at` counts both characters and cells, as there is one cell per character.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        four(_mm_unpacklo_epi16(low, zero), at);
        four(_mm_unpackhi_epi16(low, zero), at + 4);
        four(_mm_unpacklo_epi16(high, zero), at + 8);
        four(_mm_unpackhi_epi16(high, zero), at + 12);
    };
    const auto eightAt = [&](qsizetype at) __attribute__((always_inline))
    {
        const __m128i codes
            = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + at)), zero);
        four(_mm_unpacklo_epi16(codes, zero), at);
        four(_mm_unpackhi_epi16(codes, zero), at + 4);
    };
    const auto fourAt = [&](qsizetype at) __attribute__((always_inline))
    {
        int32_t bytes;
        std::memcpy(&bytes, text + at, 4);
        four(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero), at);
    };
    // Whole blocks, the last one ending at `count` over cells already written the same: no
    // cell-by-cell tail, which a keyword a few cells long would mostly be.
    const auto finish = [&](qsizetype at) __attribute__((always_inline))
    {
        // For count 21 one block of 16 leaves 5, so eight cells from 13 are written and 13 to 15
        // get the same values twice. The blocks reach back before `at`, hence the minimum counts
        // tested by the callers below.
        const qsizetype left = count - at;
        if (left > 8)
            sixteenAt(count - 16);
        else if (left > 4)
            eightAt(count - 8);
        else if (left > 0)
            fourAt(count - 4);
    };
    if (count >= 16) {
        qsizetype i = 0;
        for (; i + 16 <= count; i += 16)
            sixteenAt(i);
        finish(i);
        return;
    }
    if (count >= 8) {
        eightAt(0);
        finish(8);
        return;
    }
    if (count >= 4) {
        fourAt(0);
        finish(4);
        return;
    }
#endif
    const TerminalAttributes attributes = pen; // a copy: a cell stored is not read back as the pen
    // Reached with fewer than four characters where SSE2 is in use, or with the whole run
    // elsewhere. The cast through uint8_t keeps a char with its top bit set from turning into a
    // huge code.
    for (qsizetype i = 0; i < count; ++i)
        cells[i] = TerminalCell {char32_t(uint8_t(text[i])), attributes};
}

} // namespace

bool TerminalDamage::any() const
{
    // Scrolled lines count by themselves: a view showing the scrollback has to follow them even
    // when no row flag is set.
    return all || scrolledLines > 0 || cursorMoved
        || std::ranges::any_of(rows, [](uint8_t f) { return f != 0; });
}

// The C callbacks of libvterm, forwarded to the screen.
struct TerminalScreenCallbacks
{
    // `user` is the screen that the constructor handed to libvterm when it registered these
    // functions.
    static TerminalScreen* self(void* user) { return static_cast<TerminalScreen*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        return self(user)->onPutGlyph(info->chars, info->width, pos.row, pos.col);
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        return self(user)->onMoveCursor(pos.row, pos.col);
    }
    static int scrollrect(VTermRect r, int downward, int rightward, void* user)
    {
        return self(user)->onScrollRect(r.start_row, r.end_row, r.start_col, r.end_col, downward, rightward);
    }
    static int moverect(VTermRect dest, VTermRect src, void* user)
    {
        // libvterm passes the destination first, and onMoveRect() keeps that order. The height and
        // width come from the destination, as both rectangles have one size.
        return self(user)->onMoveRect(dest.start_row, dest.start_col, src.start_row, src.start_col,
                                      dest.end_row - dest.start_row, dest.end_col - dest.start_col);
    }
    static int erase(VTermRect r, int, void* user)
    {
        return self(user)->onErase(r.start_row, r.end_row, r.start_col, r.end_col);
    }
    static int setpenattr(VTermAttr attr, VTermValue* value, void* user)
    {
        return self(user)->onSetPenAttribute(int(attr), value);
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        return self(user)->onSetTermProperty(int(prop), value);
    }
    static int bell(void* user)
    {
        TerminalScreen* s = self(user);
        // Put off until flushReplies(): a slot that fed the screen from here would re-enter
        // libvterm while it is still parsing.
        s->m_deferred.push_back([s] { Q_EMIT s->bell(); });
        return 1;
    }
    static int resize(int rows, int cols, VTermPos* delta, void* user)
    {
        int rowDelta = 0;
        int columnDelta = 0;
        // onResize() reports how far the cursor's text moved. Adding that to `delta` makes
        // libvterm move its own cursor along, so that the two positions agree after the resize.
        const int result = self(user)->onResize(rows, cols, rowDelta, columnDelta);
        delta->row += rowDelta;
        delta->col += columnDelta;
        return result;
    }
    static int osc(const char* command, size_t length, void* user)
    {
        return self(user)->onOsc(command, length);
    }
    static void output(const char* bytes, size_t length, void* user)
    {
        TerminalScreen* s = self(user);
        // What libvterm writes while captured() runs is the answer to a key, a paste or the mouse
        // and goes back to that caller. The rest answers a query of the host and leaves through
        // hostReply.
        if (s->m_capture)
            s->m_capture->append(bytes, qsizetype(length));
        else
            s->m_replies.append(bytes, qsizetype(length));
    }
};

namespace {
// This table and the next one are handed over by address, so they need static storage: libvterm
// keeps the pointers for as long as the state lives.
const VTermStateCallbacks stateCallbacks = {
    .putglyph = TerminalScreenCallbacks::putglyph,
    .movecursor = TerminalScreenCallbacks::movecursor,
    .scrollrect = TerminalScreenCallbacks::scrollrect,
    .moverect = TerminalScreenCallbacks::moverect,
    .erase = TerminalScreenCallbacks::erase,
    .initpen = nullptr,
    .setpenattr = TerminalScreenCallbacks::setpenattr,
    .settermprop = TerminalScreenCallbacks::settermprop,
    .bell = TerminalScreenCallbacks::bell,
    .resize = TerminalScreenCallbacks::resize,
    .setlineinfo = nullptr,
};
// These see just what libvterm does not recognise itself. A title therefore arrives as a property
// change, while clipboard, link and directory strings come through onOsc().
const VTermParserCallbacks fallbackCallbacks = {
    .text = nullptr,
    .control = nullptr,
    .escape = nullptr,
    .csi = nullptr,
    .osc = TerminalScreenCallbacks::osc,
    .dcs = nullptr,
    .resize = nullptr,
};
} // namespace

// Two columns are the minimum, so that a wide character fits into a row; rewrapPrimary() also
// reads the second cell of a row without a check. The size is clamped before anything is allocated
// from it.
TerminalScreen::TerminalScreen(int columns, int rows, QObject* parent)
    : QObject(parent)
    , m_columns(std::clamp(columns, 2, maxColumns))
    , m_rows(std::clamp(rows, 1, maxRows))
{
    // libvterm takes the rows first, whereas this class takes the columns first.
    m_vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, TerminalScreenCallbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    // Buffers and row flags have to exist before the reset below, which already calls back to
    // erase the screen and move the cursor.
    makeBuffer(m_primary);
    makeBuffer(m_alt);
    m_dirtyRows.assign(size_t(m_rows), 0);
    vterm_state_set_callbacks(m_state, &stateCallbacks, this);
    vterm_state_set_unrecognised_fallbacks(m_state, &fallbackCallbacks, this);
    vterm_state_reset(m_state, 1);
    // The start-up reset is no event for the outside: what it queued is thrown away, before anyone
    // could have connected to the signals.
    m_deferred.clear();
    m_replies.clear();
}

TerminalScreen::~TerminalScreen()
{
    // The state from vterm_obtain_state() belongs to m_vt and goes with it, so m_state is not
    // freed separately.
    vterm_free(m_vt);
}

void TerminalScreen::makeBuffer(Buffer& buffer)
{
    // Sized from m_rows and m_columns, so those must be set first. `first` is the position in
    // `rows` of the topmost screen row; a full-screen scroll turns it instead of moving rows.
    buffer.rows.assign(size_t(m_rows), Row {std::vector<TerminalCell>(size_t(m_columns)), false});
    buffer.first = 0;
}

// Keeps the rule behind `used`: cells from that column on are plain blanks. A row with ten
// characters on a 200-column screen then costs ten cells to clear instead of 200.
void TerminalScreen::blankRow(Row& r, const TerminalAttributes& attributes)
{
    if (attributes.isPlain()) {
        // The tail past `used` is blank already.
        const size_t used = std::min(r.cells.size(), size_t(r.used));
        std::fill(r.cells.begin(), r.cells.begin() + qsizetype(used), TerminalCell {});
        r.used = 0;
    } else {
        std::fill(r.cells.begin(), r.cells.end(), TerminalCell {U' ', attributes});
        // A coloured background reaches the last column, so no part of the row may be taken for
        // plain blank. The largest int says so at any width, and users of `used` cap it with the
        // row's size.
        r.used = std::numeric_limits<int>::max();
    }
    r.wrapped = false;
}

TerminalAttributes TerminalScreen::eraseAttributes() const
{
    // Erased cells take on the pen's background but not its foreground, flags or link; otherwise
    // clearing a line while underlining is on would leave an underlined empty row.
    TerminalAttributes a;
    a.background = m_pen.background;
    return a;
}

void TerminalScreen::markRow(int r)
{
    // `r` is not checked: callers pass a row between 0 and m_rows - 1.
    m_dirtyRows[size_t(r)] = 1;
    m_hasDamage = true;
}

void TerminalScreen::markAll()
{
    m_dirtyAll = true;
    m_hasDamage = true;
}

void TerminalScreen::notifyDamage()
{
    // damaged() goes out once and then stays quiet until takeDamage() clears the flag, so a flood
    // of output does not queue a signal per chunk.
    if (m_hasDamage && !m_damageSignalled) {
        m_damageSignalled = true;
        Q_EMIT damaged();
    }
}

char32_t TerminalScreen::storeCluster(const std::u32string& cluster) const
{
    // One code point needs no table entry; the cell holds it directly.
    if (cluster.size() == 1)
        return cluster[0];
    if (auto it = m_clusterIndex.find(cluster); it != m_clusterIndex.end())
        return it->second;
    // A full table drops the combining marks and keeps the base character. The limit also keeps
    // keys at or below 0x807ffffe, well away from wideContinuation, which has the cluster flag set
    // too.
    if (m_clusters.size() >= 0x7fffff)
        return cluster[0];
    // The third cluster stored gets 0x80000002. Cells and the index hold the key by position, so
    // entries of m_clusters must not be removed or moved while cells refer to them.
    const char32_t key = TerminalCell::clusterFlag | char32_t(m_clusters.size());
    m_clusters.push_back(cluster);
    m_clusterIndex.emplace(cluster, key);
    return key;
}

uint16_t TerminalScreen::storeLink(const QString& url)
{
    // An empty target is how a host ends a link, and 0 in a cell means no link.
    if (url.isEmpty())
        return 0;
    if (auto it = m_linkIndex.constFind(url); it != m_linkIndex.constEnd())
        return it.value();
    // Ids have to fit the 16-bit field of a cell. With the table full, text under a new target is
    // shown without a link, while targets already stored still work.
    if (m_links.size() >= 0xffff)
        return 0;
    // The id is the position in m_links. For 0 to mean none, that position must be taken by a
    // placeholder before the first link is stored.
    const auto id = uint16_t(m_links.size());
    m_links.push_back(url);
    m_linkIndex.insert(url, id);
    return id;
}

QString TerminalScreen::linkTarget(uint16_t link) const
{
    // An id outside the table gives an empty string, which callers treat like a cell without a
    // link.
    return link < m_links.size() ? m_links[link] : QString();
}

void TerminalScreen::pushScrollback(Row& r)
{
    // A full scrollback drops its oldest line first, and the new line may reuse its block.
    TerminalLine spare;
    if (!m_scrollback.empty() && int(m_scrollback.size()) >= m_scrollbackLimit) {
        // Counting the line in m_dropped keeps selections in place: they hold line numbers that go
        // on counting across dropped lines, and selection() subtracts this value.
        spare = std::move(m_scrollback.front());
        m_scrollback.pop_front();
        ++m_dropped;
    }
    // Cells from `used` on are plain blanks, which fromCells() would trim anyway, so it is not
    // made to walk over them. The row itself is left as it was; blanking or reusing it is up to
    // the caller.
    m_scrollback.push_back(TerminalLine::fromCells(
        r.cells.data(), std::min(int(r.cells.size()), r.used), r.wrapped,
        [this](char32_t key) { return m_clusters[key & ~TerminalCell::clusterFlag]; }, &spare));
    ++m_scrolledLines;
    m_hasDamage = true;
}

// ---------------------------------------------------------------- feeding

void TerminalScreen::feed(const char* bytes, size_t length)
{
    // The chunk may end anywhere, even inside a sequence or a character: what cannot be handed on
    // yet stays in the filter or in m_scanned for the next call.
    writeHost(bytes, length);
    flushReplies();
}

void TerminalScreen::writeHost(const char* bytes, size_t length)
{
    // Actions hold positions in m_scanned, which may still begin with bytes held back from the
    // previous chunk.
    m_filter.scan(bytes, length, m_scanned, m_actions);
    // libvterm 0.1.4 loses the start of an OSC string split across two writes, so an OSC
    // (title, clipboard, link) whose end has not arrived yet waits for the next chunk.
    qsizetype end = m_scanned.size();
    const qsizetype held = m_filter.heldFrom();
    // An unfinished string up to the limit stays behind. Beyond 1 MiB it is handed on as it is, so
    // a host that never ends its string cannot make the buffer grow for good.
    if (held >= 0 && end - held <= maxHeldString)
        end = held;
    qsizetype done = 0;
    for (const HostInputFilter::Action& action : m_actions) {
        // Bytes before an action must reach libvterm first: a repeat needs the glyph before it to
        // be drawn, and a cursor check needs the restore to have happened.
        writeScanned(done, action.at);
        done = action.at;
        switch (action.kind) {
        case HostInputFilter::Action::Kind::text:
            // putText() may take fewer bytes than offered, at least one less. What is left is
            // picked up by the next writeScanned(), since `done` moves on by the bytes really
            // drawn.
            done += putText(action.at, action.count);
            break;
        case HostInputFilter::Action::Kind::eraseSaved:
            clearScrollback();
            break;
        case HostInputFilter::Action::Kind::repeat:
            repeatLastGlyph(action.count);
            break;
        case HostInputFilter::Action::Kind::restoredCursor:
            keepCursorOnScreen();
            break;
        }
    }
    m_actions.clear();
    writeScanned(done, end);
    // Resizing to 0 lets the string keep its block for the next chunk; the other branch moves the
    // held bytes to the front.
    if (end == m_scanned.size())
        m_scanned.resize(0);
    else
        m_scanned.remove(0, end);
    // The filter remembers positions in m_scanned, which have just moved down by `end`.
    m_filter.rebase(end);
}

namespace {

// A highlight's SGR sequences, as a filter writing them into the text would put them.
QByteArray highlightStart(const TerminalHighlight& highlight)
{
    // Bold with palette index 9 gives ESC[1;91m, index 208 gives 38;5;208, and true colour
    // 0xff8700 gives 38;2;255;135;0.
    QByteArray sgr = highlight.bold ? QByteArray("\x1b[1;") : QByteArray("\x1b[");
    const TerminalColor color = highlight.foreground;
    switch (color.kind()) {
    case TerminalColor::Kind::defaultColor:
        sgr += "39";
        break;
    case TerminalColor::Kind::indexed:
        // The first 16 colours use the short codes, 30 to 37 and 90 to 97.
        if (color.index() < 8)
            sgr += QByteArray::number(30 + color.index());
        else if (color.index() < 16)
            sgr += QByteArray::number(90 + color.index() - 8);
        else
            sgr += "38;5;" + QByteArray::number(color.index());
        break;
    case TerminalColor::Kind::rgb:
        sgr += "38;2;" + QByteArray::number((color.rgb() >> 16) & 0xff) + ';'
            + QByteArray::number((color.rgb() >> 8) & 0xff) + ';' + QByteArray::number(color.rgb() & 0xff);
        break;
    }
    return sgr + 'm';
}

// Ends bold and the foreground but leaves background, underline and the rest as the host set them.
// A full reset here would wipe out the host's own attributes.
constexpr char highlightEnd[] = "\x1b[22;39m";

} // namespace

// Inline: a row of keywords changes the pen every few cells.
[[gnu::always_inline]] inline void TerminalScreen::changePen(qsizetype at)
{
    // A loop, because several changes may lie at or before `at`: one highlight can end where the
    // next begins. With none left m_penChangeAt is the largest value, so m_highlights is not read
    // past its end.
    while (m_penChangeAt <= at) {
        const TerminalHighlight& highlight = m_highlights[m_nextHighlight];
        if (m_inHighlight) {
            // The end sets the default foreground, not the colour from before the highlight, which
            // is what the highlightEnd sequence would do as well.
            m_pen.flags &= ~uint16_t(TerminalAttributes::bold);
            m_pen.foreground = TerminalColor::makeDefault();
            m_inHighlight = false;
            ++m_nextHighlight;
            m_penChangeAt = m_nextHighlight < m_highlights.size() ? m_highlights[m_nextHighlight].start
                                                                  : std::numeric_limits<qsizetype>::max();
        } else {
            if (highlight.bold)
                m_pen.flags |= TerminalAttributes::bold;
            m_pen.foreground = highlight.foreground;
            m_inHighlight = true;
            m_penChangeAt = highlight.end;
        }
    }
}

// Highlights are byte ranges in `bytes`, in ascending order and without overlap. There are three
// ways to draw them: sequences written into a copy of the text, the pen switched during a single
// pass over ASCII, or the pen switched between separate writes of UTF-8 text.
void TerminalScreen::feedHighlighted(const QByteArray& bytes, std::span<const TerminalHighlight> highlights,
                                     bool asciiWithoutEscape)
{
    if (highlights.empty()) {
        feed(bytes);
        return;
    }
    // The pen set directly is what the sequences would set only where libvterm reads them as a
    // whole in ground state: a chunk without ESC, after a finished sequence and character. Reads
    // held for a hidden tab come joined: a read's broken last character is ended by the next
    // read's colour sequence, so drawn in the pen from before it.
    const bool clean = m_filter.isInGround() && !m_filter.holdsPartialCharacter() && m_scanned.isEmpty();
    const bool ascii = clean && (asciiWithoutEscape || isAsciiWithoutEscape(bytes));
    // Text that is not plain ASCII may still be drawn directly if it is complete UTF-8. A
    // character cut off at the end would be finished by the next chunk, after the pen had already
    // been changed back.
    const bool direct = ascii || (clean && !bytes.contains('\x1b') && QUtf8StringView(bytes).isValidUtf8());
    if (!direct) {
        QByteArray coloured;
        // Twenty bytes per highlight is an estimate for a start and an end sequence together. True
        // colours need more, and the array then grows.
        coloured.reserve(bytes.size() + qsizetype(highlights.size()) * 20);
        qsizetype at = 0;
        for (const TerminalHighlight& highlight : highlights) {
            coloured.append(bytes.constData() + at, highlight.start - at);
            coloured += highlightStart(highlight);
            coloured.append(bytes.constData() + highlight.start, highlight.end - highlight.start);
            coloured += highlightEnd;
            at = highlight.end;
        }
        coloured.append(bytes.constData() + at, bytes.size() - at);
        feed(coloured);
        return;
    }
    if (ascii) {
        // The filter passes such a chunk as it is, so the highlights index what it hands on: one
        // pass, the pen changing where they begin and end, even inside a run of text.
        // libvterm's pen, which the chunk leaves alone, already is what the last reset leaves when
        // the chunk began without bold or a colour: nothing to tell it then.
        const bool penReset
            = !m_pen.has(TerminalAttributes::bold) && m_pen.foreground == TerminalColor::makeDefault();
        m_highlights = highlights;
        m_nextHighlight = 0;
        m_inHighlight = false;
        m_penChangeAt = highlights.front().start;
        writeHost(bytes.constData(), size_t(bytes.size()));
        // A highlight that reaches the end of the chunk has no later byte to close it. Without
        // this step its colour would stay in the pen for the next chunk.
        followHighlights(bytes.size());
        // The span points into the caller's data, so it must not be kept beyond this call. Setting
        // m_penChangeAt to its largest value switches the pen changes off again.
        m_highlights = {};
        m_penChangeAt = std::numeric_limits<qsizetype>::max();
        if (!penReset)
            writeInput(highlightEnd, sizeof(highlightEnd) - 1);
        flushReplies();
        return;
    }
    qsizetype at = 0;
    for (const TerminalHighlight& highlight : highlights) {
        // For a highlight over bytes 6 to 11, bytes 0 to 5 go out in the host's pen, 6 to 10 in
        // the highlight's and the rest in the default foreground without bold.
        writeHost(bytes.constData() + at, size_t(highlight.start - at));
        if (highlight.bold)
            m_pen.flags |= TerminalAttributes::bold;
        m_pen.foreground = highlight.foreground;
        writeHost(bytes.constData() + highlight.start, size_t(highlight.end - highlight.start));
        m_pen.flags &= ~uint16_t(TerminalAttributes::bold);
        m_pen.foreground = TerminalColor::makeDefault();
        at = highlight.end;
    }
    writeHost(bytes.constData() + at, size_t(bytes.size() - at));
    // libvterm's own pen (saved with the cursor, reported to the host) ends as the last reset left it.
    writeInput(highlightEnd, sizeof(highlightEnd) - 1);
    flushReplies();
}

// True while text without sequences is simply drawn and scrolled on the primary buffer: no
// margins, no unfinished sequence or held string, and a pen without bold or a foreground colour.
// Each condition can change how such text looks or whether its rows reach the scrollback.
bool TerminalScreen::plainTextScrollsAway() const
{
    return !m_alternate && m_filter.isInGround() && !m_filter.marginsSet() && m_scanned.isEmpty()
        && !m_pen.has(TerminalAttributes::bold) && m_pen.foreground == TerminalColor::makeDefault();
}

void TerminalScreen::writeHighlighted(qsizetype from, qsizetype to)
{
    const char* scanned = m_scanned.constData();
    while (from < to) {
        // Applies the changes due at `from`, so the next one lies beyond it and the write below
        // covers at least one byte. This is what ends the loop.
        followHighlights(from);
        qsizetype until = std::min(to, m_penChangeAt);
        // Controls draw nothing in any pen (an erase takes only the background, which keywords
        // leave alone): those after the change go with the write before it, e.g. the CR LF after
        // a coloured word that ends a line.
        while (until < to && uint8_t(scanned[until]) < 0x20)
            ++until;
        writeInput(scanned + from, size_t(until - from));
        from = until;
    }
}

void TerminalScreen::writeInput(const char* bytes, size_t length)
{
    // libvterm decodes a run of text onto its stack, four bytes a character: a few megabytes of
    // text in one call (a socket read after a stall) would overflow it.
    constexpr size_t maxWrite = 64 << 10;
    while (length > 0) {
        const size_t written = vterm_input_write(m_vt, bytes, std::min(length, maxWrite));
        // If libvterm takes nothing, the rest is dropped; trying again with the same bytes would
        // loop forever.
        if (written == 0)
            break;
        bytes += written;
        length -= written;
    }
}

// Printable ASCII that libvterm would draw one cell each in the pen (see HostInputFilter's text
// action), written straight into the row: libvterm only parses and places characters one by one,
// with a call back for each. Every stretch stops before the last column, so libvterm's deferred
// wrap never comes into it; libvterm is then told where the cursor is. The last character of the
// run, and the characters around each wrap, go through libvterm as usual, so what it remembers
// about the last glyph (for combining marks and REP) stays its own. Returns the bytes written.
qsizetype TerminalScreen::putText(qsizetype at, qsizetype count)
{
    const char* text = m_scanned.constData() + at;
    constexpr int minStretch = 4; // at least 2: a deferred wrap leaves the cursor in the last two columns
    qsizetype done = 0;
    // 100 characters at column 0 of an 80-column screen: 79 are drawn here, libvterm gets the 80th
    // and the first of the next row, 18 more are drawn at column 1, and 99 is returned so that the
    // last one goes through libvterm.
    while (count - done > 1) {
        VTermPos pos;
        vterm_state_get_cursorpos(m_state, &pos);
        // Cast to unsigned, a negative position becomes huge, so one comparison covers both sides.
        // Nothing is drawn with the cursor off the screen; the text goes to libvterm instead.
        if (unsigned(pos.row) >= unsigned(m_rows) || unsigned(pos.col) >= unsigned(m_columns))
            break;
        const qsizetype room = m_columns - 1 - pos.col;
        // Limited twice: the run's last character is kept for libvterm, and so is the last column,
        // where a pending wrap would begin.
        const qsizetype stretch = std::min(count - done - 1, room);
        if (stretch < minStretch) {
            // Up to the first character on the next row, through libvterm.
            const qsizetype through = std::min(count - done - 1, room + 2);
            // `room` + 1 characters fill the row and one more makes libvterm wrap. At column 78 of
            // 80 these are three: two on this row and one on the next.
            writeScanned(at + done, at + done + through);
            done += through;
            continue;
        }
        Row& line = row(active(), pos.row);
        TerminalCell* cells = line.cells.data() + pos.col;
        // Overwriting half of a wide character leaves a blank in its other half.
        if (cells[0].isContinuation() && pos.col > 0)
            cells[-1].ch = U' ';
        // The stretch may end on the first half of a wide character. Its second half would then
        // follow a narrow letter, so it turns into a blank.
        if (pos.col + stretch < m_columns && cells[stretch].isContinuation())
            cells[stretch].ch = U' ';
        const char* from = text + done;
        const qsizetype start = at + done;
        for (qsizetype i = 0; i < stretch;) {
            followHighlights(start + i);
            // Positions of highlights count from the start of m_scanned and `i` from the start of
            // the stretch; `start` converts between them. A highlight that begins inside a stretch
            // splits it into two fills.
            const qsizetype until = std::min(stretch, m_penChangeAt - start);
            fillCells(cells + i, from + i, until - i, m_pen);
            i = until;
        }
        // As in onPutGlyph(), a row is known to continue the one above when its first column is
        // drawn with a wrap pending. It must be read before m_wrapNext is cleared below.
        if (pos.col == 0)
            line.wrapped = m_wrapNext;
        // Without this the new text would lie beyond `used`, where blankRow() does not clear it
        // and pushScrollback() cuts it off.
        line.wrote(int(pos.col + stretch));
        m_wrapNext = false;
        // Recorded as if libvterm had drawn the glyphs, since REP and the wrap test in
        // onMoveCursor() go by the last glyph's place.
        m_lastGlyphRow = pos.row;
        m_lastGlyphColumn = int(pos.col + stretch - 1);
        m_dirtyRows[size_t(pos.row)] = 1;
        m_hasDamage = true;
        done += stretch;
        // CHA to the column after the text, written by hand: this runs once per run of text.
        char move[16] = "\x1b[";
        char digits[12];
        int n = 0;
        // CHA counts columns from 1: after a stretch over columns 0 to 78 the cursor belongs in
        // column 79, so ESC[80G is sent. The digits come out from the right and are copied back in
        // reverse.
        unsigned column = unsigned(pos.col + stretch) + 1;
        do {
            digits[n++] = char('0' + column % 10);
            column /= 10;
        } while (column > 0);
        size_t length = 2;
        while (n > 0)
            move[length++] = digits[--n];
        move[length++] = 'G';
        writeInput(move, length);
    }
    return done;
}

// A cursor saved before the screen shrank comes back outside it; the next glyph would make libvterm
// index its line table past the end.
void TerminalScreen::keepCursorOnScreen()
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    if (pos.row >= 0 && pos.row < m_rows && pos.col >= 0 && pos.col < m_columns)
        return;
    // CUP counts from 1, so the clamped position is raised by one: row 30 on a 24-row screen
    // becomes ESC[24;...H. Going through libvterm moves its own cursor, and onMoveCursor()
    // follows.
    const QByteArray move = "\x1b[" + QByteArray::number(std::clamp(pos.row, 0, m_rows - 1) + 1) + ';'
        + QByteArray::number(std::clamp(pos.col, 0, m_columns - 1) + 1) + 'H';
    writeInput(move.constData(), size_t(move.size()));
}

// REP: the last glyph drawn, again, as if the host had sent it `count` times (at most a row's
// worth), so that it wraps as xterm's does.
void TerminalScreen::repeatLastGlyph(int count)
{
    // There is no glyph to repeat after a resize, which sets the row to -1, or once a scroll has
    // carried the glyph's row off the screen.
    if (m_lastGlyphRow < 0 || m_lastGlyphRow >= m_rows || m_lastGlyphColumn < 0
        || m_lastGlyphColumn >= m_columns)
        return;
    const TerminalCell& cell = row(active(), m_lastGlyphRow).cells[size_t(m_lastGlyphColumn)];
    std::u32string text;
    appendCellText(text, cell);
    if (text.empty())
        return;
    // The glyph is read back from its cell, so combining marks are repeated with it. A cell that
    // holds the second half of a wide character gives no text and ends the call above.
    const QByteArray glyph = QString::fromUcs4(text.data(), qsizetype(text.size())).toUtf8();
    // The cap keeps a huge count from the host from building a huge string: a request for a
    // million dashes on 80 columns sends 80.
    const QByteArray bytes = glyph.repeated(std::min(count, m_columns));
    writeInput(bytes.constData(), size_t(bytes.size()));
}

void TerminalScreen::flushReplies()
{
    // Both queues are taken out before anything is emitted. A slot may feed the screen again,
    // which adds to the members and comes back into this function; the local copies keep that from
    // disturbing the loop.
    auto deferred = std::move(m_deferred);
    // A vector that was moved from is valid but its content is not specified, hence the explicit
    // clear.
    m_deferred.clear();
    if (!m_replies.isEmpty()) {
        const QByteArray replies = std::move(m_replies);
        m_replies = QByteArray();
        Q_EMIT hostReply(replies);
    }
    for (auto& f : deferred)
        f();
    if (m_title != m_announcedTitle) {
        // Updated before the signal, so that a slot which feeds the screen does not announce the
        // same title a second time.
        m_announcedTitle = m_title;
        Q_EMIT titleChanged(m_title);
    }
    notifyDamage();
}

void TerminalScreen::reset()
{
    // Held bytes belong to a string from before the reset; kept, they would be put in front of the
    // next chunk.
    m_scanned.clear();
    m_filter.reset();
    writeInput("\x18", 1); // out of any sequence
    // The callbacks run during the reset and bring the pen, the modes and the screen back in step.
    // What they queue is announced by flushReplies() below.
    vterm_state_reset(m_state, 1);
    markAll();
    flushReplies();
}

// ---------------------------------------------------------------- libvterm callbacks

int TerminalScreen::onPutGlyph(const uint32_t* chars, int width, int r, int col)
{
    // Returns 1 even for a glyph that is not drawn, so libvterm takes it as dealt with.
    if (unsigned(r) >= unsigned(m_rows) || unsigned(col) >= unsigned(m_columns) || width < 0)
        return 1;
    width = std::clamp(width, 1, 2); // a lone combining mark takes its own cell
    Row& line = row(active(), r);
    TerminalCell* cells = line.cells.data();
    m_dirtyRows[size_t(r)] = 1;
    m_hasDamage = true;

    // The common case: one narrow character over narrow characters.
    if (chars[1] == 0 && width == 1 && !cells[col].isContinuation()
        && (col + 1 >= m_columns || !cells[col + 1].isContinuation())) {
        // No neighbour needs repair here, as neither this cell nor the next one is the second half
        // of a wide character. That is what the condition above makes sure of.
        cells[col] = TerminalCell {chars[0], m_pen};
        line.wrote(col + 1);
        if (col == 0)
            line.wrapped = m_wrapNext;
        // Set when the glyph fills the last column. The next glyph drawn at column 0 then marks
        // its row as wrapped, unless a cursor move or an erase of the alternate screen's state
        // comes between.
        m_wrapNext = col + 1 >= m_columns;
        m_lastGlyphRow = r;
        m_lastGlyphColumn = col;
        return 1;
    }
    putComplexGlyph(chars, width, line, r, col);
    return 1;
}

// Wide characters, combining marks, and characters over half of a wide one. Kept out of
// onPutGlyph so that its path for one narrow character stays a leaf without a stack frame.
void TerminalScreen::putComplexGlyph(const uint32_t* chars, int width, Row& line, int r, int col)
{
    TerminalCell* cells = line.cells.data();
    // When a mark arrives after its base character, libvterm puts the whole glyph again at the
    // same place. It is then a redraw, and the wrap state set by the first drawing has to stay.
    const bool combining = chars[0] != 0 && chars[1] != 0 && r == m_lastGlyphRow && col == m_lastGlyphColumn;
    char32_t ch = chars[0];
    if (chars[0] != 0 && chars[1] != 0) {
        std::u32string cluster;
        for (int i = 0; chars[i] != 0 && i < VTERM_MAX_CHARS_PER_CELL; ++i)
            cluster.push_back(chars[i]);
        // The cell has room for one value, so base and marks go into the cluster table and the
        // cell holds the key.
        ch = storeCluster(cluster);
    }
    // Overwriting half of a wide character leaves a blank in its other half.
    if (cells[col].isContinuation() && col > 0)
        cells[col - 1].ch = U' ';
    // A narrow character over the first half of a wide one leaves that one's second half right
    // behind it, at col + width. The same holds for a wide character that covers the first half of
    // its neighbour.
    if (col + width < m_columns && cells[col + width].isContinuation())
        cells[col + width].ch = U' ';
    cells[col] = TerminalCell {ch, m_pen};
    line.wrote(col + 1);
    // In the last column there is no room for the second half, and the cell stands alone.
    if (width == 2 && col + 1 < m_columns) {
        cells[col + 1] = TerminalCell {TerminalCell::wideContinuation, m_pen};
        line.wrote(col + 2);
    }
    if (!combining) {
        if (col == 0)
            line.wrapped = m_wrapNext;
        // Column 78 of 80 with width 2 gives 80, so a wide character ending at the right edge
        // leaves a wrap pending just as a narrow one in column 79 does.
        m_wrapNext = col + width >= m_columns;
    }
    m_lastGlyphRow = r;
    m_lastGlyphColumn = col;
}

int TerminalScreen::onMoveCursor(int r, int col)
{
    // The move that ends a run of text at the right edge keeps the pending wrap: libvterm leaves the
    // cursor on that last glyph, which is in the column before the last when it is wide.
    if (!(r == m_lastGlyphRow && col == m_lastGlyphColumn))
        m_wrapNext = false;
    // Both rows need repainting: the old one to remove the cursor, the new one to draw it.
    if (m_cursorRow < m_rows)
        markRow(m_cursorRow);
    m_cursorRow = std::clamp(r, 0, m_rows - 1);
    m_cursorColumn = std::clamp(col, 0, m_columns - 1);
    markRow(m_cursorRow);
    m_cursorMoved = true;
    return 1;
}

int TerminalScreen::onScrollRect(int startRow, int endRow, int startCol, int endCol, int downward,
                                 int rightward)
{
    // Only whole rows are handled here, as the ring and the scrollback know nothing smaller.
    if (rightward != 0 || startCol != 0 || endCol != m_columns || downward == 0)
        return 0; // libvterm moves and erases the cells through moverect and erase
    // Margins that libvterm let outside the screen never reach a row that is not there.
    if (startRow < 0 || endRow > m_rows || startRow >= endRow)
        return 1;
    Buffer& buffer = active();
    const int height = endRow - startRow;
    const int count = std::abs(downward);
    const TerminalAttributes blank = eraseAttributes();
    // The region may end above the bottom of the screen: with a status line kept below the
    // margins, lines that leave at the top are still saved. Margins that begin lower down, and the
    // alternate buffer, save nothing.
    const bool toScrollback = downward > 0 && startRow == 0 && !m_alternate;
    // The glyph that set a pending wrap moves with its row.
    if (m_lastGlyphRow >= startRow && m_lastGlyphRow < endRow)
        m_lastGlyphRow -= downward;

    // Nothing of the region survives such a scroll. The height limits the number of lines saved,
    // so a scroll by 1000 in a 24-row region adds 24 lines and not blanks as well.
    if (count >= height) {
        for (int r = startRow; r < endRow; ++r) {
            if (toScrollback)
                pushScrollback(row(buffer, r));
            blankRow(row(buffer, r), blank);
            markRow(r);
        }
        return 1;
    }
    // The rows have to be packed before the ring turns, because they are reused as the blank rows
    // at the other end.
    if (toScrollback)
        for (int r = 0; r < count; ++r)
            pushScrollback(row(buffer, r));

    // With 24 rows and `first` at 5, two lines down makes it 7, and the old rows 0 and 1 become
    // rows 22 and 23. Two lines up makes it 3, so the old row 0 is now row 2.
    if (startRow == 0 && endRow == m_rows) {
        // The whole screen: turn the ring.
        buffer.first = (buffer.first + (downward > 0 ? count : m_rows - count)) % m_rows;
    } else {
        std::vector<Row> moved;
        moved.reserve(size_t(height));
        for (int i = 0; i < height; ++i)
            moved.push_back(std::move(row(buffer, startRow + i)));
        // In a region of 10 rows scrolled down by 3, row 0 gets the old row 3 and rows 7 to 9 get
        // the old 0 to 2. Scrolled up by 3 the shift is 7, so row 3 gets the old row 0. The rows
        // are moved and keep their cell storage.
        const int shift = downward > 0 ? count : height - count;
        for (int i = 0; i < height; ++i)
            row(buffer, startRow + i) = std::move(moved[size_t((i + shift) % height)]);
    }
    // The rows that came round from the other end still hold old text, which is blanked here with
    // the pen's background.
    const int blankFrom = downward > 0 ? endRow - count : startRow;
    for (int r = blankFrom; r < blankFrom + count; ++r)
        blankRow(row(buffer, r), blank);
    for (int r = startRow; r < endRow; ++r)
        markRow(r);
    return 1;
}

int TerminalScreen::onMoveRect(int dstRow, int dstCol, int srcRow, int srcCol, int height, int width)
{
    // Both rectangles have to lie inside the screen as a whole; a move that sticks out is ignored,
    // not cut to fit, and reported as handled.
    const bool inside = height > 0 && width > 0 && std::min({dstRow, dstCol, srcRow, srcCol}) >= 0
        && std::max(dstRow, srcRow) + height <= m_rows && std::max(dstCol, srcCol) + width <= m_columns;
    if (!inside)
        return 1;
    Buffer& buffer = active();
    const bool fullWidth = dstCol == 0 && srcCol == 0 && width == m_columns;
    auto copyRow = [&](int i) {
        Row& from = row(buffer, srcRow + i);
        Row& to = row(buffer, dstRow + i);
        // Source and destination may overlap within one row, e.g. when characters are inserted, so
        // memcpy would not do.
        std::memmove(static_cast<void*>(to.cells.data() + dstCol), from.cells.data() + srcCol,
                     size_t(width) * sizeof(TerminalCell));
        to.wrote(dstCol + width);
        // Whether a row continues the one above belongs to the row as a whole, so a move of part
        // of it leaves the flag alone.
        if (fullWidth)
            to.wrapped = from.wrapped;
        markRow(dstRow + i);
    };
    // Copying starts at the side that the move heads for. Moving rows 2 to 5 down to 3 to 6 from
    // the top would overwrite row 3 before it was copied.
    if (dstRow <= srcRow)
        for (int i = 0; i < height; ++i)
            copyRow(i);
    else
        for (int i = height - 1; i >= 0; --i)
            copyRow(i);
    return 1;
}

int TerminalScreen::onErase(int startRow, int endRow, int startCol, int endCol)
{
    Buffer& buffer = active();
    const TerminalAttributes blank = eraseAttributes();
    // The columns are cut to the screen first, because the cell to the left of startCol and the
    // one at endCol are looked at below.
    startCol = std::max(startCol, 0);
    endCol = std::min(endCol, m_columns);
    if (startCol >= endCol)
        return 1;
    for (int r = std::max(startRow, 0); r < std::min(endRow, m_rows); ++r) {
        Row& line = row(buffer, r);
        TerminalCell* cells = line.cells.data();
        // The erase begins on the second half of a wide character, so its first half, left
        // standing outside, becomes a blank.
        if (startCol > 0 && cells[startCol].isContinuation())
            cells[startCol - 1].ch = U' ';
        // Here the first half is inside the erased part and the second half just behind it. This
        // must come before the fill only in that it looks at a cell the fill does not touch.
        if (endCol < m_columns && cells[endCol].isContinuation())
            cells[endCol].ch = U' ';
        std::fill(cells + startCol, cells + endCol, TerminalCell {U' ', blank});
        // After a plain erase the old `used` still holds, as the cells below it may be blank too.
        // Coloured blanks are content and must be covered by it.
        if (!blank.isPlain())
            line.wrote(endCol);
        // A row erased from edge to edge is no longer the continuation of the line above, so
        // copied text must not join the two.
        if (startCol == 0 && endCol == m_columns)
            line.wrapped = false;
        markRow(r);
    }
    return 1;
}

int TerminalScreen::onSetPenAttribute(int attribute, const void* value)
{
    const auto* v = static_cast<const VTermValue*>(value);
    auto setFlag
        = [this](uint16_t flag, bool on) { m_pen.flags = on ? (m_pen.flags | flag) : (m_pen.flags & ~flag); };
    switch (attribute) {
    case VTERM_ATTR_BOLD:
        setFlag(TerminalAttributes::bold, v->boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        // The three styles exclude one another, so all three flags are set anew from the number: 2
        // turns double on and the others off, 0 turns off all three.
        setFlag(TerminalAttributes::underline, v->number == 1);
        setFlag(TerminalAttributes::doubleUnderline, v->number == 2);
        setFlag(TerminalAttributes::curlyUnderline, v->number == 3);
        break;
    case VTERM_ATTR_ITALIC:
        setFlag(TerminalAttributes::italic, v->boolean);
        break;
    case VTERM_ATTR_BLINK:
        setFlag(TerminalAttributes::blink, v->boolean);
        break;
    case VTERM_ATTR_REVERSE:
        setFlag(TerminalAttributes::inverse, v->boolean);
        break;
    case VTERM_ATTR_STRIKE:
        setFlag(TerminalAttributes::strike, v->boolean);
        break;
    case VTERM_ATTR_FOREGROUND:
        m_pen.foreground = toColor(v->color, true);
        break;
    case VTERM_ATTR_BACKGROUND:
        m_pen.background = toColor(v->color, false);
        break;
    // Attributes without a field in the cell are accepted and have no effect. The link is not
    // among libvterm's attributes here, so an SGR reset leaves it in the pen.
    default:
        break;
    }
    return 1;
}

int TerminalScreen::onSetTermProperty(int property, const void* value)
{
    const auto* v = static_cast<const VTermValue*>(value);
    switch (property) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = v->boolean;
        markRow(m_cursorRow);
        break;
    case VTERM_PROP_CURSORBLINK:
        m_cursorBlink = v->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        m_cursorShape = v->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::underline
            : v->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT            ? CursorShape::bar
                                                                      : CursorShape::block;
        markRow(m_cursorRow);
        break;
    case VTERM_PROP_REVERSE:
        m_reverseVideo = v->boolean;
        markAll();
        break;
    case VTERM_PROP_ALTSCREEN: {
        const bool on = v->boolean;
        // A repeated switch must not go further: entering a second time would blank a screen that
        // a program has already drawn.
        if (on == m_alternate)
            break;
        m_alternate = on;
        // The alternate screen starts empty with each entry. The primary rows are not touched, so
        // they reappear as they were on return.
        if (on)
            for (Row& r : m_alt.rows)
                blankRow(r, TerminalAttributes {});
        // The pending wrap belongs to a glyph in the buffer that has just been left.
        m_wrapNext = false;
        markAll();
        m_deferred.push_back([this, on] { Q_EMIT alternateScreenChanged(on); });
        break;
    }
    case VTERM_PROP_TITLE: {
        // A host may set the title thousands of times in one chunk: only the last one is announced,
        // once the chunk has been read.
        m_title = QString::fromUtf8(v->string ? v->string : "");
        break;
    }
    case VTERM_PROP_MOUSE: {
        // The mode decides in mouseButton() and mouseMove() whether the mouse is reported to the
        // host at all. An unknown number counts as none.
        const MouseMode mode = v->number == VTERM_PROP_MOUSE_CLICK ? MouseMode::click
            : v->number == VTERM_PROP_MOUSE_DRAG                   ? MouseMode::drag
            : v->number == VTERM_PROP_MOUSE_MOVE                   ? MouseMode::move
                                                                   : MouseMode::none;
        // Announced on a change alone, since hosts tend to send the same mode again.
        if (mode != m_mouseMode) {
            m_mouseMode = mode;
            m_deferred.push_back([this, mode] { Q_EMIT mouseModeChanged(mode); });
        }
        break;
    }
    default:
        break;
    }
    return 1;
}

int TerminalScreen::onOsc(const char* command, size_t length)
{
    const QByteArray text(command, qsizetype(length));
    // The string begins with its number: "52;c;aGk=" has number 52 and rest "c;aGk=". Without a
    // semicolon or a readable number, 0 tells libvterm that it was not handled.
    const qsizetype semicolon = text.indexOf(';');
    if (semicolon < 0)
        return 0;
    bool ok = false;
    const int number = text.left(semicolon).toInt(&ok);
    if (!ok)
        return 0;
    const QByteArray rest = text.mid(semicolon + 1);
    switch (number) {
    case 52: {
        // "52;<selections>;<base64>"; "?" would read the clipboard back, which hosts never get.
        const qsizetype second = rest.indexOf(';');
        if (second < 0)
            return 1;
        const QByteArray payload = rest.mid(second + 1);
        if (payload == "?")
            return 1;
        // Strict decoding: "aGk=" gives "hi", while a payload with a foreign character gives
        // nothing, so broken data does not replace the clipboard with half of its content.
        const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            m_deferred.push_back([this, data = *decoded] { Q_EMIT clipboardRequested(data); });
        return 1;
    }
    case 8: {
        // "8;<params>;<uri>": text written from now on links to uri; an empty uri ends the link.
        const qsizetype second = rest.indexOf(';');
        if (second < 0)
            return 1;
        // Cut at the second semicolon only, so further semicolons stay part of the target.
        const QString uri = QString::fromUtf8(rest.mid(second + 1));
        // A target over 2083 characters makes the following text plain; it is not cut, as a
        // shortened one would lead somewhere else. storeLink() returns 0 for the empty target that
        // ends a link.
        m_pen.link = uri.size() > 2083 ? 0 : storeLink(uri);
        return 1;
    }
    case 7: {
        // The text is passed on undecoded beyond UTF-8; the receiver has to take it apart and
        // decide whether to follow it.
        const QString url = QString::fromUtf8(rest);
        m_deferred.push_back([this, url] { Q_EMIT currentDirectoryChanged(url); });
        return 1;
    }
    default:
        return 0;
    }
}

// Called by libvterm from within vterm_set_size(). The deltas say how many rows and columns the
// text under the cursor moved in the buffer now shown, so the other buffer's values are left out.
int TerminalScreen::onResize(int newRows, int newColumns, int& rowDelta, int& columnDelta)
{
    int primaryDelta = 0;
    int primaryColumnDelta = 0;
    int altDelta = 0;
    // Soft-wrapped lines of the primary buffer follow the new width; the alternate screen belongs
    // to a full-screen program, which redraws it for the new size itself.
    if (newColumns != m_columns)
        rewrapPrimary(newColumns, newRows, primaryDelta, primaryColumnDelta);
    else
        resizeBuffer(m_primary, newColumns, newRows, true, primaryDelta);
    // The alternate buffer is cut or padded but not rewrapped, and its rows do not enter the
    // scrollback.
    resizeBuffer(m_alt, newColumns, newRows, false, altDelta);
    rowDelta = m_alternate ? altDelta : primaryDelta;
    columnDelta = m_alternate ? 0 : primaryColumnDelta;
    // libvterm adds the deltas to its cursor and bounds it only from above: a cursor whose line went
    // into the scrollback would sit above row 0 and index its line table there.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    // With the cursor in row 3 and five rows gone from the top, -5 becomes -3 and the cursor ends
    // in row 0.
    rowDelta = std::max(rowDelta, -pos.row);
    columnDelta = std::max(columnDelta, -pos.col);
    // Set after both buffers are done, since rewrapPrimary() and resizeBuffer() read the old size
    // from these members.
    m_columns = newColumns;
    m_rows = newRows;
    m_dirtyRows.assign(size_t(m_rows), 0);
    m_cursorRow = std::clamp(m_cursorRow + rowDelta, 0, m_rows - 1);
    m_cursorColumn = std::clamp(m_cursorColumn + columnDelta, 0, m_columns - 1);
    m_wrapNext = false;
    // The last glyph's place means nothing in the new layout. Row -1 keeps REP from repeating a
    // wrong cell and a late combining mark from being taken for a redraw.
    m_lastGlyphRow = -1;
    markAll();
    return 1;
}

// Lays scrollback and screen out again as one list of rows: it joins wrapped rows into logical
// lines, cuts those at the new width, and then divides the list into scrollback and screen. The
// cursor is followed as an offset in its logical line.
void TerminalScreen::rewrapPrimary(int newColumns, int newRows, int& rowDelta, int& columnDelta)
{
    const bool active = !m_alternate;
    const int oldColumns = m_columns;
    const int kept = scrollbackCount();
    auto clusterText = [this](char32_t key) { return m_clusters[key & ~TerminalCell::clusterFlag]; };
    auto store = [this](const std::u32string& cluster) { return storeCluster(cluster); };
    auto blankCell = [](const TerminalCell& c) { return c.ch == U' ' && c.attributes.isPlain(); };

    std::vector<Row> screen;
    screen.reserve(size_t(m_rows));
    // The rows are moved out, so m_primary holds empty shells until the new rows are put in near
    // the end; nothing in between may read it.
    for (int r = 0; r < m_rows; ++r)
        screen.push_back(std::move(row(m_primary, r)));
    // Blank rows below the cursor are not content: they do not push text into the scrollback.
    while (int(screen.size()) - 1 > (active ? m_cursorRow : -1) && !screen.back().wrapped
           && std::ranges::all_of(screen.back().cells, blankCell))
        screen.pop_back();

    // The cursor as an offset into its logical line; a cursor waiting to wrap moves past the last
    // character when the row grows (the terminal state does that step itself).
    const int cursorLine = active ? kept + m_cursorRow : -1;
    const int phantomStep = m_wrapNext && newColumns > oldColumns ? 1 : 0;
    const int cursorColumn = m_cursorColumn + phantomStep;

    // Rows of the result: scrollback lines that need no change stay as they are.
    struct Out
    {
        std::optional<TerminalLine> line;
        Row row;
    };
    std::vector<Out> out;
    out.reserve(size_t(kept) + screen.size());
    int newCursorIndex = -1;
    int newCursorColumn = 0;
    const int total = kept + int(screen.size());
    // Answers for both parts of the list whether row i continues row i - 1.
    const auto wrappedAt = [&](int i) {
        return i < kept ? m_scrollback[size_t(i)].isWrapped() : screen[size_t(i - kept)].wrapped;
    };
    // Tells whether a row begins with a wide character, which shows in its second cell. For a
    // packed line two cells are enough to see that.
    const auto startsWide = [&](int k) {
        if (k >= kept)
            return screen[size_t(k - kept)].cells[1].isContinuation();
        TerminalCell two[2];
        m_scrollback[size_t(k)].toCells(two, 2, store);
        return two[1].isContinuation();
    };
    std::vector<TerminalCell> cells;
    for (int i = 0; i < total;) {
        int j = i + 1;
        // Rows i to j - 1 form one logical line, even where it starts in the scrollback and ends
        // on the screen.
        while (j < total && wrappedAt(j))
            ++j;
        const bool hasCursor = cursorLine >= i && cursorLine < j;
        if (j == i + 1 && i < kept && !hasCursor && m_scrollback[size_t(i)].cellCount() <= newColumns) {
            out.push_back({std::move(m_scrollback[size_t(i)]), {}});
            i = j;
            continue;
        }
        // The logical line as one run of cells.
        cells.clear();
        int cursorOffset = -1;
        for (int k = i; k < j; ++k) {
            const size_t base = cells.size();
            // Each row is brought to the old width first, so an offset is the row's base plus the
            // column. The cursor in column 5 of the second row of an 80-column line is at 85.
            cells.resize(base + size_t(oldColumns));
            if (k < kept)
                m_scrollback[size_t(k)].toCells(cells.data() + base, oldColumns, store);
            else
                std::copy_n(screen[size_t(k - kept)].cells.begin(), oldColumns, cells.data() + base);
            if (k == cursorLine)
                cursorOffset = int(base) + cursorColumn;
            // The blank left at the end of a row by a wide character that did not fit is no text.
            if (k + 1 < j && k != cursorLine && blankCell(cells.back()) && startsWide(k + 1))
                cells.pop_back();
        }
        int end = int(cells.size());
        while (end > 0 && blankCell(cells[size_t(end - 1)]))
            --end;
        // The cursor may stand behind the text, as at a prompt with a trailing blank. Its cell
        // counts as part of the line, so that some row of the result contains it.
        if (hasCursor) {
            end = std::max(end, cursorOffset + 1);
            if (size_t(end) > cells.size())
                cells.resize(size_t(end));
        }
        int start = 0;
        // Runs at least once, so an empty line still gives a row. A line of 120 cells at 50
        // columns gives rows from 0, 50 and 100.
        do {
            int stop = std::min(start + newColumns, end);
            // A wide character is never split between two rows.
            if (stop < end && stop > start + 1 && cells[size_t(stop)].isContinuation())
                --stop;
            Row r;
            r.cells.assign(cells.begin() + start, cells.begin() + stop);
            r.cells.resize(size_t(newColumns));
            // The first row begins the logical line, the others continue it. A later resize relies
            // on this to join them again.
            r.wrapped = start > 0;
            // An offset of 85 at 50 columns lies in the row from 50, in column 35.
            if (hasCursor && cursorOffset >= start && cursorOffset < std::max(stop, start + 1)) {
                newCursorIndex = int(out.size());
                newCursorColumn = std::min(cursorOffset - start, newColumns - 1);
            }
            out.push_back({std::nullopt, std::move(r)});
            start = stop;
        } while (start < end);
        i = j;
    }

    // The screen shows the newest rows, always with the cursor's row.
    int screenStart = std::max(0, int(out.size()) - newRows);
    if (newCursorIndex >= 0 && newCursorIndex < screenStart)
        screenStart = newCursorIndex;

    m_scrollback.clear();
    for (int i = 0; i < screenStart; ++i) {
        Out& o = out[size_t(i)];
        // Lines that stayed packed are moved over; rows that were cut anew are packed here.
        m_scrollback.push_back(o.line ? std::move(*o.line)
                                      : TerminalLine::fromCells(o.row.cells.data(), int(o.row.cells.size()),
                                                                o.row.wrapped, clusterText));
    }
    // A narrower width makes more rows out of the same text, which can push the scrollback over
    // its limit.
    while (int(m_scrollback.size()) > m_scrollbackLimit) {
        m_scrollback.pop_front();
        ++m_dropped;
    }
    std::vector<Row> rows;
    rows.reserve(size_t(newRows));
    for (int i = screenStart; i < int(out.size()) && int(rows.size()) < newRows; ++i) {
        Out& o = out[size_t(i)];
        if (o.line) {
            Row r;
            r.cells.resize(size_t(newColumns));
            o.line->toCells(r.cells.data(), newColumns, store);
            r.wrapped = o.line->isWrapped();
            rows.push_back(std::move(r));
        } else {
            rows.push_back(std::move(o.row));
        }
    }
    // Fewer rows than the screen has: the text stays at the top and blanks fill up below it.
    while (int(rows.size()) < newRows)
        rows.push_back(Row {std::vector<TerminalCell>(size_t(newColumns)), false});
    m_primary.rows = std::move(rows);
    m_primary.first = 0;
    // Positions in the text moved: a selection would now cover other characters.
    m_selection.reset();

    if (active && newCursorIndex >= 0) {
        // libvterm applies the delta to its old position. The column is compared with
        // cursorColumn, which includes the extra step past a pending wrap, as libvterm takes that
        // step by itself.
        rowDelta = (newCursorIndex - screenStart) - m_cursorRow;
        columnDelta = newCursorColumn - cursorColumn;
    }
}

// Changes the height and cuts or pads the width without moving text between rows. onResize() uses
// it for the alternate buffer, and for the primary one when the width stays the same.
void TerminalScreen::resizeBuffer(Buffer& buffer, int newColumns, int newRows, bool primary, int& rowDelta)
{
    std::vector<Row> ordered;
    ordered.reserve(size_t(std::max(newRows, m_rows)));
    for (int r = 0; r < m_rows; ++r)
        ordered.push_back(std::move(row(buffer, r)));
    // `primary` names the buffer passed in: it is the one on show if it is primary and the
    // alternate screen is off, or the other way round.
    const bool isActive = primary != m_alternate;
    const bool keepsHistory = primary && !m_alternate;

    if (newRows < int(ordered.size())) {
        int excess = int(ordered.size()) - newRows;
        // Blank rows below the cursor go first, then rows from the top into the scrollback.
        auto isBlank = [](const Row& r) {
            return std::ranges::all_of(r.cells, [](const TerminalCell& c) { return c == TerminalCell {}; });
        };
        // From 24 to 20 rows with the cursor in row 21 and blanks below: rows 23 and 22 go first,
        // then two rows from the top, and rowDelta becomes -2, which puts the cursor in row 19,
        // the last one.
        while (excess > 0 && int(ordered.size()) - 1 > (isActive ? m_cursorRow : -1)
               && isBlank(ordered.back())) {
            ordered.pop_back();
            --excess;
        }
        if (excess > 0) {
            for (int i = 0; i < excess; ++i)
                if (keepsHistory)
                    pushScrollback(ordered[size_t(i)]);
            ordered.erase(ordered.begin(), ordered.begin() + excess);
            if (isActive)
                rowDelta -= excess;
        }
    } else if (newRows > int(ordered.size())) {
        int missing = newRows - int(ordered.size());
        if (keepsHistory && isActive) {
            // Growing brings back the newest scrollback lines, so the text moves down and the
            // cursor with it. What the scrollback cannot supply is filled with blank rows at the
            // bottom.
            const int pulled = std::min(missing, int(m_scrollback.size()));
            std::vector<Row> back(static_cast<size_t>(pulled));
            // Filled from the last row upwards, as the newest line sits at the back of the
            // scrollback and belongs directly above the screen.
            for (int i = pulled - 1; i >= 0; --i) {
                Row& r = back[size_t(i)];
                r.cells.resize(size_t(newColumns));
                const TerminalLine& line = m_scrollback.back();
                line.toCells(r.cells.data(), newColumns,
                             [this](const std::u32string& cluster) { return storeCluster(cluster); });
                r.wrapped = line.isWrapped();
                m_scrollback.pop_back();
            }
            ordered.insert(ordered.begin(), std::make_move_iterator(back.begin()),
                           std::make_move_iterator(back.end()));
            rowDelta += pulled;
            missing -= pulled;
        }
        for (int i = 0; i < missing; ++i)
            ordered.push_back(Row {std::vector<TerminalCell>(size_t(newColumns)), false});
    }
    for (Row& r : ordered) {
        const int old = int(r.cells.size());
        // The cut falls between the halves of a wide character: the first half, now in the last
        // column, becomes a blank.
        if (newColumns < old && r.cells[size_t(newColumns)].isContinuation())
            r.cells[size_t(newColumns - 1)].ch = U' ';
        r.cells.resize(size_t(newColumns));
    }
    buffer.rows = std::move(ordered);
    buffer.first = 0;
}

void TerminalScreen::resize(int columns, int rows)
{
    columns = std::clamp(columns, 2, maxColumns);
    rows = std::clamp(rows, 1, maxRows);
    // An unchanged size returns before libvterm is asked, so no rewrap takes place and the
    // selection survives.
    if (columns == m_columns && rows == m_rows)
        return;
    // Calls back into onResize(), so m_rows and m_columns already hold the new size when it
    // returns and the clamps below work with it.
    vterm_set_size(m_vt, rows, columns);
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    // libvterm keeps margins that no longer fit and then moves rows outside its screen.
    if (m_filter.marginsOutside(rows, columns)) {
        // Setting margins sends the cursor home, so its position is handed along and then read
        // again.
        const QByteArray reset = m_filter.resetMargins(pos.row, pos.col);
        writeInput(reset.constData(), size_t(reset.size()));
        vterm_state_get_cursorpos(m_state, &pos);
    }
    // The cursor is taken over from libvterm once more, which has the last word on where the next
    // glyph goes.
    m_cursorRow = std::clamp(pos.row, 0, m_rows - 1);
    m_cursorColumn = std::clamp(pos.col, 0, m_columns - 1);
    flushReplies();
    Q_EMIT sizeChanged(m_columns, m_rows);
}

// ---------------------------------------------------------------- scrollback

void TerminalScreen::setScrollbackLimit(int lines)
{
    m_scrollbackLimit = std::max(lines, minScrollback);
    // Lowering the limit drops the oldest lines at once; each is counted so that selection() still
    // finds its text.
    while (int(m_scrollback.size()) > m_scrollbackLimit) {
        m_scrollback.pop_front();
        ++m_dropped;
    }
    markAll();
    notifyDamage();
}

void TerminalScreen::clearScrollback()
{
    m_dropped += (long long)m_scrollback.size();
    m_scrollback.clear();
    m_scrollback.shrink_to_fit();
    markAll();
    notifyDamage();
}

size_t TerminalScreen::scrollbackMemory() const
{
    // Counts the packed lines themselves, not the cluster and link tables that the cells refer to.
    // It walks the whole scrollback, so it is not meant for frequent calls.
    size_t total = 0;
    for (const TerminalLine& line : m_scrollback)
        total += line.memoryUsage();
    return total;
}

// ---------------------------------------------------------------- read-back

TerminalPoint TerminalScreen::cursor() const
{
    return {m_cursorRow, m_cursorColumn};
}

const TerminalCell* TerminalScreen::rowCells(int r) const
{
    // Points into the live row, with m_columns cells to read. Later output may change what it
    // shows and a resize may free it, so it should not be kept.
    return row(active(), std::clamp(r, 0, m_rows - 1)).cells.data();
}

bool TerminalScreen::isRowWrapped(int r) const
{
    return r >= 0 && r < m_rows && row(active(), r).wrapped;
}

void TerminalScreen::lineCells(int line, std::vector<TerminalCell>& out) const
{
    // `out` has m_columns cells on return in each case. A line that does not exist gives blanks,
    // which spares callers a check.
    out.resize(size_t(m_columns));
    if (line < 0 || line >= lineCount()) {
        std::fill(out.begin(), out.end(), TerminalCell {});
        return;
    }
    if (line < scrollbackCount()) {
        // A packed line need not have the screen's width, and toCells() cuts or pads it. Its
        // clusters are looked up in the table again, so reading does not add entries for clusters
        // already stored.
        m_scrollback[size_t(line)].toCells(out.data(), m_columns,
                                           [this](const std::u32string& c) { return storeCluster(c); });
        return;
    }
    const TerminalCell* cells = rowCells(line - scrollbackCount());
    std::copy(cells, cells + m_columns, out.begin());
}

bool TerminalScreen::isLineWrapped(int line) const
{
    if (line < 0 || line >= lineCount())
        return false;
    if (line < scrollbackCount())
        return m_scrollback[size_t(line)].isWrapped();
    return isRowWrapped(line - scrollbackCount());
}

void TerminalScreen::appendCellText(std::u32string& out, const TerminalCell& cell) const
{
    // The wide character's text came from its first half, so the second half adds nothing. Adding
    // a blank here would put a gap behind wide characters in copied text.
    if (cell.isContinuation())
        return;
    if (cell.isCluster()) {
        const size_t index = cell.ch & ~TerminalCell::clusterFlag;
        if (index < m_clusters.size())
            out += m_clusters[index];
        return;
    }
    // A cell with code 0 reads as a space, so that it keeps its column in the text.
    out.push_back(cell.ch == 0 ? U' ' : cell.ch);
}

QString TerminalScreen::cellText(const TerminalCell& cell) const
{
    std::u32string s;
    appendCellText(s, cell);
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

QString TerminalScreen::lineString(int line, std::vector<int>* columns) const
{
    std::vector<TerminalCell> cells;
    lineCells(line, cells);
    QString text;
    text.reserve(m_columns);
    std::u32string piece;
    for (int c = 0; c < m_columns; ++c) {
        piece.clear();
        appendCellText(piece, cells[size_t(c)]);
        if (piece.empty())
            continue;
        const QString s = QString::fromUcs4(piece.data(), qsizetype(piece.size()));
        text += s;
        // One entry per UTF-16 unit, so that find() can turn a string index into a column. For
        // "a", a wide character outside the BMP and "b" the list is 0, 1, 1, 3.
        if (columns)
            columns->insert(columns->end(), size_t(s.size()), c);
    }
    return text;
}

QString TerminalScreen::lineText(int line) const
{
    // Packed lines are decoded directly, without the detour over cells. Spaces at the end can
    // still occur there, since fromCells() trims plain ones but keeps coloured ones.
    if (line >= 0 && line < scrollbackCount()) {
        QString text = m_scrollback[size_t(line)].text();
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    }
    QString text = lineString(line, nullptr);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    return text;
}

QByteArray TerminalScreen::primaryText() const
{
    return primaryString().toUtf8();
}

QString TerminalScreen::primaryString() const
{
    // Reads m_primary whichever buffer is on show, so the result is the session's text even while
    // a full-screen program runs.
    const int total = scrollbackCount() + m_rows;
    auto wrappedAt = [&](int line) {
        // Asked for the line after the current one, so the last line leads past the end; there is
        // nothing to continue there.
        if (line >= total)
            return false;
        if (line < scrollbackCount())
            return m_scrollback[size_t(line)].isWrapped();
        return row(m_primary, line - scrollbackCount()).wrapped;
    };
    // One allocation: a UTF-8 byte never makes more than one UTF-16 unit.
    qsizetype size = qsizetype(m_rows) * (m_columns + 1);
    for (const TerminalLine& line : m_scrollback)
        size += qsizetype(line.utf8().size()) + 1;
    QString out(size, Qt::Uninitialized);
    QChar* at = out.data();
    // Stateless, because each line is complete UTF-8 by itself and nothing may carry over to the
    // next.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    std::u32string buffer;
    for (int line = 0; line < total; ++line) {
        const bool continues = wrappedAt(line + 1);
        if (line < scrollbackCount()) {
            const std::string_view text = m_scrollback[size_t(line)].utf8();
            at = decode.appendToBuffer(at, QByteArrayView(text.data(), qsizetype(text.size())));
        } else {
            const Row& r = row(m_primary, line - scrollbackCount());
            buffer.clear();
            for (const TerminalCell& cell : r.cells)
                appendCellText(buffer, cell);
            // Each code point takes at most two units: no more than the row's share reserved.
            QString text = QString::fromUcs4(buffer.data(), qsizetype(buffer.size()));
            if (!continues) {
                qsizetype end = text.size();
                while (end > 0 && text[end - 1] == u' ')
                    --end;
                text.truncate(end);
            }
            const qsizetype used = at - out.constData();
            // Clusters can give a screen row more text than it has columns, which the estimate
            // does not cover. `at` has to be set anew, as growing may move the string's data.
            if (used + text.size() + 1 > out.size()) {
                out.resize(used + text.size() + 1 + qsizetype(m_rows) * (m_columns + 1));
                at = out.data() + used;
            }
            at = std::copy(text.cbegin(), text.cend(), at);
        }
        if (!continues)
            *at++ = u'\n';
    }
    // Cuts off the part of the estimate that was not written, which is still uninitialised.
    out.truncate(at - out.constData());
    return out;
}

QString TerminalScreen::currentInputLine() const
{
    int line = scrollbackCount() + m_cursorRow;
    // In a full-screen program the rows are no command line, so the cursor's row is returned
    // alone.
    if (m_alternate)
        return rowText(m_cursorRow);
    QString text = lineText(line);
    // Walks up to the row where the logical line begins, which may be in the scrollback, and puts
    // each piece in front.
    while (line > 0 && isLineWrapped(line)) {
        --line;
        text.prepend(lineText(line));
    }
    return text;
}

QString TerminalScreen::linkAt(TerminalPoint point) const
{
    if (point.line < 0 || point.line >= lineCount() || point.column < 0 || point.column >= m_columns)
        return {};
    std::vector<TerminalCell> cells;
    // Goes through lineCells(), so links in the scrollback work too: packed runs keep the link id.
    lineCells(point.line, cells);
    return linkTarget(cells[size_t(point.column)].attributes.link);
}

// ---------------------------------------------------------------- damage

TerminalDamage TerminalScreen::takeDamage()
{
    TerminalDamage damage;
    // Hands over what has gathered since the last call and clears it, so there can be one
    // consumer. Clearing m_damageSignalled lets the next change emit damaged() again.
    damage.rows = m_dirtyRows;
    damage.scrolledLines = m_scrolledLines;
    damage.cursorMoved = m_cursorMoved;
    damage.all = m_dirtyAll;
    std::fill(m_dirtyRows.begin(), m_dirtyRows.end(), 0);
    m_scrolledLines = 0;
    m_cursorMoved = false;
    m_dirtyAll = false;
    m_hasDamage = false;
    m_damageSignalled = false;
    return damage;
}

// ---------------------------------------------------------------- selection

void TerminalScreen::setSelection(TerminalPoint anchor, TerminalPoint end, SelectionUnit unit)
{
    // Lines are stored with a number that goes on counting across dropped lines, so the selection
    // stays on its text while output scrolls. The unit is kept as well and applied by selection()
    // on reading.
    m_selection = Selection {absolute(anchor.line), anchor.column, absolute(end.line), end.column, unit};
    markAll();
    notifyDamage();
}

void TerminalScreen::clearSelection()
{
    // Without a selection there is nothing to repaint, so no signal goes out.
    if (!m_selection)
        return;
    m_selection.reset();
    markAll();
    notifyDamage();
}

void TerminalScreen::selectAll()
{
    setSelection({0, 0}, {lineCount() - 1, m_columns - 1});
}

TerminalPoint TerminalScreen::wordStart(TerminalPoint p) const
{
    std::vector<TerminalCell> cells;
    lineCells(p.line, cells);
    auto base = [&](int c) {
        const TerminalCell& cell = cells[size_t(c)];
        // A cluster is judged by its base character: an accented letter made of two code points
        // counts as a letter. The key itself would be taken for a character beyond the BMP.
        return cell.isCluster() ? m_clusters[cell.ch & ~TerminalCell::clusterFlag][0] : cell.ch;
    };
    // On a blank or a bracket the position is returned as it is, so such a click selects one cell.
    // The column must be inside the row; selection() has clamped it.
    if (!isWordCharacter(base(p.column)))
        return p;
    while (p.column > 0 && isWordCharacter(base(p.column - 1)))
        --p.column;
    return p;
}

TerminalPoint TerminalScreen::wordEnd(TerminalPoint p) const
{
    std::vector<TerminalCell> cells;
    lineCells(p.line, cells);
    auto base = [&](int c) {
        const TerminalCell& cell = cells[size_t(c)];
        return cell.isCluster() ? m_clusters[cell.ch & ~TerminalCell::clusterFlag][0] : cell.ch;
    };
    if (!isWordCharacter(base(p.column)))
        return p;
    // The end is the last column that belongs to the word, not the one behind it, in line with the
    // inclusive end of TerminalRange.
    while (p.column + 1 < m_columns && isWordCharacter(base(p.column + 1)))
        ++p.column;
    return p;
}

std::optional<TerminalRange> TerminalScreen::selection() const
{
    if (!m_selection)
        return std::nullopt;
    const int last = lineCount() - 1;
    auto clampPoint = [&](long long absLine, int column) {
        const long long line = absLine - m_dropped;
        if (line < 0)
            return TerminalPoint {0, 0};
        if (line > last)
            return TerminalPoint {last, m_columns - 1};
        return TerminalPoint {int(line), std::clamp(column, 0, m_columns - 1)};
    };
    TerminalPoint a = clampPoint(m_selection->anchorLine, m_selection->anchorColumn);
    TerminalPoint b = clampPoint(m_selection->endLine, m_selection->endColumn);
    // The selection may have been dragged upwards. The ends are put in order before the unit is
    // applied, as words and lines grow outwards from start and end.
    if (b < a)
        std::swap(a, b);
    switch (m_selection->unit) {
    case SelectionUnit::characters:
        break;
    case SelectionUnit::words:
        a = wordStart(a);
        b = wordEnd(b);
        break;
    case SelectionUnit::lines:
        // A line here means the whole logical line: the start moves up past rows that continue the
        // one above, and the end moves down as long as the next row continues it.
        while (a.line > 0 && isLineWrapped(a.line))
            --a.line;
        while (b.line < last && isLineWrapped(b.line + 1))
            ++b.line;
        a.column = 0;
        b.column = m_columns - 1;
        break;
    }
    return TerminalRange {a, b};
}

bool TerminalScreen::isSelected(int line, int column) const
{
    // Works the selection out anew, which for words reads two lines. Code that tests many cells
    // should call selection() once and compare by itself.
    const auto range = selection();
    if (!range)
        return false;
    const TerminalPoint p {line, column};
    return !(p < range->start) && !(range->end < p);
}

QString TerminalScreen::selectionText() const
{
    const auto range = selection();
    return range ? textInRange(*range) : QString();
}

QString TerminalScreen::textInRange(TerminalRange range) const
{
    QString out;
    std::vector<TerminalCell> cells;
    std::u32string buffer;
    for (int line = std::max(range.start.line, 0); line <= std::min(range.end.line, lineCount() - 1);
         ++line) {
        lineCells(line, cells);
        // Only the first and last lines are cut to the range's columns; those between are taken in
        // full, as in a text editor.
        const int from = line == range.start.line ? range.start.column : 0;
        const int to = line == range.end.line ? range.end.column : m_columns - 1;
        buffer.clear();
        for (int c = std::max(from, 0); c <= std::min(to, m_columns - 1); ++c)
            appendCellText(buffer, cells[size_t(c)]);
        QString text = QString::fromUcs4(buffer.data(), qsizetype(buffer.size()));
        // Rows of one logical line are joined without a line break and keep the blanks between
        // them, so a long command that wrapped is pasted as one line.
        const bool continues = line < range.end.line && isLineWrapped(line + 1);
        if (!continues) {
            qsizetype end = text.size();
            while (end > 0 && text[end - 1] == u' ')
                --end;
            text.truncate(end);
        }
        out += text;
        if (line < range.end.line && !continues)
            out += u'\n';
    }
    return out;
}

// ---------------------------------------------------------------- search

std::optional<TerminalRange> TerminalScreen::find(const QString& text, bool backwards, bool caseSensitive)
{
    if (text.isEmpty() || lineCount() == 0)
        return std::nullopt;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int total = lineCount();
    const auto current = selection();
    int startLine;
    int startColumn; // forward: first column a match may start at; backward: last column
    if (current) {
        startLine = current->start.line;
        // The search goes on one column beside the current match, so a repeated search does not
        // find the same place again.
        startColumn = backwards ? current->start.column - 1 : current->start.column + 1;
    } else {
        startLine = backwards ? total - 1 : 0;
        startColumn = backwards ? m_columns : 0;
    }
    std::vector<int> columns;
    // Runs once more than there are lines: the last step returns to the starting line and searches
    // it in full, which finds a match on the other side of the start, or the current match if it
    // is the only one.
    for (int step = 0; step <= total; ++step) {
        const int line = ((backwards ? startLine - step : startLine + step) % total + total) % total;
        columns.clear();
        const QString s = lineString(line, &columns);
        qsizetype index = -1;
        if (!backwards) {
            qsizetype from = 0;
            if (step == 0)
                while (from < qsizetype(columns.size()) && columns[size_t(from)] < startColumn)
                    ++from;
            // Nothing of the line lies to the right of the start, so the search goes on with the
            // next line.
            if (step == 0 && startColumn > 0 && from >= qsizetype(columns.size()))
                continue;
            index = s.indexOf(text, from, cs);
        } else {
            qsizetype from = -1;
            if (step == 0) {
                from = qsizetype(columns.size()) - 1;
                while (from >= 0 && columns[size_t(from)] > startColumn)
                    --from;
                // A negative position would mean to QString that it should count from the end, and
                // the search would find the match it was to pass over.
                if (from < 0)
                    continue;
            }
            index = s.lastIndexOf(text, from, cs);
        }
        if (index < 0)
            continue;
        // The last unit of the match gives the end column, which is inclusive. Each line is
        // searched by itself, so text broken by a wrap is not found.
        const TerminalRange range {{line, columns[size_t(index)]},
                                   {line, columns[size_t(index + text.size() - 1)]}};
        // The match becomes the selection, which shows it and is also where the next call starts
        // from.
        setSelection(range.start, range.end);
        return range;
    }
    return std::nullopt;
}

int TerminalScreen::countMatches(const QString& text, bool caseSensitive) const
{
    if (text.isEmpty())
        return 0;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int count = 0;
    for (int line = 0; line < lineCount(); ++line) {
        const QString s = lineString(line, nullptr);
        // Goes on behind each match, so matches do not overlap: "aa" occurs twice in "aaaa".
        for (qsizetype i = s.indexOf(text, 0, cs); i >= 0; i = s.indexOf(text, i + text.size(), cs))
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------- input

QByteArray TerminalScreen::captured(const std::function<void()>& action)
{
    QByteArray out;
    // While this is set, the output callback writes to `out` and not to m_replies, so the bytes
    // are returned and not emitted as hostReply. The pointer leads to a local and is cleared
    // before returning; calls must not be nested.
    m_capture = &out;
    action();
    m_capture = nullptr;
    return out;
}

QByteArray TerminalScreen::keyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const bool meta = m_optionAsMeta && (modifiers & Qt::AltModifier);
    // An ESC in front is how meta is sent. Without the option, Alt adds nothing here and the
    // layout's own character in `text` is used.
    const QByteArray escape = meta ? QByteArray("\x1b") : QByteArray();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;

    // These keys are answered here without libvterm, so their bytes do not depend on its modes,
    // apart from the keypad's Enter.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key == Qt::Key_Enter && keypad) {
            // libvterm sends LF for the keypad's Enter outside application mode; xterm sends CR.
            const QByteArray bytes = captured(
                [&] { vterm_keyboard_key(m_vt, VTERM_KEY_KP_ENTER, toModifier(modifiers, meta)); });
            // Anything but LF comes from application mode and is passed on as it is. LF falls
            // through to the CR below.
            if (bytes != "\n")
                return bytes;
        }
        return escape + "\r";
    case Qt::Key_Backspace:
        // Backspace sends DEL and Ctrl+Backspace sends BS, the usual pairing in terminals of the
        // xterm family.
        return escape + (ctrl ? "\x08" : "\x7f");
    case Qt::Key_Tab:
        if (modifiers & Qt::ShiftModifier)
            return "\x1b[Z";
        return escape + "\t";
    case Qt::Key_Backtab:
        return "\x1b[Z";
    case Qt::Key_Escape:
        return escape + "\x1b";
    default:
        break;
    }

    VTermKey vkey = VTERM_KEY_NONE;
    switch (key) {
    case Qt::Key_Up:
        vkey = VTERM_KEY_UP;
        break;
    case Qt::Key_Down:
        vkey = VTERM_KEY_DOWN;
        break;
    case Qt::Key_Left:
        vkey = VTERM_KEY_LEFT;
        break;
    case Qt::Key_Right:
        vkey = VTERM_KEY_RIGHT;
        break;
    case Qt::Key_Insert:
        vkey = VTERM_KEY_INS;
        break;
    case Qt::Key_Delete:
        vkey = VTERM_KEY_DEL;
        break;
    case Qt::Key_Home:
        vkey = VTERM_KEY_HOME;
        break;
    case Qt::Key_End:
        vkey = VTERM_KEY_END;
        break;
    case Qt::Key_PageUp:
        vkey = VTERM_KEY_PAGEUP;
        break;
    case Qt::Key_PageDown:
        vkey = VTERM_KEY_PAGEDOWN;
        break;
    default:
        // Qt numbers F1 to F35 in one run, so F5 gives function key 5.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            vkey = VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
        break;
    }
    // Tried after the keys above, because a keypad without Num Lock reports arrows, Home and the
    // like, which have been translated by then. libvterm chooses between the digit and the
    // application sequence.
    if (keypad && vkey == VTERM_KEY_NONE) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            vkey = VTermKey(VTERM_KEY_KP_0 + (key - Qt::Key_0));
        else if (key == Qt::Key_Asterisk)
            vkey = VTERM_KEY_KP_MULT;
        else if (key == Qt::Key_Plus)
            vkey = VTERM_KEY_KP_PLUS;
        else if (key == Qt::Key_Comma)
            vkey = VTERM_KEY_KP_COMMA;
        else if (key == Qt::Key_Minus)
            vkey = VTERM_KEY_KP_MINUS;
        else if (key == Qt::Key_Period)
            vkey = VTERM_KEY_KP_PERIOD;
        else if (key == Qt::Key_Slash)
            vkey = VTERM_KEY_KP_DIVIDE;
        else if (key == Qt::Key_Equal)
            vkey = VTERM_KEY_KP_EQUAL;
    }
    if (vkey != VTERM_KEY_NONE)
        return captured([&] { vterm_keyboard_key(m_vt, vkey, toModifier(modifiers)); });

    // Ordinary characters. Ctrl gives the C0 control of the key, whatever the layout produced.
    if (ctrl) {
        int control = -1;
        // Ctrl+C gives 3 and Ctrl+Z gives 26.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            control = key - Qt::Key_A + 1;
        else if (key == Qt::Key_Space || key == Qt::Key_At || key == Qt::Key_2)
            control = 0;
        else if (key == Qt::Key_BracketLeft || key == Qt::Key_3)
            control = 0x1b;
        else if (key == Qt::Key_Backslash || key == Qt::Key_4)
            control = 0x1c;
        else if (key == Qt::Key_BracketRight || key == Qt::Key_5)
            control = 0x1d;
        else if (key == Qt::Key_AsciiCircum || key == Qt::Key_6)
            control = 0x1e;
        else if (key == Qt::Key_Underscore || key == Qt::Key_Minus || key == Qt::Key_Slash
                 || key == Qt::Key_7)
            control = 0x1f;
        else if (key == Qt::Key_8 || key == Qt::Key_Question)
            control = 0x7f;
        // A key without a control code is sent as its text, as if Ctrl were not held.
        if (control >= 0)
            return escape + QByteArray(1, char(control));
    }
    // A modifier pressed by itself, for one, has no text and sends nothing.
    if (text.isEmpty())
        return {};
    return escape + text.toUtf8();
}

QByteArray TerminalScreen::paste(const QString& text)
{
    QString body = text;
    // CR LF has to be replaced first: with LF changed on its own, such a line end would become two
    // CR and run an empty command.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    body.replace(u'\n', u'\r');
    // Pasted text must not end a bracket early and run the rest as typed commands, nor type
    // escape sequences: ESC and the other C0 controls but TAB and CR go.
    body.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\r'; });
    // Both are empty unless the host has turned on bracketed paste; libvterm keeps that mode.
    const QByteArray start = captured([&] { vterm_keyboard_start_paste(m_vt); });
    const QByteArray end = captured([&] { vterm_keyboard_end_paste(m_vt); });
    return start + body.toUtf8() + end;
}

QByteArray TerminalScreen::mouseButton(int button, bool pressed, int r, int column,
                                       Qt::KeyboardModifiers modifiers)
{
    if (m_mouseMode == MouseMode::none)
        return {};
    // A drag may leave the widget, so the position is held at the nearest edge cell.
    r = std::clamp(r, 0, m_rows - 1);
    column = std::clamp(column, 0, m_columns - 1);
    return captured([&] {
        // The button event carries no position of its own: libvterm reports it where the mouse was
        // last moved to, so the move must come first.
        vterm_mouse_move(m_vt, r, column, toModifier(modifiers));
        vterm_mouse_button(m_vt, button, pressed, toModifier(modifiers));
    });
}

QByteArray TerminalScreen::mouseMove(int r, int column, Qt::KeyboardModifiers modifiers)
{
    // In click mode movement is not reported. In drag mode libvterm itself decides, by whether a
    // button is held.
    if (m_mouseMode == MouseMode::none || m_mouseMode == MouseMode::click)
        return {};
    r = std::clamp(r, 0, m_rows - 1);
    column = std::clamp(column, 0, m_columns - 1);
    return captured([&] { vterm_mouse_move(m_vt, r, column, toModifier(modifiers)); });
}

QByteArray TerminalScreen::focusChanged(bool focused)
{
    // Empty unless the host has asked for focus reports.
    return captured([&] {
        if (focused)
            vterm_state_focus_in(m_state);
        else
            vterm_state_focus_out(m_state);
    });
}

// ---------------------------------------------------------------- colours

void TerminalScreen::setPalette(const TerminalPalette& palette)
{
    // Setting the same palette again costs no repaint.
    if (palette == m_palette)
        return;
    // The cells stay as they are: they hold unresolved colours, so a repaint is enough to recolour
    // the scrollback too.
    m_palette = palette;
    markAll();
    notifyDamage();
}
