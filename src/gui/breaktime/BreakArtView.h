#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <memory>

class QPainter;

class WaitScheduler;

namespace breakart {
class Scene;
}

// The animated background of a break: one of the seven art keys of the presets (starfield, code
// rain, fish tank, aurora, network map, lava lamp, clock), drawn with QPainter at 30 frames a second
// on the clock's timer. Every frame is a function of the time since the art started (and, for the
// clock, of the time of day), so the same key and start always draw the same picture. A click gets
// a reaction from the art. Any other key draws plain dark.
//
// `play` restarts only for a new key or a new start; pausing (the window went inactive) stops the
// frame timer, and resuming carries on where the art stopped.
//
// Main thread. The clock outlives the view; its pending frame goes with the view.
class BreakArtView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int framesPerSecond = 30;
    // The tallest band blended at once over the art (the dimming, the sign's card): fewer rows than
    // the raster engine hands to its thread pool.
    static constexpr int blendRows = 64;
    // `rect` cut into bands of at most blendRows rows, top to bottom.
    template<typename Band>
    static void inBlendBands(const QRect& rect, Band&& band)
    {
        for (int top = rect.top(); top <= rect.bottom(); top += blendRows)
            band(QRect(rect.left(), top, rect.width(), std::min(blendRows, rect.bottom() + 1 - top)));
    }
    // The colour behind every art and the plain-dark fallback.
    static constexpr QRgb backdrop = 0xff05070c;

    explicit BreakArtView(WaitScheduler& clock, QWidget* parent = nullptr);
    ~BreakArtView() override;

    static bool isArtKey(const QString& key);

    // Starts the art named by `key`, unless it already plays that key from that start.
    void play(const QString& key, const QDateTime& startedAt);
    // A mouse press on the art at `point` (widget coordinates).
    void click(const QPointF& point);
    void setPaused(bool paused);
    // A black layer at 0.25 over the art, under a sign.
    void setDimmed(bool dimmed);

    // The art being drawn; empty for plain dark.
    QString key() const { return m_key; }
    bool isPaused() const { return m_paused; }
    bool isDimmed() const { return m_dimmed; }
    bool frameTimerRunning() const { return m_frame != 0; }
    // How many times the art started from its beginning.
    int restarts() const { return m_restarts; }
    // Time the art has run, in milliseconds (pauses left out).
    qint64 elapsedMs() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The scene, its ripples and the dimming at `t`, under the painter's clip, whose bounds are
    // `clip`. Pen, brush and smoothing are left as the scene and ripples set them.
    void paintFrame(QPainter& painter, double t, const QRect& clip);
    struct Ripple
    {
        QPointF at;
        double time = 0;
    };

    void scheduleFrame();
    void stopFrames();
    void frame();
    static QRect rippleBounds(const Ripple& ripple);

    WaitScheduler& m_clock;
    std::unique_ptr<breakart::Scene> m_scene;
    QString m_key;
    QDateTime m_startedAt;
    qint64 m_elapsedBefore = 0;
    QDateTime m_resumedAt;
    // The time (seconds of art, and of day) of the last frame, which paints draw, and of the
    // picture on screen.
    double m_frameAt = 0;
    QDateTime m_frameNow;
    double m_shownAt = 0;
    QDateTime m_shownNow;
    bool m_paused = false;
    bool m_dimmed = false;
    int m_restarts = 0;
    quint64 m_frame = 0;
    QList<Ripple> m_ripples;
};
