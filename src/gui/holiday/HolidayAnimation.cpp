/*
 * Computes and paints a short show of moving sprites. The constructor draws every random value up
 * front and stores it in the items; after that only the current time changes. `place` turns that
 * time into a position or says that the item is not on show, and both `region` and `paint` rely on
 * it, so the area reported matches what is drawn. Call `setTime` first, then ask for the region or
 * paint. The geometry in `bounds` and in `paint` must be changed together.
 */
#include "gui/holiday/HolidayAnimation.h"

#include "core/holiday/HolidayShow.h"
#include "gui/holiday/HolidayArt.h"

#include <QPainter>
#include <QtMath>

#include <random>

namespace {

constexpr double riseSeconds = 0.6;
constexpr double burstSeconds = 1.3;
constexpr int sparks = 26;

} // namespace

HolidayAnimation::HolidayAnimation(const QString& holidayID, const QSize& size, quint32 seed)
    : m_size(size)
    , m_length(HolidayShow::showLengthMs / 1000.0)
{
    // The seed fixes the sequence of draws, so adding, removing or reordering a call to `uniform`
    // changes the show for every seed.
    std::mt19937 random(seed);
    auto uniform = [&random](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    const double w = qMax(1, size.width());
    const double h = qMax(1, size.height());
    // Never left empty, because the items pick their colour by index modulo the size of this list.
    QList<QColor> colours {Qt::white};
    int count = 0;
    if (holidayID == QLatin1String("halloween")) {
        m_kind = Kind::fly;
        m_sprite = Sprite::bat;
        count = 12;
    } else if (holidayID == QLatin1String("easter")) {
        m_kind = Kind::fly;
        m_sprite = Sprite::butterfly;
        count = 10;
        colours
            = {QColor(250, 170, 200), QColor(150, 200, 250), QColor(250, 220, 110), QColor(190, 160, 240)};
    } else if (holidayID == QLatin1String("christmas")) {
        m_kind = Kind::fall;
        m_sprite = Sprite::snowflake;
        count = 70;
    } else if (holidayID == QLatin1String("thanksgiving")) {
        m_kind = Kind::fall;
        m_sprite = Sprite::leaf;
        count = 40;
        colours = {QColor(200, 80, 20), QColor(230, 150, 30), QColor(150, 40, 30), QColor(170, 120, 40)};
    } else if (holidayID == QLatin1String("stpatrick")) {
        m_kind = Kind::fall;
        m_sprite = Sprite::shamrock;
        count = 40;
    } else if (holidayID == QLatin1String("newyear") || holidayID == QLatin1String("july4")) {
        m_kind = Kind::fireworks;
        m_sprite = Sprite::burst;
        count = 7;
        colours = holidayID == QLatin1String("july4")
            ? QList<QColor> {QColor(230, 40, 50), QColor(250, 250, 250), QColor(60, 110, 240)}
            : QList<QColor> {QColor(250, 210, 70), QColor(220, 225, 235), QColor(240, 100, 180)};
    }
    for (int i = 0; i < count; ++i) {
        Item item;
        item.colour = colours[i % colours.size()];
        item.phase = uniform(0, 2 * M_PI);
        switch (m_kind) {
        case Kind::fall:
            item.size = uniform(12, 24);
            // The slowest fall takes 3.0 s, so starting at least 3.2 s before the end lets each
            // item leave the area in time. In a 6 s show the last start is at 2.8 s and the item
            // is gone by 5.8 s. The flyers do the same with 3.6 and 3.8 s, so the show must last
            // longer than 3.8 s for these ranges to hold.
            item.start = uniform(0, m_length - 3.2);
            item.x = uniform(0, w);
            // The path runs from one size above the top to one size below the bottom, and the
            // random divisor is the seconds it takes: 900 high, size 20 and 2.5 s give 940 / 2.5 =
            // 376 pixels a second.
            item.speed = (h + 2 * item.size) / uniform(2.2, 3.0);
            break;
        case Kind::fly:
            item.size = uniform(28, 46);
            item.start = uniform(0, m_length - 3.8);
            item.x = uniform(0.12 * h, 0.8 * h);
            item.speed = (w + 2 * item.size) / uniform(2.6, 3.6);
            break;
        case Kind::fireworks:
            // Limiting the width to 1.6 times the height keeps bursts in proportion on wide areas:
            // 1600 × 900 counts as 1440, for a reach of about 173 to 288.
            item.size = uniform(0.12, 0.2) * qMin(w, h * 1.6);
            item.start = uniform(0, m_length - riseSeconds - burstSeconds);
            item.x = uniform(0.15 * w, 0.85 * w);
            item.y = uniform(0.15 * h, 0.5 * h);
            break;
        case Kind::none:
            break;
        }
        m_items << item;
    }
}

void HolidayAnimation::setTime(double seconds)
{
    m_time = seconds;
}

// The outputs count only when this returns true. For fireworks `at` is the burst centre even while
// the rocket is still rising.
bool HolidayAnimation::place(const Item& item, QPointF* at, double* local) const
{
    const double t = m_time - item.start;
    if (t < 0 || m_time >= m_length)
        return false;
    *local = t;
    switch (m_kind) {
    case Kind::fall: {
        const double y = -item.size + item.speed * t;
        if (y > m_size.height() + item.size)
            return false;
        *at = QPointF(item.x + std::sin(t * 1.8 + item.phase) * item.size * 1.2, y);
        return true;
    }
    case Kind::fly: {
        const double x = -item.size + item.speed * t;
        if (x > m_size.width() + item.size)
            return false;
        *at = QPointF(x, item.x + std::sin(t * 2.2 + item.phase) * item.size * 0.8);
        return true;
    }
    case Kind::fireworks:
        if (t > riseSeconds + burstSeconds)
            return false;
        *at = QPointF(item.x, item.y);
        return true;
    case Kind::none:
        break;
    }
    return false;
}

QRect HolidayAnimation::bounds(const Item& item) const
{
    QPointF at;
    double t = 0;
    if (!place(item, &at, &t))
        return {};
    if (m_kind == Kind::fireworks) {
        if (t < riseSeconds) {
            // Moves evenly from the bottom edge to the burst centre: with height 900 and centre
            // 300, halfway through the rise y is 600. The rectangle reaches down to the bottom
            // edge, which covers the trail as well.
            const double y = m_size.height() + (item.y - m_size.height()) * (t / riseSeconds);
            return QRectF(item.x - 4, y - 4, 8, m_size.height() - y + 8).toAlignedRect();
        }
        // The burst's full radius plus the furthest drop, 0.5 × 60 × 1.3² = 50.7, plus 4 for the
        // sparks' own size. It stays the same for the whole burst.
        const double reach = item.size + 0.5 * 60 * burstSeconds * burstSeconds + 4;
        return QRectF(item.x - reach, item.y - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    // Half the diagonal of a square is about 0.71 of its side, so 0.75 leaves room for one of side
    // `size` turned to any angle.
    const double r = item.size * 0.75 + 2;
    return QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r).toAlignedRect();
}

QRegion HolidayAnimation::region() const
{
    QRegion region;
    for (const Item& item : m_items)
        if (const QRect rect = bounds(item); !rect.isEmpty())
            region += rect;
    return region & QRect(QPoint(0, 0), m_size);
}

void HolidayAnimation::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Item& item : m_items) {
        QPointF at;
        double t = 0;
        if (!place(item, &at, &t))
            continue;
        switch (m_sprite) {
        case Sprite::bat:
            HolidayArt::drawBat(painter, at, item.size, t * 16 + item.phase);
            break;
        case Sprite::butterfly:
            HolidayArt::drawButterfly(painter, at, item.size * 0.8, t * 9 + item.phase, item.colour);
            break;
        case Sprite::snowflake:
            HolidayArt::drawSnowflake(painter, at, item.size, t * 40 + item.phase * 30);
            break;
        case Sprite::leaf:
            // 57 is close to 180 / π, so a phase of up to 2π becomes up to about 358, nearly a
            // full turn in degrees.
            HolidayArt::drawLeaf(painter, at, item.size, t * 90 + item.phase * 57, item.colour);
            break;
        case Sprite::shamrock:
            HolidayArt::drawShamrock(painter, at, item.size, t * 60 + item.phase * 57);
            break;
        case Sprite::burst: {
            if (t < riseSeconds) {
                const double y = m_size.height() + (item.y - m_size.height()) * (t / riseSeconds);
                painter.setPen(QPen(QColor(255, 230, 180, 150), 2, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(item.x, y), QPointF(item.x, qMin<double>(m_size.height(), y + 40)));
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 240, 200));
                painter.drawEllipse(QPointF(item.x, y), 2.5, 2.5);
                break;
            }
            const double u = (t - riseSeconds) / burstSeconds;
            // Fast at first, then slowing: halfway through the burst the ring is already at 0.75
            // of its size, while the drop is only about 12.7 of its final 50.7 pixels.
            const double reach = item.size * (1 - (1 - u) * (1 - u));
            const double drop = 0.5 * 60 * (u * burstSeconds) * (u * burstSeconds);
            QColor colour = item.colour;
            colour.setAlphaF(qBound(0.0, 1.0 - u * u, 1.0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            for (int s = 0; s < sparks; ++s) {
                // The sparks are spread evenly round the circle, and the phase turns the whole
                // ring so that bursts differ.
                const double a = item.phase + s * 2 * M_PI / sparks;
                const QPointF spark(item.x + std::cos(a) * reach, item.y + std::sin(a) * reach + drop);
                painter.drawEllipse(spark, 2.2, 2.2);
                const QPointF tail(item.x + std::cos(a) * reach * 0.8,
                                   item.y + std::sin(a) * reach * 0.8 + drop);
                painter.drawEllipse(tail, 1.3, 1.3);
            }
            break;
        }
        }
    }
    painter.restore();
}
