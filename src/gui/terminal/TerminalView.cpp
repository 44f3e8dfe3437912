/*
 * Draws a terminal screen's cells in a scroll area and turns keys, mouse, wheel and input method
 * text into bytes, emitted through sendBytes. Damage reported by the screen starts a single-shot
 * timer, frame() turns it into viewport updates, and paintEvent works row by row through paintRow
 * and drawRun. The scroll bar, painting, hit testing and cursor share m_offset, the number of
 * lines scrolled back from the newest output. Text positions count lines from the oldest history
 * line, while the cursor's line counts from the top of the live screen.
 */
#include "gui/terminal/TerminalView.h"

#include "core/platform/CountText.h"
#include "gui/platform/KeyShortcuts.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

// paintRow adds this bit after masking the cell's flags down to the underline kinds and strike, so
// it must not coincide with any of those.
constexpr uint16_t linkMark = 0x8000; // a decoration bit of our own while painting: the cell is a link
// Laid-out runs kept per view: each generation holds up to this many screens of characters.
constexpr qsizetype shapedScreens = 2;

// Takes 0xRRGGBB as the palette gives it and sets the alpha byte, so 0x336699 becomes 0xff336699.
QColor toColor(uint32_t rgb)
{
    return QColor::fromRgb(QRgb(0xff000000u | rgb));
}

} // namespace

// Both timers are built on *m_clock, so m_clock must be declared before them in the class: members
// are initialised in the order of declaration, not in the order written here.
TerminalView::TerminalView(TerminalScreen* screen, QWidget* parent, std::shared_ptr<WaitScheduler> clock)
    : QAbstractScrollArea(parent)
    , m_screen(screen)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
    , m_frameTimer(*m_clock, [this] { frame(); })
    , m_autoScrollTimer(*m_clock, [this] { autoScroll(); })
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went with the history would change the viewport's width, and with it the
    // number of columns.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover the whole area
    // it is given, including the strips beside and below the cells.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves must arrive with no button held too: the hand cursor over links and the mouse mode
    // that reports plain moves depend on them.
    viewport()->setMouseTracking(true);

    // One shot per batch of damage. An idle terminal runs no frames.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(frameMs);
    // Repeats while a drag is held outside the viewport. autoScroll moves one line per tick.
    m_autoScrollTimer.setInterval(50);

    // The first damage starts the timer and later damage joins the same frame. Restarting a
    // running timer here would let steady output put off painting again and again.
    connect(m_screen, &TerminalScreen::damaged, this, [this] {
        if (!m_frameTimer.isActive())
            m_frameTimer.start();
    });
    // The range and page step depend on the screen's rows and history, so the bar is brought up to
    // date before listeners hear of the new size.
    connect(m_screen, &TerminalScreen::sizeChanged, this, [this](int columns, int rows) {
        updateScrollBar();
        Q_EMIT terminalResized(columns, rows);
    });
    connect(m_screen, &TerminalScreen::titleChanged, this, &TerminalView::titleChanged);
    connect(m_screen, &TerminalScreen::currentDirectoryChanged, this, &TerminalView::currentDirectoryChanged);
    connect(m_screen, &TerminalScreen::bell, this, &TerminalView::bell);
    connect(m_screen, &TerminalScreen::clipboardRequested, this, &TerminalView::clipboardRequested);
    connect(m_screen, &TerminalScreen::mouseModeChanged, this, [this](TerminalScreen::MouseMode mode) {
        viewport()->setCursor(mode == TerminalScreen::MouseMode::none ? Qt::IBeamCursor : Qt::ArrowCursor);
    });

    // The find bar floats over the top right corner of the text.
    m_findBar = new QWidget(this);
    m_findBar->setAutoFillBackground(true);
    m_findBar->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(m_findBar);
    layout->setContentsMargins(6, 4, 6, 4);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(tr("Find"));
    m_findField->setClearButtonEnabled(true);
    m_findField->setMinimumWidth(180);
    // Lets eventFilter take Escape and Enter before the field handles them.
    m_findField->installEventFilter(this);
    m_findCount = new QLabel(m_findBar);
    auto* previous = new QToolButton(m_findBar);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(tr("Previous match"));
    auto* next = new QToolButton(m_findBar);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(tr("Next match"));
    auto* close = new QToolButton(m_findBar);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("Close"));
    layout->addWidget(m_findField);
    layout->addWidget(m_findCount);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);
    m_findBar->hide();
    connect(m_findField, &QLineEdit::textChanged, this, [this](const QString& text) { findText(text); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(close, &QToolButton::clicked, this, &TerminalView::hideFindBar);

    // Sets the cell sizes that the geometry code divides by, and gives the screen its first size.
    // It runs after the connections above so that the resulting sizeChanged reaches this view.
    setTerminalFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Damage signalled before this view existed is never signalled again: take it now.
    m_frameTimer.start();
}

TerminalView::~TerminalView() = default;

// ---------------------------------------------------------------- geometry

void TerminalView::setTerminalFont(const QFont& font)
{
    // The grid is made of whole pixels and the font is bent to fit it. An advance of 8.4 gives
    // cells 8 wide and a letter spacing of -0.4; an advance of 8.6 gives cells 9 wide and a
    // spacing of +0.4. Spacing and kerning are reset first so that the measured advance is the
    // font's own.
    QFont base = font;
    base.setKerning(false);
    base.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF metrics(base);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    m_cellWidth = std::max<qreal>(1, std::round(advance));
    m_cellHeight = std::max<qreal>(1, std::ceil(metrics.height()));
    m_ascent = metrics.ascent();
    // Every glyph advances exactly one cell, so a run of text stays on the grid.
    base.setLetterSpacing(QFont::AbsoluteSpacing, m_cellWidth - advance);
    // The font as it was given, without the grid's spacing, is kept for inputMethodQuery.
    m_font = font;
    // Bit 0 of the index is bold and bit 1 italic, so 3 is bold italic. paintRow and the block
    // cursor build their index the same way.
    for (int i = 0; i < 4; ++i) {
        m_fonts[i] = base;
        m_fonts[i].setBold(i & 1);
        m_fonts[i].setItalic(i & 2);
    }
    // Kept runs are keyed by text and font index, not by the font itself, so they would go on
    // showing the old font's glyphs.
    clearShapedRuns();
    m_masks.clear();
    updateGeometryFromViewport();
    viewport()->update();
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometryFromViewport();
    positionFindBar();
}

// Fits whole cells into the viewport: 803 pixels at 9 per cell give 89 columns, and the 2 left
// over are plain background. At least two columns and one row remain however small the window
// gets. The offset is cut afterwards because resizing may change how much history there is.
void TerminalView::updateGeometryFromViewport()
{
    const int columns = std::max(2, int(viewport()->width() / m_cellWidth));
    const int rows = std::max(1, int(viewport()->height() / m_cellHeight));
    m_screen->resize(columns, rows);
    m_offset = std::min(m_offset, m_screen->scrollbackCount());
    updateScrollBar();
}

// The bar runs the opposite way to m_offset: its value is the history line shown at the top. With
// 1000 lines of history and an offset of 30 it stands at 970, and at offset 0 it stands at its
// maximum.
void TerminalView::updateScrollBar()
{
    // setRange and setValue call scrollContentsBy at once. Without this flag, a value clamped
    // halfway through the update would be read back into m_offset and reported as a scroll by the
    // user.
    m_updatingScrollBar = true;
    QScrollBar* bar = verticalScrollBar();
    const int history = m_screen->scrollbackCount();
    bar->setRange(0, history);
    bar->setPageStep(m_screen->rows());
    bar->setSingleStep(1);
    bar->setValue(history - m_offset);
    m_updatingScrollBar = false;
}

// Reached when the user moves the bar. The deltas are ignored and the offset is worked out from
// the bar's value. The base class is not called, since the text is repainted rather than shifted.
void TerminalView::scrollContentsBy(int, int)
{
    if (m_updatingScrollBar)
        return;
    const int value = verticalScrollBar()->value();
    m_offset = std::clamp(m_screen->scrollbackCount() - value, 0, m_screen->scrollbackCount());
    viewport()->update();
    Q_EMIT scrolled(value);
}

void TerminalView::scrollLines(int lines)
{
    // Output that scrolled before this move is counted first, so the move starts from what is shown.
    if (m_frameTimer.isActive()) {
        // The timer is stopped first because frame() is run here in its place; otherwise it would
        // fire again for damage already taken.
        m_frameTimer.stop();
        frame();
    }
    // Positive counts go towards older output. The result stays between the newest output (0) and
    // the oldest history line.
    const int offset = std::clamp(m_offset + lines, 0, m_screen->scrollbackCount());
    if (offset == m_offset)
        return;
    m_offset = offset;
    updateScrollBar();
    viewport()->update();
    // updateScrollBar suppresses the signal that scrollContentsBy would send, so it is sent here.
    Q_EMIT scrolled(verticalScrollBar()->value());
}

void TerminalView::scrollToBottom()
{
    scrollLines(-m_offset);
}

void TerminalView::revealLine(int line)
{
    const int history = m_screen->scrollbackCount();
    const int top = history - m_offset;
    if (line < top)
        scrollLines(top - line);
    else if (line >= top + m_screen->rows())
        scrollLines(-(line - (top + m_screen->rows() - 1)));
}

TerminalPoint TerminalView::pointAt(const QPointF& position) const
{
    const int column = std::clamp(int(std::floor(position.x() / m_cellWidth)), 0, m_screen->columns() - 1);
    const int row = std::clamp(int(std::floor(position.y() / m_cellHeight)), 0, m_screen->rows() - 1);
    return {m_screen->scrollbackCount() - m_offset + row, column};
}

// ---------------------------------------------------------------- painting

void TerminalView::frame()
{
    // Takes all damage gathered since the last frame in one go and reduces it to the smallest
    // update that covers it.
    const TerminalDamage damage = m_screen->takeDamage();
    const int history = m_screen->scrollbackCount();
    if (m_offset > 0 && damage.scrolledLines > 0) {
        // Scrolled back: keep showing the same text while output pushes lines above it.
        m_offset = std::min(m_offset + damage.scrolledLines, history);
    }
    m_offset = std::min(m_offset, history);
    // Scrolled lines alone are reason enough: the maximum may stay the same while the offset has
    // just moved, and the bar's value depends on both.
    if (damage.scrolledLines > 0 || verticalScrollBar()->maximum() != history)
        updateScrollBar();
    // At the bottom, scrolling moves each row of the view, so single damaged rows say too little.
    if (damage.all || (damage.scrolledLines > 0 && m_offset == 0)) {
        viewport()->update();
        return;
    }
    QRegion region;
    const int rows = m_screen->rows();
    for (int r = 0; r < int(damage.rows.size()); ++r) {
        if (!damage.rows[size_t(r)])
            continue;
        // Screen row r is shown m_offset rows further down. With 24 rows and offset 20, screen row
        // 3 lands on the last view row and row 4 is already below the view.
        const int viewRow = r + m_offset;
        if (viewRow >= rows)
            continue;
        region
            += QRect(0, int(viewRow * m_cellHeight), viewport()->width(), int(std::ceil(m_cellHeight)) + 1);
    }
    if (!region.isEmpty())
        viewport()->update(region);
}

void TerminalView::hideEvent(QHideEvent* event)
{
    // A hidden tab keeps no laid-out text; it is laid out again when shown and painted twice.
    clearShapedRuns();
    QAbstractScrollArea::hideEvent(event);
}

void TerminalView::clearShapedRuns()
{
    // Both generations go together: a run left in the older one would be copied back by the next
    // drawRun that asks for it.
    m_shaped.clear();
    m_shapedBefore.clear();
    m_shapedCharacters = 0;
}

// Draws one run of text, doing more work the more often it is seen. The first time it is drawn
// plainly and noted; the second time it is laid out and its glyphs are kept; from then on they are
// reused, through m_masks where that is possible and otherwise through the painter. Text that
// appears once, such as fast output, thus never pays for a layout that is kept.
void TerminalView::drawRun(QPainter& painter, const QPointF& baseline, int font, const QString& text,
                           uint32_t rgb)
{
    // The colour is not part of the key, so the same word in two colours shares one set of glyphs.
    const RunKey key {text, font};
    auto found = m_shaped.find(key);
    if (found == m_shaped.end()) {
        if (const auto before = m_shapedBefore.constFind(key); before != m_shapedBefore.cend()) {
            // A run found in the older generation is copied forward, so whatever is still in use
            // survives the next change of generation.
            found = m_shaped.insert(key, *before);
            m_shapedCharacters += text.size();
        }
    }
    if (found == m_shaped.end()) {
        // First time: drawn as it comes; remembered so that a second paint lays it out for keeping.
        if (m_shapedCharacters >= shapedScreens * m_screen->columns() * m_screen->rows()) {
            // The current generation becomes the older one, and what was in the older one and not
            // copied forward is dropped. At 80 by 24 the limit is 2 * 80 * 24 = 3840 characters,
            // which bounds the memory without tracking when each run was last used.
            m_shapedBefore = std::move(m_shaped);
            m_shaped.clear();
            m_shapedCharacters = 0;
        }
        m_shaped.insert(key, {});
        m_shapedCharacters += text.size();
        fillBackgroundTo(painter, m_fillArea.bottom() + 1); // the text may reach anywhere
        painter.setFont(m_fonts[font]);
        painter.setPen(toColor(rgb));
        painter.drawText(baseline, text);
        return;
    }
    ShapedRun& run = found.value();
    if (!run.shaped) {
        // The same layout drawText makes (font bound to the viewport, the painter's direction), its
        // glyph places moved so that the baseline is at 0.
        QTextLayout layout(text, m_fonts[font], viewport());
        QTextOption option;
        option.setTextDirection(painter.layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        run.glyphs = line.glyphRuns();
        // Layout places glyphs relative to the top of the line. Taking off the ascent puts the
        // baseline at 0, so the same glyphs can be drawn at any baseline passed in.
        const qreal ascent = line.ascent();
        for (QGlyphRun& glyphs : run.glyphs) {
            QList<QPointF> positions = glyphs.positions();
            for (QPointF& position : positions)
                position.ry() -= ascent;
            glyphs.setPositions(positions);
        }
        // Decided once per layout. Runs that cannot be masked keep their glyphs and go through
        // drawGlyphRun below.
        run.maskable = m_masks.prepare(run.glyphs, run.masked);
        run.shaped = true;
    }
    // The order matters: place() comes first, then the background is filled as far down as reach()
    // says, then the glyphs are blended. Filling after blending would paint over them.
    if (run.maskable && m_masks.place(run.masked, baseline)) {
        fillBackgroundTo(painter, m_masks.reach());
        m_masks.blend(run.masked, rgb, m_fillColour.rgb());
        return;
    }
    fillBackgroundTo(painter, m_fillArea.bottom() + 1);
    painter.setPen(toColor(rgb));
    for (const QGlyphRun& glyphs : std::as_const(run.glyphs))
        painter.drawGlyphRun(baseline, glyphs);
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Kept glyphs depend on the direction and the resolution they were laid out for, neither of
    // which is in their key. A move to a screen with another DPI therefore starts afresh.
    if (painter.layoutDirection() != m_shapedDirection || viewport()->logicalDpiY() != m_shapedDpi) {
        clearShapedRuns();
        m_masks.clear();
        m_shapedDirection = painter.layoutDirection();
        m_shapedDpi = viewport()->logicalDpiY();
    }
    const TerminalPalette& palette = m_screen->palette();
    const QColor background = toColor(m_screen->isReverseVideo() ? palette.foreground : palette.background);
    const QRect area = event->rect();
    // These three are the state of fillBackgroundTo for this paint and must be set before its
    // first call. m_filledTo is the first pixel row not filled yet.
    m_fillArea = area;
    m_filledTo = area.top();
    m_fillColour = background;
    // Drawing into the image directly, the background is filled a row at a time just ahead of what
    // is drawn over it, so that each row is drawn while it is in the cache; else all first.
    if (!m_masks.begin(painter, event->region()))
        fillBackgroundTo(painter, area.bottom() + 1);

    const int history = m_screen->scrollbackCount();
    const int top = history - m_offset;
    const int rows = m_screen->rows();
    // With cells 18 high, an area from pixel 40 to 75 touches rows 2 to 4. The last row is capped
    // because the viewport may reach below the grid.
    const int firstRow = std::max(0, int(area.top() / m_cellHeight));
    const int lastRow = std::min(rows - 1, int(area.bottom() / m_cellHeight));
    // Only the columns under the area, with two more each side for glyphs that reach past their
    // cell: a small repaint over the text (a clock, a cursor) need not lay out whole rows.
    const int columns = m_screen->columns();
    // The end column is exclusive. With cells 9 wide, an area from pixel 90 to 98 lies in column
    // 10, and columns 8 to 12 are painted.
    const int firstColumn = std::clamp(int(area.left() / m_cellWidth) - 2, 0, columns);
    const int endColumn = std::clamp(int(area.right() / m_cellWidth) + 3, firstColumn, columns);
    const auto selection = m_screen->selection();
    for (int viewRow = firstRow; viewRow <= lastRow; ++viewRow) {
        const int line = top + viewRow;
        const TerminalCell* cells;
        // Lines from `history` on are on the live screen and read in place. Older ones are copied
        // into m_lineBuffer, which the next history line overwrites, so `cells` is good for this
        // row alone.
        if (line >= history) {
            cells = m_screen->rowCells(line - history);
        } else {
            m_screen->lineCells(line, m_lineBuffer);
            cells = m_lineBuffer.data();
        }
        paintRow(painter, viewRow, line, cells, selection, firstColumn, endColumn);
    }
    // Direct drawing ends before the rest of the background, such as the strip below the last
    // whole row, and the cursor are painted.
    m_masks.end();
    fillBackgroundTo(painter, area.bottom() + 1);

    // The cursor: filled while the view has the focus, an outline otherwise.
    const TerminalPoint cursor = m_screen->cursor();
    // The cursor's line is a screen row, so scrolling back moves it down the view until it drops
    // off the bottom.
    const int cursorRow = cursor.line + m_offset;
    if (m_screen->cursorVisible() && cursorRow < rows && cursorRow >= firstRow && cursorRow <= lastRow) {
        const TerminalCell* cells = m_screen->rowCells(cursor.line);
        // On a double-width character the cursor covers both cells. The check on the column keeps
        // the look-ahead inside the row.
        const bool wide
            = cursor.column + 1 < m_screen->columns() && cells[cursor.column + 1].isContinuation();
        const QRectF cell(cursor.column * m_cellWidth, cursorRow * m_cellHeight, m_cellWidth * (wide ? 2 : 1),
                          m_cellHeight);
        const QColor cursorColor = toColor(palette.cursor);
        if (!hasFocus()) {
            painter.setPen(cursorColor);
            painter.setBrush(Qt::NoBrush);
            // The half pixel on each side keeps the one-pixel outline inside the cell, so it
            // leaves no traces in its neighbours.
            painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (m_screen->cursorShape() == TerminalScreen::CursorShape::underline) {
            painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), cursorColor);
        } else if (m_screen->cursorShape() == TerminalScreen::CursorShape::bar) {
            painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), cursorColor);
        } else {
            // The block hides the character painted earlier, so it is drawn again on top in the
            // cursor's text colour.
            painter.fillRect(cell, cursorColor);
            const TerminalCell& c = cells[cursor.column];
            const int fontIndex = (c.attributes.has(TerminalAttributes::bold) ? 1 : 0)
                | (c.attributes.has(TerminalAttributes::italic) ? 2 : 0);
            painter.setFont(m_fonts[fontIndex]);
            painter.setPen(toColor(palette.cursorText));
            painter.drawText(QPointF(cell.left(), cell.top() + m_ascent), m_screen->cellText(c));
        }
    }
}

// Fills the background down to, but not including, pixel row y, and remembers how far it got.
// Since it moves only downwards, text already drawn is not painted over: once filled to 54, a
// request for 50 does nothing and one for 72 adds rows 54 to 71.
void TerminalView::fillBackgroundTo(QPainter& painter, int y)
{
    y = std::min(y, m_fillArea.bottom() + 1);
    if (y <= m_filledTo)
        return;
    painter.fillRect(QRect(m_fillArea.left(), m_filledTo, m_fillArea.width(), y - m_filledTo), m_fillColour);
    m_filledTo = y;
}

// Paints one view row in two passes: coloured backgrounds first, then the text with its lines, so
// that a glyph reaching into the next cell is not cut off by that cell's background. `line` serves
// the comparison with the selection, `viewRow` the position on the viewport.
void TerminalView::paintRow(QPainter& painter, int viewRow, int line, const TerminalCell* cells,
                            const std::optional<TerminalRange>& selection, int firstColumn, int endColumn)
{
    const TerminalPalette& palette = m_screen->palette();
    const int columns = m_screen->columns();
    const qreal y = viewRow * m_cellHeight;
    const bool reverse = m_screen->isReverseVideo();
    const uint32_t defaultBackground = reverse ? palette.foreground : palette.background;
    fillBackgroundTo(painter, int(std::ceil(y + m_cellHeight)));

    // These starting values form an empty range, so no column counts as selected when the line is
    // outside the selection. Both ends are inclusive; on lines between the first and the last the
    // whole row is selected.
    int selectFrom = columns;
    int selectTo = -1;
    if (selection && line >= selection->start.line && line <= selection->end.line) {
        selectFrom = line == selection->start.line ? selection->start.column : 0;
        selectTo = line == selection->end.line ? selection->end.column : columns - 1;
    }

    // Neighbouring cells mostly share their attributes: their colours are resolved once.
    TerminalAttributes lastAttributes;
    bool lastSelected = false;
    uint32_t lastForeground = 0;
    uint32_t lastBackground = 0;
    bool resolved = false;
    auto colours = [&](int column, const TerminalCell& cell, uint32_t& fg, uint32_t& bg) {
        const TerminalAttributes& a = cell.attributes;
        const bool selected = column >= selectFrom && column <= selectTo;
        if (!resolved || selected != lastSelected || !(a == lastAttributes)) {
            lastForeground = palette.resolve(a.foreground, true, a.has(TerminalAttributes::bold));
            lastBackground = palette.resolve(a.background, false);
            // Reverse video and the cell's own inverse cancel out: colours are swapped when
            // exactly one of them is set. Selection colours are applied after the swap, so they
            // look the same on inverse cells.
            if (a.has(TerminalAttributes::inverse) != reverse)
                std::swap(lastForeground, lastBackground);
            if (selected) {
                lastBackground = palette.selection;
                if (palette.selectionForeground)
                    lastForeground = *palette.selectionForeground;
            }
            lastAttributes = a;
            lastSelected = selected;
            resolved = true;
        }
        fg = lastForeground;
        bg = lastBackground;
    };

    // Backgrounds, one rectangle per run of equal colour.
    int runStart = firstColumn;
    uint32_t runColour = defaultBackground;
    // Runs one step past the last column, without reading a cell there, to close the final run.
    // Runs in the default colour are skipped because fillBackgroundTo has already painted them.
    for (int c = firstColumn; c <= endColumn; ++c) {
        uint32_t fg = 0;
        uint32_t bg = defaultBackground;
        if (c < endColumn)
            colours(c, cells[c], fg, bg);
        if (c == endColumn || bg != runColour) {
            if (runColour != defaultBackground && c > runStart)
                painter.fillRect(
                    QRectF(runStart * m_cellWidth, y, (c - runStart) * m_cellWidth, m_cellHeight),
                    toColor(runColour));
            runStart = c;
            runColour = bg;
        }
    }

    // Text, one run per stretch of equal colour and style. Its characters are gathered in a
    // buffer kept between paints and copied into the run's text once per run.
    m_runChars.resize(size_t(columns) + 1);
    // Each cell adds at most one character, so a full row fits.
    char16_t* chars = m_runChars.data();
    qsizetype length = 0;
    QString& run = m_run;
    int runColumn = 0;
    int runFont = 0;
    uint32_t runForeground = 0;
    uint16_t runDecoration = 0;
    int runEnd = 0; // column after the last non-blank cell of the run
    auto paintRun = [&](const QString& text) {
        const int cellsInRun = runEnd - runColumn;
        const QColor colour = toColor(runForeground);
        const qreal x = runColumn * m_cellWidth;
        drawRun(painter, QPointF(x, y + m_ascent), runFont, text, runForeground);
        const qreal width = cellsInRun * m_cellWidth;
        // The lines may lie below what has been filled so far. Filling first keeps a later fill
        // from erasing them.
        if (runDecoration)
            fillBackgroundTo(painter, int(std::ceil(y + m_ascent + 4)) + 1);
        if (runDecoration
            & (TerminalAttributes::underline | TerminalAttributes::doubleUnderline
               | TerminalAttributes::curlyUnderline))
            painter.fillRect(QRectF(x, y + m_ascent + 1, width, 1), colour);
        if (runDecoration & TerminalAttributes::doubleUnderline)
            painter.fillRect(QRectF(x, y + m_ascent + 3, width, 1), colour);
        if (runDecoration & TerminalAttributes::strike)
            painter.fillRect(QRectF(x, y + m_cellHeight / 2, width, 1), colour);
        if (runDecoration & linkMark) { // links: a dotted line under them
            QPen pen(colour, 1, Qt::DotLine);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, y + m_ascent + 2), QPointF(x + width, y + m_ascent + 2));
        }
    };
    // Ends the gathered run and paints it; does nothing when none is open. Cutting trailing blanks
    // gives a word the same key in drawRun whether 3 or 70 blanks follow it. The lines under the
    // text take their width from runEnd, not from the length of the text.
    auto flush = [&] {
        if (length == 0)
            return;
        if (!(runDecoration & (TerminalAttributes::underline | TerminalAttributes::strike)))
            while (length > 0 && chars[length - 1] == u' ')
                --length;
        run.setUnicode(reinterpret_cast<const QChar*>(chars), length);
        length = 0;
        paintRun(run);
    };

    for (int c = firstColumn; c < endColumn; ++c) {
        const TerminalCell& cell = cells[c];
        // The second half of a double-width character, which was drawn along with the first.
        if (cell.isContinuation())
            continue;
        const TerminalAttributes& a = cell.attributes;
        if (a.has(TerminalAttributes::conceal))
            continue;
        uint32_t fg;
        uint32_t bg;
        colours(c, cell, fg, bg);
        // Averages text and background colour channel by channel. The mask drops the bit that the
        // shift would push into the neighbouring channel: 0xc0c0c0 on 0x202020 gives 0x606060 +
        // 0x101010 = 0x707070.
        if (a.has(TerminalAttributes::dim))
            fg = ((fg >> 1) & 0x7f7f7f) + ((bg >> 1) & 0x7f7f7f);
        const int font
            = (a.has(TerminalAttributes::bold) ? 1 : 0) | (a.has(TerminalAttributes::italic) ? 2 : 0);
        uint16_t decoration = a.flags
            & (TerminalAttributes::underline | TerminalAttributes::doubleUnderline
               | TerminalAttributes::curlyUnderline | TerminalAttributes::strike);
        if (a.link)
            decoration |= linkMark;
        const bool wide = c + 1 < columns && cells[c + 1].isContinuation();
        // Fits in a single char16_t and a single cell. Other cells cannot go into the character
        // buffer.
        const bool simple = !wide && !cell.isCluster() && cell.ch < 0x10000;
        // Plain blanks need no drawing. Inside a run they are kept as gaps, whatever their
        // colours, so a line of words stays one run; before a run they are skipped, so a run
        // starts at its first visible cell.
        if (cell.ch == U' ' && decoration == 0) {
            if (length > 0)
                chars[length++] = u' '; // trailing blanks are cut in flush
            continue;
        }
        if (length > 0
            && (font != runFont || fg != runForeground || decoration != runDecoration || !simple)) {
            // Also needed before a cell that is not simple: paintRun reads the run's column and
            // style, which are about to be replaced.
            flush();
        }
        if (length == 0) {
            runColumn = c;
            runFont = font;
            runForeground = fg;
            runDecoration = decoration;
        }
        if (simple) {
            chars[length++] = char16_t(cell.ch);
            runEnd = c + 1;
        } else {
            // Drawn alone at its own column, so an unusual width cannot push the following text
            // off the grid. The buffer stays empty, and the next cell starts a new run.
            run = m_screen->cellText(cell);
            runEnd = c + (wide ? 2 : 1);
            paintRun(run);
        }
    }
    flush();
}

// ---------------------------------------------------------------- input

bool TerminalView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys without Ctrl+Shift belong to the program in the terminal, not to menu shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ours = matchesShortcut(key, KeyShortcut::copy) || matchesShortcut(key, KeyShortcut::paste)
            || matchesShortcut(key, KeyShortcut::find) || matchesShortcut(key, KeyShortcut::selectAll);
        const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::ShiftModifier;
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut. Ctrl+C, unless it is one of the known shortcuts, thus reaches the
        // program, while Ctrl+Shift combinations other than the four above are left to the menus.
        if (ours || ((key->modifiers() & command) != command && !matchesAnyShortcut(key))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget would use these to move the focus to the next widget, so they are handed to
        // keyPressEvent directly.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// The screen answers with no bytes when there is nothing to report, so callers can pass its result
// on unchecked.
void TerminalView::send(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        Q_EMIT sendBytes(bytes);
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    if (matchesShortcut(event, KeyShortcut::copy)) {
        copy();
        return;
    }
    if (matchesShortcut(event, KeyShortcut::paste)) {
        paste();
        return;
    }
    if (matchesShortcut(event, KeyShortcut::find)) {
        showFindBar();
        return;
    }
    if (matchesShortcut(event, KeyShortcut::selectAll)) {
        selectAll();
        return;
    }
    // Page keys on the numeric keypad carry an extra modifier, which is dropped for this
    // comparison but still passed to the screen below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ShiftModifier
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One line less than a page, so that one line stays in sight for orientation: 23 lines
        // with 24 rows.
        scrollLines(event->key() == Qt::Key_PageUp ? m_screen->rows() - 1 : -(m_screen->rows() - 1));
        return;
    }
    const QByteArray bytes = m_screen->keyPress(event->key(), event->modifiers(), event->text());
    // Keys that mean nothing to the program go to the base class and leave the scroll position
    // alone.
    if (bytes.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    scrollToBottom();
    send(bytes);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    // Takes committed text alone. Text still being composed is neither shown nor sent.
    if (!event->commitString().isEmpty()) {
        scrollToBottom();
        send(event->commitString().toUtf8());
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Tells the input method where the cursor is, so it can put its candidate window there. The
    // offset is added as in painting.
    if (query == Qt::ImCursorRectangle) {
        const TerminalPoint cursor = m_screen->cursor();
        return QRect(int(cursor.column * m_cellWidth), int((cursor.line + m_offset) * m_cellHeight),
                     int(m_cellWidth), int(m_cellHeight));
    }
    if (query == Qt::ImFont)
        return m_font;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TerminalView::copy()
{
    const QString text = m_screen->selectionText();
    // Without a selection the clipboard keeps what it holds, and no copied() is sent.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    Q_EMIT copied();
}

void TerminalView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    scrollToBottom();
    send(m_screen->paste(text));
}

void TerminalView::selectAll()
{
    m_screen->selectAll();
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    send(m_screen->focusChanged(true));
    // The cursor is an outline without focus and solid with it, so a change of focus needs a
    // repaint.
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    send(m_screen->focusChanged(false));
    viewport()->update();
}

// ---------------------------------------------------------------- mouse

bool TerminalView::reportsMouse(const QMouseEvent* event) const
{
    // Shift lets the user select text even when the program takes the mouse.
    return m_screen->mouseMode() != TerminalScreen::MouseMode::none
        && !(event->modifiers() & Qt::ShiftModifier);
}

// Returns 0 for buttons that are not reported, which callers test for. The wheel uses 4 and 5,
// sent from wheelEvent.
int TerminalView::mouseButtonNumber(Qt::MouseButton button) const
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const TerminalPoint point = pointAt(event->position());
    if (reportsMouse(event)) {
        const int button = mouseButtonNumber(event->button());
        if (button) {
            m_lastMouseButton = button;
            // Programs count rows from the top of the live screen, so the history is taken off
            // again. With the view scrolled back 10 lines, a press on the top row gives -10.
            send(m_screen->mouseButton(button, true, point.line - m_screen->scrollbackCount(), point.column,
                                       event->modifiers()));
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            scrollToBottom();
            send(m_screen->paste(text));
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // With no link under the mouse, a Ctrl+click goes on as an ordinary press.
    if (event->modifiers() & Qt::ControlModifier) {
        const QString link = m_screen->linkAt(point);
        if (!link.isEmpty()) {
            Q_EMIT linkActivated(link);
            return;
        }
    }
    m_pressPosition = event->position().toPoint();
    m_selecting = true;
    // Stays false until the mouse has really moved. mouseReleaseEvent takes such a press for a
    // click and clears the selection.
    m_dragged = false;
    if ((event->modifiers() & Qt::ShiftModifier) && m_screen->hasSelection()) {
        // Extend the selection from its far end.
        const TerminalRange range = *m_screen->selection();
        // A point before the selection keeps its end fixed; a point inside or after it keeps its
        // start.
        m_anchor = point < range.start ? range.end : range.start;
        // Marks the selection as made, so releasing without a move does not clear it.
        m_dragged = true;
        m_screen->setSelection(m_anchor, point, m_unit);
        return;
    }
    // A press soon after a double click is a triple click and selects whole lines. Invalidating
    // the timer lets each double click lead to one such selection at most.
    if (m_lastDoubleClick.isValid() && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval()) {
        m_unit = TerminalScreen::SelectionUnit::lines;
        m_anchor = point;
        m_dragged = true;
        m_lastDoubleClick.invalidate();
        m_screen->setSelection(point, point, m_unit);
        return;
    }
    m_unit = TerminalScreen::SelectionUnit::characters;
    // Nothing is selected yet: mouseMoveEvent starts the selection from this anchor once the mouse
    // has gone far enough.
    m_anchor = point;
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so a program that takes the mouse, or
    // another button, would miss that press if it were not passed on.
    if (reportsMouse(event) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const TerminalPoint point = pointAt(event->position());
    m_unit = TerminalScreen::SelectionUnit::words;
    m_anchor = point;
    m_selecting = true;
    m_dragged = true;
    m_lastDoubleClick.start();
    m_screen->setSelection(point, point, m_unit);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    const TerminalPoint point = pointAt(event->position());
    if (reportsMouse(event)) {
        const auto mode = m_screen->mouseMode();
        // One mode wants all moves, the other just those with a button held. In the remaining
        // modes the move is dropped here and does not select text.
        if (mode == TerminalScreen::MouseMode::move
            || (mode == TerminalScreen::MouseMode::drag && event->buttons() != Qt::NoButton))
            send(m_screen->mouseMove(point.line - m_screen->scrollbackCount(), point.column,
                                     event->modifiers()));
        return;
    }
    if (m_screen->linkAt(point).isEmpty() || !(event->modifiers() & Qt::ControlModifier))
        viewport()->setCursor(m_screen->mouseMode() == TerminalScreen::MouseMode::none ? Qt::IBeamCursor
                                                                                       : Qt::ArrowCursor);
    else
        viewport()->setCursor(Qt::PointingHandCursor);
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Small jitters during a click do not start a selection. Once the distance has been passed,
    // m_dragged stays set and moving back near the start still adjusts the selection.
    if (!m_dragged
        && (event->position().toPoint() - m_pressPosition).manhattanLength()
            < QApplication::startDragDistance())
        return;
    m_dragged = true;
    m_screen->setSelection(m_anchor, point, m_unit);
    const int y = int(event->position().y());
    // Above the viewport gives 1, towards older output, and below gives -1, matching the sign
    // scrollLines expects.
    m_autoScrollDirection = y < 0 ? 1 : y >= viewport()->height() ? -1 : 0;
    if (m_autoScrollDirection != 0 && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
    else if (m_autoScrollDirection == 0)
        m_autoScrollTimer.stop();
}

void TerminalView::autoScroll()
{
    if (!m_selecting || m_autoScrollDirection == 0) {
        m_autoScrollTimer.stop();
        return;
    }
    scrollLines(m_autoScrollDirection);
    // A mouse held still sends no move events, so its position is read afresh on each tick.
    // pointAt clamps it to the edge row, which extends the selection by the line just scrolled in.
    const QPoint cursorPosition = viewport()->mapFromGlobal(QCursor::pos());
    m_screen->setSelection(m_anchor, pointAt(cursorPosition), m_unit);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (reportsMouse(event)) {
        const int button = mouseButtonNumber(event->button());
        if (button) {
            const TerminalPoint point = pointAt(event->position());
            send(m_screen->mouseButton(button, false, point.line - m_screen->scrollbackCount(), point.column,
                                       event->modifiers()));
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    m_autoScrollTimer.stop();
    if (!m_dragged) {
        m_screen->clearSelection();
        return;
    }
    // X11 habit: the selection is also the primary selection, pasted with the middle button.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // True on platforms that have a primary selection. Elsewhere the selected text goes to the
    // clipboard only through copy().
    if (clipboard->supportsSelection())
        clipboard->setText(m_screen->selectionText(), QClipboard::Selection);
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    // Fine-grained wheels and touchpads send parts of a notch, which is 120 units. Three events of
    // 50 add up to 150: one notch is used and 30 are kept. Division rounds towards zero, so
    // scrolling down collects in the same way.
    m_wheelAccumulator += event->angleDelta().y();
    const int notches = m_wheelAccumulator / 120;
    if (notches == 0)
        return;
    m_wheelAccumulator -= notches * 120;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (m_screen->mouseMode() != TerminalScreen::MouseMode::none && !shift) {
        const TerminalPoint point = pointAt(event->position());
        // One press per notch, with no release to match.
        for (int i = 0; i < std::abs(notches); ++i)
            send(m_screen->mouseButton(notches > 0 ? 4 : 5, true, point.line - m_screen->scrollbackCount(),
                                       point.column, event->modifiers()));
        return;
    }
    if (m_screen->isAlternateScreen() && !shift) {
        // Full-screen programs without mouse support scroll with the arrow keys.
        const QByteArray arrow
            = m_screen->keyPress(notches > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, {});
        QByteArray bytes;
        // Three arrow presses per notch, the same distance as plain scrolling below, joined so
        // that they go out in one piece.
        for (int i = 0; i < std::abs(notches) * 3; ++i)
            bytes += arrow;
        send(bytes);
        return;
    }
    scrollLines(notches * 3);
}

// ---------------------------------------------------------------- find bar

bool TerminalView::isFindBarVisible() const
{
    return m_findBar->isVisible();
}

void TerminalView::showFindBar()
{
    positionFindBar();
    m_findBar->show();
    m_findBar->raise();
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    // The text is kept from last time, but the output may have changed since, so the matches are
    // counted again.
    if (!m_findField->text().isEmpty())
        updateFindCount();
}

void TerminalView::hideFindBar()
{
    m_findBar->hide();
    setFocus(Qt::OtherFocusReason);
}

void TerminalView::positionFindBar()
{
    // The bar is aligned by its right edge, so its width must be settled before it is placed.
    // viewport()->geometry() is in this widget's coordinates, which are those of the bar's parent.
    m_findBar->adjustSize();
    const QRect area = viewport()->geometry();
    m_findBar->move(area.right() - m_findBar->width() - 8, area.top());
}

void TerminalView::updateFindCount()
{
    const QString text = m_findField->text();
    if (text.isEmpty()) {
        m_findCount->clear();
        return;
    }
    const int count = m_screen->countMatches(text);
    m_findCount->setText(count == 0 ? tr("No matches") : countText("%n match(es)", count));
}

int TerminalView::findText(const QString& text)
{
    // Called both from the field's textChanged and directly from code. In the second case the
    // field is brought into line with its signals blocked, since textChanged would start the same
    // search again.
    if (m_findField->text() != text) {
        const QSignalBlocker blocker(m_findField);
        m_findField->setText(text);
    }
    updateFindCount();
    // An emptied field clears the count but leaves the selection and the scroll position as they
    // are.
    if (text.isEmpty())
        return 0;
    // A new search starts from the newest output and goes up.
    m_screen->clearSelection();
    if (const auto match = m_screen->find(text, true))
        revealLine(match->start.line);
    return m_screen->countMatches(text);
}

void TerminalView::findNext(bool backwards)
{
    const QString text = m_findField->text();
    // With nothing to look for, the view stays where it is. A failed search does not scroll
    // either.
    if (text.isEmpty())
        return;
    if (const auto match = m_screen->find(text, backwards))
        revealLine(match->start.line);
}

bool TerminalView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            hideFindBar();
            // Returning true keeps the key from the field. Other keys go on to it and edit the
            // search text.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter goes up to older output, Shift+Enter down.
            findNext(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
