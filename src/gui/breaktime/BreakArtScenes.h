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
    // The whole frame, background included, over a widget of `size`.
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
    // Whether a frame of few changed strips is better drawn one strip at a time: only for a scene
    // that draws little outside each strip (drawing every strip again costs the others more than
    // the raster engine's thread hand-offs it saves).
    virtual bool drawsByStrips() const { return false; }
};

// The scene of an art key, its randomness fixed by `seed`; null for a key that names no art.
std::unique_ptr<Scene> makeScene(const QString& key, quint32 seed);

} // namespace breakart
