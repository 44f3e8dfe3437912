#include "gui/breaktime/BreakArtScenes.h"

#include "core/platform/CpuFeatures.h"

#include <QFontDatabase>
#include <QFontMetrics>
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
#include <QTransform>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// Whole parts without a call into the maths library (the compiler makes one of std::floor for
// processors older than SSE 4.1): the pictures drawn pixel by pixel take them several times a row.
int floorToInt(double value)
{
    const int whole = int(value);
    return whole - int(value < whole);
}

int ceilToInt(double value)
{
    const int whole = int(value);
    return whole + int(value > whole);
}

// A premultiplied pixel's four bytes times `alpha` / 255, rounded.
quint32 times(quint32 pixel, quint32 alpha)
{
    quint32 low = (pixel & 0xff00ff) * alpha;
    low = ((low + ((low >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 high = ((pixel >> 8) & 0xff00ff) * alpha;
    high = (high + ((high >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return high | low;
}

// A premultiplied pixel laid over another.
quint32 over(quint32 source, quint32 below)
{
    return source + times(below, 255 - qAlpha(source));
}

// A run of pixels to lay over as many.
struct OverRun
{
    quint32* below;
    const quint32* source;
    int count;
};

#if defined(__x86_64__) || defined(__i386__)
// Sixteen channels times 255 - alpha, as times() does each.
__attribute__((target("avx2"))) inline __m256i timesBy8(__m256i channels, __m256i by)
{
    const __m256i product = _mm256_mullo_epi16(channels, by);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)), _mm256_set1_epi16(0x80)),
        8);
}

// overRuns() eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"))) void overRunsBy8(const OverRun* runs, std::size_t count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    for (const OverRun* run = runs; run != runs + count; ++run) {
        quint32* below = run->below;
        const quint32* source = run->source;
        int i = 0;
        for (; i + 8 <= run->count; i += 8) {
            const __m256i on = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
            const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + i));
            __m256i alpha = _mm256_srli_epi32(on, 24);
            alpha = _mm256_sub_epi16(full, _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16)));
            const __m256i low
                = timesBy8(_mm256_unpacklo_epi8(under, zero), _mm256_unpacklo_epi32(alpha, alpha));
            const __m256i high
                = timesBy8(_mm256_unpackhi_epi8(under, zero), _mm256_unpackhi_epi32(alpha, alpha));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + i),
                                _mm256_add_epi32(on, _mm256_packus_epi16(low, high)));
        }
        for (; i < run->count; ++i)
            below[i] = over(source[i], below[i]);
    }
}
#endif

// Lays each run's source pixels (premultiplied) over its pixels below, each as over() does.
void overRuns(const OverRun* runs, std::size_t count)
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = cpuHasAvx2();
    if (avx2) {
        overRunsBy8(runs, count);
        return;
    }
#endif
    for (const OverRun* run = runs; run != runs + count; ++run) {
        int i = 0;
#if defined(__SSE2__)
        // Each channel in 16 bits: c × a + (c × a >> 8) + 0x80 stays under 2^16.
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(255);
        const __m128i half = _mm_set1_epi16(0x80);
        const auto scale = [&](__m128i channels, __m128i by) {
            const __m128i product = _mm_mullo_epi16(channels, by);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), half), 8);
        };
        for (; i + 4 <= run->count; i += 4) {
            const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run->source + i));
            const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run->below + i));
            __m128i alpha = _mm_srli_epi32(on, 24);
            alpha = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
            const __m128i low = scale(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(alpha, alpha));
            const __m128i high = scale(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(alpha, alpha));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(run->below + i),
                             _mm_add_epi32(on, _mm_packus_epi16(low, high)));
        }
#endif
        for (; i < run->count; ++i)
            run->below[i] = over(run->source[i], run->below[i]);
    }
}

// What a paint can reach: the bounds of the painter's clip, or the whole widget.
QRectF paintedArea(const QPainter& painter, QSize size)
{
    const QRectF whole(QPoint(0, 0), size);
    return painter.hasClipping() ? painter.clipBoundingRect().intersected(whole) : whole;
}

// The part of `line` inside `rect`, if any (Liang–Barsky).
std::optional<QLineF> clipped(const QLineF& line, const QRectF& rect)
{
    double enter = 0;
    double leave = 1;
    const double dx = line.dx();
    const double dy = line.dy();
    const std::array<std::pair<double, double>, 4> sides {
        std::pair {-dx, line.x1() - rect.left()}, std::pair {dx, rect.right() - line.x1()},
        std::pair {-dy, line.y1() - rect.top()}, std::pair {dy, rect.bottom() - line.y1()}};
    for (const auto& [towards, room] : sides) {
        if (towards == 0) {
            if (room < 0)
                return std::nullopt;
            continue;
        }
        const double at = room / towards;
        if (towards < 0)
            enter = std::max(enter, at);
        else
            leave = std::min(leave, at);
        if (enter > leave)
            return std::nullopt;
    }
    return QLineF(enter > 0 ? line.pointAt(enter) : line.p1(), leave < 1 ? line.pointAt(leave) : line.p2());
}

// Pieces of this height keep each shape's scanline spans under the raster engine's threshold for its
// thread pool (see Scene::pieceHeight).
constexpr int smallPieces = 32;

// The pixels a painter draws on, where it draws on an image of 32-bit pixels unsmoothed (or with
// `smoothed`, for pictures on whole pixels, which smoothing leaves alone), with no more than a
// whole-pixel move and a rectangle's clip: otherwise its own filling is used.
struct Pixels
{
    quint32* bits;
    std::size_t stride;
    QPoint offset;
    // In the image's pixels.
    QRect clip;
};
std::optional<Pixels> pixelsOf(QPainter& painter, bool smoothed = false)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image
        || (!smoothed && painter.testRenderHint(QPainter::Antialiasing)) || painter.opacity() != 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::round(transform.dx())
        || transform.dy() != std::round(transform.dy()))
        return std::nullopt;
    const QPoint offset(int(transform.dx()), int(transform.dy()));
    QRect clip = image->rect();
    if (painter.hasClipping()) {
        const QRegion region = painter.clipRegion();
        if (region.rectCount() > 1)
            return std::nullopt;
        clip &= region.boundingRect().translated(offset);
    }
    return Pixels {reinterpret_cast<quint32*>(image->bits()),
                   std::size_t(image->bytesPerLine()) / sizeof(quint32), offset, clip};
}

// The tiles of a widget that change between two frames, given back as a region of few rectangles
// (runs of tiles per row, rows with the same runs as one): one rectangle per moving thing would make
// the window system copy hundreds of small pieces a frame.
class DirtyTiles
{
public:
    static constexpr int tile = 16;
    // Runs of a row this many tiles apart or closer are one rectangle. The window system copies each
    // rectangle of a frame as a request of its own, and each is a piece to draw: a gap this wide
    // costs less drawn and copied along than as two rectangles.
    static constexpr int joined = 16;

    explicit DirtyTiles(QSize size)
        : m_size(size)
        , m_columns((std::max(0, size.width()) + tile - 1) / tile)
        , m_rows((std::max(0, size.height()) + tile - 1) / tile)
        , m_marked(std::size_t(m_columns) * std::size_t(m_rows), 0)
    { }

    void add(const QRectF& rect)
    {
        if (rect.isEmpty() || m_columns == 0 || m_rows == 0)
            return;
        const int left = std::clamp(int(std::floor(rect.left())) / tile, 0, m_columns - 1);
        const int right = std::clamp(int(std::ceil(rect.right())) / tile, 0, m_columns - 1);
        const int top = std::clamp(int(std::floor(rect.top())) / tile, 0, m_rows - 1);
        const int bottom = std::clamp(int(std::ceil(rect.bottom())) / tile, 0, m_rows - 1);
        if (rect.right() < 0 || rect.bottom() < 0 || rect.left() > m_size.width()
            || rect.top() > m_size.height())
            return;
        for (int row = top; row <= bottom; ++row)
            std::fill_n(m_marked.begin() + row * m_columns + left, right - left + 1, 1);
    }
    // Whole pixels: only the tiles they lie in (`add` takes a tile more where an edge ends on one).
    void addPixels(const QRect& pixels)
    {
        const QRect inside = pixels & QRect(QPoint(0, 0), m_size);
        if (inside.isEmpty())
            return;
        for (int row = inside.top() / tile; row <= inside.bottom() / tile; ++row)
            std::fill_n(m_marked.begin() + row * m_columns + inside.left() / tile,
                        inside.right() / tile - inside.left() / tile + 1, 1);
    }
    // A line drawn `margin` pixels wide on either side (pen, caps and smoothing included).
    void addLine(QPointF a, QPointF b, double margin)
    {
        const double length = QLineF(a, b).length();
        const int steps = std::max(1, int(std::ceil(length / (tile / 2.0))));
        QPointF previous = a;
        for (int step = 1; step <= steps; ++step) {
            const QPointF next = a + (b - a) * (double(step) / steps);
            add(QRectF(previous, next).normalized().adjusted(-margin, -margin, margin, margin));
            previous = next;
        }
    }
    // A line between whole pixels drawn `margin` pixels wide on either side, in steps of half a tile:
    // a long slanted one crosses far fewer tiles than its box.
    void addPixelLine(QPoint a, QPoint b, int margin)
    {
        const int steps = std::max(
            1, (std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) + tile / 2 - 1) / (tile / 2));
        QPoint previous = a;
        for (int step = 1; step <= steps; ++step) {
            const QPoint next = a + (b - a) * step / steps;
            addPixels(QRect(previous, next).normalized().adjusted(-margin, -margin, margin, margin));
            previous = next;
        }
    }
    // A disc: in each band of `rows` rows of tiles (bands counted from the top, so that discs share
    // them) only the columns it reaches in that band. A band's rows take the same columns and come
    // back as one rectangle.
    void addDisc(QPointF centre, double radius, int rows)
    {
        if (m_columns == 0 || m_rows == 0 || radius <= 0 || centre.y() + radius < 0)
            return;
        const int band = tile * rows;
        const int first = floorToInt(centre.y() - radius) / band;
        const int last = floorToInt(centre.y() + radius) / band;
        for (int b = std::max(0, first); b <= last && b * rows < m_rows; ++b) {
            // The disc is widest in a band at the band's row nearest its centre.
            const double nearest = std::clamp(centre.y(), double(b * band), double((b + 1) * band));
            const double dy = nearest - centre.y();
            const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
            if (centre.x() + half < 0 || centre.x() - half > m_size.width())
                continue;
            const int left = std::clamp(floorToInt(centre.x() - half) / tile, 0, m_columns - 1);
            const int right = std::clamp(floorToInt(centre.x() + half) / tile, 0, m_columns - 1);
            for (int row = b * rows; row < std::min(m_rows, (b + 1) * rows); ++row)
                std::fill_n(m_marked.begin() + row * m_columns + left, right - left + 1, 1);
        }
    }
    void addAll() { std::fill(m_marked.begin(), m_marked.end(), 1); }

    // Runs of a row `join` tiles apart or closer come back as one rectangle.
    QRegion region(int join = joined) const
    {
        QList<QRect> rects;
        std::vector<std::pair<int, int>> above;
        std::vector<std::pair<int, int>> runs;
        // Where the rectangles of the row above start in `rects`.
        qsizetype band = 0;
        const QRect whole(QPoint(0, 0), m_size);
        for (int row = 0; row < m_rows; ++row) {
            runs.clear();
            const char* marked = m_marked.data() + std::size_t(row) * std::size_t(m_columns);
            for (int column = 0; column < m_columns;) {
                // Most tiles are unmarked: passed eight at a time.
                if (column + 8 <= m_columns) {
                    quint64 eight;
                    std::memcpy(&eight, marked + column, sizeof eight);
                    if (eight == 0) {
                        column += 8;
                        continue;
                    }
                }
                if (!marked[column]) {
                    ++column;
                    continue;
                }
                const int first = column;
                while (column < m_columns && marked[column])
                    ++column;
                if (!runs.empty() && first - runs.back().second <= join)
                    runs.back().second = column;
                else
                    runs.emplace_back(first, column);
            }
            if (!runs.empty() && runs == above) {
                for (qsizetype i = band; i < rects.size(); ++i)
                    rects[i].setBottom(std::min((row + 1) * tile, m_size.height()) - 1);
                continue;
            }
            band = rects.size();
            for (const auto& [first, end] : runs)
                rects.append(QRect(first * tile, row * tile, (end - first) * tile, tile).intersected(whole));
            above.swap(runs);
        }
        QRegion region;
        // Rectangles of one band share their rows and come left to right, as a region keeps them.
        region.setRects(rects.constData(), int(rects.size()));
        return region;
    }

    // As region(), with each band of `rows` rows of tiles (counted from the top) taken as marked
    // wherever one of its rows is: things that slant or sway come back as a few tall rectangles
    // instead of one a row.
    QRegion bandedRegion(int rows, int join = joined) const
    {
        DirtyTiles banded(*this);
        for (int first = 0; first < m_rows; first += rows) {
            const int end = std::min(m_rows, first + rows);
            char* top = banded.m_marked.data() + std::size_t(first) * std::size_t(m_columns);
            for (int row = first + 1; row < end; ++row) {
                const char* marked = m_marked.data() + std::size_t(row) * std::size_t(m_columns);
                for (int column = 0; column < m_columns; ++column)
                    top[column] |= marked[column];
            }
            for (int row = first + 1; row < end; ++row)
                std::copy_n(top, m_columns, top + std::size_t(row - first) * std::size_t(m_columns));
        }
        return banded.region(join);
    }

private:
    QSize m_size;
    int m_columns;
    int m_rows;
    std::vector<char> m_marked;
};

// A picture made once per widget size. An opaque one (its drawing covers every pixel) is copied to
// the window as it stands; one with transparency is blended pixel by pixel.
class SizedPixmap
{
public:
    explicit SizedPixmap(bool opaque = false)
        : m_opaque(opaque)
    { }

    template<typename Draw>
    const QPixmap& get(QSize size, Draw draw)
    {
        if (size != m_size || m_pixmap.isNull()) {
            m_size = size;
            m_pixmap = QPixmap(size.expandedTo({1, 1}));
            m_pixmap.fill(m_opaque ? backdrop : QColor(Qt::transparent));
            QPainter painter(&m_pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter, size);
        }
        return m_pixmap;
    }

private:
    bool m_opaque;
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
    // Calls `reaction(click, age)` for each click whose reaction plays at `t`.
    template<typename Reaction>
    void playingAt(double t, double lasts, Reaction reaction) const
    {
        for (const Click& click : list)
            if (t >= click.time && t - click.time <= lasts)
                reaction(click, t - click.time);
    }
    void forget(double now, double lasts)
    {
        // Scenes forget once a piece, hundreds of times a frame; erasing from an empty list would
        // allocate it.
        if (list.isEmpty())
            return;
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
        const QRectF area = paintedArea(painter, size);
        painter.fillRect(area, backdrop);
        // The streaks are worked out once a frame, with the rows of tiles each reaches into; a piece
        // looks only at the streaks of its rows.
        if (m_streaksAt != t || m_streaksSize != size) {
            m_streaksAt = t;
            m_streaksSize = size;
            m_streaks.clear();
            m_rows.assign(std::size_t(size.height() / DirtyTiles::tile + 1), {});
            eachStar(size, t, [&](qsizetype, const QLineF& line, std::size_t level) {
                // Pens up to 3.1 wide with round caps.
                const QRectF box = QRectF(line.p1(), line.p2()).normalized().adjusted(-3.5, -3.5, 3.5, 3.5);
                const auto index = quint32(m_streaks.size());
                m_streaks.push_back({line, box, level, 0});
                const int first = std::max(0, int(std::floor(box.top())) / DirtyTiles::tile);
                const int last
                    = std::min(int(m_rows.size()) - 1, int(std::floor(box.bottom())) / DirtyTiles::tile);
                for (int row = first; row <= last; ++row)
                    m_rows[std::size_t(row)].push_back(index);
            });
        }
        ++m_piece;
        for (std::vector<QLineF>& level : m_shown)
            level.clear();
        const int firstRow = std::max(0, int(area.top()) / DirtyTiles::tile);
        const int lastRow
            = std::min(int(m_rows.size()) - 1, int(std::ceil(area.bottom())) / DirtyTiles::tile);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (const quint32 index : m_rows[std::size_t(row)]) {
                Streak& streak = m_streaks[index];
                if (streak.piece == m_piece)
                    continue;
                streak.piece = m_piece;
                if (streak.box.left() < area.right() && streak.box.right() > area.left()
                    && streak.box.top() < area.bottom() && streak.box.bottom() > area.top())
                    m_shown[streak.level].push_back(streak.line);
            }
        }
        // The far stars are thin lines; the nearer ones are filled as their outlines, square-ended:
        // stroking a wide pen's round ends costs more than the rest of the frame.
        if (!m_shown[0].empty()) {
            painter.setPen(m_thinPen);
            painter.drawLines(m_shown[0].data(), int(m_shown[0].size()));
        }
        painter.setPen(Qt::NoPen);
        // Asked for only when a piece shows a near streak: working the clip out costs as much as
        // drawing a few of them.
        std::optional<std::optional<Pixels>> lazyPixels;
        for (std::size_t level = 1; level < m_shown.size(); ++level) {
            if (m_shown[level].empty())
                continue;
            if (!lazyPixels)
                lazyPixels = pixelsOf(painter);
            const std::optional<Pixels>& pixels = *lazyPixels;
            painter.setBrush(starColour(level));
            for (const QLineF& line : m_shown[level]) {
                const QPoint start = line.p1().toPoint();
                const QPoint run = line.p2().toPoint() - start;
                if (const StreakShape* shape = pixels ? streakShape(run, level) : nullptr) {
                    blend(*pixels, *shape, start);
                } else {
                    const std::array<QPointF, 4> outline = streakOutline(line.p1(), run, level);
                    painter.drawConvexPolygon(outline.data(), int(outline.size()));
                }
            }
        }
        const QRectF reach = area.adjusted(-3, -3, 3, 3);
        m_clicks.forget(t, 1.4);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            QRandomGenerator random(click.seed);
            painter.setPen(
                QPen(faded(QColor(0xff, 0xd2, 0x7a), 1 - age / 1.4), 2.5, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 24; ++i) {
                const double angle = uniform(random, 0, 2 * pi);
                const double speed = uniform(random, 120, 320);
                const QPointF direction(std::cos(angle), std::sin(angle));
                const QLineF spark(click.at + direction * speed * age,
                                   click.at + direction * speed * age * 0.8);
                if (reach.intersects(
                        QRectF(spark.p1(), spark.p2()).normalized().adjusted(-0.5, -0.5, 0.5, 0.5))) {
                    // Only sparks are smoothed (see smooth()).
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.drawLine(spark);
                }
            }
        }
    }

    int pieceHeight() const override { return smallPieces; }
    // The streaks are drawn unsmoothed.
    bool smooth() const override { return false; }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 1.4); }

    QRegion changed(QSize size, double from, double to, const QDateTime&, const QDateTime&) override
    {
        DirtyTiles tiles(size);
        // Streaks are drawn from whole pixels, unsmoothed: one with the same ends and nearness draws
        // the same pixels. Most far stars move less than a pixel a frame and are left as they are.
        // The streaks of the first moment are most often those of the last one asked about.
        if (m_beforeAt != from || m_beforeSize != size) {
            m_before.assign(m_stars.size(), {});
            eachStar(size, from, [&](qsizetype index, const QLineF& line, std::size_t level) {
                m_before[std::size_t(index)] = {line, level, true};
            });
        }
        m_after.assign(m_stars.size(), {});
        // Pens up to 3.1 wide, their ends squared off half a pen past each end, drawn unsmoothed.
        const auto reach = [&tiles](const QLineF& line) {
            tiles.addPixelLine(line.p1().toPoint(), line.p2().toPoint(), 2);
        };
        eachStar(size, to, [&](qsizetype index, const QLineF& line, std::size_t level) {
            m_after[std::size_t(index)] = {line, level, true};
            Drawn& before = m_before[std::size_t(index)];
            if (before.shown && before.line == line && before.level == level) {
                before.shown = false;
                return;
            }
            reach(line);
            if (before.shown)
                reach(before.line);
            before.shown = false;
        });
        // Those gone since.
        for (const Drawn& before : m_before)
            if (before.shown)
                reach(before.line);
        std::swap(m_before, m_after);
        m_beforeAt = to;
        m_beforeSize = size;
        for (const double t : {from, to}) {
            m_clicks.playingAt(t, 1.4, [&](const Clicks::Click& click, double age) {
                const double reach = 320 * age + 4;
                tiles.add(QRectF(click.at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
            });
        }
        // Few streaks are left to repaint, far apart. Each rectangle costs the window system a
        // request and the view a piece to draw, several thousand instructions each: bands of two
        // rows of tiles (one piece high) make about half the rectangles of single rows for 1.5
        // times the pixels. Wider joins save more rectangles but cost more under a sign, where
        // every repainted pixel is dimmed.
        return tiles.bandedRegion(streakBand, streakGap);
    }

private:
    struct Star
    {
        double x, y, z, speed;
    };

    // Each star on screen at `t` as its index, its streak (ends on whole pixels) and its nearness
    // (0 far … 3 near).
    template<typename Visit>
    void eachStar(QSize size, double t, Visit visit) const
    {
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        const double reach = std::max(size.width(), size.height()) * 0.5;
        for (qsizetype index = 0; index < m_stars.size(); ++index) {
            const Star& star = m_stars[index];
            const double z = std::max(0.015, 1.0 - fraction(star.z + t * star.speed));
            const double tail = std::min(1.0, z + 0.025 + 0.02 * (1 - z));
            const QPointF now = centre + QPointF(star.x / z, star.y / z) * reach * 0.5;
            const QPointF before = centre + QPointF(star.x / tail, star.y / tail) * reach * 0.5;
            if (now.x() < -4 || now.y() < -4 || now.x() > size.width() + 4 || now.y() > size.height() + 4)
                continue;
            visit(index, QLineF(before.toPoint(), now.toPoint()),
                  std::min<std::size_t>(3, std::size_t((1 - z) * 4)));
        }
    }

    struct Streak
    {
        QLineF line;
        // All its pen can reach.
        QRectF box;
        std::size_t level;
        // The last piece that looked at it.
        quint64 piece;
    };

    // The colour and width of a streak of nearness `level`.
    static QColor starColour(std::size_t level)
    {
        return faded(QColor(0xd8, 0xe6, 0xff), 0.25 + 0.75 * (double(level) + 1) / 4);
    }
    static double width(std::size_t level) { return 1 + double(level) * 0.7; }

    // The outline of a streak of nearness `level` from `start` (a whole pixel) by `run`, its ends
    // squared off half its width beyond them.
    static std::array<QPointF, 4> streakOutline(QPointF start, QPoint run, std::size_t level)
    {
        const double half = width(level) / 2;
        const double length = QLineF(QPointF(), QPointF(run)).length();
        const QPointF along = length > 0 ? QPointF(run) * (half / length) : QPointF(half, 0);
        const QPointF across(-along.y(), along.x());
        const QPointF end = start + QPointF(run);
        return {start - along + across, end + along + across, end + along - across, start - along - across};
    }

    // The pixels a near streak fills, row by row, as the raster engine fills its outline unsmoothed
    // (one span a row: the outline is convex), and its colour premultiplied. A streak stands on whole
    // pixels, so one moved by whole pixels fills the same pixels: each run and nearness is filled
    // once, and a frame lays the colour over the spans itself. The raster engine's fixed cost for
    // each filled shape, and for each picture laid on, was most of a frame.
    struct StreakShape
    {
        quint32 colour = 0;
        // The first row, from the streak's start, and per row the columns [first, end).
        int top = 0;
        std::vector<std::pair<qint16, qint16>> rows;
    };
    static constexpr int longestRun = 48;

    // Null for runs too long to keep.
    const StreakShape* streakShape(QPoint run, std::size_t level)
    {
        if (std::abs(run.x()) > longestRun || std::abs(run.y()) > longestRun)
            return nullptr;
        constexpr int side = 2 * longestRun + 1;
        if (m_streakShapes.empty())
            m_streakShapes.resize(std::size_t(side * side) * 4);
        std::optional<StreakShape>& shape = m_streakShapes[std::size_t(
            ((run.y() + longestRun) * side + run.x() + longestRun) * 4 + int(level))];
        if (shape)
            return &*shape;
        // The outline reaches under 3 pixels beyond the streak's ends. Filled on a picture kept for
        // all of them, by a painter kept too: setting one up costs more than the filling.
        const int margin = 3;
        const QPoint start(margin + std::max(0, -run.x()), margin + std::max(0, -run.y()));
        const QSize size(std::abs(run.x()) + 2 * margin + 1, std::abs(run.y()) + 2 * margin + 1);
        if (!m_filler) {
            m_filled = QImage(side + 2 * margin, side + 2 * margin, QImage::Format_ARGB32_Premultiplied);
            m_filled.fill(Qt::transparent);
            m_filler = std::make_unique<QPainter>(&m_filled);
            m_filler->setPen(Qt::NoPen);
        }
        m_filler->setBrush(starColour(level));
        const std::array<QPointF, 4> outline = streakOutline(QPointF(start), run, level);
        m_filler->drawConvexPolygon(outline.data(), int(outline.size()));
        shape.emplace();
        shape->top = std::numeric_limits<int>::max();
        shape->rows.reserve(std::size_t(size.height()));
        for (int y = 0; y < size.height(); ++y) {
            // Only pixels whose middles lie in the outline are filled: a row is looked at from two
            // pixels before where its middle line meets the outline to two after.
            const double middle = y + 0.5;
            double low = size.width();
            double high = 0;
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const QPointF a = outline[i];
                const QPointF b = outline[(i + 1) % outline.size()];
                if ((middle < a.y() && middle < b.y()) || (middle > a.y() && middle > b.y()))
                    continue;
                const double x
                    = a.y() == b.y() ? a.x() : a.x() + (b.x() - a.x()) * (middle - a.y()) / (b.y() - a.y());
                low = std::min({low, x, a.y() == b.y() ? b.x() : x});
                high = std::max({high, x, a.y() == b.y() ? b.x() : x});
            }
            // A row the middle line misses is looked at whole: the raster engine rounds the outline
            // to 64ths of a pixel, and the picture must be left clear.
            if (low > high) {
                low = 0;
                high = size.width();
            }
            auto* row = reinterpret_cast<quint32*>(m_filled.scanLine(y));
            int first = std::max(0, floorToInt(low) - 2);
            int end = std::min(size.width(), ceilToInt(high) + 2);
            while (first < end && row[first] == 0)
                ++first;
            while (end > first && row[end - 1] == 0)
                --end;
            if (first == end)
                continue;
            shape->colour = row[first];
            // The picture is left clear for the next.
            std::fill(row + first, row + end, 0u);
            if (shape->top == std::numeric_limits<int>::max())
                shape->top = y - start.y();
            // Rows inside the shape that it misses (a steep sliver) keep their place.
            shape->rows.resize(std::size_t(y - start.y() - shape->top));
            shape->rows.emplace_back(qint16(first - start.x()), qint16(end - start.x()));
        }
        return &*shape;
    }

    // A streak's colour laid over its pixels from `start`, as the raster engine lays a solid colour.
    static void blend(const Pixels& pixels, const StreakShape& shape, QPoint start)
    {
        const QPoint at = start + pixels.offset;
        const quint32 colour = shape.colour;
        const quint32 rest = 255 - qAlpha(colour);
        const int first = std::max(pixels.clip.top() - at.y() - shape.top, 0);
        const int end = std::min(pixels.clip.bottom() + 1 - at.y() - shape.top, int(shape.rows.size()));
        for (int i = first; i < end; ++i) {
            const auto [from, to] = shape.rows[std::size_t(i)];
            const int left = std::max(at.x() + from, pixels.clip.left());
            const int right = std::min(at.x() + to, pixels.clip.right() + 1);
            quint32* row = pixels.bits + std::size_t(at.y() + shape.top + i) * pixels.stride;
            for (int x = left; x < right; ++x)
                row[x] = rest ? colour + times(row[x], rest) : colour;
        }
    }

    static constexpr int streakGap = 4;
    static constexpr int streakBand = smallPieces / DirtyTiles::tile;

    struct Drawn
    {
        QLineF line;
        std::size_t level = 0;
        bool shown = false;
    };

    QList<Star> m_stars;
    Clicks m_clicks;
    // Each star's streak at the frame on screen (at m_beforeAt), and at the next frame while the
    // changes since are worked out.
    std::vector<Drawn> m_before;
    std::vector<Drawn> m_after;
    double m_beforeAt = -1;
    QSize m_beforeSize;
    const QPen m_thinPen {starColour(0), width(0), Qt::SolidLine, Qt::RoundCap};
    // The streaks of the frame being drawn, those reaching into each row of tiles, and those of the
    // piece being drawn by nearness.
    double m_streaksAt = -1;
    QSize m_streaksSize;
    std::vector<Streak> m_streaks;
    std::vector<std::vector<quint32>> m_rows;
    quint64 m_piece = 0;
    std::array<std::vector<QLineF>, 4> m_shown;
    // By run and nearness, made when first drawn.
    std::vector<std::optional<StreakShape>> m_streakShapes;
    QImage m_filled;
    std::unique_ptr<QPainter> m_filler;
};

// Columns of falling glyphs; a click sends a bright drop down its column.
class CodeRain final : public Scene
{
public:
    static constexpr int cell = 16;
    static constexpr int trail = 26;
    // Changed columns this many tiles apart or closer are one rectangle to draw and copy.
    static constexpr int columnGap = 2;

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
            painter.end();
            // Laid over the backdrop it always lies on: copied to the window rather than blended.
            QImage opaque(strip.size(), QImage::Format_RGB32);
            opaque.fill(backdrop);
            QPainter over(&opaque);
            over.drawPixmap(0, 0, strip);
            over.end();
            m_strips.append(QPixmap::fromImage(opaque));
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
        layout(size);
        // Drawn a strip at a time: only the columns under it.
        const QRect whole(QPoint(0, 0), size);
        const QRect shown
            = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & whole : whole;
        const int firstColumn = std::max(0, shown.left() / cell);
        const int lastColumn = std::min(int(m_columns.size()) - 1, shown.right() / cell);
        if (lastColumn < firstColumn)
            painter.fillRect(shown, backdrop);
        else if (const int end = (lastColumn + 1) * cell; end <= shown.right())
            painter.fillRect(QRect(end, shown.top(), shown.right() + 1 - end, shown.height()), backdrop);
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const auto [headRow, strip] = columnAt(c, size, t);
            const int x = c * cell;
            // The trail is opaque: only the backdrop above and below it is filled, since filling
            // under it too would write most changed pixels twice.
            const QRect column = QRect(x, shown.top(), cell, shown.height()) & shown;
            const int top = (headRow - trail + 1) * cell;
            const int below = top + trail * cell;
            if (top > column.top())
                painter.fillRect(column.adjusted(0, 0, 0, std::min(0, top - 1 - column.bottom())), backdrop);
            if (below <= column.bottom())
                painter.fillRect(column.adjusted(0, std::max(0, below - column.top()), 0, 0), backdrop);
            painter.drawPixmap(x, top, m_strips.at(strip));
            painter.drawPixmap(x, headRow * cell, m_heads.at((c * 31 + headRow * 7) % int(m_heads.size())));
        }
        m_clicks.forget(t, 2.0);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const int x = int(click.at.x()) / cell * cell;
            const int headRow = dropRow(click, age);
            painter.setOpacity(std::max(0.0, 1 - age / 2.0));
            for (int row = 0; row < 8; ++row)
                painter.drawPixmap(x, (headRow - row) * cell,
                                   m_heads.at((headRow + row * 5) % int(m_heads.size())));
            painter.setOpacity(1);
        }
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 2.0); }
    // Its changes are whole columns, drawn as pictures (no scanline spans): a piece is a whole strip
    // of columns, and draws only its own columns.
    int pieceHeight() const override { return 1 << 16; }

    QRegion changed(QSize size, double from, double to, const QDateTime&, const QDateTime&) override
    {
        // A column changes only when its head moves down a row or it shows another trail.
        layout(size);
        DirtyTiles tiles(size);
        for (int c = 0; c < m_columns.size(); ++c) {
            const auto before = columnAt(c, size, from);
            const auto after = columnAt(c, size, to);
            if (before == after)
                continue;
            for (const int headRow : {before.first, after.first})
                tiles.addPixels(QRect(c * cell, (headRow - trail + 1) * cell, cell, trail * cell));
        }
        for (const double t : {from, to})
            m_clicks.playingAt(t, 2.0, [&](const Clicks::Click& click, double age) {
                const int headRow = dropRow(click, age);
                tiles.addPixels(QRect(int(click.at.x()) / cell * cell, (headRow - 7) * cell, cell, 8 * cell));
            });
        // Columns are cells of whole tiles. Joined across gaps, the changed columns of a frame would
        // bring most of the window along, drawn and copied to the screen unchanged.
        return tiles.region(columnGap);
    }

private:
    struct Column
    {
        double offset, speed;
        int strip;
    };

    // The row of a column's head and the trail it shows at `t`.
    std::pair<int, int> columnAt(int c, QSize size, double t) const
    {
        const int rows = size.height() / cell + 1;
        const Column& column = m_columns.at(c);
        const int headRow = int(std::fmod(column.offset + t * column.speed, rows + trail));
        return {headRow, (column.strip + int(t / 1.6 + c * 0.37)) % int(m_strips.size())};
    }
    static int dropRow(const Clicks::Click& click, double age) { return int(click.at.y() / cell + age * 45); }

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
        for (const Bubble& bubble : m_bubbles) {
            const int side = 2 * int(std::ceil(bubble.radius + 2));
            QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(faded(Qt::white, 0.45), 1.2));
            painter.drawEllipse(QPointF(side / 2, side / 2), bubble.radius, bubble.radius);
            m_bubblePictures.append(picture);
        }
        for (int i = 0; i < 9; ++i)
            m_weed.append(
                {uniform(random, 0.03, 0.97), uniform(random, 0.22, 0.46), uniform(random, 0, 2 * pi)});
        for (const Fish& fish : m_fish)
            m_fishPictures.push_back({fish, bodyPicture(fish), {}});
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        const QRectF area = paintedArea(painter, size);
        prepare(size, t);
        painter.drawImage(area, m_scenery, area);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect piece = area.toAlignedRect();
        // Asked for once a piece shows a weed: working the clip out costs as much as a weed's rows.
        std::optional<std::optional<Pixels>> pixels;
        for (const WeedPicture& weed : m_weedPictures) {
            const QRect shown = weed.drawn.intersected(piece);
            if (shown.isEmpty())
                continue;
            if (!pixels)
                pixels = pixelsOf(painter, true);
            if (*pixels)
                layWeed(**pixels, weed, shown);
            else
                painter.drawImage(shown.topLeft(), weed.image, shown.translated(-weed.corner));
        }
        for (const ShownFish& shown : m_frame.fish) {
            if (!area.intersects(shown.rect))
                continue;
            const FishPictures& fish = m_fishPictures[shown.fish];
            const TailPicture& tail = fish.tails[std::size_t(shown.step)];
            painter.drawImage(shown.rect.topLeft() + tail.at, tail.image);
            painter.drawImage(shown.rect.topLeft(), fish.body);
        }
        for (const auto& [rect, picture] : m_frame.bubbles)
            if (area.intersects(rect))
                painter.drawImage(rect.topLeft(), m_bubblePictures.at(picture));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(faded(Qt::white, 0.45), 1.2));
        const auto bubble = [&](QPointF at, double radius) {
            const double reach = radius + 2;
            if (area.intersects(QRectF(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))))
                painter.drawEllipse(at, radius, radius);
        };
        m_clicks.forget(t, 6);
        for (const Clicks::Click& click : std::as_const(m_clicks.list))
            eachClickBubble(click, t - click.time, bubble);
    }

    // Everything is a picture on whole pixels, laid on without scanline spans: only the clip must
    // stay one rectangle, and fewer pieces cost less.
    int pieceHeight() const override { return 128; }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 6); }

private:
    // Where the frame at `t` puts everything that moves, worked out once for all its pieces: the
    // beams in the scenery, the weeds drawn into their pictures, and the pictures of fish and bubbles
    // on whole pixels.
    void prepare(QSize size, double t)
    {
        if (m_frame.at == t && m_frame.size == size)
            return;
        const double w = size.width();
        const double h = size.height();
        m_frame.at = t;
        m_frame.size = size;
        bringSceneryTo(size, t);
        m_weedPictures.resize(std::size_t(m_weed.size()));
        for (qsizetype i = 0; i < m_weed.size(); ++i)
            drawWeed(m_weedPictures[std::size_t(i)], weedCurves(m_weed.at(i), size, t));
        m_frame.fish.clear();
        for (std::size_t i = 0; i < m_fishPictures.size(); ++i) {
            FishPictures& fish = m_fishPictures[i];
            const QPointF at = fishPlace(fish.fish, w, h, t).first;
            const QPoint corner = QPoint(qRound(at.x()), qRound(at.y())) - pictureCentre(fish.fish);
            const int step = wagStep(fish.fish, t);
            if (fish.tails[std::size_t(step)].image.isNull())
                fish.tails[std::size_t(step)] = tailPicture(fish.fish, step);
            m_frame.fish.push_back({QRect(corner, fish.body.size()), i, step});
        }
        m_frame.bubbles.clear();
        for (qsizetype i = 0; i < m_bubbles.size(); ++i) {
            const QSize side = m_bubblePictures.at(i).size();
            const QPointF at = bubbleAt(m_bubbles.at(i), w, h, t);
            const QPoint corner(int(std::round(at.x())) - side.width() / 2,
                                int(std::round(at.y())) - side.height() / 2);
            m_frame.bubbles.push_back({QRect(corner, side), i});
        }
    }

public:
    QRegion changed(QSize size, double from, double to, const QDateTime&, const QDateTime&) override
    {
        const double w = size.width();
        const double h = size.height();
        DirtyTiles tiles(size);
        for (int i = 0; i < beams; ++i)
            addBeamMove(tiles, size, beamX(i, size, from), beamX(i, size, to));
        for (const double t : {from, to}) {
            for (const Weed& weed : m_weed) {
                // Each curve lies inside its control points; the ribbon is 9 wide with round ends.
                for (const QPolygonF& curve : weedCurves(weed, size, t))
                    tiles.add(curve.boundingRect().adjusted(-6, -6, 6, 6));
            }
            for (const Fish& fish : m_fish)
                tiles.add(fishBounds(fish, w, h, t));
            for (const Bubble& bubble : m_bubbles) {
                const QPointF at = bubbleAt(bubble, w, h, t);
                const double reach = bubble.radius + 2;
                tiles.add(QRectF(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
            }
            m_clicks.playingAt(t, 6, [&](const Clicks::Click& click, double age) {
                eachClickBubble(click, age, [&](QPointF at, double radius) {
                    const double reach = radius + 2;
                    tiles.add(QRectF(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
                });
            });
        }
        // Weeds sway and beams slant: tiles taken in bands of four rows make few tall rectangles,
        // each far cheaper to copy than the gaps across which rows of tiles were joined.
        return tiles.bandedRegion(4, 4);
    }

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

    static constexpr int beams = 4;

    // Where a beam moving from `from` to `to` changes the picture.
    static void addBeamMove(DirtyTiles& tiles, QSize size, double from, double to)
    {
        if (from == to)
            return;
        const QPolygonF before = beam(size, from);
        const QPolygonF after = beam(size, to);
        // A beam's inside looks the same wherever it is: only the slanted edges it swept change.
        if (std::abs(after.first().x() - before.first().x()) > DirtyTiles::tile / 2) {
            tiles.add(before.boundingRect().adjusted(-2, -2, 2, 2));
            tiles.add(after.boundingRect().adjusted(-2, -2, 2, 2));
            return;
        }
        for (const QPolygonF& shape : {before, after}) {
            tiles.addLine(shape[0], shape[3], 2);
            tiles.addLine(shape[1], shape[2], 2);
        }
    }

    // Brings the water with the beams of light over it to the beams at `t`, only where a beam moved:
    // the beams are faint and wide, and laid on every frame they cost as much as the fish.
    void bringSceneryTo(QSize size, double t)
    {
        std::array<double, beams> at {};
        for (int i = 0; i < beams; ++i)
            at[std::size_t(i)] = beamX(i, size, t);
        DirtyTiles tiles(size);
        if (size != m_scenerySize || m_scenery.isNull()) {
            m_scenerySize = size;
            m_scenery = QImage(size.expandedTo({1, 1}), QImage::Format_RGB32);
            tiles.addAll();
        } else if (at == m_sceneryBeams) {
            return;
        } else {
            for (int i = 0; i < beams; ++i)
                addBeamMove(tiles, size, m_sceneryBeams[std::size_t(i)], at[std::size_t(i)]);
        }
        m_sceneryBeams = at;
        const QPixmap& water = m_water.get(size, [](QPainter& p, QSize s) {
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
        });
        // Light from above: one beam drawn once, placed on whole pixels.
        const QSize beamSize(beamMargin + 142, int(std::ceil(size.height() * 0.9)) + 1);
        const QPixmap& light = m_beam.get(beamSize, [size](QPainter& p, QSize) {
            p.setPen(Qt::NoPen);
            p.setBrush(faded(Qt::white, 0.035));
            p.drawPolygon(beam(size, beamMargin));
        });
        QPainter painter(&m_scenery);
        // Tiles apart are laid on apart: only what changed is blended again.
        for (const QRect& rect : tiles.region(0)) {
            painter.drawPixmap(rect, water, rect);
            for (const double x : at) {
                const QRect shown = QRect(QPoint(int(x) - beamMargin, 0), beamSize).intersected(rect);
                if (!shown.isEmpty())
                    painter.drawPixmap(shown, light, shown.translated(-(int(x) - beamMargin), 0));
            }
        }
    }

    // Left of a beam's axis its picture reaches this far.
    static constexpr int beamMargin = 31;

    // Where beam `i` stands at `t`, on a whole pixel: it drifts a few pixels a second.
    static double beamX(int i, QSize size, double t)
    {
        return std::round(size.width() * (0.15 + 0.25 * i) + 40 * std::sin(t * 0.2 + i));
    }

    static QPolygonF beam(QSize size, double x)
    {
        const double bottom = size.height() * 0.9;
        return QPolygonF {QPointF(x - 30, 0), QPointF(x + 30, 0), QPointF(x + 140, bottom),
                          QPointF(x - 20, bottom)};
    }

    // A weed's five curves, each as its start, control point and end.
    static std::array<QPolygonF, 5> weedCurves(const Weed& weed, QSize size, double t)
    {
        const double w = size.width();
        const double h = size.height();
        std::array<QPolygonF, 5> curves;
        QPointF point(weed.x * w, h * 0.93);
        const double step = weed.height * h / 5;
        for (int k = 1; k <= 5; ++k) {
            const double sway = k * 7 * std::sin(t * 1.1 + weed.phase + k * 0.6);
            const QPointF next(weed.x * w + sway, h * 0.93 - step * k);
            curves[std::size_t(k - 1)]
                = {point, QPointF((point.x() + next.x()) / 2 + sway * 0.4, (point.y() + next.y()) / 2), next};
            point = next;
        }
        return curves;
    }

    // A weed in its picture, and where the picture lies.
    struct WeedPicture
    {
        QImage image;
        QPoint corner;
        // What each row of the picture holds: the first and last column drawn in the picture, and
        // the middle row's place and slant it was drawn from (`slant` 0 for rows drawn otherwise).
        struct Row
        {
            int first = 0;
            int last = -1;
            int place = 0;
            int slant = 0;
        };
        std::vector<Row> rows;
        // All drawn, in the widget.
        QRect drawn;
    };

    static constexpr double weedHalf = 4.5;
    static constexpr quint32 weedAlpha = 220;

    // The weed's colour as covered by `covered` (0 … 1) of a pixel.
    static quint32 weedShade(double covered)
    {
        // The weed's colour at each opacity it is drawn at.
        static const std::array<quint32, weedAlpha + 1> shades = [] {
            std::array<quint32, weedAlpha + 1> shades {};
            for (quint32 a = 0; a <= weedAlpha; ++a)
                shades[a] = times(0xff2f8f4e, a);
            return shades;
        }();
        return shades[std::size_t(int(std::clamp(covered, 0.0, 1.0) * weedAlpha + 0.5))];
    }

    // A row of the ribbon away from its ends depends only on where its middle lies within a pixel
    // and on its slant: with both rounded finely (a sixteenth of a pixel, `across` in 64ths) the
    // rows come from a few hundred patterns, copied rather than worked out pixel by pixel, and a
    // row whose pattern and place are those of the last frame is left as it is.
    static constexpr int weedPlaces = 16;
    static constexpr int weedSlants = 64;
    // Steeper rows than this are worked out pixel by pixel.
    static constexpr int weedFlattest = 16;
    static constexpr int weedReach = int(weedHalf + 0.5) * weedSlants / weedFlattest + 1;

    struct WeedPattern
    {
        // Columns -weedReach … weedReach from the pixel the middle lies in.
        std::array<quint32, 2 * weedReach + 1> pixels {};
        // The first and last of them covered at all.
        int first = 0;
        int last = -1;
    };

    // The pixel a place in sixteenths lies in.
    static int placePixel(int place)
    {
        return place >= 0 ? place / weedPlaces : -((-place + weedPlaces - 1) / weedPlaces);
    }

    static const WeedPattern& weedPattern(int place, int slant)
    {
        static std::vector<std::optional<WeedPattern>> made(std::size_t(weedPlaces * (weedSlants + 1)));
        std::optional<WeedPattern>& pattern = made[std::size_t(slant * weedPlaces + place)];
        if (!pattern) {
            pattern.emplace();
            pattern->first = weedReach + 1;
            for (int o = -weedReach; o <= weedReach; ++o) {
                const double along = o + 0.5 - double(place) / weedPlaces;
                const double covered = weedHalf + 0.5 - std::abs(along) * slant / weedSlants;
                if (covered <= 0)
                    continue;
                pattern->pixels[std::size_t(o + weedReach)] = weedShade(covered);
                pattern->first = std::min(pattern->first, o);
                pattern->last = o;
            }
        }
        return *pattern;
    }

    // Draws a weed along `curves` into its picture: a ribbon 9 pixels wide with round ends, each
    // pixel as covered as its middle lies within half a pixel of the ribbon's side. Filled as a
    // smoothed shape, a few rows at a time under the raster engine's limit for its thread pool, the
    // fixed cost of each fill was most of the frame.
    static void drawWeed(WeedPicture& picture, const std::array<QPolygonF, 5>& curves)
    {
        constexpr double half = weedHalf;
        // Nothing reaches beyond the curves' control points by more than the half width and its
        // smoothing, as where the frame changes is worked out.
        QRectF bounds;
        for (const QPolygonF& curve : curves)
            bounds |= curve.boundingRect();
        bounds.adjust(-half - 1, -half - 1, half + 1, half + 1);
        const QPointF root = curves.front()[0];
        const QPointF tip = curves.back()[2];
        const QRect reach(QPoint(floorToInt(bounds.left()), floorToInt(bounds.top())),
                          QPoint(ceilToInt(bounds.right()) - 1, ceilToInt(bounds.bottom()) - 1));
        picture.drawn = QRect();
        if (reach.isEmpty())
            return;
        if (!QRect(picture.corner, picture.image.size()).contains(reach)) {
            // Room for the weed to sway without a new picture each frame.
            picture.corner = reach.topLeft() - QPoint(24, 0);
            picture.image = QImage(reach.size() + QSize(48, 0), QImage::Format_ARGB32_Premultiplied);
            picture.image.fill(Qt::transparent);
            picture.rows.assign(std::size_t(picture.image.height()), {});
        }
        auto* pixels = reinterpret_cast<quint32*>(picture.image.bits());
        const auto stride = std::size_t(picture.image.bytesPerLine()) / sizeof(quint32);
        const int dx = picture.corner.x();
        const int firstLine = reach.top() - picture.corner.y();
        const int endLine = firstLine + reach.height();
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        int top = std::numeric_limits<int>::max();
        int bottom = std::numeric_limits<int>::min();
        std::size_t k = 0;
        for (int line = 0; line < int(picture.rows.size()); ++line) {
            WeedPicture::Row& was = picture.rows[std::size_t(line)];
            quint32* out = pixels + std::size_t(line) * stride;
            if (line < firstLine || line >= endLine) {
                std::fill(out + was.first, out + was.last + 1, 0u);
                was = {};
                continue;
            }
            // The row's middle and how far a pixel's step along the row takes it from the curve, or
            // the end whose round cap the row crosses.
            const double y = picture.corner.y() + line + 0.5;
            double x = 0;
            double across = 1;
            const QPointF* end = nullptr;
            const WeedPattern* pattern = nullptr;
            WeedPicture::Row now;
            if (y > root.y() || y < tip.y()) {
                end = y > root.y() ? &root : &tip;
                x = end->x();
            } else {
                // Each curve's control point lies halfway up it: its rows run evenly along it.
                while (k + 1 < curves.size() && y < curves[k][2].y())
                    ++k;
                while (k > 0 && y >= curves[k - 1][2].y())
                    --k;
                const QPolygonF& curve = curves[k];
                const double rise = curve[2].y() - curve[0].y();
                const double u = rise != 0 ? std::clamp((y - curve[0].y()) / rise, 0.0, 1.0) : 0.0;
                x = curve[0].x() * ((1 - u) * (1 - u)) + curve[1].x() * (2 * u * (1 - u))
                    + curve[2].x() * (u * u);
                const double slope
                    = 2 * (1 - u) * (curve[1].x() - curve[0].x()) + 2 * u * (curve[2].x() - curve[1].x());
                across = std::abs(rise) / std::max(1e-9, std::sqrt(slope * slope + rise * rise));
                const int slant = int(across * weedSlants + 0.5);
                if (slant >= weedFlattest) {
                    const int place = floorToInt(x * weedPlaces + 0.5);
                    const int pixel = placePixel(place);
                    pattern = &weedPattern(place - pixel * weedPlaces, slant);
                    now = {std::max(pixel + pattern->first, reach.left()),
                           std::min(pixel + pattern->last, reach.right()), place, slant};
                }
            }
            if (!pattern) {
                const double side = (half + 0.5) / std::max(across, 1e-3);
                now = {std::max(floorToInt(x - side), reach.left()),
                       std::min(ceilToInt(x + side), reach.right()), 0, 0};
            }
            if (now.first <= now.last) {
                left = std::min(left, now.first);
                right = std::max(right, now.last);
                top = std::min(top, line);
                bottom = line;
            } else {
                now = {};
            }
            now.first -= dx;
            now.last -= dx;
            // A row drawn from the same pattern at the same place is already there.
            if (pattern && now.slant == was.slant && now.place == was.place && now.first == was.first
                && now.last == was.last)
                continue;
            // Only what the last frame drew is wiped.
            std::fill(out + was.first, out + was.last + 1, 0u);
            was = now;
            if (now.first > now.last)
                continue;
            if (pattern) {
                const quint32* from = pattern->pixels.data() + weedReach - (placePixel(now.place) - dx);
                std::copy(from + now.first, from + now.last + 1, out + now.first);
                continue;
            }
            const double up = end ? y - end->y() : 0;
            for (int column = now.first; column <= now.last; ++column) {
                const double along = column + dx + 0.5 - x;
                const double distance = end ? std::sqrt(along * along + up * up) : std::abs(along) * across;
                out[column] = weedShade(half + 0.5 - distance);
            }
        }
        if (left <= right)
            picture.drawn
                = QRect(QPoint(left, top + picture.corner.y()), QPoint(right, bottom + picture.corner.y()));
    }

    // Lays the weed's picture over the `shown` part of the widget as the raster engine lays a
    // picture on, but only each row's drawn columns: the rest of its box is clear, and blending the
    // whole box cost more than drawing the weed.
    void layWeed(const Pixels& pixels, const WeedPicture& weed, QRect shown)
    {
        shown &= pixels.clip.translated(-pixels.offset);
        if (shown.isEmpty())
            return;
        const int dx = weed.corner.x();
        const int left = shown.left();
        const int right = shown.right();
        const auto stride = std::size_t(weed.image.bytesPerLine()) / sizeof(quint32);
        const quint32* from = reinterpret_cast<const quint32*>(weed.image.constBits())
            + std::size_t(shown.top() - weed.corner.y()) * stride - dx;
        quint32* to
            = pixels.bits + std::size_t(shown.top() + pixels.offset.y()) * pixels.stride + pixels.offset.x();
        const WeedPicture::Row* row = weed.rows.data() + (shown.top() - weed.corner.y());
        m_runs.clear();
        for (int y = shown.top(); y <= shown.bottom(); ++y, ++row, from += stride, to += pixels.stride) {
            int first = std::max(left, row->first + dx);
            const int last = std::min(right, row->last + dx);
            if (first > last)
                continue;
            // Widened to whole groups of eight where the shown part allows: a clear pixel laid over
            // leaves what is under it, and the columns one at a time cost more than the group.
            int count = last - first + 1;
            if (const int whole = (count + 7) & ~7; whole <= right - left + 1) {
                first = std::min(first, right + 1 - whole);
                count = whole;
            }
            m_runs.push_back({to + first, from + first, count});
        }
        overRuns(m_runs.data(), m_runs.size());
    }

    // The bubbles a click let out, `age` seconds on.
    template<typename Visit>
    static void eachClickBubble(const Clicks::Click& click, double age, Visit visit)
    {
        QRandomGenerator random(click.seed);
        for (int i = 0; i < 14; ++i) {
            const double rise = uniform(random, 80, 160) * age;
            const double drift = uniform(random, -40, 40) * std::min(age, 1.0);
            const double radius = uniform(random, 2, 7);
            const QPointF at = click.at + QPointF(drift + 4 * std::sin(age * 3 + i), -rise);
            if (at.y() > -10)
                visit(at, radius);
        }
    }

    // Where a fish is at `t` and its size.
    static std::pair<QPointF, double> fishPlace(const Fish& fish, double w, double h, double t)
    {
        const double span = w + 240;
        const double run = std::fmod(fish.start + t * fish.speed, span) - 120;
        const double x = fish.direction > 0 ? run : w - run;
        const double y = fish.depth * h + 14 * std::sin(t * 0.9 + fish.phase);
        return {QPointF(x, y), fish.size};
    }

    // All a fish can cover, its wagging tail and the smoothing around it included.
    static QRectF fishBounds(const Fish& fish, double w, double h, double t)
    {
        const auto [at, s] = fishPlace(fish, w, h, t);
        return QRectF(at.x() - 1.5 * s - 3, at.y() - 0.85 * s - 3, 3 * s + 6, 1.7 * s + 6);
    }

    static QPointF bubbleAt(const Bubble& bubble, double w, double h, double t)
    {
        return QPointF(bubble.x * w + 5 * std::sin(t * 2 + bubble.phase),
                       h - std::fmod(bubble.offset + t * bubble.speed, h + 20));
    }

    // Positions of a wagging tail, one picture each.
    static constexpr int tailSteps = 24;

    // The tail position of `fish` at `t`.
    static int wagStep(const Fish& fish, double t)
    {
        const double turn = (t * 8 + fish.phase) / (2 * pi);
        return int(std::llround((turn - std::floor(turn)) * tailSteps) % tailSteps);
    }

    // Where the fish's centre lies in its pictures, on a whole pixel.
    static QPoint pictureCentre(const Fish& fish)
    {
        return QPoint(int(std::ceil(1.5 * fish.size)) + 2, int(std::ceil(0.85 * fish.size)) + 2);
    }

    static QImage fishPicture(const Fish& fish)
    {
        const QPoint centre = pictureCentre(fish);
        QImage picture(2 * centre.x(), 2 * centre.y(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        return picture;
    }

    // A painter over a fish's picture with the fish's centre at the origin, facing its way.
    static void placeFish(QPainter& painter, const Fish& fish)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.translate(pictureCentre(fish));
        painter.scale(fish.direction, 1);
    }

    static QImage bodyPicture(const Fish& fish)
    {
        const double s = fish.size;
        QImage picture = fishPicture(fish);
        QPainter painter(&picture);
        placeFish(painter, fish);
        painter.setBrush(fish.colour);
        painter.drawEllipse(QRectF(-s, -s * 0.42, 2 * s, s * 0.84));
        painter.setBrush(faded(Qt::white, 0.25));
        painter.drawEllipse(QRectF(-s * 0.2, -s * 0.3, s * 0.7, s * 0.22));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(s * 0.55, -s * 0.08), s * 0.13, s * 0.13);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(s * 0.6, -s * 0.08), s * 0.065, s * 0.065);
        return picture;
    }

    // A tail's picture covers only the tail, placed at `at` in the fish's pictures: laid on in full,
    // the clear part of a picture as large as the body's costs as much as the rest.
    struct TailPicture
    {
        QImage image;
        QPoint at;
    };

    static TailPicture tailPicture(const Fish& fish, int step)
    {
        const double s = fish.size;
        const double wag = 0.35 * std::sin(2 * pi * step / tailSteps);
        const QPolygonF tail {QPointF(-s * 0.8, 0), QPointF(-s * 1.5, -s * 0.45 + wag * s),
                              QPointF(-s * 1.5, s * 0.45 + wag * s)};
        // On whole pixels of the fish's pictures, with room for the smoothing.
        const QPoint centre = pictureCentre(fish);
        const QRect bounds = QTransform::fromTranslate(centre.x(), centre.y())
                                 .scale(fish.direction, 1)
                                 .map(tail)
                                 .boundingRect()
                                 .toAlignedRect()
                                 .adjusted(-1, -1, 1, 1)
                                 .intersected(QRect(QPoint(0, 0), QSize(2 * centre.x(), 2 * centre.y())));
        TailPicture picture {QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied), bounds.topLeft()};
        picture.image.fill(Qt::transparent);
        QPainter painter(&picture.image);
        painter.translate(-bounds.topLeft());
        placeFish(painter, fish);
        painter.setBrush(fish.colour.darker(120));
        painter.drawPolygon(tail);
        return picture;
    }

    struct FishPictures
    {
        Fish fish;
        QImage body;
        // Made when first shown.
        std::array<TailPicture, tailSteps> tails;
    };

    QList<Fish> m_fish;
    QList<Bubble> m_bubbles;
    QList<QImage> m_bubblePictures;
    QList<Weed> m_weed;
    SizedPixmap m_water {true};
    SizedPixmap m_beam;
    // The water with the beams at m_sceneryBeams over it.
    QImage m_scenery;
    QSize m_scenerySize;
    std::array<double, beams> m_sceneryBeams {};
    Clicks m_clicks;
    std::vector<FishPictures> m_fishPictures;
    std::vector<WeedPicture> m_weedPictures;
    // The runs of the weed being laid on.
    std::vector<OverRun> m_runs;
    struct ShownFish
    {
        QRect rect;
        std::size_t fish;
        int step;
    };
    // The frame being drawn (see prepare()).
    struct
    {
        double at = -1;
        QSize size;
        std::vector<ShownFish> fish;
        std::vector<std::pair<QRect, qsizetype>> bubbles;
    } m_frame;
};

// An opaque picture of `pixels` shading from `top` at its first row to `bottom` at row `height`.
QImage shaded(QSize pixels, int height, const QColor& top, const QColor& bottom)
{
    QImage image(pixels, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(QRect(QPoint(0, 0), pixels), gradient);
    painter.end();
    return image;
}

// Curtains of light over a night sky and hills; a click sends a shooting star.
//
// Sky, curtains and hills are one picture kept from frame to frame, and a frame works out again only
// the pixels whose light changed, column by column. The raster engine pays about a scanline span for
// each pixel of a nearly level smoothed edge, and the curtains are six such edges across the window.
class Aurora final : public Scene
{
public:
    explicit Aurora(quint32 seed)
        : m_seed(seed)
    { }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        const QRectF area = paintedArea(painter, size);
        bringTo(size, t);
        painter.drawImage(area, m_picture, area);
        painter.setRenderHint(QPainter::Antialiasing);
        m_clicks.forget(t, 1.2);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const QPointF head = streakHead(click, age);
            if (!area.intersects(QRectF(head, head + QPointF(140, -80)).normalized().adjusted(-3, -3, 3, 3)))
                continue;
            QLinearGradient streak(head, head + QPointF(140, -80));
            streak.setColorAt(0, faded(Qt::white, 1 - age / 1.2));
            streak.setColorAt(1, faded(Qt::white, 0));
            painter.setPen(QPen(QBrush(streak), 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(head, head + QPointF(140, -80));
        }
        painter.setPen(Qt::NoPen);
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 1.2); }
    int pieceHeight() const override { return smallPieces; }

    QRegion changed(QSize size, double from, double to, const QDateTime&, const QDateTime&) override
    {
        // A curtain whose light changed is drawn again all over; otherwise only where its edges
        // moved, since its light lies still in the sky. The sky and the hills stand still.
        DirtyTiles tiles(size);
        const Steps& before = stepsAt(size, from);
        const Steps& after = stepsAt(size, to);
        for (int band = 0; band < bands; ++band) {
            const bool all = brightness(band, from) != brightness(band, to);
            const std::vector<Step>& was = before.of[std::size_t(band)];
            const std::vector<Step>& is = after.of[std::size_t(band)];
            // Outside its lit rows a curtain adds nothing (see bringTo).
            const auto [litFirst, litEnd] = lightRows(band, size.height());
            // Between two steps the edges run straight: the columns whose middles lie between them,
            // as the picture takes them, and the rows between the highest and the lowest place of
            // an edge at both moments, a row more each way for its rounding to a float.
            const auto box = [&](double left, double right, std::initializer_list<double> places) {
                const int first = std::max(litFirst, floorToInt(std::min(places)) - 1);
                const int end = std::min(litEnd, floorToInt(std::max(places)) + 2);
                const int firstColumn = ceilToInt(left - 0.5);
                const int endColumn = ceilToInt(right - 0.5);
                if (first < end && firstColumn < endColumn)
                    tiles.addPixels(QRect(firstColumn, first, endColumn - firstColumn, end - first));
            };
            for (std::size_t i = 1; i < std::min(was.size(), is.size()); ++i) {
                const double left = was[i - 1].x;
                const double right = was[i].x;
                if (all) {
                    box(left, right,
                        {was[i - 1].top, was[i].top, is[i - 1].top, is[i].top, was[i - 1].bottom,
                         was[i].bottom, is[i - 1].bottom, is[i].bottom});
                    continue;
                }
                box(left, right, {was[i - 1].top, was[i].top, is[i - 1].top, is[i].top});
                box(left, right, {was[i - 1].bottom, was[i].bottom, is[i - 1].bottom, is[i].bottom});
            }
        }
        for (const double t : {from, to})
            m_clicks.playingAt(t, 1.2, [&](const Clicks::Click& click, double age) {
                const QPointF head = streakHead(click, age);
                tiles.add(QRectF(head, head + QPointF(140, -80)).normalized().adjusted(-3, -3, 3, 3));
            });
        // The edges slant across rows of tiles: taken in bands of two rows, half the rectangles
        // for 1.2 times the pixels, and each rectangle is two requests to the window system and a
        // piece to draw.
        return tiles.bandedRegion(2);
    }

private:
    static constexpr int bands = 3;
    static constexpr std::array<QRgb, bands> colours {0xff3cff9e, 0xff23d5c8, 0xff9a6cff};

    // The curtain of `band` at `t`, step by step from left to right: x, its top and bottom edges.
    template<typename Visit>
    static void eachCurtainStep(int band, QSize size, double t, Visit visit)
    {
        const double base = size.height() * (0.2 + 0.1 * band);
        for (double x = -20; x <= size.width() + 40; x += 24) {
            const double top = base + 46 * std::sin(x * 0.0042 + t * 0.23 + band * 1.7)
                + 22 * std::sin(x * 0.011 - t * 0.41 + band);
            const double depth = 150 + 70 * std::sin(x * 0.006 + t * 0.31 + band * 2.1);
            visit(x, top, top + depth);
        }
    }
    // The curtains' steps at a time, kept for the two times asked last: a frame's changes and its
    // picture take those of the frame before and of the frame itself.
    struct Step
    {
        double x;
        double top;
        double bottom;
    };
    struct Steps
    {
        QSize size;
        double t = -1;
        std::array<std::vector<Step>, bands> of;
    };

    const Steps& stepsAt(QSize size, double t)
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].t == t && m_steps[i].size == size) {
                m_stepsOlder = 1 - i;
                return m_steps[i];
            }
        Steps& steps = m_steps[m_stepsOlder];
        m_stepsOlder = 1 - m_stepsOlder;
        steps.size = size;
        steps.t = t;
        for (int band = 0; band < bands; ++band) {
            std::vector<Step>& curtain = steps.of[std::size_t(band)];
            curtain.clear();
            eachCurtainStep(band, size, t, [&](double x, double top, double bottom) {
                curtain.push_back({x, top, bottom});
            });
        }
        return steps;
    }

    // The light of a curtain at `t`, at its brightest row. It swells and fades slowly, in steps of
    // two shades of 255: finer than the eye sees, and between steps the inside of a curtain stays as
    // it is and is not drawn again.
    static double brightness(int band, double t)
    {
        const double light = 0.42 + 0.12 * std::sin(t * 0.5 + band);
        return std::round(light * 255 / 2) * 2 / 255;
    }
    static QPointF streakHead(const Clicks::Click& click, double age)
    {
        return click.at + QPointF(-420, 240) * age;
    }

    // The rows a curtain's light can reach: its gradient fades out above and below.
    static std::pair<int, int> lightRows(int band, int height)
    {
        const double base = height * (0.2 + 0.1 * band);
        return {int(std::floor(base - 80)), int(std::ceil(base + 260)) + 1};
    }

    // Where each curtain lies in every column of the picture at some time, and how bright it is.
    struct Curtains
    {
        std::array<std::vector<float>, bands> top;
        std::array<std::vector<float>, bands> bottom;
        std::array<double, bands> light {};
    };

    void curtainsAt(Curtains& curtains, QSize size, double t)
    {
        const int width = size.width();
        const Steps& steps = stepsAt(size, t);
        for (int band = 0; band < bands; ++band) {
            std::vector<float>& top = curtains.top[std::size_t(band)];
            std::vector<float>& bottom = curtains.bottom[std::size_t(band)];
            top.resize(std::size_t(width));
            bottom.resize(std::size_t(width));
            curtains.light[std::size_t(band)] = brightness(band, t);
            // Straight between steps, taken at each column's middle.
            const std::vector<Step>& curtain = steps.of[std::size_t(band)];
            for (std::size_t i = 1; i < curtain.size(); ++i) {
                const auto [fromX, fromTop, fromBottom] = curtain[i - 1];
                const auto [x, upper, lower] = curtain[i];
                const int first = std::max(0, int(std::ceil(fromX - 0.5)));
                const int end = std::min(width, int(std::ceil(x - 0.5)));
                for (int column = first; column < end; ++column) {
                    const double along = (column + 0.5 - fromX) / (x - fromX);
                    top[std::size_t(column)] = float(fromTop + (upper - fromTop) * along);
                    bottom[std::size_t(column)] = float(fromBottom + (lower - fromBottom) * along);
                }
            }
        }
    }

    // The sky with its stars and the hills, drawn once per size, and the rows' tables.
    void start(QSize size)
    {
        m_pictureSize = size;
        const QSize pixels = size.expandedTo({1, 1});
        m_sky = shaded(pixels, size.height(), QColor(0x01, 0x04, 0x0b), QColor(0x07, 0x16, 0x24));
        {
            QPainter p(&m_sky);
            m_plain.resize(std::size_t(pixels.height()));
            for (int y = 0; y < pixels.height(); ++y)
                m_plain[std::size_t(y)] = reinterpret_cast<const quint32*>(m_sky.constScanLine(y))[0];
            p.setRenderHint(QPainter::Antialiasing);
            QRandomGenerator random(m_seed);
            for (int i = 0; i < 260; ++i) {
                p.setPen(QPen(faded(Qt::white, uniform(random, 0.15, 0.8)), uniform(random, 1, 2.2)));
                p.drawPoint(
                    QPointF(uniform(random, 0, size.width()), uniform(random, 0, size.height() * 0.75)));
            }
        }
        m_hills = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_hills.fill(Qt::transparent);
        {
            QPainter p(&m_hills);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath hills;
            const double y = size.height() * 0.82;
            hills.moveTo(0, y);
            hills.cubicTo(size.width() * 0.2, y - 70, size.width() * 0.35, y + 20, size.width() * 0.5,
                          y - 30);
            hills.cubicTo(size.width() * 0.65, y - 90, size.width() * 0.85, y + 10, size.width(), y - 40);
            hills.lineTo(size.width(), size.height());
            hills.lineTo(0, size.height());
            p.fillPath(hills, QColor(0x02, 0x05, 0x09));
        }
        m_hillTop = pixels.height();
        for (int y = 0; y < pixels.height() && m_hillTop == pixels.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(m_hills.constScanLine(y));
            if (std::any_of(row, row + pixels.width(), [](quint32 pixel) { return pixel != 0; }))
                m_hillTop = y;
        }
        // The stars above the hills, column by column.
        m_starsFrom.assign(std::size_t(pixels.width()) + 1, 0);
        m_starRows.clear();
        for (int x = 0; x < pixels.width(); ++x) {
            m_starsFrom[std::size_t(x)] = m_starRows.size();
            for (int y = 0; y < m_hillTop; ++y)
                if (reinterpret_cast<const quint32*>(m_sky.constScanLine(y))[x] != m_plain[std::size_t(y)])
                    m_starRows.push_back(y);
        }
        m_starsFrom.back() = m_starRows.size();
        m_picture = QImage(pixels, QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* sky = reinterpret_cast<const quint32*>(m_sky.constScanLine(y));
            const auto* hill = reinterpret_cast<const quint32*>(m_hills.constScanLine(y));
            auto* out = reinterpret_cast<quint32*>(m_picture.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                out[x] = over(hill[x], sky[x]);
        }
        // The three pictures are 32 bits a pixel and as wide: their rows lie as far apart.
        m_stride = std::size_t(m_picture.bytesPerLine()) / sizeof(quint32);
        m_pixels = reinterpret_cast<quint32*>(m_picture.bits());
        m_skyPixels = reinterpret_cast<const quint32*>(m_sky.constBits());
        m_hillPixels = reinterpret_cast<const quint32*>(m_hills.constBits());
        // Unlit, every set of bands leaves the plain sky.
        m_mixed.resize(std::size_t(pixels.height()) << bands);
        for (int y = 0; y < pixels.height(); ++y)
            std::fill_n(m_mixed.begin() + (qsizetype(y) << bands), 1 << bands, m_plain[std::size_t(y)]);
        for (int band = 0; band < bands; ++band) {
            m_light[std::size_t(band)].assign(std::size_t(pixels.height()), 0);
            m_full[std::size_t(band)].assign(std::size_t(pixels.height()), 0);
            m_shown.top[std::size_t(band)].assign(std::size_t(size.width()), 0);
            m_shown.bottom[std::size_t(band)].assign(std::size_t(size.width()), 0);
            m_shown.light[std::size_t(band)] = -1;
        }
    }

    // The light of each row for the curtains' brightness: each band's alpha with a whole pixel
    // covered, its premultiplied colour, and the plain sky under every set of fully covering bands.
    // Only the lit rows of the bands whose light changed from the picture's are worked out again:
    // the other bands' rows stand, and outside its lit rows a band adds nothing.
    void lightRowsFor(const Curtains& curtains)
    {
        const int height = int(m_plain.size());
        int changedFrom = height;
        int changedTo = 0;
        for (int band = 0; band < bands; ++band) {
            if (curtains.light[std::size_t(band)] == m_shown.light[std::size_t(band)])
                continue;
            const auto [first, end] = lightRows(band, m_pictureSize.height());
            changedFrom = std::min(changedFrom, std::max(0, first));
            changedTo = std::max(changedTo, std::min(height, end));
            // As the raster engine spreads the gradient: taken at each row's middle, its colour
            // fading in from 0 at 80 above the base to the brightness at 0.3 of the way, and out to 0.
            const double base = m_pictureSize.height() * (0.2 + 0.1 * band);
            const double light = curtains.light[std::size_t(band)];
            for (int y = std::max(0, first); y < std::min(height, end); ++y) {
                const double along = (y + 0.5 - (base - 80)) / 340;
                const double alpha = along <= 0 || along >= 1 ? 0
                    : along < 0.3                             ? light * along / 0.3
                                                              : light * (1 - along) / 0.7;
                m_light[std::size_t(band)][std::size_t(y)] = float(alpha);
                m_full[std::size_t(band)][std::size_t(y)]
                    = times(colours[std::size_t(band)], quint32(float(alpha) * 255 + 0.5f));
            }
        }
        // Each set of bands is the set without its top band with that band over it.
        for (int y = changedFrom; y < changedTo; ++y) {
            quint32* mixed = m_mixed.data() + (std::size_t(y) << bands);
            for (int mask = 1; mask < (1 << bands); ++mask) {
                const int top = std::bit_width(unsigned(mask)) - 1;
                mixed[mask] = over(m_full[std::size_t(top)][std::size_t(y)], mixed[mask & ~(1 << top)]);
            }
        }
    }

    // Works the rows [from, to) of `column` out again from the sky, the curtains and the hills: in
    // runs of rows that the same curtains cover whole, a plain sky pixel's light comes from the row's
    // table; a star, the hills and a curtain's edge rows are mixed pixel by pixel.
    void redraw(int column, int from, int to)
    {
        std::array<float, bands> top {};
        std::array<float, bands> bottom {};
        // Per band: the first row it covers at all, the first it covers whole, the first below that
        // it covers only in part, and the first below it.
        std::array<std::array<int, 4>, bands> rows {};
        for (std::size_t band = 0; band < bands; ++band) {
            top[band] = m_shown.top[band][std::size_t(column)];
            bottom[band] = m_shown.bottom[band][std::size_t(column)];
        }
        // A few rows around an edge are all mixed pixel by pixel.
        if (to - from <= 4) {
            for (int y = from; y < to; ++y) {
                const std::size_t at = std::size_t(y) * m_stride + std::size_t(column);
                m_pixels[at] = mix(m_skyPixels[at], y, top, bottom, at);
            }
            return;
        }
        for (std::size_t band = 0; band < bands; ++band) {
            const int whole = ceilToInt(top[band]);
            const int below = std::max(whole, floorToInt(bottom[band]));
            rows[band] = {floorToInt(top[band]), whole, below, ceilToInt(bottom[band])};
        }
        // Per band, its first edge below the run: the rows go down, so the edges are passed in order.
        std::array<std::size_t, bands> next {};
        for (int y = from; y < to;) {
            int mask = 0;
            bool partial = y >= m_hillTop;
            int end = y < m_hillTop ? std::min(to, m_hillTop) : to;
            for (std::size_t band = 0; band < bands; ++band) {
                const std::array<int, 4>& edges = rows[band];
                std::size_t& edge = next[band];
                while (edge < edges.size() && edges[edge] <= y)
                    ++edge;
                // Past the first edge and not the last: whole between the second and third.
                if (edge == 2)
                    mask |= 1 << band;
                else if (edge == 1 || edge == 3)
                    partial = true;
                if (edge < edges.size())
                    end = std::min(end, edges[edge]);
            }
            if (!partial) {
                const std::size_t stride = m_stride;
                quint32* out = m_pixels + std::size_t(y) * stride + std::size_t(column);
                const quint32* mixed = m_mixed.data() + (std::size_t(y) << bands) + std::size_t(mask);
                // Four rows a turn: the run is a column, one pixel a row.
                int row = y;
                for (; row + 4 <= end; row += 4, out += 4 * stride, mixed += 4 << bands) {
                    out[0] = mixed[0];
                    out[stride] = mixed[1 << bands];
                    out[2 * stride] = mixed[2 << bands];
                    out[3 * stride] = mixed[3 << bands];
                }
                for (; row < end; ++row, out += stride, mixed += 1 << bands)
                    *out = *mixed;
                // The stars in the run are mixed again over their own light.
                const auto first = m_starRows.begin() + qsizetype(m_starsFrom[std::size_t(column)]);
                const auto last = m_starRows.begin() + qsizetype(m_starsFrom[std::size_t(column) + 1]);
                for (auto star = std::lower_bound(first, last, y); star != last && *star < end; ++star) {
                    const std::size_t at = std::size_t(*star) * stride + std::size_t(column);
                    m_pixels[at] = mix(m_skyPixels[at], *star, top, bottom, at);
                }
                y = end;
                continue;
            }
            for (; y < end; ++y) {
                const std::size_t at = std::size_t(y) * m_stride + std::size_t(column);
                m_pixels[at] = mix(m_skyPixels[at], y, top, bottom, at);
            }
        }
    }

    // A pixel of row `y` with `sky` under it: each curtain over it as much as it covers the row, the
    // hills over all.
    quint32 mix(quint32 sky, int y, const std::array<float, bands>& top,
                const std::array<float, bands>& bottom, std::size_t at) const
    {
        quint32 pixel = sky;
        for (std::size_t band = 0; band < bands; ++band) {
            const float covered = std::min(float(y + 1), bottom[band]) - std::max(float(y), top[band]);
            if (covered >= 1)
                pixel = over(m_full[band][std::size_t(y)], pixel);
            else if (covered > 0)
                pixel = over(m_tints[band][quint32(m_light[band][std::size_t(y)] * covered * 255 + 0.5f)],
                             pixel);
        }
        if (y >= m_hillTop)
            pixel = over(m_hillPixels[at], pixel);
        return pixel;
    }

    // Brings the picture to the frame at `t`: in each column, the rows between where each edge was
    // and where it is, or a curtain's every lit row when its light changed.
    void bringTo(QSize size, double t)
    {
        const bool fresh = size != m_pictureSize || m_picture.isNull();
        if (fresh)
            start(size);
        else if (t == m_pictureAt)
            return;
        m_pictureAt = t;
        curtainsAt(m_next, size, t);
        if (m_next.light != m_shown.light)
            lightRowsFor(m_next);
        std::swap(m_shown, m_next);
        const Curtains& before = m_next;
        const Curtains& after = m_shown;
        const int height = size.height();
        std::array<std::pair<int, int>, bands> lit {};
        for (int band = 0; band < bands; ++band)
            lit[std::size_t(band)] = lightRows(band, height);
        const int width = size.width();
        int column = 0;
#if defined(__x86_64__) || defined(__i386__)
        static const bool avx2 = cpuHasAvx2();
        if (avx2) {
            // Row by row over eight columns at a time; the last few columns as below.
            for (; column + 8 <= width; column += 8)
                redrawBy8(column, fresh, lit);
        }
#endif
        // Per band, the rows of each column to work out again: those its top edge and its bottom
        // edge passed, or all its rows at either moment when its light changed.
        for (std::size_t slot = 0; slot < 2 * bands; ++slot) {
            m_redrawFirst[slot].assign(std::size_t(width), 0);
            m_redrawEnd[slot].assign(std::size_t(width), 0);
        }
        for (; column < width; ++column) {
            const auto add = [&](std::size_t slot, double from, double to, std::pair<int, int> within) {
                const int first = std::max(std::max(0, within.first), floorToInt(from));
                const int end = std::min(std::min(height, within.second), floorToInt(to) + 1);
                if (first < end) {
                    m_redrawFirst[slot][std::size_t(column)] = first;
                    m_redrawEnd[slot][std::size_t(column)] = end;
                }
            };
            for (std::size_t band = 0; band < bands; ++band) {
                const double topWas = before.top[band][std::size_t(column)];
                const double topIs = after.top[band][std::size_t(column)];
                const double bottomWas = before.bottom[band][std::size_t(column)];
                const double bottomIs = after.bottom[band][std::size_t(column)];
                if (fresh) {
                    add(2 * band, topIs, bottomIs, lit[band]);
                } else if (before.light[band] != after.light[band]) {
                    add(2 * band, std::min(topWas, topIs), std::max(bottomWas, bottomIs), lit[band]);
                } else {
                    if (topWas != topIs)
                        add(2 * band, std::min(topWas, topIs), std::max(topWas, topIs), lit[band]);
                    if (bottomWas != bottomIs)
                        add(2 * band + 1, std::min(bottomWas, bottomIs), std::max(bottomWas, bottomIs),
                            lit[band]);
                }
            }
            redrawColumn(column);
        }
    }

    // Works the rows to redraw of `column` out again, down the column.
    void redrawColumn(int column)
    {
        std::array<std::pair<int, int>, 2 * bands> rows {};
        std::size_t count = 0;
        for (std::size_t slot = 0; slot < 2 * bands; ++slot) {
            const int first = m_redrawFirst[slot][std::size_t(column)];
            const int end = m_redrawEnd[slot][std::size_t(column)];
            if (first < end)
                rows[count++] = {first, end};
        }
        // By first row. The edges come in nearly in order (the curtains hang one below the
        // other): a few moves at most, where a general sort costs a few hundred instructions.
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = i; j > 0 && rows[j].first < rows[j - 1].first; --j)
                std::swap(rows[j], rows[j - 1]);
        for (std::size_t i = 0; i < count;) {
            int from = rows[i].first;
            int to = rows[i].second;
            for (++i; i < count && rows[i].first <= to; ++i)
                to = std::max(to, rows[i].second);
            redraw(column, from, to);
        }
    }

#if defined(__x86_64__) || defined(__i386__)
    // The curtains shown over eight columns, and the rows where each covers them evenly.
    struct Zones
    {
        __m256 top[bands];
        __m256 bottom[bands];
        std::array<int, bands> touchFrom {};
        std::array<int, bands> touchEnd {};
        std::array<int, bands> wholeFrom {};
        std::array<int, bands> wholeEnd {};
    };

    // Eight premultiplied pixels' bytes times each one's `alpha` / 255, rounded as times() rounds.
    __attribute__((target("avx2"))) static __m256i scaledBy8(__m256i pixels, __m256i alpha)
    {
        const __m256i bytes = _mm256_set1_epi32(0xff00ff);
        const __m256i half = _mm256_set1_epi32(0x800080);
        __m256i low = _mm256_mullo_epi32(_mm256_and_si256(pixels, bytes), alpha);
        low = _mm256_add_epi32(_mm256_add_epi32(low, _mm256_and_si256(_mm256_srli_epi32(low, 8), bytes)),
                               half);
        __m256i high = _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), bytes), alpha);
        high = _mm256_add_epi32(_mm256_add_epi32(high, _mm256_and_si256(_mm256_srli_epi32(high, 8), bytes)),
                                half);
        return _mm256_or_si256(_mm256_and_si256(high, _mm256_set1_epi32(int(0xff00ff00))),
                               _mm256_and_si256(_mm256_srli_epi32(low, 8), bytes));
    }
    __attribute__((target("avx2"))) static __m256i overBy8(__m256i source, __m256i below)
    {
        const __m256i left = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
        return _mm256_add_epi32(source, scaledBy8(below, left));
    }
    // The least and the greatest of eight values.
    __attribute__((target("avx2"))) static float leastOf8(__m256 values)
    {
        values = _mm256_min_ps(values, _mm256_permute2f128_ps(values, values, 1));
        values = _mm256_min_ps(values, _mm256_shuffle_ps(values, values, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm256_cvtss_f32(
            _mm256_min_ps(values, _mm256_shuffle_ps(values, values, _MM_SHUFFLE(2, 3, 0, 1))));
    }
    __attribute__((target("avx2"))) static float greatestOf8(__m256 values)
    {
        values = _mm256_max_ps(values, _mm256_permute2f128_ps(values, values, 1));
        values = _mm256_max_ps(values, _mm256_shuffle_ps(values, values, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm256_cvtss_f32(
            _mm256_max_ps(values, _mm256_shuffle_ps(values, values, _MM_SHUFFLE(2, 3, 0, 1))));
    }

    __attribute__((target("avx2"))) static int leastOf8(__m256i values)
    {
        values = _mm256_min_epi32(values, _mm256_permute2x128_si256(values, values, 1));
        values = _mm256_min_epi32(values, _mm256_shuffle_epi32(values, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm256_cvtsi256_si32(
            _mm256_min_epi32(values, _mm256_shuffle_epi32(values, _MM_SHUFFLE(2, 3, 0, 1))));
    }
    __attribute__((target("avx2"))) static int greatestOf8(__m256i values)
    {
        values = _mm256_max_epi32(values, _mm256_permute2x128_si256(values, values, 1));
        values = _mm256_max_epi32(values, _mm256_shuffle_epi32(values, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm256_cvtsi256_si32(
            _mm256_max_epi32(values, _mm256_shuffle_epi32(values, _MM_SHUFFLE(2, 3, 0, 1))));
    }

    // The eight columns from `column`: per band, the rows between where each edge was and where it
    // is, or all its rows at either moment when its light changed, as bringTo() takes them.
    __attribute__((target("avx2"))) void redrawBy8(int column, bool fresh,
                                                   const std::array<std::pair<int, int>, bands>& lit)
    {
        // Per band: above `touchFrom` and from `touchEnd` on it covers none of the eight pixels of a
        // row, and from `wholeFrom` to `wholeEnd` all of them whole.
        Zones zones;
        for (std::size_t band = 0; band < bands; ++band) {
            zones.top[band] = _mm256_loadu_ps(m_shown.top[band].data() + column);
            zones.bottom[band] = _mm256_loadu_ps(m_shown.bottom[band].data() + column);
            zones.touchFrom[band] = int(leastOf8(_mm256_floor_ps(zones.top[band])));
            zones.touchEnd[band] = int(greatestOf8(_mm256_ceil_ps(zones.bottom[band])));
            zones.wholeFrom[band] = int(greatestOf8(_mm256_ceil_ps(zones.top[band])));
            zones.wholeEnd[band] = int(leastOf8(_mm256_floor_ps(zones.bottom[band])));
        }
        const int height = int(m_plain.size());
        for (std::size_t band = 0; band < bands; ++band) {
            const __m256 topIs = zones.top[band];
            const __m256 bottomIs = zones.bottom[band];
            const __m256 topWas = _mm256_loadu_ps(m_next.top[band].data() + column);
            const __m256 bottomWas = _mm256_loadu_ps(m_next.bottom[band].data() + column);
            // The rows [first, end) from the row of `from` to that of `to`, within the lit rows.
            const auto rows = [&](__m256 from, __m256 to, __m256 moved) __attribute__((target("avx2")))
            {
                __m256i first = _mm256_max_epi32(_mm256_set1_epi32(std::max(0, lit[band].first)),
                                                 _mm256_cvtps_epi32(_mm256_floor_ps(from)));
                __m256i end = _mm256_min_epi32(
                    _mm256_set1_epi32(std::min(height, lit[band].second)),
                    _mm256_add_epi32(_mm256_cvtps_epi32(_mm256_floor_ps(to)), _mm256_set1_epi32(1)));
                // Where nothing moved, none.
                end = _mm256_and_si256(end, _mm256_castps_si256(moved));
                redrawRowsBy8(column, first, end, zones);
            };
            const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
            if (fresh) {
                rows(topIs, bottomIs, all);
            } else if (m_next.light[band] != m_shown.light[band]) {
                rows(_mm256_min_ps(topWas, topIs), _mm256_max_ps(bottomWas, bottomIs), all);
            } else {
                rows(_mm256_min_ps(topWas, topIs), _mm256_max_ps(topWas, topIs),
                     _mm256_cmp_ps(topWas, topIs, _CMP_NEQ_UQ));
                rows(_mm256_min_ps(bottomWas, bottomIs), _mm256_max_ps(bottomWas, bottomIs),
                     _mm256_cmp_ps(bottomWas, bottomIs, _CMP_NEQ_UQ));
            }
        }
    }

    // The rows [first, end) of each of the eight columns from `column`, row by row. Where each band
    // covers all eight pixels whole or not at all, and the sky under them is plain, they take the
    // row's table entry for that set of bands; other rows are mixed eight at a time as mix() mixes one.
    __attribute__((target("avx2"))) void redrawRowsBy8(int column, __m256i first, __m256i end,
                                                       const Zones& zones)
    {
        const __m256i some = _mm256_cmpgt_epi32(end, first);
        if (_mm256_testz_si256(some, some))
            return;
        const int from
            = leastOf8(_mm256_blendv_epi8(_mm256_set1_epi32(std::numeric_limits<int>::max()), first, some));
        const int to = greatestOf8(_mm256_and_si256(end, some));
        const __m256* top = zones.top;
        const __m256* bottom = zones.bottom;
        const auto& touchFrom = zones.touchFrom;
        const auto& touchEnd = zones.touchEnd;
        const auto& wholeFrom = zones.wholeFrom;
        const auto& wholeEnd = zones.wholeEnd;
        // The rows every lane wants.
        const int allFrom = greatestOf8(first);
        const int allEnd = leastOf8(end);
        for (int y = from; y < to;) {
            // What the bands cover stays the same down to `until`.
            int until = to;
            int set = 0;
            unsigned touching = 0;
            bool even = y < m_hillTop;
            if (even)
                until = std::min(until, m_hillTop);
            for (std::size_t band = 0; band < bands; ++band) {
                for (const int edge : {touchFrom[band], wholeFrom[band], wholeEnd[band], touchEnd[band]})
                    if (edge > y)
                        until = std::min(until, edge);
                if (y < touchFrom[band] || y >= touchEnd[band])
                    continue;
                touching |= 1u << band;
                if (y >= wholeFrom[band] && y < wholeEnd[band])
                    set |= 1 << band;
                else
                    even = false;
            }
            const bool all = y >= allFrom && y < allEnd;
            until = std::min(until, all ? allEnd : y < allFrom ? allFrom : to);
            for (; y < until; ++y)
                redrawRowBy8(column, y, first, end, top, bottom, all, even, set, touching);
        }
    }

    // Row `y` of redrawBy8(): every lane wanted or those between `first` and `end`; when `even`, the
    // bands in `set` cover the eight pixels whole and the others not at all.
    __attribute__((target("avx2"))) void redrawRowBy8(int column, int y, __m256i first, __m256i end,
                                                      const __m256* top, const __m256* bottom, bool all,
                                                      bool even, int set, unsigned touching)
    {
        const __m256i row = _mm256_set1_epi32(y);
        // first <= y < end
        const __m256i wanted = all
            ? _mm256_set1_epi32(-1)
            : _mm256_andnot_si256(_mm256_cmpgt_epi32(first, row), _mm256_cmpgt_epi32(end, row));
        if (!all && _mm256_testz_si256(wanted, wanted))
            return;
        const std::size_t at = std::size_t(y) * m_stride + std::size_t(column);
        auto* out = reinterpret_cast<__m256i*>(m_pixels + at);
        const __m256i sky = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_skyPixels + at));
        if (even) {
            const __m256i plain = _mm256_cmpeq_epi32(sky, _mm256_set1_epi32(int(m_plain[std::size_t(y)])));
            if (_mm256_testc_si256(plain, wanted)) {
                const __m256i mixed
                    = _mm256_set1_epi32(int(m_mixed[(std::size_t(y) << bands) | std::size_t(set)]));
                _mm256_storeu_si256(out,
                                    all ? mixed : _mm256_blendv_epi8(_mm256_loadu_si256(out), mixed, wanted));
                return;
            }
        }
        const __m256 none = _mm256_setzero_ps();
        const __m256 whole = _mm256_set1_ps(1);
        const __m256 shades = _mm256_set1_ps(255);
        const __m256 rounding = _mm256_set1_ps(0.5f);
        const __m256 upper = _mm256_set1_ps(float(y));
        const __m256 lower = _mm256_set1_ps(float(y + 1));
        __m256i pixel = sky;
        for (; touching != 0; touching &= touching - 1) {
            const auto band = std::size_t(std::countr_zero(touching));
            // As mix(): a band over as much as it covers of the row, whole from 1 on.
            const __m256 covered
                = _mm256_sub_ps(_mm256_min_ps(lower, bottom[band]), _mm256_max_ps(upper, top[band]));
            const __m256 part = _mm256_min_ps(_mm256_max_ps(covered, none), whole);
            const __m256 light = _mm256_mul_ps(_mm256_set1_ps(m_light[band][std::size_t(y)]), part);
            const __m256i alpha = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(light, shades), rounding));
            pixel = overBy8(scaledBy8(_mm256_set1_epi32(int(colours[band])), alpha), pixel);
        }
        if (y >= m_hillTop)
            pixel = overBy8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_hillPixels + at)), pixel);
        _mm256_storeu_si256(out, all ? pixel : _mm256_blendv_epi8(_mm256_loadu_si256(out), pixel, wanted));
    }
#endif

    quint32 m_seed;
    Clicks m_clicks;
    // The picture of the frame at m_pictureAt, the sky and hills under it.
    QImage m_picture;
    QSize m_pictureSize;
    double m_pictureAt = -1;
    QImage m_sky;
    QImage m_hills;
    int m_hillTop = 0;
    std::size_t m_stride = 0;
    quint32* m_pixels = nullptr;
    const quint32* m_skyPixels = nullptr;
    const quint32* m_hillPixels = nullptr;
    // Per row: the sky without stars, each band's alpha and colour over a whole pixel, and the plain
    // sky under each set of bands.
    std::vector<quint32> m_plain;
    std::array<std::vector<float>, bands> m_light;
    std::array<std::vector<quint32>, bands> m_full;
    std::vector<quint32> m_mixed;
    // Each band's colour at every alpha.
    std::array<std::array<quint32, 256>, bands> m_tints = [] {
        std::array<std::array<quint32, 256>, bands> tints {};
        for (std::size_t band = 0; band < bands; ++band)
            for (quint32 alpha = 0; alpha < 256; ++alpha)
                tints[band][alpha] = times(colours[band], alpha);
        return tints;
    }();
    // The rows of the pixels of stars, column after column, and where each column's start.
    std::vector<int> m_starRows;
    std::vector<std::size_t> m_starsFrom;
    // The curtains in the picture, and those being worked out.
    Curtains m_shown;
    Curtains m_next;
    std::array<Steps, 2> m_steps;
    std::size_t m_stepsOlder = 0;
    // Per column, the rows [first, end) of each band's top edge and bottom edge to work out again.
    std::array<std::vector<int>, 2 * bands> m_redrawFirst;
    std::array<std::vector<int>, 2 * bands> m_redrawEnd;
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
        const QRectF area = paintedArea(painter, size);
        painter.setRenderHint(QPainter::Antialiasing);
        QList<QPointF> at;
        for (const Node& node : m_nodes)
            at.append(place(node, size, t));
        m_clicks.forget(t, 2.4);
        QList<int> pinged;
        for (const Clicks::Click& click : std::as_const(m_clicks.list))
            pinged.append(nearest(click.at, size, click.time));
        bringLinksTo(size, at, pinged);
        painter.drawImage(area, m_links, area);
        const QRectF reach = area.adjusted(-4, -4, 4, 4);
        painter.setPen(Qt::NoPen);
        for (int e = 0; e < m_edges.size(); ++e) {
            const QPointF dot = packet(e, at, t);
            if (!reach.contains(dot))
                continue;
            // To a sixteenth of a pixel: a picture for each place within a pixel, made when first shown.
            const int x = floorToInt(dot.x() * packetSteps + 0.5);
            const int y = floorToInt(dot.y() * packetSteps + 0.5);
            const int inX = x & (packetSteps - 1);
            const int inY = y & (packetSteps - 1);
            painter.drawImage(
                QPoint((x - inX) / packetSteps - packetReach, (y - inY) / packetSteps - packetReach),
                packetPicture(hot(pinged, m_edges[e]), inX, inY));
        }
        for (int i = 0; i < m_clicks.list.size(); ++i) {
            const double age = t - m_clicks.list[i].time;
            painter.setBrush(Qt::NoBrush);
            for (int ring = 0; ring < 3; ++ring) {
                const double r = (age - ring * 0.35) * 140;
                const QPointF centre = at[pinged[i]];
                // A ring meets the piece only where its circle crosses it: not a piece well inside it.
                const double inside = 0.7 * (r - 2);
                if (r <= 0
                    || !area.intersects(QRectF(centre - QPointF(r + 2, r + 2), QSizeF(2 * r + 4, 2 * r + 4)))
                    || QRectF(centre - QPointF(inside, inside), QSizeF(2 * inside, 2 * inside))
                           .contains(area))
                    continue;
                painter.setPen(QPen(faded(QColor(0x5c, 0xff, 0x9d), std::max(0.0, 0.8 - age / 2.4)), 2));
                painter.drawEllipse(centre, r, r);
            }
        }
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        for (int i = 0; i < m_nodes.size(); ++i) {
            if (!area.intersects(nodeBounds(i, at[i])))
                continue;
            const bool core = i < 2;
            const double r = core ? 10 : 7;
            // Devices stand on whole pixels: their circle is a picture drawn once.
            const QImage& device = core ? m_coreDevice : m_device;
            painter.drawImage(at[i] - QPointF(device.width() / 2, device.height() / 2), device);
            painter.drawImage(at[i] + QPointF(r + 4 - labelMargin, -r - 12 - labelMargin),
                              labelPicture(i, font));
        }
    }

    int pieceHeight() const override { return smallPieces; }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 2.4); }

    QRegion changed(QSize size, double from, double to, const QDateTime&, const QDateTime&) override
    {
        // Devices drift a whole pixel at a time, so their links and names change only now and then;
        // the packets move every frame.
        DirtyTiles tiles(size);
        QList<QPointF> before;
        QList<QPointF> after;
        for (const Node& node : m_nodes) {
            before.append(place(node, size, from));
            after.append(place(node, size, to));
        }
        const QList<int> pingedBefore = pingedAt(size, from);
        const QList<int> pingedAfter = pingedAt(size, to);
        for (int e = 0; e < m_edges.size(); ++e) {
            for (const auto& [at, t] : {std::pair {&before, from}, std::pair {&after, to}}) {
                const QPointF dot = packet(e, *at, t);
                tiles.add(QRectF(dot - QPointF(5, 5), QSizeF(10, 10)));
            }
        }
        addMovedLinks(tiles, before, after, pingedBefore, pingedAfter);
        for (int i = 0; i < m_nodes.size(); ++i) {
            if (before[i] == after[i])
                continue;
            for (const QPointF& at : {before[i], after[i]})
                tiles.add(nodeBounds(i, at));
        }
        for (const auto& [pinged, t] : {std::pair {&pingedBefore, from}, std::pair {&pingedAfter, to}}) {
            int i = 0;
            m_clicks.playingAt(t, 2.4, [&, pinged = pinged, t = t](const Clicks::Click& click, double age) {
                const QPointF centre = place(m_nodes[(*pinged)[i++]], size, t);
                const double reach = age * 140 + 3;
                tiles.add(QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
                Q_UNUSED(click);
            });
        }
        return tiles.region();
    }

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

    static bool hot(const QList<int>& pinged, const Edge& edge)
    {
        return pinged.contains(edge.from) || pinged.contains(edge.to);
    }

    // The links whose ends moved or whose light changed, where they were and where they are.
    void addMovedLinks(DirtyTiles& tiles, const QList<QPointF>& before, const QList<QPointF>& after,
                       const QList<int>& pingedBefore, const QList<int>& pingedAfter) const
    {
        for (const Edge& edge : m_edges) {
            if (before[edge.from] == after[edge.from] && before[edge.to] == after[edge.to]
                && hot(pingedBefore, edge) == hot(pingedAfter, edge))
                continue;
            tiles.addLine(before[edge.from], before[edge.to], 3);
            tiles.addLine(after[edge.from], after[edge.to], 3);
        }
    }

    // Brings the picture of the backdrop and the links to devices at `at`, those of `pinged` lit:
    // only where a link moved or changed its light. Packets run every frame and links seldom move,
    // and a smoothed line costs far more than copying its pixels.
    void bringLinksTo(QSize size, const QList<QPointF>& at, const QList<int>& pinged)
    {
        DirtyTiles tiles(size);
        if (size != m_linksSize || m_links.isNull()) {
            m_linksSize = size;
            m_links = QImage(size.expandedTo({1, 1}), QImage::Format_RGB32);
            tiles.addAll();
        } else if (at == m_linksAt && pinged == m_linksPinged) {
            return;
        } else {
            addMovedLinks(tiles, m_linksAt, at, m_linksPinged, pinged);
        }
        m_linksAt = at;
        m_linksPinged = pinged;
        // A smoothed line drawn under a clip can differ by a shade from the same line under another:
        // the picture is drawn in cells of a fixed grid, each under its own clip, whatever changed.
        const int columns = (size.width() + linkCell.width() - 1) / linkCell.width();
        const int rows = (size.height() + linkCell.height() - 1) / linkCell.height();
        std::vector<char> marked(std::size_t(std::max(0, columns * rows)), 0);
        for (const QRect& rect : tiles.region())
            for (int row = rect.top() / linkCell.height(); row <= rect.bottom() / linkCell.height(); ++row)
                for (int column = rect.left() / linkCell.width(); column <= rect.right() / linkCell.width();
                     ++column)
                    marked[std::size_t(row * columns + column)] = 1;
        QPainter painter(&m_links);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                if (!marked[std::size_t(row * columns + column)])
                    continue;
                const QRect cell(QPoint(column * linkCell.width(), row * linkCell.height()), linkCell);
                painter.setClipRect(cell);
                drawLinks(painter, cell, at, pinged);
            }
    }

    // The backdrop and the links over `area`.
    void drawLinks(QPainter& painter, const QRectF& area, const QList<QPointF>& at,
                   const QList<int>& pinged) const
    {
        painter.fillRect(area, backdrop);
        // Links are cut to a little beyond the piece: the pixels in it come from the same edges.
        const QRectF reach = area.adjusted(-4, -4, 4, 4);
        // A smoothed line is about two spans per pixel of its length: each is drawn in parts of a
        // few pixels, flat-ended (its ends lie under the devices).
        QList<QLineF> plain;
        QList<QLineF> lit;
        for (const Edge& edge : m_edges) {
            const QLineF link(at[edge.from], at[edge.to]);
            const auto inside = clipped(link, reach);
            if (!inside)
                continue;
            QList<QLineF>& lines = hot(pinged, edge) ? lit : plain;
            // Parts fixed along the whole link, so that every piece draws the same ones.
            const int parts = std::max(1, int(std::ceil(link.length() / 24)));
            const double from = link.dx() != 0
                ? (inside->x1() - link.x1()) / link.dx()
                : (inside->y1() - link.y1()) / (link.dy() != 0 ? link.dy() : 1);
            const double to = link.dx() != 0 ? (inside->x2() - link.x1()) / link.dx()
                                             : (inside->y2() - link.y1()) / (link.dy() != 0 ? link.dy() : 1);
            const int first = std::clamp(int(std::floor(std::min(from, to) * parts)), 0, parts - 1);
            const int last = std::clamp(int(std::ceil(std::max(from, to) * parts)), first + 1, parts);
            for (int part = first; part < last; ++part)
                lines.append(
                    QLineF(link.pointAt(double(part) / parts), link.pointAt(double(part + 1) / parts)));
        }
        painter.setPen(QPen(faded(QColor(0x3a, 0xa0, 0xff), 0.28), 1.5, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(plain);
        painter.setPen(QPen(faded(QColor(0x5c, 0xff, 0x9d), 0.8), 2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(lit);
    }

    // On whole pixels: a device drifts a few pixels a second, and a link that moved by a fraction
    // would change every frame.
    QPointF place(const Node& node, QSize size, double t) const
    {
        return QPointF(std::round(node.at.x() * size.width() + 7 * std::sin(t * 0.3 + node.phase)),
                       std::round(node.at.y() * size.height() + 7 * std::cos(t * 0.27 + node.phase)));
    }

    QPointF packet(int e, const QList<QPointF>& at, double t) const
    {
        const Edge& edge = m_edges[e];
        double f = fraction(edge.offset + t * edge.speed);
        if (e % 2)
            f = 1 - f;
        return at[edge.from] + (at[edge.to] - at[edge.from]) * f;
    }

    // The device's circle and its name.
    QRectF nodeBounds(int i, QPointF at) const
    {
        const double r = i < 2 ? 10 : 7;
        const QRectF circle(at - QPointF(r + 2, r + 2), QSizeF(2 * r + 4, 2 * r + 4));
        // Room for the name at 12 pixels in any font.
        const QSizeF text(10.0 * m_nodes[i].label.text().size() + 10, 20);
        const QRectF name(at + QPointF(r + 4, -r - 12), text);
        return circle.united(name.adjusted(-2, -2, 2, 2));
    }

    // The device each click playing at `t` pinged, in the order of the clicks.
    QList<int> pingedAt(QSize size, double t) const
    {
        QList<int> pinged;
        m_clicks.playingAt(t, 2.4, [&](const Clicks::Click& click, double) {
            pinged.append(nearest(click.at, size, click.time));
        });
        return pinged;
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

    // A device's name is a picture made once per font, with room around it for the glyphs' smoothing:
    // laid out and drawn each time it cost more than the links.
    static constexpr int labelMargin = 4;

    const QImage& labelPicture(int i, const QFont& font)
    {
        if (m_labelFont != font || m_labels.size() != std::size_t(m_nodes.size())) {
            m_labelFont = font;
            m_labels.assign(std::size_t(m_nodes.size()), QImage());
        }
        QImage& picture = m_labels[std::size_t(i)];
        if (picture.isNull()) {
            const QStaticText& label = m_nodes[i].label;
            const QFontMetrics metrics(font);
            picture = QImage(metrics.horizontalAdvance(label.text()) + 2 * labelMargin,
                             metrics.height() + 2 * labelMargin, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(faded(Qt::white, 0.55));
            painter.drawStaticText(QPointF(labelMargin, labelMargin), label);
        }
        return picture;
    }

    // A packet's dot is a picture: as a smoothed shape each costs as much as a link.
    static constexpr int packetSteps = 16;
    static constexpr int packetReach = 5;

    // The dot of a packet (lit or not) whose centre lies `x` and `y` sixteenths of a pixel into the
    // pixel at packetReach, packetReach of its picture.
    const QImage& packetPicture(bool lit, int x, int y)
    {
        QImage& picture = m_packets[std::size_t(lit)][std::size_t(y * packetSteps + x)];
        if (picture.isNull()) {
            picture = QImage(2 * packetReach, 2 * packetReach, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(lit ? QColor(0x9d, 0xff, 0xc4) : QColor(0x7f, 0xd1, 0xff));
            painter.drawEllipse(
                QPointF(packetReach + double(x) / packetSteps, packetReach + double(y) / packetSteps), 3, 3);
        }
        return picture;
    }

    // A device's circle, its centre in the middle of a pixel grid line crossing.
    static QImage devicePicture(double r)
    {
        const int side = 2 * int(std::ceil(r + 2));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x4f, 0xb3, 0xff), 2));
        painter.setBrush(QColor(0x0d, 0x22, 0x33));
        painter.drawEllipse(QPointF(side / 2, side / 2), r, r);
        return image;
    }

    QList<Node> m_nodes;
    QList<Edge> m_edges;
    Clicks m_clicks;
    // The backdrop and links for devices at m_linksAt, those of m_linksPinged lit.
    static constexpr QSize linkCell {256, smallPieces};
    QImage m_links;
    std::array<std::array<QImage, packetSteps * packetSteps>, 2> m_packets;
    QFont m_labelFont;
    std::vector<QImage> m_labels;
    QSize m_linksSize;
    QList<QPointF> m_linksAt;
    QList<int> m_linksPinged;
    QImage m_coreDevice = devicePicture(10);
    QImage m_device = devicePicture(7);
};

#if defined(__x86_64__) || defined(__i386__)
// 8 pixels at a time where the processor has AVX2; the groups of 4 and single pixels left over, as
// without it.
__attribute__((target("avx2"))) int addLightBy8(quint32* pixels, const quint32* light, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        const __m256i added = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(light + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_adds_epu8(below, added));
    }
    return i;
}
#endif

// Adds `light` to `pixels` channel by channel, each at most 255: the raster engine's Plus.
void addLight(quint32* pixels, const quint32* light, int count)
{
    int i = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = cpuHasAvx2();
    if (avx2)
        i = addLightBy8(pixels, light, count);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i added = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_adds_epu8(below, added));
    }
#endif
    for (; i < count; ++i) {
        quint32 sum = 0;
        for (int shift = 0; shift < 32; shift += 8)
            sum |= quint32(std::min(255u, ((pixels[i] >> shift) & 0xff) + ((light[i] >> shift) & 0xff)))
                << shift;
        pixels[i] = sum;
    }
}

// Warm glowing blobs rising and sinking; a click lets a small blob bubble up.
//
// The glass and the blobs are one picture kept from frame to frame: a frame lays the glass again and
// adds the blobs only over the tiles they left or reached, and the pieces copy from it. Drawn piece by
// piece, the raster engine blended the glass (a picture with transparency) and added each blob under
// every piece's clip again.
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
        for (int i = 0; i < blobCount; ++i)
            m_blobs.append({uniform(random, 0.08, 0.92),
                            int(random.bounded(quint32(m_sprites.size() - 2))) + 2,
                            uniform(random, 0.07, 0.17), uniform(random, 0, 2 * pi)});
    }

    void paint(QPainter& painter, QSize size, double t, const QDateTime&) override
    {
        const QRectF area = paintedArea(painter, size);
        bringTo(size, t);
        painter.drawImage(area, m_picture, area);
        m_clicks.forget(t, 6);
        if (m_clicks.list.isEmpty())
            return;
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const QPointF corner = risingCorner(click, age);
            if (!area.intersects(QRectF(corner, m_sprites.at(0).image.size())))
                continue;
            painter.setOpacity(std::max(0.0, 1 - age / 6));
            painter.drawImage(corner, m_sprites.at(0).image);
            painter.setOpacity(1);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 6); }
    int pieceHeight() const override { return smallPieces; }

    QRegion changed(QSize size, double from, double to, const QDateTime&, const QDateTime&) override
    {
        DirtyTiles tiles(size);
        // A blob's glow fades out at its radius: the corners of its picture never change. Its disc
        // (2 px wider for the smoothing) is marked in bands of two tile rows, each band one
        // rectangle: tile row by tile row, the disc would make almost twice the rectangles for 5 %
        // less area, and each rectangle is a request to the window system and a piece to draw.
        const auto disc = [&](QPointF corner, const QImage& sprite) {
            const double radius = sprite.width() / 2.0;
            tiles.addDisc(corner + QPointF(radius, radius), radius + 2, discRows);
        };
        addBlobMoves(tiles, size, from, to);
        for (const double t : {from, to}) {
            m_clicks.playingAt(t, 6, [&](const Clicks::Click& click, double age) {
                disc(risingCorner(click, age), m_sprites.at(0).image);
            });
        }
        // The picture is brought to `to` over the same tiles, most often from `from`.
        m_changed = {size, from, to, tiles.region()};
        return m_changed.region;
    }

private:
    // Tile rows in a band of a blob's marked disc.
    static constexpr int discRows = 2;
    static constexpr int blobCount = 9;

    struct Blob
    {
        double x;
        int sprite;
        double speed, phase;
    };

    // A blob's picture and, per row, the columns [first, end) where it adds any light.
    struct Sprite
    {
        QImage image;
        std::vector<std::pair<int, int>> lit;
    };

    // The pixel a blob's picture is laid from: where the raster engine lays a picture drawn at a
    // point between pixels.
    QPoint blobPixel(const Blob& blob, QSize size, double t) const
    {
        const QPointF corner = blobCorner(blob, size.width(), size.height(), t);
        return QPoint(qRound(corner.x()), qRound(corner.y()));
    }

    // The discs of the blobs between `from` and `to`. The picture is the glass and each blob's light
    // added (the sums, capped, in any order): a blob laid from the same pixel at both adds the same
    // light, and slow ones stay on a pixel for several frames.
    void addBlobMoves(DirtyTiles& tiles, QSize size, double from, double to) const
    {
        for (const Blob& blob : m_blobs) {
            if (blobPixel(blob, size, from) == blobPixel(blob, size, to))
                continue;
            const double radius = m_sprites.at(blob.sprite).image.width() / 2.0;
            for (const double at : {from, to})
                tiles.addDisc(blobCorner(blob, size.width(), size.height(), at) + QPointF(radius, radius),
                              radius + 2, discRows);
        }
    }

    QPointF blobCorner(const Blob& blob, double w, double h, double t) const
    {
        const double r = m_sprites.at(blob.sprite).image.width() / 2.0;
        const double x = blob.x * w + 40 * std::sin(t * 0.21 + blob.phase);
        const double y = h / 2 + (h / 2 - r * 0.5) * std::sin(t * blob.speed + blob.phase);
        return QPointF(x - r, y - r);
    }

    // The small blob a click let rise, `age` seconds on.
    QPointF risingCorner(const Clicks::Click& click, double age) const
    {
        const QImage& image = m_sprites.at(0).image;
        return click.at + QPointF(-image.width() / 2.0, -image.height() / 2.0 - age * 45);
    }

    static Sprite sprite(int radius, const QColor& colour)
    {
        Sprite made {QImage(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied), {}};
        made.image.fill(Qt::transparent);
        QPainter painter(&made.image);
        QRadialGradient glow(QPointF(radius, radius), radius);
        glow.setColorAt(0, faded(colour.lighter(130), 0.95));
        glow.setColorAt(0.45, faded(colour, 0.75));
        glow.setColorAt(0.7, faded(colour.darker(150), 0.25));
        glow.setColorAt(1, faded(colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(radius, radius), radius, radius);
        painter.end();
        for (int y = 0; y < made.image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(made.image.constScanLine(y));
            int first = 0;
            int end = made.image.width();
            while (first < end && row[first] == 0)
                ++first;
            while (end > first && row[end - 1] == 0)
                --end;
            made.lit.emplace_back(first, end);
        }
        return made;
    }

    // The glass, drawn once per size, opaque: the picture's tiles start as a plain copy of it.
    void start(QSize size)
    {
        m_pictureSize = size;
        const QSize pixels = size.expandedTo({1, 1});
        m_glass = shaded(pixels, size.height(), QColor(0x16, 0x05, 0x14), QColor(0x3a, 0x0a, 0x1a));
        m_picture = QImage(pixels, QImage::Format_RGB32);
    }

    // Brings the picture to the frame at `t`: the glass and every blob over the tiles any blob left
    // or reached since the picture's frame.
    void bringTo(QSize size, double t)
    {
        QRegion region;
        if (size != m_pictureSize || m_picture.isNull()) {
            start(size);
            region = QRect(QPoint(0, 0), m_picture.size());
        } else if (t == m_pictureAt) {
            return;
        } else if (m_changed.size == size && m_changed.from == m_pictureAt && m_changed.to == t) {
            region = m_changed.region;
        } else {
            DirtyTiles tiles(size);
            addBlobMoves(tiles, size, m_pictureAt, t);
            region = tiles.region();
        }
        m_pictureAt = t;
        std::array<QPoint, blobCount> corners {};
        for (int i = 0; i < blobCount; ++i)
            corners[std::size_t(i)] = blobPixel(m_blobs.at(i), size, t);
        const std::size_t stride = std::size_t(m_picture.bytesPerLine()) / sizeof(quint32);
        quint32* pixels = reinterpret_cast<quint32*>(m_picture.bits());
        const auto* glass = reinterpret_cast<const quint32*>(m_glass.constBits());
        for (const QRect& rect : region) {
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                std::copy_n(glass + std::size_t(y) * stride + std::size_t(rect.left()), rect.width(),
                            pixels + std::size_t(y) * stride + std::size_t(rect.left()));
            for (int i = 0; i < blobCount; ++i) {
                const Sprite& sprite = m_sprites.at(m_blobs.at(i).sprite);
                const QPoint corner = corners[std::size_t(i)];
                const QRect over = rect & QRect(corner, sprite.image.size());
                for (int y = over.top(); y <= over.bottom(); ++y) {
                    const auto [first, end] = sprite.lit[std::size_t(y - corner.y())];
                    const int left = std::max(over.left(), corner.x() + first);
                    const int right = std::min(over.right() + 1, corner.x() + end);
                    if (left < right)
                        addLight(pixels + std::size_t(y) * stride + std::size_t(left),
                                 reinterpret_cast<const quint32*>(sprite.image.constScanLine(y - corner.y()))
                                     + (left - corner.x()),
                                 right - left);
                }
            }
        }
    }

    QList<Sprite> m_sprites;
    QList<Blob> m_blobs;
    Clicks m_clicks;
    // The glass with the blobs of the frame at m_pictureAt, and the glass alone.
    QImage m_picture;
    QImage m_glass;
    QSize m_pictureSize;
    double m_pictureAt = -1;
    // The last changed region asked for, between which frames.
    struct Changed
    {
        QSize size;
        double from = -1;
        double to = -1;
        QRegion region;
    } m_changed;
};

// A large clock face with the time of day and the date under it.
class ClockFace final : public Scene
{
public:
    void paint(QPainter& painter, QSize size, double t, const QDateTime& now) override
    {
        const QPointF centre = faceCentre(size);
        const double radius = faceRadius(size);
        const QRectF area = paintedArea(painter, size);
        painter.drawPixmap(area, m_face.get(size, [this](QPainter& p, QSize s) { drawFace(p, s); }), area);
        painter.setRenderHint(QPainter::Antialiasing);
        const Moment& moment = momentAt(size, now);
        const QDateTime& local = moment.local;
        const QTime time = local.time();
        for (const Hand& hand : moment.hands) {
            // Cut beyond the piece by more than the round cap's reach: the cut ends leave its pixels
            // alone, and the raster engine works out only the part of a long hand near the piece.
            const double reach = hand.width / 2 + 2;
            const auto part = clipped(hand.line, area.adjusted(-reach, -reach, reach, reach));
            if (!part)
                continue;
            painter.setPen(QPen(hand.colour, hand.width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(*part);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x9f, 0x0a));
        const double dot = radius * 0.035;
        if (area.intersects(QRectF(centre - QPointF(dot + 1, dot + 1), QSizeF(2 * dot + 2, 2 * dot + 2))))
            painter.drawEllipse(centre, dot, dot);

        m_clicks.forget(t, 1.2);
        painter.setBrush(Qt::NoBrush);
        for (const Clicks::Click& click : std::as_const(m_clicks.list)) {
            const double age = t - click.time;
            const double ring = radius * (1 + age * 0.12);
            // A piece well inside the ring or outside its bounds has none of it.
            const double inside = 0.7 * (ring - 2);
            if (!area.intersects(
                    QRectF(centre - QPointF(ring + 2, ring + 2), QSizeF(2 * ring + 4, 2 * ring + 4)))
                || QRectF(centre - QPointF(inside, inside), QSizeF(2 * inside, 2 * inside)).contains(area))
                continue;
            painter.setPen(QPen(faded(QColor(0xff, 0x9f, 0x0a), 0.8 * (1 - age / 1.2)), 3));
            painter.drawEllipse(centre, ring, ring);
        }

        // The time and the date below the face.
        if (!area.intersects(QRectF(0, centre.y() + radius * 1.05, size.width(), radius * 0.7)))
            return;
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
    }

    void click(QPointF point, QSize, double t) override { m_clicks.add(point, t, 1.2); }
    int pieceHeight() const override { return smallPieces; }

    // The hands where they were at the last frame and where they are now, the time and date when
    // they changed, the ring of a click.
    QRegion changed(QSize size, double from, double to, const QDateTime& shownAt,
                    const QDateTime& nowAt) override
    {
        const Moment before = momentAt(size, shownAt);
        const Moment& after = momentAt(size, nowAt);
        const QDateTime& previous = before.local;
        const QDateTime& now = after.local;
        DirtyTiles tiles(size);
        const QPointF centre = faceCentre(size);
        const double radius = faceRadius(size);
        // A hand that stood still is left as it is: only the second hand moves every frame.
        for (std::size_t i = 0; i < before.hands.size(); ++i) {
            if (before.hands[i].line == after.hands[i].line && before.hands[i].width == after.hands[i].width)
                continue;
            for (const Hand& hand : {before.hands[i], after.hands[i]})
                tiles.addLine(hand.line.p1(), hand.line.p2(), hand.width / 2 + 2);
        }
        // The centre dot lies on every hand.
        tiles.add(QRectF(centre - QPointF(radius * 0.05, radius * 0.05), QSizeF(radius * 0.1, radius * 0.1)));
        // The locale's short time may show seconds.
        if (QLocale().toString(previous.time(), QLocale::ShortFormat)
                != QLocale().toString(now.time(), QLocale::ShortFormat)
            || previous.date() != now.date())
            tiles.add(QRectF(0, centre.y() + radius * 1.05, size.width(), radius * 0.7));
        for (const double t : {from, to})
            m_clicks.playingAt(t, 1.2, [&](const Clicks::Click&, double age) {
                const double reach = radius * (1 + age * 0.12) + 3;
                tiles.add(QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
            });
        return tiles.region();
    }

private:
    struct Hand
    {
        QLineF line;
        double width;
        QColor colour;
    };

    static std::array<Hand, 3> hands(QSize size, const QDateTime& local)
    {
        const QPointF centre = faceCentre(size);
        const double radius = faceRadius(size);
        const QTime time = local.time();
        // The hour and minute hands step with whole seconds (a tenth of a degree at most, less than
        // half a pixel at their tips): between steps they stand still and are not drawn again.
        const double seconds = time.second() + time.msec() / 1000.0;
        const double minutes = time.minute() + time.second() / 60.0;
        const double hours = time.hour() % 12 + minutes / 60;
        const auto hand = [&](double turns, double length, double back, double width, const QColor& colour) {
            const double angle = turns * 2 * pi;
            const QPointF direction(std::sin(angle), -std::cos(angle));
            return Hand {QLineF(centre - direction * back * radius, centre + direction * length * radius),
                         width, colour};
        };
        return {hand(hours / 12, 0.5, 0.08, radius * 0.045, QColor(0xf2, 0xf5, 0xfa)),
                hand(minutes / 60, 0.78, 0.08, radius * 0.03, QColor(0xf2, 0xf5, 0xfa)),
                hand(seconds / 60, 0.88, 0.18, std::max(2.0, radius * 0.01), QColor(0xff, 0x9f, 0x0a))};
    }

    // The time of day of a moment and its hands, kept for the last two moments asked: each piece of
    // a frame asks again, and each conversion to local time looks at the system's time zone file.
    struct Moment
    {
        QDateTime at;
        QSize size;
        QDateTime local;
        std::array<Hand, 3> hands;
    };
    const Moment& momentAt(QSize size, const QDateTime& at)
    {
        for (std::size_t i = 0; i < m_moments.size(); ++i)
            if (m_moments[i].size == size && m_moments[i].at == at && m_moments[i].at.isValid()) {
                m_older = 1 - i;
                return m_moments[i];
            }
        Moment& moment = m_moments[m_older];
        m_older = 1 - m_older;
        moment.at = at;
        moment.size = size;
        moment.local = at.toLocalTime();
        moment.hands = hands(size, moment.local);
        return moment;
    }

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
    std::array<Moment, 2> m_moments;
    std::size_t m_older = 0;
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
