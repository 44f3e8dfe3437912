#pragma once

#include <QDateTime>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;

namespace breakart {

// One animation of the break art. A frame is drawn from the time since the art started (`t`, in
// seconds, pauses left out) and, for the clock, from the time of day; what a scene keeps between
// frames is only what it drew once (backgrounds, sprites) and the clicks it reacts to.
class Scene
{
public:
    virtual ~Scene() = default;
    // The whole frame, background included, over a widget of `size`. The painter's pen, brush, font
    // and smoothing may be left changed; anything else changed (opacity, composition, transform,
    // clip) is set back, since the view keeps the painter from one piece of a frame to the next.
    virtual void paint(QPainter& painter, QSize size, double t, const QDateTime& now) = 0;
    // A click at `point` at time `t`.
    virtual void click(QPointF point, QSize size, double t) { }
    // Where the frame at `to` (time of day `toNow`) can differ from the frame at `from` (`fromNow`),
    // clicks' reactions included: the only part drawn again, since a full window at 30 frames a
    // second costs more than most arts themselves. The whole widget by default.
    virtual QRegion changed(QSize size, double from, double to, const QDateTime& fromNow,
                            const QDateTime& toNow)
    {
        return QRect(QPoint(0, 0), size);
    }
    // The tallest piece a frame is drawn in, each piece under a clip of one rectangle, or 0 to draw
    // the whole changed region at once. Under a clip of many rectangles, and for any shape or picture
    // of more than about a hundred scanline spans, Qt's raster engine hands the work to its thread
    // pool and waits: at 30 frames a second the hand-offs cost several times the drawing. A scene
    // that draws in pieces draws only what meets the painter's clip.
    virtual int pieceHeight() const { return 0; }
    // Whether the frame is drawn smoothed. The view sets it once for all pieces: each time smoothing
    // is switched on or off, the raster engine works its clip out again from the window's region.
    virtual bool smooth() const { return true; }
};

// The scene of an art key, its randomness fixed by `seed`; null for a key that names no art.
std::unique_ptr<Scene> makeScene(const QString& key, quint32 seed);

} // namespace breakart
