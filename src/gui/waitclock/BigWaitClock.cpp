/*
 * Draws the big wait clock and takes the mouse on its dial. `setFace` stores what to show,
 * measures the caption and schedules a repaint; `paintEvent` then hands the stored values to the
 * static `paintClock`, which keeps the still face and the time label as pictures in the global
 * `QPixmapCache`. The layout runs from `stackSize` through the dial, close and caption rectangles.
 * A separate input layer turns presses into the clock's callbacks. Nothing here calls
 * `placeInput`, so it is the owner's to call after moving, resizing, showing or hiding the clock
 * or changing `onClose`.
 */
#include "gui/waitclock/BigWaitClock.h"

#include "core/waitclock/WaitClock.h"
#include "gui/waitclock/WaitClockDot.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QToolTip>

#include <cmath>

namespace {

// Fixed lengths, not shares of the diameter, as the caption's type does not scale with the dial.
// `measureCaption` and `paintClock` must use the same padding and line spacing, or the text no
// longer fits its box.
constexpr double captionSpacing = 4;
constexpr double lineSpacing = 1;
constexpr double captionPadX = 6;
constexpr double captionPadY = 2;

// `plain` leaves the switch for the white below. Without a default label, a compiler that checks
// enum switches can point out a tone added later.
QColor toneColor(WaitTone tone)
{
    switch (tone) {
    case WaitTone::wait:
        return WaitClockDot::waitBlue;
    case WaitTone::over:
        return WaitClockDot::overOrange;
    case WaitTone::done:
        return WaitClockDot::doneGreen;
    case WaitTone::plain:
        break;
    }
    return Qt::white;
}

QColor black(double alpha)
{
    QColor c(Qt::black);
    c.setAlphaF(float(alpha));
    return c;
}

QColor white(double alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

// Used for measuring and for drawing, so the caption box is sized in the type it is drawn in.
QFont captionFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

// Rounds to whole pixels and keeps at least 1, because Qt refuses a pixel size of zero or less.
// The time on a dial of 96 asks for 0.19 × 96 = 18.24 and gets 18.
QFont timeFont(double pixels)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Small dials still get a caption of useful width: a diameter of 80 gives 144, raised to 160,
// while 100 gives 180.
double captionMaxWidth(double diameter)
{
    return std::max(160.0, 1.8 * diameter);
}

// The "checkmark" symbol: a bold tick in a square of `side`.
void paintCheckmark(QPainter& painter, const QRectF& square, const QColor& color)
{
    const double s = square.width();
    QPainterPath tick;
    tick.moveTo(square.left() + s * 0.12, square.top() + s * 0.55);
    tick.lineTo(square.left() + s * 0.4, square.top() + s * 0.82);
    tick.lineTo(square.left() + s * 0.9, square.top() + s * 0.2);
    // A tick 19.2 points wide gets a stroke of about 3.07; the floor of 1.5 keeps a very small one
    // visible.
    painter.setPen(QPen(color, std::max(1.5, s * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

// The "xmark.circle.fill" symbol: a white cross on a black disc.
void paintCloseButton(QPainter& painter, const QRectF& square)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.8));
    painter.drawEllipse(square);
    const double s = square.width() * 0.22;
    const QPointF c = square.center();
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    painter.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
}

// Draws `text` centred on `centre`.
void drawCentred(QPainter& painter, const QPointF& centre, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    // `drawText` takes the baseline, not the middle. With an ascent of 15 and a descent of 5 the
    // baseline goes 5 below the centre, so the text reaches 10 above it and 10 below.
    painter.drawText(QPointF(centre.x() - width / 2, centre.y() + (metrics.ascent() - metrics.descent()) / 2),
                     text);
}

// The time in its capsule, centred on `centre`.
void drawTimeLabel(QPainter& painter, const QString& time, double d, const QPointF& centre)
{
    const QFont font = timeFont(0.19 * d);
    const QFontMetricsF metrics(font);
    // Leaves 4 points on each side of the text.
    const double width = metrics.horizontalAdvance(time) + 8;
    const double height = metrics.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.55));
    painter.drawRoundedRect(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height),
                            height / 2, height / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    drawCentred(painter, centre, time);
}

// The same, from a picture made once per text (it changes once a second, the dial ten times) and
// kept with the fraction of a pixel it was drawn at, so that it lands exactly where drawing would.
void paintTimeLabel(QPainter& painter, const QString& time, double d, const QPointF& centre)
{
    const QTransform transform = painter.worldTransform();
    // A ready picture can be shifted without loss, but scaling or turning it would blur it, so
    // those cases draw directly.
    if (transform.type() > QTransform::TxTranslate)
        return drawTimeLabel(painter, time, d, centre);
    // Splits the position into a whole point and a rest from 0 up to 1. A centre at x = 100.25
    // gives 100 and 0.25; with a half width of 30 the text is centred at 30.25 inside the picture,
    // which is drawn at 70, so it lands on 100.25 again.
    const QPointF at = transform.map(centre);
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const QPointF within = at - whole;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The cache is shared by the whole application, hence the prefix. Text, size, pixel ratio,
    // opacity and offset each alter the picture; one left out would bring back a label drawn for
    // another case.
    const QString key = QStringLiteral("bigWaitClockTime-%1-%2-%3-%4-%5-%6")
                            .arg(time)
                            .arg(d)
                            .arg(ratio)
                            .arg(painter.opacity())
                            .arg(within.x(), 0, 'f', 3)
                            .arg(within.y(), 0, 'f', 3);
    QPixmap label;
    if (!QPixmapCache::find(key, &label)) {
        const QFontMetricsF metrics(timeFont(0.19 * d));
        // Whole half sizes put the picture's middle on a whole point. The extra 2 make room for
        // the offset and the soft edges.
        const int halfWidth = int(std::ceil((metrics.horizontalAdvance(time) + 8) / 2)) + 2;
        const int halfHeight = int(std::ceil(metrics.height() / 2)) + 2;
        label = QPixmap(QSize(2 * halfWidth, 2 * halfHeight) * ratio);
        label.setDevicePixelRatio(ratio);
        label.fill(Qt::transparent);
        QPainter drawing(&label);
        drawing.setRenderHints(painter.renderHints());
        drawing.setOpacity(painter.opacity());
        drawTimeLabel(drawing, time, d, QPointF(halfWidth, halfHeight) + within);
        drawing.end();
        QPixmapCache::insert(key, label);
    }
    painter.save();
    // `whole` is already mapped, so the old translation would be applied twice. The opacity is
    // already in the picture too, hence 1.0 for drawing it.
    painter.resetTransform();
    painter.setOpacity(1.0);
    const QSizeF half = QSizeF(label.size()) / ratio / 2;
    painter.drawPixmap(whole - QPointF(half.width(), half.height()), label);
    painter.restore();
}

} // namespace

// The dial's input: the open hand, the drag with its 2-point minimum, and the close button.
class BigWaitClockInput : public QWidget
{
public:
    BigWaitClockInput(BigWaitClock& clock, QWidget* parent)
        : QWidget(parent)
        , m_clock(&clock)
    {
        // Without tracking, moves with no button down would not arrive and the cursor could not
        // change over the close button.
        setMouseTracking(true);
        // An explicit hide keeps the layer from appearing along with its parent before
        // `placeInput` has given it a place.
        hide();
    }

    // Both are set by `placeInput`. `close` is null without a close button, and a null rectangle
    // contains no point.
    QRectF dial; // in this widget's coordinates
    QRectF close;

protected:
    bool event(QEvent* event) override
    {
        // The help depends on the spot under the pointer, so it is chosen at each request instead
        // of being set once as the widget's tooltip.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const bool overClose = m_clock && m_clock->onClose && close.contains(help->pos());
            QToolTip::showText(help->globalPos(),
                               overClose ? BigWaitClock::closeHelp : BigWaitClock::dragHelp, this);
            return true;
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Settled at the press: one that begins on the button stays a click and cannot turn into a
        // drag.
        m_onClose = m_clock && m_clock->onClose && close.contains(event->position());
        // Global coordinates keep the distance right even when the layer moves along under the
        // pointer.
        m_press = event->globalPosition();
        m_pressed = true;
        m_dragging = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton) || m_onClose || !m_clock) {
            updateCursor(event->position());
            return;
        }
        // Measured from the press, not from the previous move, so each callback gets the whole
        // offset of the drag.
        const QPointF moved = event->globalPosition() - m_press;
        // A shift of (1, 1) is about 1.41 long and still counts as a click; (2, 0) starts the
        // drag. Once started, the drag goes on reporting even when the pointer comes back near its
        // start.
        if (!m_dragging && std::hypot(moved.x(), moved.y()) < 2)
            return;
        m_dragging = true;
        if (m_clock->onDragChanged)
            m_clock->onDragChanged(QSizeF(moved.x(), moved.y()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The exchange stands last, so the press is cleared only by the left button's release with
        // the clock still there. A release without a press ends here.
        if (event->button() != Qt::LeftButton || !m_clock || !std::exchange(m_pressed, false))
            return;
        if (m_onClose) {
            // Letting go outside the button cancels the click. The flag is cleared first and
            // nothing is touched after `onClose`, since the callback may delete the clock, and
            // this layer with it.
            m_onClose = false;
            if (close.contains(event->position()) && m_clock->onClose)
                m_clock->onClose();
            return;
        }
        // Not set for a press that stayed under the minimum, which therefore reports neither a
        // change nor an end.
        if (m_dragging) {
            m_dragging = false;
            const QPointF moved = event->globalPosition() - m_press;
            if (m_clock->onDragEnded)
                m_clock->onDragEnded(QSizeF(moved.x(), moved.y()));
        }
    }

private:
    void updateCursor(const QPointF& at)
    {
        const bool overClose = m_clock && m_clock->onClose && close.contains(at);
        setCursor(overClose ? Qt::ArrowCursor : Qt::OpenHandCursor);
    }

    QPointer<BigWaitClock> m_clock;
    QPointF m_press;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_onClose = false;
};

BigWaitClock::BigWaitClock(QWidget* parent, QWidget* inputParent)
    : QWidget(parent)
{
    // The attribute covers a widget's children as well, so the input layer has to be made outside
    // the clock.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_input = new BigWaitClockInput(*this, inputParent);
    m_input->setCursor(Qt::OpenHandCursor);
}

BigWaitClock::~BigWaitClock()
{
    // Null when `inputParent` went first and took the layer with it; deleting null does nothing.
    delete m_input;
}

void BigWaitClock::setFace(const BigClockFace& face, double diameter)
{
    if (m_face == face && m_diameter == diameter)
        return;
    // These can change the size of the stack or the lines of the caption. The elapsed time is not
    // among them, so a tick alone does not resize the widget.
    const bool resized = diameter != m_diameter || face.done != m_face.done || face.command != m_face.command
        || face.usual.has_value() != m_face.usual.has_value();
    QList<BigClockCaptionLine> caption = bigClockCaption(face);
    const bool captionChanged = resized || caption != m_caption;
    // Order matters: `measureCaption` reads the face, diameter and lines from the members, and
    // `stackSize` then reads the measured size.
    m_face = face;
    m_diameter = diameter;
    if (captionChanged) {
        m_caption = std::move(caption);
        m_captionSize = measureCaption();
    }
    // `toSize` rounds to the nearest whole point and can lose up to half of one, which the extra 1
    // covers: a bare dial of 96.4 needs 104.4 with its room and gets 96 + 9 = 105.
    if (resized)
        resize(stackSize().toSize() + QSize(2 * inset + 1, 2 * inset + 1));
    // A running wait redraws ten times a second: only the dial, unless the caption changed too.
    if (captionChanged)
        update();
    else
        update(dialRect().toAlignedRect().adjusted(-2, -2, 2, 2));
}

QSizeF BigWaitClock::measureCaption() const
{
    if (!bigClockShowsCaption(m_diameter, m_face.done) || m_caption.isEmpty())
        return {};
    const QFontMetricsF metrics(captionFont());
    double width = 0;
    for (const BigClockCaptionLine& line : m_caption)
        width = std::max(width, metrics.horizontalAdvance(line.text));
    width = std::min(width + 2 * captionPadX, captionMaxWidth(m_diameter));
    const double height
        = m_caption.size() * metrics.height() + (m_caption.size() - 1) * lineSpacing + 2 * captionPadY;
    return {std::ceil(width), std::ceil(height)};
}

QSizeF BigWaitClock::captionSize() const
{
    return m_captionSize;
}

// A dial of 96 over a caption of 120 × 31 makes a stack 120 wide and 96 + 4 + 31 = 131 high.
QSizeF BigWaitClock::stackSize() const
{
    const QSizeF caption = captionSize();
    if (caption.isEmpty())
        return {m_diameter, m_diameter};
    return {std::max(m_diameter, caption.width()), m_diameter + captionSpacing + caption.height()};
}

// Centred in the stack's width: in that 120-wide stack the dial starts at x = 4 + 12 = 16, y = 4.
QRectF BigWaitClock::dialRect() const
{
    const double width = stackSize().width();
    return {inset + (width - m_diameter) / 2, double(inset), m_diameter, m_diameter};
}

// Must match the rectangle `paintClock` works out from its own dial, or clicks would miss the
// drawn button. For a dial at (16, 4) of 96 it starts at (100, 1), inside the room of `inset`.
QRectF BigWaitClock::closeRect() const
{
    const QRectF dial = dialRect();
    return {dial.right() + 3 - closeSize, dial.top() - 3, closeSize, closeSize};
}

QRectF BigWaitClock::captionRect() const
{
    const QSizeF caption = captionSize();
    if (caption.isEmpty())
        return {};
    const double width = stackSize().width();
    return {inset + (width - caption.width()) / 2, inset + m_diameter + captionSpacing, caption.width(),
            caption.height()};
}

// Works in the clock's coordinates first, then maps to the layer's parent, which must be an
// ancestor of the clock for `mapTo`.
void BigWaitClock::placeInput()
{
    auto* input = static_cast<BigWaitClockInput*>(m_input.data());
    if (!input)
        return;
    if (isHidden()) {
        input->hide();
        return;
    }
    const QRectF dial = dialRect();
    const QRectF close = onClose ? closeRect() : QRectF();
    // Rounded outwards with 1 point to spare. A dial at (16, 4) of 96 and a button at (100, 1) of
    // 15 give bounds from (15, 0), 101 on each side; inside the layer the dial is then at (1, 4)
    // and the button at (85, 1).
    const QRect bounds = dial.united(close.isNull() ? dial : close).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect geometry(mapTo(input->parentWidget(), bounds.topLeft()), bounds.size());
    const QRectF inputDial = dial.translated(-bounds.topLeft());
    const QRectF inputClose = close.isNull() ? QRectF() : close.translated(-bounds.topLeft());
    // Called at every tick of a running wait: nothing to do while the layer is in place.
    const QObjectList& siblings = input->parentWidget()->children();
    // Qt keeps later siblings on top, so being the last child means that nothing in the parent
    // covers the layer.
    if (input->isVisible() && input->geometry() == geometry && input->dial == inputDial
        && input->close == inputClose && !siblings.isEmpty() && siblings.last() == input)
        return;
    input->setGeometry(geometry);
    input->dial = inputDial;
    input->close = inputClose;
    // Only the dial's circle and the button take the mouse.
    QRegion mask(input->dial.toAlignedRect().adjusted(-1, -1, 1, 1), QRegion::Ellipse);
    if (!input->close.isNull())
        mask += QRegion(input->close.toAlignedRect(), QRegion::Ellipse);
    // Clicks outside the mask go to whatever lies below, such as the corners of the dial's square.
    input->setMask(mask);
    input->show();
    input->raise();
}

void BigWaitClock::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // After a tick the exposed area ends short of the caption, which starts 4 points below the
    // dial, so its text is not laid out again.
    paintClock(painter, m_face, m_diameter, dialRect(), captionRect(), bool(onClose), QRectF(event->rect()));
}

void BigWaitClock::paintStillFace(QPainter& painter, double d, int dots, const QRectF& dial)
{
    const QPointF centre = dial.center();
    // Face and rim.
    painter.setPen(QPen(white(0.35), 1.5));
    // The outline is pulled in by half the 1.5 pen, so the rim's outer edge lies on the dial's
    // edge.
    painter.setBrush(black(0.62));
    painter.drawEllipse(dial.adjusted(0.75, 0.75, -0.75, -0.75));

    // Hour ticks and minute dots, turned about the centre.
    painter.save();
    painter.translate(centre);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.save();
        painter.rotate(i * 30.0);
        // Reaches from 0.45 d to 0.39 d above the centre, and each turn of 30 degrees brings it to
        // the next hour.
        painter.fillRect(QRectF(-0.75, -0.42 * d - 0.03 * d, 1.5, 0.06 * d), white(0.5));
        painter.restore();
    }
    painter.setBrush(WaitClockDot::overOrange);
    for (int i = 0; i < dots; ++i) {
        painter.save();
        painter.rotate(i * 30.0);
        painter.drawEllipse(QPointF(0, -0.34 * d), 0.03 * d, 0.03 * d);
        painter.restore();
    }
    painter.restore();
}

void BigWaitClock::paintClock(QPainter& painter, const BigClockFace& face, double d, const QRectF& dial,
                              const QRectF& caption, bool closeButton, const QRectF& exposed)
{
    // A null `exposed` means draw everything. The test is applied to the close button and the
    // caption; the dial is drawn on each call.
    const auto meets
        = [&exposed](const QRectF& part) { return exposed.isNull() || exposed.intersects(part); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(0.9);
    const QPointF centre = dial.center();

    // Face, rim, hour ticks and minute dots change once a minute at most: drawn from a picture made
    // once per size and number of dots, at the opacity of the whole clock.
    const int dots = bigClockMinuteDots(face.elapsed);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("bigWaitClockFace-%1-%2-%3").arg(d).arg(dots).arg(ratio);
    QPixmap still;
    if (!QPixmapCache::find(key, &still)) {
        // One point of margin on each side for soft edges; the picture is placed 1 point up and
        // left to make up for it.
        const int side = int(std::ceil(d)) + 2;
        still = QPixmap(QSize(side, side) * ratio);
        still.setDevicePixelRatio(ratio);
        still.fill(Qt::transparent);
        QPainter face(&still);
        face.setRenderHint(QPainter::Antialiasing);
        face.setOpacity(0.9);
        paintStillFace(face, d, dots, QRectF(1, 1, d, d));
        face.end();
        QPixmapCache::insert(key, still);
    }
    painter.save();
    // The picture was drawn at 0.9 already; keeping that opacity here would give 0.81.
    painter.setOpacity(1.0);
    painter.drawPixmap(dial.topLeft() - QPointF(1, 1), still);
    painter.restore();

    const double ringWidth = std::max(3.0, 0.045 * d);
    // Inset by half the stroke as well, so the outer edge stays 0.02 d inside the dial. At 100 the
    // stroke is 4.5 and the inset 2 + 2.25 = 4.25.
    const QRectF ringRect = dial.adjusted(0.02 * d + ringWidth / 2, 0.02 * d + ringWidth / 2,
                                          -0.02 * d - ringWidth / 2, -0.02 * d - ringWidth / 2);
    const QColor progress = toneColor(bigClockProgressTone(face));
    // A zero fraction is left out because the round cap could still leave a dot at twelve. A
    // quarter gives 0.25 × 360 × 16 = 1440, negated to run clockwise from twelve to three.
    if (const auto fraction = bigClockRingFraction(face); fraction && *fraction > 0) {
        painter.setPen(QPen(progress, ringWidth, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
        painter.drawArc(ringRect, 90 * 16, -int(std::lround(*fraction * 360 * 16)));
    }

    const QString time = durationText(face.elapsed);
    if (face.done) {
        painter.setPen(QPen(WaitClockDot::doneGreen, ringWidth, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ringRect);
        // The check mark above the time, the two centred together.
        const QFont font = timeFont(0.17 * d);
        const double timeHeight = QFontMetricsF(font).height();
        const double mark = 0.2 * d;
        // At a diameter of 100 with a time 20 high, the mark takes the 20 points above the centre
        // and the time the 20 below.
        const double top = centre.y() - (mark + timeHeight) / 2;
        paintCheckmark(painter, QRectF(centre.x() - mark / 2, top, mark, mark), WaitClockDot::doneGreen);
        painter.setFont(font);
        painter.setPen(Qt::white);
        drawCentred(painter, QPointF(centre.x(), top + mark + timeHeight / 2), time);
    } else {
        // The turn ends before the time label is painted; left in place, it would tilt the label
        // and bypass its cached picture.
        painter.save();
        painter.translate(centre);
        painter.rotate(bigClockHandAngle(face.elapsed));
        painter.setPen(Qt::NoPen);
        painter.setBrush(progress);
        painter.drawRoundedRect(QRectF(-1, -0.4 * d, 2, 0.4 * d), 1, 1);
        painter.restore();
        painter.setPen(Qt::NoPen);
        painter.setBrush(progress);
        painter.drawEllipse(centre, 0.035 * d, 0.035 * d);

        paintTimeLabel(painter, time, d, QPointF(centre.x(), centre.y() + 0.2 * d));
    }

    const QRectF close(dial.right() + 3 - closeSize, dial.top() - 3, closeSize, closeSize);
    if (closeButton && meets(close))
        paintCloseButton(painter, close);

    if (!caption.isEmpty() && meets(caption)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(black(0.62));
        painter.drawRoundedRect(caption, 5, 5);
        const QFont font = captionFont();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        double y = caption.top() + captionPadY;
        // Built again from `face`, as this function is static and cannot use the clock's stored
        // lines.
        for (const BigClockCaptionLine& line : bigClockCaption(face)) {
            const QString text
                = metrics.elidedText(line.text, Qt::ElideRight, caption.width() - 2 * captionPadX);
            painter.setPen(toneColor(line.tone));
            const double width = metrics.horizontalAdvance(text);
            painter.drawText(QPointF(caption.center().x() - width / 2, y + metrics.ascent()), text);
            y += metrics.height() + lineSpacing;
        }
    }
    painter.restore();
}
