#include "core/terminal/HostInputFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// libvterm keeps this many CSI parameters; the separator that would start one more overwrites
// the parser's state.
constexpr int maxParameters = 16;
constexpr char replacement[] = "\xef\xbf\xbd";
// Runs of printable ASCII at least this long are handed to the screen as text actions.
constexpr size_t minTextRun = 8;

// Where the run of printable ASCII (0x20 to 0x7e) from `i` ends: sixteen bytes a step, as most
// output is such runs of a line's length; byte by byte for the last few of the chunk.
size_t printableEnd(const uint8_t* p, size_t i, size_t length)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i last = _mm_set1_epi8(0x7e - 0x20);
    for (; i + 16 <= length; i += 16) {
        // Printable bytes less 0x20 are the ones at most 0x5e, compared unsigned.
        const __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), space);
        const auto inside = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, last), t)));
        if (inside != 0xffff)
            return i + size_t(std::countr_one(inside));
    }
#endif
    while (i < length && uint8_t(p[i] - 0x20) < 0x5f)
        ++i;
    return i;
}

} // namespace

void HostInputFilter::flushBrokenUtf8(QByteArray& out)
{
    if (m_utf8Length == 0)
        return;
    out.append(replacement, 3);
    m_utf8Length = 0;
    m_utf8Need = 0;
}

void HostInputFilter::scan(const char* bytes, size_t length, QByteArray& out, std::vector<Action>& actions)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    // Bytes pass through in runs; a byte that is dropped or replaced ends the run before it.
    size_t run = 0;
    auto flush = [&](size_t to) {
        if (to > run)
            out.append(bytes + run, qsizetype(to - run));
        run = to;
    };
    auto cut = [&](size_t i) {
        flush(i);
        run = i + 1;
    };
    auto position = [&](size_t i) { return out.size() + qsizetype(i - run); };
    // Removes the CSI that byte i belongs to: its start is taken back from `out` when it is still
    // there, and CAN puts libvterm back in ground state, as the CSI's own ESC would have ended a
    // sequence that libvterm was still reading (or libvterm has the CSI's start already).
    auto takeBack = [&](size_t i) {
        flush(i);
        run = i + 1;
        if (m_csiStart >= 0)
            out.truncate(m_csiStart);
        out.append('\x18');
    };

    for (size_t i = 0; i < length; ++i) {
        if (m_state == State::ground && m_utf8Need == 0) {
            const size_t from = i;
            i = printableEnd(p, i, length);
            if (i > from) {
                if (i - from >= minTextRun && plainText())
                    actions.push_back({position(from), Action::Kind::text, int(i - from)});
                m_singleShift = false; // taken by the first character
            }
            if (i == length)
                break;
        }
        const uint8_t c = p[i];

        // The rest of a multi-byte character (ground state only).
        if (m_utf8Need > 0) {
            if (c >= m_utf8Low && c <= m_utf8High) {
                cut(i);
                m_utf8[size_t(m_utf8Length++)] = char(c);
                m_utf8Low = 0x80;
                m_utf8High = 0xbf;
                if (--m_utf8Need == 0) {
                    // U+0080…U+009F are C1 controls, which libvterm would draw with width −1.
                    const bool c1
                        = m_utf8Length == 2 && uint8_t(m_utf8[0]) == 0xc2 && uint8_t(m_utf8[1]) < 0xa0;
                    if (!c1)
                        out.append(m_utf8.data(), m_utf8Length);
                    m_utf8Length = 0;
                }
                continue;
            }
            flush(i);
            flushBrokenUtf8(out);
        }

        // What libvterm does with these in every state.
        if (c < 0x20 || c == 0x7f) {
            if (c == 0x0e || c == 0x0f) { // SO, SI: G1 or G0 into GL (inside a string: unknown)
                const bool inString = m_state == State::string || m_state == State::stringEscape;
                m_gl = inString ? -1 : c == 0x0e ? 1 : 0;
                m_charsetsChanged = true;
            } else if (c == 0x18 || c == 0x1a) { // CAN, SUB: back to ground
                m_state = State::ground;
                m_escStart = -1;
            } else if (c == 0x1b) {
                if (m_state == State::string) {
                    m_state = State::stringEscape;
                    m_innerEscStart = position(i);
                } else {
                    m_state = State::escape;
                    m_escapeIntermediate = false;
                    m_escapeIntermediates = false;
                    m_escStart = position(i);
                }
            } else if (c == 0x07 && m_state == State::string) {
                m_state = State::ground;
                m_escStart = -1;
            }
            // Other C0 controls act inside any sequence and leave it going; NUL and DEL are ignored.
            continue;
        }

        switch (m_state) {
        case State::ground:
            if (c < 0x80)
                break;
            cut(i);
            m_utf8Low = 0x80;
            m_utf8High = 0xbf;
            if (c >= 0xc2 && c <= 0xdf)
                m_utf8Need = 1;
            else if (c >= 0xe0 && c <= 0xef) {
                m_utf8Need = 2;
                if (c == 0xe0)
                    m_utf8Low = 0xa0;
                else if (c == 0xed)
                    m_utf8High = 0x9f; // no surrogates
            } else if (c >= 0xf0 && c <= 0xf4) {
                m_utf8Need = 3;
                if (c == 0xf0)
                    m_utf8Low = 0x90;
                else if (c == 0xf4)
                    m_utf8High = 0x8f;
            } else {
                out.append(replacement, 3);
                break;
            }
            m_utf8[0] = char(c);
            m_utf8Length = 1;
            break;

        case State::stringEscape:
            if (c == '\\') {
                m_state = State::ground;
                m_escStart = -1;
                break;
            }
            // Any other escape abandons the string and starts a sequence of its own.
            m_state = State::escape;
            m_escapeIntermediate = false;
            m_escapeIntermediates = false;
            m_escStart = m_innerEscStart;
            [[fallthrough]];
        case State::escape:
            if (c == '[') {
                m_state = State::csiLeader;
                m_csiStart = m_escStart;
                m_csiLeader = 0;
                m_csiLeaderLong = false;
                m_csiIntermediate = false;
                m_csiDropping = false;
                m_csiIndex = 0;
                m_csiArguments.fill(-1);
            } else if (c == ']' || c == 'P') {
                m_state = State::string;
            } else if (c <= 0x2f) {
                if (m_escapeIntermediate)
                    m_escapeIntermediates = true;
                else
                    m_escapeFirstIntermediate = char(c);
                m_escapeIntermediate = true;
            } else if (c < 0x7f) {
                escapeFinal(char(c));
                if (c == '8' && !m_escapeIntermediate) { // DECRC
                    actions.push_back({position(i + 1), Action::Kind::restoredCursor, 0});
                    cursorRestored();
                }
                if (c == 'c' && !m_escapeIntermediate) { // RIS resets the margins
                    m_topBottomSet = false;
                    m_leftRightSet = false;
                    m_leftRightMode = false;
                }

                m_state = State::ground;
                m_escStart = -1;
            }
            // libvterm ignores bytes from 0x80 here and stays in the escape.
            break;

        case State::csiLeader:
            if (c >= 0x3c && c <= 0x3f) {
                if (m_csiLeader == 0)
                    m_csiLeader = char(c);
                else
                    m_csiLeaderLong = true;
                break;
            }
            m_state = State::csiArguments;
            [[fallthrough]];
        case State::csiArguments:
            if (m_csiDropping)
                cut(i);
            if (c >= '0' && c <= '9') {
                int& argument = m_csiArguments[size_t(m_csiIndex)];
                argument = std::min((argument < 0 ? 0 : argument) * 10 + (c - '0'), 1 << 20);
                break;
            }
            if (c == ';' || c == ':') {
                if (m_csiIndex + 1 < maxParameters) {
                    ++m_csiIndex;
                    break;
                }
                if (!m_csiDropping) {
                    // One parameter too many: the sequence goes, as xterm ignores what it cannot
                    // parse.
                    takeBack(i);
                    m_csiDropping = true;
                }
                break;
            }
            m_state = State::csiIntermediate;
            [[fallthrough]];
        case State::csiIntermediate:
            if (m_csiDropping && run <= i)
                cut(i);
            if (c <= 0x2f) {
                m_csiIntermediate = true;
                break;
            }
            if (c <= 0x3f || c == 0x7f || c >= 0x80) {
                // Not a CSI after all: libvterm takes the byte and returns to ground.
            } else if (!m_csiDropping) {
                csiFinal(char(c));
                const bool plain = m_csiLeader == 0 && !m_csiIntermediate;
                if (plain && c == 'J' && m_csiIndex == 0 && m_csiArguments[0] == 3) {
                    actions.push_back({position(i + 1), Action::Kind::eraseSaved, 0});
                } else if (plain && c == 'b') {
                    takeBack(i);
                    actions.push_back({out.size(), Action::Kind::repeat, std::max(m_csiArguments[0], 1)});
                } else if (c == 'l' && m_csiLeader == '?' && !m_csiIntermediate && !m_csiLeaderLong
                           && std::ranges::any_of(std::span(m_csiArguments.data(), size_t(m_csiIndex + 1)),
                                                  [](int mode) { return mode == 1048 || mode == 1049; })) {
                    actions.push_back({position(i + 1), Action::Kind::restoredCursor, 0});
                    cursorRestored();
                }
            }
            m_state = State::ground;
            m_csiDropping = false;
            m_escStart = -1;
            break;

        case State::string:
            break;
        }
    }
    flush(length);
}

bool HostInputFilter::plainText() const
{
    return m_gl >= 0 && m_charsets[size_t(m_gl)] == 'B' && !m_singleShift && !m_insert && !m_doubleWidth
        && !marginsSet();
}

void HostInputFilter::escapeFinal(char final)
{
    if (!m_escapeIntermediate) {
        switch (final) {
        case 'c': // RIS: libvterm's hard reset
            m_charsets.fill('B');
            m_gl = 0;
            m_singleShift = false;
            m_insert = false;
            m_charsetsChanged = false;
            break;
        case 'n': // LS2
            m_gl = 2;
            m_charsetsChanged = true;
            break;
        case 'o': // LS3
            m_gl = 3;
            m_charsetsChanged = true;
            break;
        case 'N': // SS2, SS3
        case 'O':
            m_singleShift = true;
            break;
        default:
            break;
        }
        return;
    }
    const char intermediate = m_escapeFirstIntermediate;
    if (intermediate == '#') {
        if (final == '3' || final == '4' || final == '6') // DECDHL, DECDWL
            m_doubleWidth = true;
        return;
    }
    // Designations: 94-character sets to G0…G3, 96-character sets to G1…G3.
    const char* sets = "()*+-./";
    if (const char* at = std::strchr(sets, intermediate); at && intermediate != 0) {
        const auto index = at - sets;
        const size_t g = size_t(index < 4 ? index : index - 3);
        m_charsets[g] = !m_escapeIntermediates && index < 4 && final == 'B' ? 'B' : 0;
        m_charsetsChanged = true;
    }
}

void HostInputFilter::cursorRestored()
{
    // A restored cursor may bring back the character sets saved with it: once they have changed,
    // neither the designations nor the set in GL are known here until they are set again.
    if (m_charsetsChanged) {
        m_charsets.fill(0);
        m_gl = -1;
    }
}

void HostInputFilter::csiFinal(char final)
{
    if (m_csiLeaderLong)
        return;
    const int count = m_csiIndex + 1;
    if (m_csiLeader == 0 && !m_csiIntermediate && (final == 'h' || final == 'l')) {
        for (int k = 0; k < count; ++k)
            if (m_csiArguments[size_t(k)] == 4) // IRM
                m_insert = final == 'h';
    }
    if (m_csiLeader == 0 && !m_csiIntermediate) {
        if (final == 'r') { // DECSTBM
            const int top = m_csiArguments[0];
            const int bottom = count > 1 ? m_csiArguments[1] : -1;
            m_topBottomSet = top > 1 || bottom > 0;
            m_top = std::max(top, 1);
            m_bottom = std::max(bottom, 0);
        } else if (final == 's') { // DECSLRM while left/right margins are on, else a cursor save
            const int left = m_csiArguments[0];
            const int right = count > 1 ? m_csiArguments[1] : -1;
            if (left > 1 || right > 0) {
                m_leftRightSet = true;
                m_left = std::max(left, 1);
                m_right = std::max(right, 0);
            } else if (m_leftRightMode) {
                m_leftRightSet = false;
            }
        }
    } else if (m_csiLeader == '?' && !m_csiIntermediate && (final == 'h' || final == 'l')) {
        for (int k = 0; k < count; ++k)
            if (m_csiArguments[size_t(k)] == 69) // DECLRMM
                m_leftRightMode = final == 'h';
    }
}

bool HostInputFilter::marginsOutside(int rows, int columns) const
{
    return (m_topBottomSet && (m_top >= rows || m_bottom > rows))
        || (m_leftRightSet && (m_left >= columns || m_right > columns));
}

QByteArray HostInputFilter::resetMargins(int row, int column)
{
    // CAN takes libvterm's parser out of any sequence; a string held back has not reached it.
    QByteArray bytes = "\x18\x1b[r";
    if (m_leftRightSet)
        bytes += m_leftRightMode ? "\x1b[s" : "\x1b[?69h\x1b[s\x1b[?69l";
    bytes += "\x1b[" + QByteArray::number(row + 1) + ';' + QByteArray::number(column + 1) + 'H';
    m_topBottomSet = false;
    m_leftRightSet = false;
    if (heldFrom() < 0) {
        m_state = State::ground;
        m_escStart = -1;
        m_csiStart = -1;
        m_csiDropping = false;
    }
    return bytes;
}

qsizetype HostInputFilter::heldFrom() const
{
    const bool inString
        = m_state == State::escape || m_state == State::string || m_state == State::stringEscape;
    return inString ? m_escStart : -1;
}

void HostInputFilter::rebase(qsizetype written)
{
    auto shift = [written](qsizetype& at) { at = at >= written ? at - written : -1; };
    shift(m_escStart);
    shift(m_innerEscStart);
    shift(m_csiStart);
}

void HostInputFilter::reset()
{
    *this = HostInputFilter();
}
