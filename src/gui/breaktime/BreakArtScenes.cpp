#include "gui/breaktime/BreakArtScenes.h"

#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace breakart {
namespace {

constexpr double pi = std::numbers::pi;
const QColor backdrop(0x05, 0x07, 0x0c);

double fraction(double value)
{
    return value - std::floor(value);
}

QColor faded(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double uniform(QRandomGenerator& random, double low, double high)
{
    return low + random.generateDouble() * (high - low);
}

// A picture made once per widget size.
class SizedPixmap
{
public:
    template<typename Draw>
    const QPixmap& get(QSize size, Draw draw)
    {
        if (size != m_size || m_pixmap.isNull()) {
            m_size = size;
            m_pixmap = QPixmap(size.expandedTo({1, 1}));
            m_pixmap.fill(Qt::transparent);
            QPainter painter(&m_pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter, size);
        }
        return m_pixmap;
    }

private:
    QSize m_size;
    QPixmap m_pixmap;
};

// Clicks a scene reacts to, forgotten once their reaction is over.
struct Clicks
{
    struct Click
    {
        QPointF at;
        double time = 0;
        quint32 seed = 0;
    };
    QList<Click> list;

    void add(QPointF at, double time, double lasts)
    {
        forget(time, lasts);
        if (list.size() >= 12)
            list.removeFirst();
        list.append({at, time, quint32(list.size() * 7919 + quint32(time * 1000))});
    }
    void forget(double now, double lasts)
    {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Click& c) { return now - c.time > lasts || now < c.time; }),
                   list.end());
    }
};

// Stars rushing towards the viewer; a click throws out a burst of sparks.
class Starfield final : public Scene
{
public:
    explicit Starfield(quint32 seed)
    {
        QRandomGenerator random(seed);
        for (int i = 0; i < 420; ++i)
            m_stars.append({uniform(random, -1, 1), uniform(random, -1, 1), random.generateDouble(),
                            uniform(random, 0.05, 0.11)});
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        painter.fillRect(QRect(QPoint(0, 0), size), backdrop);
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        const double reach = std::max(size.width(), size.height()) * 0.5;
        std::array<QList<QLineF>, 4> lines;
        for (const Star& star : m_stars) {
            const double z = std::max(0.015, 1.0 - fraction(star.z + t * star.speed));
            const double tail = std::min(1.0, z + 0.025 + 0.02 * (1 - z));
            const QPointF now = centre + QPointF(star.x / z, star.y / z) * reach * 0.5;
            const QPointF before = centre + QPointF(star.x / tail, star.y / tail) * reach * 0.5;
            if (now.x() < -4 || now.y() < -4 || now.x() > size.width() + 4 || now.y() > size.height() + 4)
                continue;
            lines[std::min<std::size_t>(3, std::size_t((1 - z) * 4))].append(QLineF(before, now));
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (std::size_t level = 0; level < lines.size(); ++level) {
            const double near = (level + 1) / 4.0;
            painter.setPen(QPen(faded(QColor(0xd8, 0xe6, 0xff), 0.25 + 0.75 * near), 1 + double(level) * 0.7,
                                Qt::SolidLine, Qt::RoundCap));
            painter.drawLines(lines[level]);
        }
        m_clicks.forget(t, 1.4);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            QRandomGenerator random(click.seed);
            painter.setPen(
                QPen(faded(QColor(0xff, 0xd2, 0x7a), 1 - age / 1.4), 2.5, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 24; ++i) {
                const double angle = uniform(random, 0, 2 * pi);
                const double speed = uniform(random, 120, 320);
                const QPointF direction(std::cos(angle), std::sin(angle));
                painter.drawLine(click.at + direction * speed * age,
                                 click.at + direction * speed * age * 0.8);
            }
        }
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 1.4); }

private:
    struct Star
    {
        double x, y, z, speed;
    };
    QList<Star> m_stars;
    Clicks m_clicks;
};

// Columns of falling glyphs; a click sends a bright drop down its column.
class CodeRain final : public Scene
{
public:
    static constexpr int cell = 16;
    static constexpr int trail = 26;

    explicit CodeRain(quint32 seed)
        : m_seed(seed)
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(cell - 2);
        font.setBold(true);
        const QString glyphs = QStringLiteral("0123456789ABCDEF:./<>#*+=$%{}[]|");
        QRandomGenerator random(seed);
        // Trails are drawn once; a column shows one of them and changes it from time to time.
        for (int s = 0; s < 10; ++s) {
            QPixmap strip(cell, cell * trail);
            strip.fill(Qt::transparent);
            QPainter painter(&strip);
            painter.setFont(font);
            for (int row = 0; row < trail; ++row) {
                const double strength = std::pow((row + 1.0) / trail, 1.7);
                painter.setPen(faded(QColor(0x2e, 0xff, 0x84), 0.08 + 0.85 * strength));
                painter.drawText(QRect(0, row * cell, cell, cell), Qt::AlignCenter,
                                 glyphs.at(int(random.bounded(quint32(glyphs.size())))));
            }
            m_strips.append(strip);
        }
        for (const QChar glyph : glyphs) {
            QPixmap head(cell, cell);
            head.fill(Qt::transparent);
            QPainter painter(&head);
            painter.setFont(font);
            painter.setPen(QColor(0xe8, 0xff, 0xf0));
            painter.drawText(QRect(0, 0, cell, cell), Qt::AlignCenter, glyph);
            m_heads.append(head);
        }
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        painter.fillRect(QRect(QPoint(0, 0), size), backdrop);
        layout(size);
        const int rows = size.height() / cell + 1;
        for (int c = 0; c < m_columns.size(); ++c) {
            const Column& column = m_columns.at(c);
            const double head = std::fmod(column.offset + t * column.speed, rows + trail);
            const int headRow = int(head);
            const int x = c * cell;
            const int strip = (column.strip + int(t / 1.6 + c * 0.37)) % int(m_strips.size());
            painter.drawPixmap(x, (headRow - trail + 1) * cell, m_strips.at(strip));
            painter.drawPixmap(x, headRow * cell, m_heads.at((c * 31 + headRow * 7) % int(m_heads.size())));
        }
        m_clicks.forget(t, 2.0);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const int x = int(click.at.x()) / cell * cell;
            const int headRow = int(click.at.y() / cell + age * 45);
            painter.setOpacity(std::max(0.0, 1 - age / 2.0));
            for (int row = 0; row < 8; ++row)
                painter.drawPixmap(x, (headRow - row) * cell,
                                   m_heads.at((headRow + row * 5) % int(m_heads.size())));
            painter.setOpacity(1);
        }
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 2.0); }

private:
    struct Column
    {
        double offset, speed;
        int strip;
    };

    void layout(QSize size)
    {
        const int count = size.width() / cell + 1;
        if (m_columns.size() == count)
            return;
        QRandomGenerator random(m_seed ^ 0x9e3779b9);
        m_columns.clear();
        for (int c = 0; c < count; ++c)
            m_columns.append({uniform(random, 0, 80), uniform(random, 5, 17),
                              int(random.bounded(quint32(m_strips.size())))});
    }

    quint32 m_seed;
    QList<QPixmap> m_strips;
    QList<QPixmap> m_heads;
    QList<Column> m_columns;
    Clicks m_clicks;
};

// Fish, weed and bubbles in blue water; a click lets out a rush of bubbles.
class FishTank final : public Scene
{
public:
    explicit FishTank(quint32 seed)
    {
        QRandomGenerator random(seed);
        const QList<QColor> colours {QColor(0xff, 0x9f, 0x43), QColor(0xfe, 0xca, 0x57),
                                     QColor(0x54, 0xa0, 0xff), QColor(0xff, 0x6b, 0x9d),
                                     QColor(0x1d, 0xd1, 0xa1), QColor(0xf3, 0x68, 0x3b)};
        for (int i = 0; i < 10; ++i)
            m_fish.append({uniform(random, 0, 2000), uniform(random, 0.14, 0.74), uniform(random, 16, 44),
                           uniform(random, 28, 80), random.bounded(2) ? 1.0 : -1.0,
                           uniform(random, 0, 2 * pi), colours.at(i % colours.size())});
        for (int i = 0; i < 32; ++i)
            m_bubbles.append({random.generateDouble(), uniform(random, 0, 2000), uniform(random, 28, 70),
                              uniform(random, 2, 6), uniform(random, 0, 2 * pi)});
        for (int i = 0; i < 9; ++i)
            m_weed.append(
                {uniform(random, 0.03, 0.97), uniform(random, 0.22, 0.46), uniform(random, 0, 2 * pi)});
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        const double w = size.width();
        const double h = size.height();
        painter.drawPixmap(0, 0, m_water.get(size, [](QPainter& p, QSize s) {
            QLinearGradient water(0, 0, 0, s.height());
            water.setColorAt(0, QColor(0x0d, 0x4a, 0x6e));
            water.setColorAt(1, QColor(0x03, 0x14, 0x26));
            p.fillRect(QRect(QPoint(0, 0), s), water);
            const double sand = s.height() * 0.9;
            QLinearGradient floor(0, sand, 0, s.height());
            floor.setColorAt(0, QColor(0x4a, 0x40, 0x2c));
            floor.setColorAt(1, QColor(0x26, 0x20, 0x16));
            QPainterPath dune;
            dune.moveTo(0, sand + 8);
            dune.cubicTo(s.width() * 0.3, sand - 14, s.width() * 0.6, sand + 22, s.width(), sand);
            dune.lineTo(s.width(), s.height());
            dune.lineTo(0, s.height());
            p.fillPath(dune, floor);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2a, 0x33, 0x3a));
            p.drawEllipse(QPointF(s.width() * 0.18, sand + 10), 60, 26);
            p.drawEllipse(QPointF(s.width() * 0.74, sand + 16), 44, 18);
        }));
        painter.setRenderHint(QPainter::Antialiasing);
        // Light from above.
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            const double x = w * (0.15 + 0.25 * i) + 40 * std::sin(t * 0.2 + i);
            painter.setBrush(faded(Qt::white, 0.035));
            painter.drawPolygon(QPolygonF {QPointF(x - 30, 0), QPointF(x + 30, 0), QPointF(x + 140, h * 0.9),
                                           QPointF(x - 20, h * 0.9)});
        }
        painter.setBrush(Qt::NoBrush);
        for (const Weed& weed : m_weed) {
            QPainterPath path;
            QPointF point(weed.x * w, h * 0.93);
            path.moveTo(point);
            const double step = weed.height * h / 5;
            for (int k = 1; k <= 5; ++k) {
                const double sway = k * 7 * std::sin(t * 1.1 + weed.phase + k * 0.6);
                const QPointF next(weed.x * w + sway, h * 0.93 - step * k);
                path.quadTo(QPointF((point.x() + next.x()) / 2 + sway * 0.4, (point.y() + next.y()) / 2),
                            next);
                point = next;
            }
            painter.setPen(QPen(QColor(0x2f, 0x8f, 0x4e, 220), 9, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(path);
        }
        for (const Fish& fish : m_fish)
            drawFish(painter, fish, w, h, t);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(faded(Qt::white, 0.45), 1.2));
        for (const Bubble& bubble : m_bubbles) {
            const double y = h - std::fmod(bubble.offset + t * bubble.speed, h + 20);
            painter.drawEllipse(QPointF(bubble.x * w + 5 * std::sin(t * 2 + bubble.phase), y), bubble.radius,
                                bubble.radius);
        }
        m_clicks.forget(t, 6);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            QRandomGenerator random(click.seed);
            const double age = t - click.time;
            for (int i = 0; i < 14; ++i) {
                const double rise = uniform(random, 80, 160) * age;
                const double drift = uniform(random, -40, 40) * std::min(age, 1.0);
                const double radius = uniform(random, 2, 7);
                const QPointF at = click.at + QPointF(drift + 4 * std::sin(age * 3 + i), -rise);
                if (at.y() > -10)
                    painter.drawEllipse(at, radius, radius);
            }
        }
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 6); }

private:
    struct Fish
    {
        double start, depth, size, speed, direction, phase;
        QColor colour;
    };
    struct Bubble
    {
        double x, offset, speed, radius, phase;
    };
    struct Weed
    {
        double x, height, phase;
    };

    static void drawFish(QPainter& painter, const Fish& fish, double w, double h, double t)
    {
        const double span = w + 240;
        const double run = std::fmod(fish.start + t * fish.speed, span) - 120;
        const double x = fish.direction > 0 ? run : w - run;
        const double y = fish.depth * h + 14 * std::sin(t * 0.9 + fish.phase);
        const double s = fish.size;
        const double wag = 0.35 * std::sin(t * 8 + fish.phase);
        painter.save();
        painter.translate(x, y);
        painter.scale(fish.direction, 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fish.colour.darker(120));
        QPolygonF tail {QPointF(-s * 0.8, 0), QPointF(-s * 1.5, -s * 0.45 + wag * s),
                        QPointF(-s * 1.5, s * 0.45 + wag * s)};
        painter.drawPolygon(tail);
        painter.setBrush(fish.colour);
        painter.drawEllipse(QRectF(-s, -s * 0.42, 2 * s, s * 0.84));
        painter.setBrush(faded(Qt::white, 0.25));
        painter.drawEllipse(QRectF(-s * 0.2, -s * 0.3, s * 0.7, s * 0.22));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(s * 0.55, -s * 0.08), s * 0.13, s * 0.13);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(s * 0.6, -s * 0.08), s * 0.065, s * 0.065);
        painter.restore();
    }

    QList<Fish> m_fish;
    QList<Bubble> m_bubbles;
    QList<Weed> m_weed;
    SizedPixmap m_water;
    Clicks m_clicks;
};

// Curtains of light over a night sky and hills; a click sends a shooting star.
class Aurora final : public Scene
{
public:
    explicit Aurora(quint32 seed)
        : m_seed(seed)
    { }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        const double w = size.width();
        const double h = size.height();
        painter.drawPixmap(0, 0, m_sky.get(size, [seed = m_seed](QPainter& p, QSize s) {
            QLinearGradient sky(0, 0, 0, s.height());
            sky.setColorAt(0, QColor(0x01, 0x04, 0x0b));
            sky.setColorAt(1, QColor(0x07, 0x16, 0x24));
            p.fillRect(QRect(QPoint(0, 0), s), sky);
            QRandomGenerator random(seed);
            for (int i = 0; i < 260; ++i) {
                p.setPen(QPen(faded(Qt::white, uniform(random, 0.15, 0.8)), uniform(random, 1, 2.2)));
                p.drawPoint(QPointF(uniform(random, 0, s.width()), uniform(random, 0, s.height() * 0.75)));
            }
        }));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QList<QColor> colours {QColor(0x3c, 0xff, 0x9e), QColor(0x23, 0xd5, 0xc8),
                                     QColor(0x9a, 0x6c, 0xff)};
        for (int band = 0; band < 3; ++band) {
            const double base = h * (0.2 + 0.1 * band);
            QPolygonF curtain;
            QList<QPointF> lower;
            for (double x = -20; x <= w + 40; x += 24) {
                const double top = base + 46 * std::sin(x * 0.0042 + t * 0.23 + band * 1.7)
                    + 22 * std::sin(x * 0.011 - t * 0.41 + band);
                const double depth = 150 + 70 * std::sin(x * 0.006 + t * 0.31 + band * 2.1);
                curtain.append(QPointF(x, top));
                lower.prepend(QPointF(x, top + depth));
            }
            for (const QPointF& point : lower)
                curtain.append(point);
            QLinearGradient light(0, base - 80, 0, base + 260);
            light.setColorAt(0, faded(colours[band], 0));
            light.setColorAt(0.3, faded(colours[band], 0.42 + 0.12 * std::sin(t * 0.5 + band)));
            light.setColorAt(1, faded(colours[band], 0));
            painter.setBrush(light);
            painter.drawPolygon(curtain);
        }
        m_clicks.forget(t, 1.2);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const QPointF head = click.at + QPointF(-420, 240) * age;
            QLinearGradient streak(head, head + QPointF(140, -80));
            streak.setColorAt(0, faded(Qt::white, 1 - age / 1.2));
            streak.setColorAt(1, faded(Qt::white, 0));
            painter.setPen(QPen(QBrush(streak), 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(head, head + QPointF(140, -80));
        }
        painter.setPen(Qt::NoPen);
        painter.drawPixmap(0, 0, m_hills.get(size, [](QPainter& p, QSize s) {
            QPainterPath hills;
            const double y = s.height() * 0.82;
            hills.moveTo(0, y);
            hills.cubicTo(s.width() * 0.2, y - 70, s.width() * 0.35, y + 20, s.width() * 0.5, y - 30);
            hills.cubicTo(s.width() * 0.65, y - 90, s.width() * 0.85, y + 10, s.width(), y - 40);
            hills.lineTo(s.width(), s.height());
            hills.lineTo(0, s.height());
            p.fillPath(hills, QColor(0x02, 0x05, 0x09));
        }));
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 1.2); }

private:
    quint32 m_seed;
    SizedPixmap m_sky;
    SizedPixmap m_hills;
    Clicks m_clicks;
};

// Devices and links with packets running along them; a click pings from the nearest device.
class NetworkMap final : public Scene
{
public:
    explicit NetworkMap(quint32 seed)
    {
        QRandomGenerator random(seed);
        const QStringList names {"core-sw1", "core-sw2", "edge-rtr1", "edge-rtr2", "fw-01",    "fw-02",
                                 "dist-sw1", "dist-sw2", "dist-sw3",  "acc-sw11",  "acc-sw12", "acc-sw21",
                                 "acc-sw22", "ap-lobby", "ap-3f",     "srv-db1",   "srv-web1", "srv-web2",
                                 "nas-01",   "vpn-gw",   "lb-01",     "mon-01",    "dns-01",   "ntp-01"};
        while (m_nodes.size() < names.size()) {
            const QPointF at(uniform(random, 0.07, 0.93), uniform(random, 0.1, 0.9));
            const bool apart = std::all_of(m_nodes.begin(), m_nodes.end(), [&](const Node& node) {
                return QLineF(node.at, at).length() > 0.11;
            });
            if (apart || random.bounded(40) == 0)
                m_nodes.append({at, uniform(random, 0, 2 * pi), QStaticText(names.at(m_nodes.size()))});
        }
        for (int i = 0; i < m_nodes.size(); ++i) {
            QList<std::pair<double, int>> near;
            for (int j = 0; j < m_nodes.size(); ++j)
                if (j != i)
                    near.append({QLineF(m_nodes[i].at, m_nodes[j].at).length(), j});
            std::sort(near.begin(), near.end());
            for (int k = 0; k < 2; ++k) {
                const auto edge = std::pair {std::min(i, near[k].second), std::max(i, near[k].second)};
                if (!m_edges.contains(Edge {edge.first, edge.second, 0, 0}))
                    m_edges.append(
                        {edge.first, edge.second, uniform(random, 0.15, 0.45), random.generateDouble()});
            }
        }
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        painter.fillRect(QRect(QPoint(0, 0), size), backdrop);
        painter.setRenderHint(QPainter::Antialiasing);
        QList<QPointF> at;
        for (const Node& node : m_nodes)
            at.append(place(node, size, t));
        m_clicks.forget(t, 2.4);
        QList<int> pinged;
        for (const Clicks::Click& click : std::as_const(m_clicks.list))
            pinged.append(nearest(click.at, size, click.time));
        QList<QLineF> plain;
        QList<QLineF> lit;
        for (const Edge& edge : m_edges) {
            const QLineF line(at[edge.from], at[edge.to]);
            (pinged.contains(edge.from) || pinged.contains(edge.to) ? lit : plain).append(line);
        }
        painter.setPen(QPen(faded(QColor(0x3a, 0xa0, 0xff), 0.28), 1.5));
        painter.drawLines(plain);
        painter.setPen(QPen(faded(QColor(0x5c, 0xff, 0x9d), 0.8), 2));
        painter.drawLines(lit);
        painter.setPen(Qt::NoPen);
        for (int e = 0; e < m_edges.size(); ++e) {
            const Edge& edge = m_edges[e];
            double f = fraction(edge.offset + t * edge.speed);
            if (e % 2)
                f = 1 - f;
            const bool hot = pinged.contains(edge.from) || pinged.contains(edge.to);
            painter.setBrush(hot ? QColor(0x9d, 0xff, 0xc4) : QColor(0x7f, 0xd1, 0xff));
            painter.drawEllipse(at[edge.from] + (at[edge.to] - at[edge.from]) * f, 3, 3);
        }
        for (int i = 0; i < m_clicks.list.size(); ++i) {
            const double age = t - m_clicks.list[i].time;
            painter.setBrush(Qt::NoBrush);
            for (int ring = 0; ring < 3; ++ring) {
                const double r = (age - ring * 0.35) * 140;
                if (r <= 0)
                    continue;
                painter.setPen(QPen(faded(QColor(0x5c, 0xff, 0x9d), std::max(0.0, 0.8 - age / 2.4)), 2));
                painter.drawEllipse(at[pinged[i]], r, r);
            }
        }
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        for (int i = 0; i < m_nodes.size(); ++i) {
            const bool core = i < 2;
            const double r = core ? 10 : 7;
            painter.setPen(QPen(QColor(0x4f, 0xb3, 0xff), 2));
            painter.setBrush(QColor(0x0d, 0x22, 0x33));
            painter.drawEllipse(at[i], r, r);
            painter.setPen(faded(Qt::white, 0.55));
            painter.drawStaticText(at[i] + QPointF(r + 4, -r - 12), m_nodes[i].label);
        }
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 2.4); }

private:
    struct Node
    {
        QPointF at;
        double phase;
        QStaticText label;
    };
    struct Edge
    {
        int from, to;
        double speed, offset;
        bool operator==(const Edge& other) const { return from == other.from && to == other.to; }
    };

    QPointF place(const Node& node, QSize size, double t) const
    {
        return QPointF(node.at.x() * size.width() + 7 * std::sin(t * 0.3 + node.phase),
                       node.at.y() * size.height() + 7 * std::cos(t * 0.27 + node.phase));
    }

    int nearest(QPointF point, QSize size, double t) const
    {
        int best = 0;
        for (int i = 1; i < m_nodes.size(); ++i)
            if (QLineF(place(m_nodes[i], size, t), point).length()
                < QLineF(place(m_nodes[best], size, t), point).length())
                best = i;
        return best;
    }

    QList<Node> m_nodes;
    QList<Edge> m_edges;
    Clicks m_clicks;
};

// Warm glowing blobs rising and sinking; a click lets a small blob bubble up.
class LavaLamp final : public Scene
{
public:
    explicit LavaLamp(quint32 seed)
    {
        QRandomGenerator random(seed);
        const QList<QColor> colours {QColor(0xff, 0x6a, 0x3d), QColor(0xff, 0x3d, 0x7a)};
        for (const int radius : {60, 95, 130, 165})
            for (const QColor& colour : colours)
                m_sprites.append(sprite(radius, colour));
        for (int i = 0; i < 9; ++i)
            m_blobs.append({uniform(random, 0.08, 0.92),
                            int(random.bounded(quint32(m_sprites.size() - 2))) + 2,
                            uniform(random, 0.07, 0.17), uniform(random, 0, 2 * pi)});
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        const double w = size.width();
        const double h = size.height();
        painter.drawPixmap(0, 0, m_glass.get(size, [](QPainter& p, QSize s) {
            QLinearGradient glass(0, 0, 0, s.height());
            glass.setColorAt(0, QColor(0x16, 0x05, 0x14));
            glass.setColorAt(1, QColor(0x3a, 0x0a, 0x1a));
            p.fillRect(QRect(QPoint(0, 0), s), glass);
        }));
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const Blob& blob : m_blobs) {
            const QImage& image = m_sprites.at(blob.sprite);
            const double r = image.width() / 2.0;
            const double x = blob.x * w + 40 * std::sin(t * 0.21 + blob.phase);
            const double y = h / 2 + (h / 2 - r * 0.5) * std::sin(t * blob.speed + blob.phase);
            painter.drawImage(QPointF(x - r, y - r), image);
        }
        m_clicks.forget(t, 6);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const QImage& image = m_sprites.at(0);
            painter.setOpacity(std::max(0.0, 1 - age / 6));
            painter.drawImage(click.at + QPointF(-image.width() / 2.0, -image.height() / 2.0 - age * 45),
                              image);
            painter.setOpacity(1);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 6); }

private:
    struct Blob
    {
        double x;
        int sprite;
        double speed, phase;
    };

    static QImage sprite(int radius, const QColor& colour)
    {
        QImage image(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QRadialGradient glow(QPointF(radius, radius), radius);
        glow.setColorAt(0, faded(colour.lighter(130), 0.95));
        glow.setColorAt(0.45, faded(colour, 0.75));
        glow.setColorAt(0.7, faded(colour.darker(150), 0.25));
        glow.setColorAt(1, faded(colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(radius, radius), radius, radius);
        return image;
    }

    QList<QImage> m_sprites;
    QList<Blob> m_blobs;
    SizedPixmap m_glass;
    Clicks m_clicks;
};

// A large clock face with the time of day and the date under it.
class ClockFace final : public Scene
{
public:
    void paint(QPainter& painter, QSize size, double t, const QDateTime& now) override
    {
        const QPointF centre = faceCentre(size);
        const double radius = faceRadius(size);
        painter.drawPixmap(0, 0, m_face.get(size, [this](QPainter& p, QSize s) { drawFace(p, s); }));
        painter.setRenderHint(QPainter::Antialiasing);
        const QDateTime local = now.toLocalTime();
        const QTime time = local.time();
        const double seconds = time.second() + time.msec() / 1000.0;
        const double minutes = time.minute() + seconds / 60;
        const double hours = time.hour() % 12 + minutes / 60;
        const auto hand = [&](double turns, double length, double back, double width, const QColor& colour) {
            const double angle = turns * 2 * pi;
            const QPointF direction(std::sin(angle), -std::cos(angle));
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(centre - direction * back * radius, centre + direction * length * radius);
        };
        hand(hours / 12, 0.5, 0.08, radius * 0.045, QColor(0xf2, 0xf5, 0xfa));
        hand(minutes / 60, 0.78, 0.08, radius * 0.03, QColor(0xf2, 0xf5, 0xfa));
        hand(seconds / 60, 0.88, 0.18, std::max(2.0, radius * 0.01), QColor(0xff, 0x9f, 0x0a));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x9f, 0x0a));
        painter.drawEllipse(centre, radius * 0.035, radius * 0.035);

        QFont font = painter.font();
        font.setPixelSize(std::max(12, int(radius * 0.2)));
        font.setWeight(QFont::Light);
        painter.setFont(font);
        painter.setPen(faded(Qt::white, 0.9));
        const QRectF below(0, centre.y() + radius * 1.08, size.width(), radius * 0.3);
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop,
                         QLocale().toString(time, QLocale::ShortFormat));
        font.setPixelSize(std::max(10, int(radius * 0.075)));
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(faded(Qt::white, 0.5));
        painter.drawText(below.translated(0, radius * 0.3), Qt::AlignHCenter | Qt::AlignTop,
                         QLocale().toString(local.date(), QLocale::LongFormat));

        m_clicks.forget(t, 1.2);
        painter.setBrush(Qt::NoBrush);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            painter.setPen(QPen(faded(QColor(0xff, 0x9f, 0x0a), 0.8 * (1 - age / 1.2)), 3));
            painter.drawEllipse(centre, radius * (1 + age * 0.12), radius * (1 + age * 0.12));
        }
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 1.2); }

    QRect moving(QSize size, double) const override
    {
        // The face with its ring, and the time and date under it.
        const QPointF centre = faceCentre(size);
        const double radius = faceRadius(size);
        const int top = int(centre.y() - radius * 1.2) - 4;
        const int bottom = int(centre.y() + radius * 1.75) + 4;
        return QRect(0, top, size.width(), bottom - top).intersected(QRect(QPoint(0, 0), size));
    }

private:
    static double faceRadius(QSize size) { return std::min(size.width(), size.height()) * 0.3; }
    static QPointF faceCentre(QSize size) { return QPointF(size.width() / 2.0, size.height() * 0.42); }

    static void drawFace(QPainter& p, QSize s)
    {
        QRadialGradient back(QPointF(s.width() / 2.0, s.height() / 2.0),
                             std::max(s.width(), s.height()) * 0.7);
        back.setColorAt(0, QColor(0x0e, 0x18, 0x29));
        back.setColorAt(1, backdrop);
        p.fillRect(QRect(QPoint(0, 0), s), back);
        const QPointF centre = faceCentre(s);
        const double radius = faceRadius(s);
        p.setPen(QPen(QColor(0x2a, 0x3b, 0x55), std::max(2.0, radius * 0.02)));
        p.setBrush(QColor(0x0a, 0x11, 0x1e));
        p.drawEllipse(centre, radius, radius);
        for (int tick = 0; tick < 60; ++tick) {
            const double angle = tick * pi / 30;
            const QPointF direction(std::sin(angle), -std::cos(angle));
            const bool major = tick % 5 == 0;
            p.setPen(QPen(faded(Qt::white, major ? 0.85 : 0.35), major ? radius * 0.022 : radius * 0.008,
                          Qt::SolidLine, Qt::RoundCap));
            p.drawLine(centre + direction * radius * (major ? 0.84 : 0.89),
                       centre + direction * radius * 0.94);
        }
        QFont font = p.font();
        font.setPixelSize(std::max(8, int(radius * 0.12)));
        p.setFont(font);
        p.setPen(faded(Qt::white, 0.75));
        for (int hour = 1; hour <= 12; ++hour) {
            const double angle = hour * pi / 6;
            const QPointF at = centre + QPointF(std::sin(angle), -std::cos(angle)) * radius * 0.7;
            p.drawText(QRectF(at.x() - radius * 0.15, at.y() - radius * 0.1, radius * 0.3, radius * 0.2),
                       Qt::AlignCenter, QString::number(hour));
        }
    }

    SizedPixmap m_face;
    Clicks m_clicks;
};

} // namespace

std::unique_ptr<Scene> makeScene(const QString& key, quint32 seed)
{
    if (key == QLatin1String("starfield"))
        return std::make_unique<Starfield>(seed);
    if (key == QLatin1String("codeRain"))
        return std::make_unique<CodeRain>(seed);
    if (key == QLatin1String("fishTank"))
        return std::make_unique<FishTank>(seed);
    if (key == QLatin1String("aurora"))
        return std::make_unique<Aurora>(seed);
    if (key == QLatin1String("network"))
        return std::make_unique<NetworkMap>(seed);
    if (key == QLatin1String("lavaLamp"))
        return std::make_unique<LavaLamp>(seed);
    if (key == QLatin1String("clock"))
        return std::make_unique<ClockFace>();
    return nullptr;
}

} // namespace breakart
