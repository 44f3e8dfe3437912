#pragma once

#include "core/waitclock/BigClockRules.h"

#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class BigWaitClock;
class Defaults;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class WaitClock;

// The layer over one terminal tab's terminal view that shows the tab's big wait clock: whether it
// shows, its size and place from the shared settings, dragging it and closing it.
//
// Main thread only. The overlay is a child of the widget that hosts the terminal view and covers
// the view (`follow`); it takes no mouse events itself, only the clock's dial does. It follows its
// clock weakly: the tab's view side makes and deletes it with the terminal view.
class WaitClockOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int tickMs = 100;

    WaitClockOverlay(WaitClock& clock, const QUuid& sessionID, Defaults& defaults, QWidget* parent);
    ~WaitClockOverlay() override;

    // Covers `area` from now on; `area` is a child of this overlay's parent.
    void follow(QWidget* area);
    void setSessionID(const QUuid& id);

    BigClockState state() const;
    // The face shown now, if any.
    std::optional<BigClockFace> face() const;
    // The clock widget (also while it fades out) and whether it is meant to be seen.
    BigWaitClock* clock() const { return m_clock; }
    bool isClockShown() const { return m_shown; }
    bool isTicking() const { return m_tick.isActive(); }
    // The offset from the resting corner applied now.
    QPointF appliedOffset() const;
    // Re-reads the clock and the settings and redraws.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    void fade(bool in, int ms);
    void closeClock();

    QPointer<WaitClock> m_waitClock;
    QUuid m_sessionID;
    Defaults& m_defaults;
    QPointer<QWidget> m_area;
    BigWaitClock* m_clock = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    QTimer m_tick;
    QSizeF m_drag {0, 0};
    bool m_shown = false;
    // What the last refresh saw, to time the fades.
    bool m_wasRunning = false;
    std::optional<QUuid> m_finishedID;
    bool m_wasDismissed = false;
};
