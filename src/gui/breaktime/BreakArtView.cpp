#include "gui/breaktime/BreakArtView.h"

#include "core/breaktime/BreakPreset.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/breaktime/BreakArtScenes.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr double rippleSeconds = 1.0;

} // namespace

BreakArtView::BreakArtView(WaitScheduler& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("breakArt"));
    // Every pixel is drawn each frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_resumedAt = m_clock.now();
    m_frameNow = m_resumedAt;
    m_shownNow = m_resumedAt;
}

BreakArtView::~BreakArtView()
{
    stopFrames();
}

bool BreakArtView::isArtKey(const QString& key)
{
    return BreakPreset::artBackgrounds().contains(key);
}

void BreakArtView::play(const QString& key, const QDateTime& startedAt)
{
    const QString art = isArtKey(key) ? key : QString();
    if (m_restarts > 0 && art == m_key && startedAt == m_startedAt)
        return;
    m_key = art;
    m_startedAt = startedAt;
    m_scene = breakart::makeScene(m_key, quint32(startedAt.toMSecsSinceEpoch()) ^ quint32(qHash(m_key)));
    m_elapsedBefore = 0;
    m_resumedAt = m_clock.now();
    m_frameAt = 0;
    m_frameNow = m_resumedAt;
    m_shownAt = 0;
    m_shownNow = m_resumedAt;
    m_ripples.clear();
    ++m_restarts;
    stopFrames();
    if (!m_paused)
        scheduleFrame();
    update();
}

void BreakArtView::click(const QPointF& point)
{
    // Reactions start with the frame on screen, which is drawn at its own time.
    const double t = m_frameAt;
    if (m_scene)
        m_scene->click(point, size(), t);
    if (m_ripples.size() >= 8)
        m_ripples.removeFirst();
    m_ripples.append({point, t});
    update(rippleBounds(m_ripples.last()));
}

QRect BreakArtView::rippleBounds(const Ripple& ripple)
{
    const int reach = 130;
    return QRect(ripple.at.toPoint() - QPoint(reach, reach), QSize(2 * reach, 2 * reach));
}

void BreakArtView::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    if (paused) {
        m_elapsedBefore = elapsedMs();
        m_paused = true;
        stopFrames();
    } else {
        m_paused = false;
        m_resumedAt = m_clock.now();
        scheduleFrame();
    }
}

void BreakArtView::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

qint64 BreakArtView::elapsedMs() const
{
    if (m_paused)
        return m_elapsedBefore;
    return m_elapsedBefore + std::max<qint64>(0, m_resumedAt.msecsTo(m_clock.now()));
}

void BreakArtView::scheduleFrame()
{
    if (m_frame || m_paused || !m_scene)
        return;
    // One repeating timer while the art plays: a timer made and thrown away each frame costs every
    // art a posted delete and an extra turn of the event loop.
    m_frame = m_clock.repeat(1000 / framesPerSecond, [this] { frame(); });
}

void BreakArtView::stopFrames()
{
    if (m_frame)
        m_clock.cancel(m_frame);
    m_frame = 0;
}

void BreakArtView::frame()
{
    m_frameAt = elapsedMs() / 1000.0;
    m_frameNow = m_clock.now();
    // Only what differs from the picture on screen is drawn again: what the art moved, and the
    // ripples of recent clicks (those that ended too, to wipe them).
    QRegion dirty
        = m_scene ? m_scene->changed(size(), m_shownAt, m_frameAt, m_shownNow, m_frameNow) : QRegion();
    for (const Ripple& ripple : std::as_const(m_ripples))
        dirty += rippleBounds(ripple);
    if (!dirty.isEmpty())
        update(dirty);
}

namespace {

// The rectangles of a banded region joined again where one band's rectangle continues the one above
// it with the same sides, up to `tallest` rows: the columns of a frame's changes come back as strips.
QList<QRect> pieces(const QRegion& region, int tallest)
{
    QList<QRect> pieces;
    // The pieces ending on the band above and on this band, left to right as the region keeps its
    // rectangles: a piece is looked for only among the few above it, not among all of them.
    std::vector<qsizetype> above;
    std::vector<qsizetype> band;
    std::size_t next = 0;
    int bandTop = std::numeric_limits<int>::min();
    for (const QRect& rect : region) {
        if (rect.top() != bandTop) {
            above.swap(band);
            band.clear();
            next = 0;
            bandTop = rect.top();
        }
        while (next < above.size() && pieces[above[next]].left() < rect.left())
            ++next;
        QRect* piece = next < above.size() ? &pieces[above[next]] : nullptr;
        if (piece && piece->left() == rect.left() && piece->right() == rect.right()
            && piece->bottom() + 1 == rect.top() && rect.bottom() - piece->top() < tallest) {
            piece->setBottom(rect.bottom());
            band.push_back(above[next]);
        } else {
            // A band taller than a piece is cut.
            for (int top = rect.top(); top <= rect.bottom(); top += tallest)
                pieces.append(
                    QRect(rect.left(), top, rect.width(), std::min(tallest, rect.bottom() + 1 - top)));
            band.push_back(pieces.size() - 1);
        }
    }
    return pieces;
}

} // namespace

void BreakArtView::paintEvent(QPaintEvent* event)
{
    // The time of the last frame, which the region to draw was worked out for.
    const double t = m_frameAt;
    const int tallest = m_scene ? m_scene->pieceHeight() : 0;
    QPoint offset;
    QPaintDevice* target = redirected(&offset);
    if (tallest > 0 && target && target->devType() == QInternal::Image) {
        // The window's picture is drawn on through an image of its own over the same pixels, each
        // piece under a clip of its own rectangle. A painter on the widget (or on the window's image)
        // works each clip out against the region of the whole frame, hundreds of rectangles, which
        // cost more than drawing most pieces; the pieces lie inside that region.
        const auto* window = static_cast<const QImage*>(target);
        QImage pixels(const_cast<uchar*>(window->constBits()), window->width(), window->height(),
                      window->bytesPerLine(), window->format());
        pixels.setDevicePixelRatio(window->devicePixelRatio());
        QPainter painter(&pixels);
        painter.translate(-offset);
        painter.setFont(font());
        const QPen pen(palette().color(foregroundRole()));
        const bool smooth = m_scene->smooth();
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        // The painter's state is kept from piece to piece rather than saved and restored around each
        // (a copy of all of it, hundreds of times a frame): only what a scene may leave changed is set
        // back.
        for (const QRect& piece : pieces(event->region(), tallest)) {
            painter.setClipRect(piece);
            paintFrame(painter, t, piece);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            if (painter.testRenderHint(QPainter::Antialiasing) != smooth)
                painter.setRenderHint(QPainter::Antialiasing, smooth);
        }
    } else if (tallest > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, m_scene->smooth());
        // Each clip is worked out against the clip before it: the window's region cut to a band of
        // rows once, then each piece of the band against that band's few rectangles rather than the
        // hundreds of the whole region.
        const QList<QRect> list = pieces(event->region(), tallest);
        for (qsizetype i = 0; i < list.size();) {
            QRect band = list[i];
            qsizetype end = i + 1;
            while (end < list.size() && list[end].top() < list[i].top() + 2 * tallest)
                band |= list[end++];
            painter.save();
            painter.setClipRect(band);
            for (; i < end; ++i) {
                painter.save();
                painter.setClipRect(list[i], Qt::IntersectClip);
                paintFrame(painter, t, list[i]);
                painter.restore();
            }
            painter.restore();
        }
    } else {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, m_scene && m_scene->smooth());
        painter.setClipRegion(event->region());
        paintFrame(painter, t, event->region().boundingRect());
    }
    m_shownAt = m_frameAt;
    m_shownNow = m_frameNow;
    m_ripples.erase(std::remove_if(m_ripples.begin(), m_ripples.end(),
                                   [t](const Ripple& r) { return t - r.time > rippleSeconds || t < r.time; }),
                    m_ripples.end());
}

void BreakArtView::paintFrame(QPainter& painter, double t, const QRect& clip)
{
    if (m_scene)
        m_scene->paint(painter, size(), t, m_frameNow);
    else
        painter.fillRect(rect(), QColor::fromRgb(backdrop));
    painter.setBrush(Qt::NoBrush);
    for (const Ripple& ripple : std::as_const(m_ripples)) {
        const double age = (t - ripple.time) / rippleSeconds;
        if (age > 1 || age < 0 || !rippleBounds(ripple).intersects(clip))
            continue;
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring(Qt::white);
        ring.setAlphaF(float(0.6 * (1 - age)));
        painter.setPen(QPen(ring, 2));
        painter.drawEllipse(ripple.at, 20 + 100 * age, 20 + 100 * age);
    }
    if (m_dimmed) {
        // In bands: the raster engine hands a blend of 96 rows or more to its thread pool and waits,
        // which cost several times the blend for a tall piece.
        inBlendBands(clip & rect(), [&](const QRect& band) { painter.fillRect(band, QColor(0, 0, 0, 64)); });
    }
}

void BreakArtView::mousePressEvent(QMouseEvent* event)
{
    click(event->position());
    event->accept();
}

void BreakArtView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}
