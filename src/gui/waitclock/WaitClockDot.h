#pragma once

#include "core/session/TerminalSession.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class Defaults;
class QPainter;

// The coloured connection dot, 7 × 7 points: amber while connecting, green with a glow when
// connected, red when disconnected.
namespace StatusDot {
QColor color(TerminalSession::Status::Kind kind);
void paint(QPainter& painter, const QPointF& centre, const TerminalSession::Status& status);
} // namespace StatusDot

// The check mark of a finished wait: a white tick on a filled disc.
void paintDoneMark(QPainter& painter, const QRectF& square, const QColor& color);

// The tiny clock face of a running wait: a rim and one hand that sweeps once a minute.
void paintWaitPie(QPainter& painter, const QRectF& square, double elapsedSeconds, const QColor& color);

// The first mark of a tab: the tab's status dot, or, while the wait clock is on and not hidden for
// the session, an orange clock face for a wait past the threshold and a green check mark for the
// few seconds the finished wait is kept.
//
// Main thread only. The tab item owns the dot; the dot follows its tab weakly.
class WaitClockDot : public QWidget
{
    Q_OBJECT
public:
    enum class Mark {
        status,
        waiting,
        done
    };
    // Room for the 10-point face and the connected dot's glow.
    static constexpr int side = 14;
    // The wait clock's colours, shared with the big clock.
    static inline const QColor waitBlue = QColor::fromRgbF(0.3f, 0.75f, 1.0f);
    static inline const QColor overOrange = QColor::fromRgbF(1.0f, 0.584f, 0.0f);
    static inline const QColor doneGreen = QColor::fromRgbF(0.2f, 0.84f, 0.42f);

    // Every dot redraws on one shared timer, so that the tabs' faces are drawn in one pass.
    static constexpr int tickMs = 250;

    WaitClockDot(TerminalSession& tab, Defaults& defaults, QWidget* parent = nullptr);
    ~WaitClockDot() override;

    // What the dot shows now, and its help text ("Waiting 0:12 — show run", "Done in 0:12").
    Mark mark() const;
    QString helpText() const;

    QSize sizeHint() const override { return {side, side}; }
    // Whether it redraws with the shared timer: only on screen, for a running wait.
    bool isTicking() const { return m_ticking; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool shown() const;
    double elapsedSeconds() const;
    void follow();
    void setTicking(bool ticking);
    // A tick of the shared timer: repaints when what the dot shows changed.
    void tick();
    friend class DotTicker;

    QPointer<TerminalSession> m_tab;
    Defaults& m_defaults;
    // Redraws a running wait four times a second.
    bool m_ticking = false;
    // The wait's start in milliseconds since the epoch, read once per wait: converting the local
    // start time at every redraw read the time zone each time.
    qint64 m_startedMs = 0;
    // What the last paint showed: the mark and, for a wait, its whole seconds.
    Mark m_paintedMark = Mark::status;
    qint64 m_paintedSecond = -1;
};
