#pragma once

#include "core/terminal/HostInputFilter.h"
#include "core/terminal/TerminalCell.h"
#include "core/terminal/TerminalLine.h"
#include "core/terminal/TerminalPalette.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct VTerm;
struct VTermState;

// A position in the terminal's text. `line` counts from the oldest scrollback line (0) through
// the scrollback into the screen: screen row r is line scrollbackCount() + r.
struct TerminalPoint
{
    int line = 0;
    int column = 0;
    auto operator<=>(const TerminalPoint&) const = default;
};

// A span of cells from `start` up to and including `end`.
struct TerminalRange
{
    TerminalPoint start;
    TerminalPoint end;
    bool operator==(const TerminalRange&) const = default;
};

// What changed since the view last asked: screen rows to repaint, and how many lines were
// pushed into the scrollback (a view scrolled back keeps its place by that many lines).
struct TerminalDamage
{
    std::vector<uint8_t> rows; // one flag per screen row
    int scrolledLines = 0;
    bool cursorMoved = false;
    bool all = false; // size, palette, buffer or selection change: repaint everything

    bool any() const;
};

// A run of host bytes [start, end) drawn in a colour of its own: as if an SGR setting `foreground`
// (and bold) came before it and "SGR 22;39" (normal intensity, default foreground) after it.
struct TerminalHighlight
{
    qsizetype start = 0;
    qsizetype end = 0;
    TerminalColor foreground;
    bool bold = false;
};

// The terminal screen: a VT/xterm screen with scrollback, fed bytes from the host.
//
// libvterm (its state layer) parses the bytes and keeps the terminal modes; the cells live here,
// as rows in a ring (a full-width scroll moves no cells), and rows scrolled off the primary
// screen go straight into a compact scrollback (TerminalLine). No widget: the view reads cells
// and damage from here and hands user input back here to be encoded.
//
// Lives on the thread that created it (the main thread); not thread-safe. Owns its libvterm
// instance. Nothing fails: malformed input is drawn or dropped the way xterm would, and no host
// byte sequence reaches libvterm that it cannot take safely (HostInputFilter).
class TerminalScreen : public QObject
{
    Q_OBJECT
public:
    enum class CursorShape {
        block,
        underline,
        bar,
    };
    // What the host asked the mouse to report (DECSET 1000/1002/1003).
    enum class MouseMode {
        none,
        click,
        drag,
        move,
    };
    enum class SelectionUnit {
        characters,
        words,
        lines,
    };

    explicit TerminalScreen(int columns = 80, int rows = 24, QObject* parent = nullptr);
    ~TerminalScreen() override;

    // --- Host output
    void feed(const char* bytes, size_t length);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }
    // The same cells, scrollback and replies as feeding the bytes with each highlight's SGR
    // sequences put around its run, without parsing them: between the runs the pen is set
    // directly. `highlights` are in order and do not overlap. `asciiWithoutEscape`: the caller has
    // already seen every byte to be ASCII and none ESC, so the screen need not look again.
    void feedHighlighted(const QByteArray& bytes, std::span<const TerminalHighlight> highlights,
                         bool asciiWithoutEscape = false);
    // Whether text made only of printing characters, CR, LF, TAB and BS (keyword colours
    // included: a bold or coloured foreground, then normal intensity and the default foreground)
    // leaves nothing behind once enough later lines, each begun with a CR, have pushed it out of
    // the scrollback: the primary screen, no margins, no sequence or string begun, and a pen
    // without bold or a foreground colour, which such text leaves as it found it.
    bool plainTextScrollsAway() const;
    // Clamped to at least 2×1. Rows that no longer fit go to the scrollback; new rows are pulled
    // back from it. Emits sizeChanged.
    void resize(int columns, int rows);
    // Hard reset (RIS), scrollback kept.
    void reset();

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // --- Scrollback
    // At least 100 lines.
    void setScrollbackLimit(int lines);
    int scrollbackLimit() const { return m_scrollbackLimit; }
    int scrollbackCount() const { return int(m_scrollback.size()); }
    int lineCount() const { return scrollbackCount() + m_rows; }
    void clearScrollback();
    size_t scrollbackMemory() const;

    // --- State
    TerminalPoint cursor() const; // column and screen row (line = row, not scrollback-based)
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinks() const { return m_cursorBlink; }
    CursorShape cursorShape() const { return m_cursorShape; }
    bool isAlternateScreen() const { return m_alternate; }
    bool isReverseVideo() const { return m_reverseVideo; }
    MouseMode mouseMode() const { return m_mouseMode; }
    QString title() const { return m_title; }

    // --- Cells
    // A screen row of the buffer shown now (primary or alternate), `columns()` cells.
    const TerminalCell* rowCells(int row) const;
    bool isRowWrapped(int row) const;
    // Any line (scrollback or screen) as `columns()` cells.
    void lineCells(int line, std::vector<TerminalCell>& out) const;
    bool isLineWrapped(int line) const;
    // The text of a cell (its base character and combining marks); empty for a continuation.
    QString cellText(const TerminalCell& cell) const;
    void appendCellText(std::u32string& out, const TerminalCell& cell) const;
    // Trailing blanks removed; wide characters once.
    QString lineText(int line) const;
    QString rowText(int row) const { return lineText(scrollbackCount() + row); }
    // The primary buffer, scrollback then screen, as UTF-8: one "\n" after every line that does
    // not continue on the next row.
    QByteArray primaryText() const;
    // The same as text, built in one piece (a tab's whole output can be tens of megabytes).
    QString primaryString() const;
    // The logical line at the cursor: its row joined with the rows it wrapped from.
    QString currentInputLine() const;
    QString linkTarget(uint16_t link) const;
    QString linkAt(TerminalPoint point) const;

    // --- Damage
    TerminalDamage takeDamage();

    // --- Selection (lines as in TerminalPoint)
    void setSelection(TerminalPoint anchor, TerminalPoint end,
                      SelectionUnit unit = SelectionUnit::characters);
    void clearSelection();
    void selectAll();
    bool hasSelection() const { return m_selection.has_value(); }
    std::optional<TerminalRange> selection() const;
    bool isSelected(int line, int column) const;
    QString selectionText() const;
    QString textInRange(TerminalRange range) const;

    // --- Search over scrollback and screen. Starts after (or before) the current selection,
    // wraps around, selects the match and returns it.
    std::optional<TerminalRange> find(const QString& text, bool backwards, bool caseSensitive = false);
    int countMatches(const QString& text, bool caseSensitive = false) const;

    // --- User input to bytes for the host
    // `key` is a Qt::Key, `modifiers` Qt::KeyboardModifiers, `text` the key's text.
    QByteArray keyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Alt sends ESC before the key (Meta) instead of the Alt-modified character.
    void setOptionAsMeta(bool on) { m_optionAsMeta = on; }
    bool optionAsMeta() const { return m_optionAsMeta; }
    // Line ends become CR, ESC and the other C0 controls but TAB go; bracketed when the host
    // asked for it.
    QByteArray paste(const QString& text);
    // Mouse reports for a screen cell (row, column); empty when the host does not want them.
    // Buttons: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down.
    QByteArray mouseButton(int button, bool pressed, int row, int column, Qt::KeyboardModifiers modifiers);
    QByteArray mouseMove(int row, int column, Qt::KeyboardModifiers modifiers);
    QByteArray focusChanged(bool focused);

    // --- Colours
    void setPalette(const TerminalPalette& palette);
    const TerminalPalette& palette() const { return m_palette; }

Q_SIGNALS:
    // First change since the last takeDamage(): the view schedules a repaint.
    void damaged();
    // Answers to the host (device attributes, status and cursor reports).
    void hostReply(const QByteArray& bytes);
    void titleChanged(const QString& title);
    void bell();
    // OSC 52: the host wants these bytes on the clipboard.
    void clipboardRequested(const QByteArray& data);
    // OSC 7: the host reported its current directory (a file: URL as sent).
    void currentDirectoryChanged(const QString& url);
    void alternateScreenChanged(bool alternate);
    void sizeChanged(int columns, int rows);
    void mouseModeChanged(MouseMode mode);

private:
    struct Row
    {
        std::vector<TerminalCell> cells;
        bool wrapped = false;
        // Cells from here on are blanks without attributes: a row is blanked and pushed to the
        // scrollback without touching the blank tail (a line's cells stay fewer cache lines).
        // The most any write reached since the row was last blanked; past the end when unknown.
        int used = std::numeric_limits<int>::max();
        void wrote(int end) { used = std::max(used, end); }
    };
    struct Buffer
    {
        std::vector<Row> rows;
        int first = 0; // ring start
    };
    friend struct TerminalScreenCallbacks;

    Buffer& active() { return m_alternate ? m_alt : m_primary; }
    const Buffer& active() const { return m_alternate ? m_alt : m_primary; }
    // No division on this path: it runs for every character.
    static size_t ringIndex(const Buffer& buffer, int r)
    {
        const int size = int(buffer.rows.size());
        const int i = buffer.first + r;
        return size_t(i >= size ? i - size : i);
    }
    Row& row(Buffer& buffer, int r) { return buffer.rows[ringIndex(buffer, r)]; }
    const Row& row(const Buffer& buffer, int r) const { return buffer.rows[ringIndex(buffer, r)]; }
    void makeBuffer(Buffer& buffer);
    void blankRow(Row& row, const TerminalAttributes& attributes);
    TerminalAttributes eraseAttributes() const;
    void markRow(int r);
    void markAll();
    void pushScrollback(Row& row);
    void writeInput(const char* bytes, size_t length);
    // m_scanned[from, to) to libvterm, the pen following the highlights on the way.
    void writeScanned(qsizetype from, qsizetype to)
    {
        if (m_penChangeAt >= to)
            writeInput(m_scanned.constData() + from, size_t(to - from));
        else
            writeHighlighted(from, to);
    }
    void writeHighlighted(qsizetype from, qsizetype to);
    // Sets the pen every highlight boundary up to `at` (an index of m_scanned) asks for.
    void followHighlights(qsizetype at)
    {
        if (m_penChangeAt <= at)
            changePen(at);
    }
    void changePen(qsizetype at);
    qsizetype putText(qsizetype at, qsizetype count);
    void repeatLastGlyph(int count);
    void keepCursorOnScreen();
    void flushReplies();
    char32_t storeCluster(const std::u32string& cluster) const;
    uint16_t storeLink(const QString& url);
    void resizeBuffer(Buffer& buffer, int columns, int rows, bool primary, int& cursorRowDelta);
    // A new width: the primary buffer's soft-wrapped lines, scrollback included, are wrapped anew
    // and the cursor stays on its character.
    void rewrapPrimary(int columns, int rows, int& cursorRowDelta, int& cursorColumnDelta);
    QByteArray captured(const std::function<void()>& action);
    long long absolute(int line) const { return (long long)line + m_dropped; }
    // The text of a line with, per UTF-16 index, the column it came from.
    QString lineString(int line, std::vector<int>* columns) const;
    TerminalPoint wordStart(TerminalPoint p) const;
    TerminalPoint wordEnd(TerminalPoint p) const;

    // libvterm callbacks
    int onPutGlyph(const uint32_t* chars, int width, int row, int col);
    Q_DECL_COLD_FUNCTION void putComplexGlyph(const uint32_t* chars, int width, Row& line, int row, int col);
    int onMoveCursor(int row, int col);
    int onScrollRect(int startRow, int endRow, int startCol, int endCol, int downward, int rightward);
    int onMoveRect(int dstRow, int dstCol, int srcRow, int srcCol, int height, int width);
    int onErase(int startRow, int endRow, int startCol, int endCol);
    int onSetPenAttribute(int attribute, const void* value);
    int onSetTermProperty(int property, const void* value);
    int onResize(int rows, int columns, int& rowDelta, int& columnDelta);
    int onOsc(const char* command, size_t length);
    void notifyDamage();
    // What feed does but the signals, which wait for flushReplies.
    void writeHost(const char* bytes, size_t length);

    VTerm* m_vt = nullptr;
    VTermState* m_state = nullptr;
    int m_columns = 0;
    int m_rows = 0;
    Buffer m_primary;
    Buffer m_alt;
    bool m_alternate = false;
    std::deque<TerminalLine> m_scrollback;
    int m_scrollbackLimit = 1000;
    long long m_dropped = 0; // scrollback lines dropped since creation (keeps points stable)

    TerminalAttributes m_pen;
    bool m_wrapNext = false; // the last glyph filled the row: a glyph at column 0 continues it
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    CursorShape m_cursorShape = CursorShape::block;
    bool m_reverseVideo = false;
    MouseMode m_mouseMode = MouseMode::none;
    QString m_title;
    QString m_announcedTitle;

    std::vector<uint8_t> m_dirtyRows;
    int m_scrolledLines = 0;
    bool m_dirtyAll = false;
    bool m_cursorMoved = false;
    bool m_damageSignalled = false;

    mutable std::vector<std::u32string> m_clusters;
    mutable std::unordered_map<std::u32string, char32_t> m_clusterIndex;
    std::vector<QString> m_links {QString()};
    QHash<QString, uint16_t> m_linkIndex;

    HostInputFilter m_filter;
    QByteArray m_scanned; // host bytes made safe; after a feed, a string held back until its end
    std::vector<HostInputFilter::Action> m_actions;
    // Highlights of the chunk being written, by index into m_scanned (one pass over a chunk the
    // filter leaves as it is): the next one to reach, whether the pen is in it, and where the pen
    // changes next.
    std::span<const TerminalHighlight> m_highlights;
    size_t m_nextHighlight = 0;
    bool m_inHighlight = false;
    qsizetype m_penChangeAt = std::numeric_limits<qsizetype>::max();
    QByteArray m_replies;
    std::vector<std::function<void()>> m_deferred; // signals raised inside libvterm, sent after it returns
    bool m_hasDamage = false;
    int m_lastGlyphRow = -1;
    int m_lastGlyphColumn = -1;
    QByteArray* m_capture = nullptr;
    bool m_optionAsMeta = false;

    // Selection in absolute lines (scrollback drops do not move it).
    struct Selection
    {
        long long anchorLine = 0;
        int anchorColumn = 0;
        long long endLine = 0;
        int endColumn = 0;
        SelectionUnit unit = SelectionUnit::characters;
    };
    std::optional<Selection> m_selection;

    TerminalPalette m_palette;
};
