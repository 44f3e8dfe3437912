#pragma once

#include <QColor>
#include <QList>
#include <QRegion>
#include <QSize>
#include <QString>

class QPainter;

// One run of a holiday's short show across an area: bats or butterflies flying through, snow,
// leaves or shamrocks falling, or fireworks, by holiday. A pure function of the time since it
// began, so that a late or dropped frame only skips ahead.
//
// Main thread (it paints). The same seed gives the same show.
class HolidayAnimation
{
public:
    HolidayAnimation(const QString& holidayID, const QSize& size, quint32 seed);

    double lengthSeconds() const { return m_length; }
    // Moves the show to `seconds` after its start.
    void setTime(double seconds);
    bool finished() const { return m_time >= m_length; }
    // Where the sprites are drawn at the current time, with room for antialiasing.
    QRegion region() const;
    void paint(QPainter& painter) const;

private:
    enum class Kind {
        none,
        fall,
        fly,
        fireworks
    };
    enum class Sprite {
        bat,
        butterfly,
        snowflake,
        leaf,
        shamrock,
        burst
    };
    struct Item
    {
        double start = 0;
        double x = 0; // start column (fall), height (fly) or burst centre x (fireworks)
        double y = 0; // burst centre y (fireworks)
        double speed = 0;
        double size = 0;
        double phase = 0;
        QColor colour;
    };
    // Where an item is at the current time; false while it is not on show.
    bool place(const Item& item, QPointF* at, double* local) const;
    QRect bounds(const Item& item) const;

    Kind m_kind = Kind::none;
    Sprite m_sprite = Sprite::snowflake;
    QSize m_size;
    double m_length = 6;
    double m_time = 0;
    QList<Item> m_items;
};
