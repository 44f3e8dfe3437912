#pragma once

#include "core/terminal/TerminalScreen.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/terminal/GlyphMasks.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPointer>

class QLabel;
class QLineEdit;
class QToolButton;

// Draws a TerminalScreen and turns keys, paste and mouse into bytes for the host.
//
// Lives on the main thread. The screen belongs to the caller (the tab owns it) and must outlive
// the view. The view paints on a frame timer from the screen's merged damage, never per chunk,
// and keeps its place in the scrollback while output arrives. Bytes for the host leave through
// sendBytes(); the view never talks to a transport itself. Its frame and auto-scroll timers run on
// the clock given (a system clock of its own when null).
class TerminalView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // At most one repaint per display frame.
    static constexpr int frameMs = 16;

    explicit TerminalView(TerminalScreen* screen, QWidget* parent = nullptr,
                          std::shared_ptr<WaitScheduler> clock = {});
    ~TerminalView() override;

    TerminalScreen* screen() const { return m_screen; }

    void setTerminalFont(const QFont& font);
    QFont terminalFont() const { return m_font; }
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }

    // Lines scrolled back from the live screen (0: following the output).
    int scrollOffset() const { return m_offset; }
    void scrollToBottom();
    void scrollLines(int lines); // positive: back into the scrollback

    void copy();
    void paste();
    void selectAll();
    QString selectedText() const { return m_screen->selectionText(); }

    void showFindBar();
    void hideFindBar();
    bool isFindBarVisible() const;
    // The find bar's search (also what typing into it does); returns the match count.
    int findText(const QString& text);
    void findNext(bool backwards);

    // The cell under a viewport position: line as in TerminalPoint (scrollback-based).
    TerminalPoint pointAt(const QPointF& position) const;

Q_SIGNALS:
    // Typed keys, pasted text, mouse and focus reports for the host.
    void sendBytes(const QByteArray& bytes);
    void terminalResized(int columns, int rows);
    void titleChanged(const QString& title);
    void currentDirectoryChanged(const QString& url);
    void bell();
    // A link (OSC 8) was clicked with Ctrl held.
    void linkActivated(const QString& url);
    void clipboardRequested(const QByteArray& data);
    // The view moved through the scrollback (by the user or to follow output).
    void scrolled(int position);
    // The selection was copied to the clipboard by copy().
    void copied();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;

private:
    void frame();
    void updateGeometryFromViewport();
    void updateScrollBar();
    void send(const QByteArray& bytes);
    void revealLine(int line);
    // Paints the cells of columns [firstColumn, endColumn) of one row.
    void paintRow(QPainter& painter, int viewRow, int line, const TerminalCell* cells,
                  const std::optional<TerminalRange>& selection, int firstColumn, int endColumn);
    // Draws one run of text in one font and colour (the painter's pen), its left end on the
    // baseline point.
    void drawRun(QPainter& painter, const QPointF& baseline, int font, const QString& text, uint32_t rgb);
    void clearShapedRuns();
    // Fills the paint's background down to logical line `y` (not included), from where it ended.
    void fillBackgroundTo(QPainter& painter, int y);
    bool reportsMouse(const QMouseEvent* event) const;
    int mouseButtonNumber(Qt::MouseButton button) const;
    void positionFindBar();
    void updateFindCount();
    void autoScroll();

    TerminalScreen* m_screen;
    QFont m_font;
    QFont m_fonts[4]; // regular, bold, italic, bold italic
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    int m_offset = 0;
    std::shared_ptr<WaitScheduler> m_clock;
    ClockTimer m_frameTimer;
    std::vector<TerminalCell> m_lineBuffer;
    // The run being painted in paintRow: its characters, and its text; both keep their buffers.
    std::vector<char16_t> m_runChars;
    QString m_run;

    // Runs of text as laid out for drawing (glyphs and their places), by font and characters: a
    // repaint of text already shown (new colours, a scroll, an expose) draws the glyphs without
    // laying the text out again. A run is laid out for keeping the second time it is painted, so
    // output that passes once costs no more than drawing it. Two generations: when the newer holds
    // enough characters it becomes the older and the older is dropped; a run found in the older
    // moves to the newer.
    struct RunKey
    {
        QString text;
        int font = 0;
        bool operator==(const RunKey&) const = default;
    };
    friend size_t qHash(const RunKey& key, size_t seed) { return qHash(key.text, seed) ^ size_t(key.font); }
    struct ShapedRun
    {
        QList<QGlyphRun> glyphs; // places relative to the run's baseline point
        GlyphMasks::Run masked; // the same glyphs for drawing from masks
        bool shaped = false; // false: painted once, not laid out yet
        bool maskable = false;
    };
    QHash<RunKey, ShapedRun> m_shaped;
    QHash<RunKey, ShapedRun> m_shapedBefore;
    qsizetype m_shapedCharacters = 0;
    Qt::LayoutDirection m_shapedDirection = Qt::LeftToRight;
    int m_shapedDpi = 0;
    // Kept runs are drawn from these, in paints that go to a plain image.
    GlyphMasks m_masks;
    // The paint's background: its area, the colour, and the line it has been filled down to. Every
    // drawing fills it down past what it covers first.
    QRect m_fillArea;
    QColor m_fillColour;
    int m_filledTo = 0;

    // Selection by mouse
    bool m_selecting = false;
    bool m_dragged = false;
    TerminalPoint m_anchor;
    TerminalScreen::SelectionUnit m_unit = TerminalScreen::SelectionUnit::characters;
    QElapsedTimer m_lastDoubleClick;
    QPoint m_pressPosition;
    ClockTimer m_autoScrollTimer;
    int m_autoScrollDirection = 0;
    int m_lastMouseButton = 0;
    int m_wheelAccumulator = 0;
    bool m_updatingScrollBar = false;

    // Find bar
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    QLabel* m_findCount = nullptr;
};
