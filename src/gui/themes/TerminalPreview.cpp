/*
 * Paints a fixed terminal sample and a row of 16 swatches in the colours of one theme. The sample
 * is a static table of lines cut into pieces, and paintEvent walks it from left to right and top
 * to bottom, turning each piece's colour index into a theme colour. sizeHint adds up the same
 * spacing constants that paintEvent steps through, so a change to the layout has to be made in
 * both.
 */
#include "gui/themes/TerminalPreview.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double padding = 14;
constexpr double lineSpacing = 3;
constexpr double paletteGap = 6;
constexpr double swatchHeight = 12;
// Must equal the number of lines in sampleLines, because sizeHint counts with this constant while
// paintEvent goes through the table itself.
constexpr int lineCount = 7;

QFont sampleFont(bool bold = false)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setBold(bold);
    return font;
}

QColor rgb(quint32 value)
{
    // Theme colours carry no opacity; the top byte is set to make them opaque, so 0x1e1e1e becomes
    // 0xff1e1e1e.
    return QColor::fromRgb(QRgb(0xff000000u | value));
}

// One piece of a sample line: its text, colour (none for the scheme's text colour), boldness and
// background (none for the card).
struct Piece
{
    QString text;
    int ansi = -1;
    bool bold = false;
    enum class Back {
        none,
        selection,
        cursor
    } back = Back::none;
};

const QList<QList<Piece>>& sampleLines()
{
    // Built on first use and then shared by all previews.
    static const QList<QList<Piece>> lines {
        {{"admin@core-sw1", 10}, {":"}, {"~/configs", 12}, {"$ ls -l"}},
        {{"drwxr-xr-x  "}, {"backups/", 12, true}},
        {{"-rwxr-xr-x  "}, {"deploy.sh", 10, true}},
        {{"-rw-r--r--  "}, {"running-config.txt"}},
        {{"%LINK-3-UPDOWN: ", 1}, {"Interface Gi0/1, changed state to down"}},
        {{"WARNING: ", 3}, {"CPU utilization 87%"}},
        {{"core-sw1# "},
         {"show ip int brief", -1, false, Piece::Back::selection},
         {" ", -1, false, Piece::Back::cursor}},
    };
    return lines;
}

} // namespace

TerminalPreview::TerminalPreview(const Theme& theme, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TerminalPreview::setTheme(const Theme& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

QSize TerminalPreview::sizeHint() const
{
    const QFontMetricsF metrics(sampleFont());
    // With a line height of 15 this gives 28 + 105 + 18 + 3 + 6 + 12 = 172. The lone lineSpacing
    // is the one paintEvent also adds after the last line: its swatches start at 14 + 7 * 18 + 6 =
    // 146, end at 158 and leave 14 below.
    const double height = 2 * padding + lineCount * metrics.height() + (lineCount - 1) * lineSpacing
        + lineSpacing + paletteGap + swatchHeight;
    return QSize(380, int(std::ceil(height)));
}

QSize TerminalPreview::minimumSizeHint() const
{
    return QSize(200, sizeHint().height());
}

void TerminalPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    painter.fillPath(shape, rgb(m_theme.background));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.15);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    // A narrow card cuts its long lines at its edge.
    painter.setClipPath(shape);

    const auto ansi = [this](int index) {
        // An index the theme has no colour for falls back to the text colour, so a short ansi list
        // is never read past its end.
        return index >= 0 && index < m_theme.ansi.size() ? rgb(m_theme.ansi[index]) : rgb(m_theme.foreground);
    };
    const QFontMetricsF metrics(sampleFont());
    double y = padding;
    for (const QList<Piece>& line : sampleLines()) {
        double x = padding;
        for (const Piece& piece : line) {
            // Bold text may be wider, so each piece is measured in its own font. The height and
            // baseline come from the regular font, which keeps all pieces of a line level.
            const QFont font = sampleFont(piece.bold);
            const QFontMetricsF pieceMetrics(font);
            // The block cursor is one space set 8 wide.
            const double width
                = piece.back == Piece::Back::cursor ? 8 : pieceMetrics.horizontalAdvance(piece.text);
            if (piece.back != Piece::Back::none) {
                const quint32 back = piece.back == Piece::Back::cursor ? m_theme.cursor : m_theme.selection;
                painter.fillRect(QRectF(x, y, width, metrics.height()), rgb(back));
            }
            painter.setFont(font);
            painter.setPen(piece.ansi >= 0 ? ansi(piece.ansi) : rgb(m_theme.foreground));
            painter.drawText(QPointF(x, y + metrics.ascent()), piece.text);
            x += width;
        }
        y += metrics.height() + lineSpacing;
    }

    // The palette: 16 rounded swatches sharing the width, ANSI 0 to 15.
    y += paletteGap;
    const double available = width() - 2 * padding;
    // Sixteen swatches have 15 gaps of 3 between them. At a width of 380, 352 is available and
    // each swatch is (352 - 45) / 16, about 19.2 wide.
    const double swatch = (available - 15 * 3) / 16;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 16; ++i) {
        painter.setBrush(ansi(i));
        painter.drawRoundedRect(QRectF(padding + i * (swatch + 3), y, swatch, swatchHeight), 2, 2);
    }
}
