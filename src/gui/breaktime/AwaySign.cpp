/*
 * Draws the card shown during a break and keeps its texts current. refresh() gathers the status,
 * return and sign texts and, when one differs, has render() paint the whole card into m_card;
 * paintEvent() then only copies from that picture. layout() works in unscaled card units, which
 * render() multiplies by the scale that place() derived from the room. A timer, armed again by
 * each tick(), calls refresh() every second, so the countdown moves without outside calls.
 */
#include "gui/breaktime/AwaySign.h"

#include "core/breaktime/BreakTime.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/breaktime/BreakArtView.h"
#include "gui/platform/Symbols.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int padX = 44;
constexpr int padY = 34;
constexpr int gap = 18;
constexpr int symbolSize = 48;
// 760 less 44 on either side leaves 672 for text.
constexpr int textWidth = AwaySign::cardWidth - 2 * padX;
const QColor handColour = QColor::fromRgbF(1.0f, 0.78f, 0.25f);

QFont sized(int pixels, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(std::max(1, pixels));
    f.setWeight(weight);
    return f;
}

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

const QString keysText
    = QStringLiteral("Keys don’t reach your sessions while this is up. Press Esc or click I’m Back.");

} // namespace

// Positions and sizes are in card units before scaling. returnTop stays 0 when the break has no
// return time, and render() then draws no return line.
struct AwaySign::Layout
{
    QFont signFont;
    int signHeight = 0;
    QFont returnFont = sized(20, QFont::Medium);
    QFont statusFont = sized(13, QFont::Normal);
    QFont buttonFont = sized(15, QFont::DemiBold);
    QFont keysFont = sized(11, QFont::Normal);
    // Tops of the rows inside the card.
    int symbolTop = padY;
    int signTop = 0;
    int returnTop = 0;
    int statusTop = 0;
    int buttonTop = 0;
    QSize button;
    int keysTop = 0;
    int height = 0;
};

AwaySign::AwaySign(BreakTime& breakTime, WaitScheduler& clock, std::function<QString()> status,
                   QWidget* parent)
    : QWidget(parent)
    , m_breakTime(breakTime)
    , m_clock(clock)
    , m_statusLine(std::move(status))
{
    setObjectName(QStringLiteral("awaySign"));
    // The button must exist before refresh() runs below, because layout() measures its text and
    // render() sets its geometry.
    m_back = new QPushButton(tr("I’m Back"), this);
    m_back->setObjectName(QStringLiteral("imBack"));
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, [this] { m_breakTime.stop(); });
    refresh();
    m_timer = m_clock.schedule(1000, [this] { tick(); });
}

AwaySign::~AwaySign()
{
    // The pending callback captures this, so it must not outlive the widget.
    if (m_timer)
        m_clock.cancel(m_timer);
}

double AwaySign::scaleFor(QSize room)
{
    // The cap of 1 stops the sign growing in a large room: 410 × 470 gives 0.5, while 1640 × 940
    // still gives 1.
    return std::min({room.width() / baseWidth, room.height() / baseHeight, 1.0});
}

void AwaySign::place(const QRect& room)
{
    // The lower bound keeps the scale positive when the room is empty.
    const double scale = std::max(0.05, scaleFor(room.size()));
    const Layout laid = layout();
    const QSize size(int(std::ceil((cardWidth + 2 * margin) * scale)),
                     int(std::ceil((laid.height + 2 * margin) * scale)));
    const bool rescaled = scale != m_scale;
    m_scale = scale;
    // Geometry comes before render(), which sizes the picture from size().
    setGeometry(QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size));
    // A mere move keeps the picture. A new card height at the same scale is not noticed here, so
    // refresh() renders by itself.
    if (rescaled || m_card.isNull())
        render();
}

QString AwaySign::signText() const
{
    return m_breakTime.message();
}

QString AwaySign::returnLine() const
{
    const std::optional<QDateTime>& backAt = m_breakTime.backAt();
    if (!backAt)
        return QString();
    const qint64 remainingMs = m_clock.now().msecsTo(*backAt);
    if (remainingMs <= 0)
        return tr("Back any minute");
    // Rounded up to whole seconds: 598001 ms shows as 9:59, and the last millisecond as 0:01, so
    // 0:00 is never shown. Minutes are not split into hours: 3900 seconds reads 65:00.
    const qint64 seconds = (remainingMs + 999) / 1000;
    return tr("Back at %1 · in %2:%3")
        .arg(QLocale().toString(backAt->toLocalTime().time(), QLocale::ShortFormat))
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void AwaySign::refresh()
{
    const QString status = m_statusLine ? m_statusLine() : QString();
    const QString back = returnLine();
    const QString sign = signText();
    // A null card lets the first call through even if the texts are all empty.
    if (status == m_status && back == m_return && sign == m_sign && !m_card.isNull())
        return;
    // Only these two can change the card's height: the sign may wrap or shrink differently, and
    // the return row comes or goes. The status is elided to one line, so its text never matters
    // here.
    const bool reshaped = sign != m_sign || back.isEmpty() != m_return.isEmpty();
    m_status = status;
    m_return = back;
    m_sign = sign;
    if (reshaped && parentWidget())
        place(parentWidget()->rect());
    render();
}

void AwaySign::tick()
{
    // Each schedule is taken as a single shot. Storing the new handle lets the destructor cancel
    // the timer that is actually pending.
    m_timer = m_clock.schedule(1000, [this] { tick(); });
    refresh();
}

AwaySign::Layout AwaySign::layout() const
{
    Layout laid;
    // The sign text shrinks, down to half its size, until it fits in three lines.
    const QString text = m_breakTime.message();
    for (int size = 42; size >= 21; --size) {
        laid.signFont = sized(size, QFont::Bold);
        const QFontMetrics metrics(laid.signFont);
        const QRect bounds
            = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text);
        // If the text is still too tall at 21 pixels, the loop ends with that font and the height
        // stays capped at three lines, so the rows below keep their room.
        laid.signHeight = std::min(bounds.height(), 3 * metrics.lineSpacing());
        if (bounds.height() <= 3 * metrics.lineSpacing())
            break;
    }
    const auto height = [](const QFont& f) { return QFontMetrics(f).height(); };
    laid.signTop = laid.symbolTop + symbolSize + gap;
    int y = laid.signTop + laid.signHeight + gap;
    // Tests the return time itself, not whether it has passed, so the row remains for "Back any
    // minute".
    if (m_breakTime.backAt()) {
        laid.returnTop = y;
        y += height(laid.returnFont) + gap;
    }
    laid.statusTop = y;
    y += height(laid.statusFont) + gap + 6;
    laid.buttonTop = y;
    const QFontMetrics buttonMetrics(laid.buttonFont);
    laid.button
        = QSize(buttonMetrics.horizontalAdvance(m_back->text()) + 2 * 18, buttonMetrics.height() + 16);
    y += laid.button.height() + gap;
    laid.keysTop = y;
    y += height(laid.keysFont) + padY;
    laid.height = y;
    return laid;
}

void AwaySign::render()
{
    const Layout laid = layout();
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels: a widget 410 wide at ratio 2 gets a picture 820 wide, while
    // painting stays in widget units.
    m_card = QPixmap(size() * ratio);
    m_card.setDevicePixelRatio(ratio);
    m_card.fill(Qt::transparent);
    m_textSize = laid.signFont.pixelSize();
    QPainter painter(&m_card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Scaling before translating means the margin shrinks too, and everything below can use card
    // units.
    painter.scale(m_scale, m_scale);
    painter.translate(margin, margin);

    const QRectF card(0, 0, cardWidth, laid.height);
    QPainterPath shape;
    shape.addRoundedRect(card, 22, 22);
    painter.fillPath(shape, QColor(0, 0, 0, 140));
    // The border lies inside the card's shape.
    painter.setPen(QPen(white(0.12), 1));
    QPainterPath inner;
    // A pen 1 wide reaches half a unit to each side of its path, hence the inset of 0.5 and the
    // radius of 22 − 0.5.
    inner.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 21.5, 21.5);
    painter.drawPath(inner);

    // Requested at the combined ratio because the painter scales it again; the picture then has
    // about as many pixels as it covers on screen.
    const QPixmap hand
        = symbolPixmap(QStringLiteral("hand.raised.fill"), symbolSize, handColour, ratio * m_scale);
    painter.drawPixmap(QRectF((cardWidth - symbolSize) / 2.0, laid.symbolTop, symbolSize, symbolSize), hand,
                       hand.rect());

    const auto line = [&](const QFont& f, const QColor& colour, int top, int height, const QString& text,
                          int flags) {
        painter.setFont(f);
        painter.setPen(colour);
        painter.drawText(QRectF(padX, top, textWidth, height), Qt::AlignHCenter | Qt::AlignTop | flags, text);
    };
    line(laid.signFont, Qt::white, laid.signTop, laid.signHeight, m_sign, Qt::TextWordWrap);
    if (!m_return.isEmpty())
        line(laid.returnFont, white(0.85), laid.returnTop, QFontMetrics(laid.returnFont).height(), m_return,
             0);
    const QFontMetrics statusMetrics(laid.statusFont);
    line(laid.statusFont, white(0.6), laid.statusTop, statusMetrics.height(),
         statusMetrics.elidedText(m_status, Qt::ElideRight, textWidth), 0);
    line(laid.keysFont, white(0.45), laid.keysTop, QFontMetrics(laid.keysFont).height(), keysText, 0);
    painter.end();

    // The button is a real one, placed and sized with the card.
    QFont buttonFont = laid.buttonFont;
    // The painter's scale does not reach a child widget, so font, radius and geometry are scaled
    // by hand. The 15 must match buttonFont in Layout, from which the button's size was measured:
    // at scale 0.5 it becomes 8.
    buttonFont.setPixelSize(std::max(1, int(std::lround(15 * m_scale))));
    m_back->setFont(buttonFont);
    const int radius = std::max(2, int(std::lround(8 * m_scale)));
    m_back->setStyleSheet(QStringLiteral("QPushButton { background: #0a84ff; color: white; border: none; "
                                         "border-radius: %1px; padding: 0; }"
                                         "QPushButton:hover { background: #2b95ff; }"
                                         "QPushButton:pressed { background: #0870d8; }")
                              .arg(radius));
    const QRectF button((margin + (cardWidth - laid.button.width()) / 2.0) * m_scale,
                        (margin + laid.buttonTop) * m_scale, laid.button.width() * m_scale,
                        laid.button.height() * m_scale);
    m_back->setGeometry(button.toAlignedRect());
    update();
}

void AwaySign::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Art behind the card changes thirty times a second: the card is laid over the changed part
    // in bands, as a blend of many rows would be handed to the raster engine's thread pool.
    const qreal ratio = m_card.devicePixelRatio();
    // The source rectangle is in the picture's device pixels: at ratio 2, a band starting at (10,
    // 20) is read from (20, 40).
    for (const QRect& rect : event->region())
        BreakArtView::inBlendBands(rect, [&](const QRect& band) {
            painter.drawPixmap(band.topLeft(), m_card,
                               QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio));
        });
}
