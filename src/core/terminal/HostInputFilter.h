#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

// Keeps every host byte sequence that libvterm 0.1.4 cannot take safely away from it.
//
// libvterm keeps 16 CSI parameters and writes a 17th over its own parser state; it draws the C1
// code points U+0080…U+009F with a width of −1; its UTF-8 decoder carries a broken sequence across
// control characters; and its scroll margins outlive a resize that no longer fits them. The filter
// follows libvterm's parser state byte by byte (so that it knows what libvterm will take as text,
// as a control sequence or as a string) and rewrites the stream: a CSI with more than 16
// parameters is dropped whole, text reaches libvterm as well-formed UTF-8 without C1 code points
// (a malformed sequence becomes U+FFFD), and the screen learns where the host set margins.
//
// Owned by the screen, on its thread. Nothing fails.
class HostInputFilter
{
public:
    // What the screen does itself at a place in the safe bytes, once the bytes before it are
    // written: "erase saved lines" (ED 3), which libvterm swallows, and "repeat the last
    // character" (REP), which libvterm repeats forever after a glyph of width 0 and never gets.
    struct Action
    {
        enum class Kind : uint8_t {
            eraseSaved,
            repeat,
            // A saved cursor was restored (DECRC, leaving mode 1048 or 1049): libvterm does not
            // bound it by a size set since it was saved.
            restoredCursor,
            // `count` printable ASCII bytes that libvterm would draw one cell each, left to right,
            // in the pen's attributes: no character set other than ASCII, no single shift, no
            // insert mode, no margins, no double-width line. The screen may write them itself.
            text,
        };
        qsizetype at = 0;
        Kind kind = Kind::eraseSaved;
        int count = 0;
    };

    // Appends the safe form of `bytes` to `out`, and the screen's own actions to `actions`. `out`
    // may already hold a string held back from the previous chunk (see heldFrom).
    void scan(const char* bytes, size_t length, QByteArray& out, std::vector<Action>& actions);
    // Where, in the `out` of the last scan, an escape or an OSC or DCS string begins whose end has
    // not arrived yet (libvterm loses the start of a string split across two writes); -1 when
    // there is none.
    qsizetype heldFrom() const;
    // The first `written` bytes of `out` went to libvterm; the rest stays at the start of `out`.
    void rebase(qsizetype written);

    // Whether margins the host set may lie outside a screen of this size.
    bool marginsOutside(int rows, int columns) const;
    // The bytes that set full-screen margins and leave the cursor at (row, column); libvterm's
    // parser is first brought out of any sequence it is in. The filter forgets the margins.
    QByteArray resetMargins(int row, int column);
    // libvterm's parser was reset (or fed bytes around the filter): start over in ground state.
    void reset();
    // Outside any escape, control sequence or string: the next byte is text or a control.
    bool isInGround() const { return m_state == State::ground; }
    // A multi-byte character is begun: the next byte ends it or makes it U+FFFD.
    bool holdsPartialCharacter() const { return m_utf8Length > 0; }
    // Whether the host may have set a scroll region or left and right margins.
    bool marginsSet() const { return m_topBottomSet || (m_leftRightSet && m_leftRightMode); }

private:
    enum class State : uint8_t {
        ground,
        escape,
        csiLeader,
        csiArguments,
        csiIntermediate,
        string,
        stringEscape,
    };
    void csiFinal(char final);
    void escapeFinal(char final);
    bool plainText() const;
    void cursorRestored();
    void flushBrokenUtf8(QByteArray& out);

    State m_state = State::ground;
    bool m_escapeIntermediate = false;
    char m_escapeFirstIntermediate = 0;
    bool m_escapeIntermediates = false; // more than one
    // Where the ESC of the sequence being read, and of an ESC inside a string, lies in `out` (-1:
    // already written).
    qsizetype m_escStart = -1;
    qsizetype m_innerEscStart = -1;
    // The CSI being read: its start in `out`, leader, intermediate and parameters (-1 when
    // missing, capped); one with too many parameters is swallowed up to its end.
    qsizetype m_csiStart = -1;
    char m_csiLeader = 0;
    bool m_csiLeaderLong = false;
    bool m_csiIntermediate = false;
    bool m_csiDropping = false;
    int m_csiIndex = 0;
    std::array<int, 16> m_csiArguments {};

    // A UTF-8 sequence begun but not finished.
    std::array<char, 4> m_utf8 {};
    int m_utf8Length = 0;
    int m_utf8Need = 0;
    uint8_t m_utf8Low = 0x80; // the allowed range of the next continuation byte
    uint8_t m_utf8High = 0xbf;

    // Margins the host set (1-based, 0 when not given); whether left/right margins are on.
    bool m_topBottomSet = false;
    int m_top = 0;
    int m_bottom = 0;
    bool m_leftRightSet = false;
    int m_left = 0;
    int m_right = 0;
    bool m_leftRightMode = false;

    // What libvterm draws printable ASCII with: the sets designated to G0…G3 (final bytes, 'B' is
    // ASCII; 0 for one this filter does not follow), the set shifted into GL, a single shift
    // pending, insert mode, and whether a line was ever made double width (never forgotten).
    std::array<char, 4> m_charsets {'B', 'B', 'B', 'B'};
    int m_gl = 0;
    bool m_singleShift = false;
    bool m_insert = false;
    bool m_doubleWidth = false;
    bool m_charsetsChanged = false; // since the last hard reset
};
