#pragma once

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class Defaults;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class WaitClock;

// The wait clock's item in the status bar of a terminal tab: while a wait runs past the threshold,
// a small orange clock face, the time and the command; for the few seconds a finished wait is
// kept, a green check mark and "Done in 0:07", fading in and out; otherwise nothing. Nothing
// either while the wait clock is off or hidden for the tab's saved session.
//
// Main thread only. The status bar makes one per selected terminal tab and deletes it with the
// tab's change; the chip follows the tab's clock weakly and takes the bar's font.
class WaitClockChip : public QWidget
{
    Q_OBJECT
public:
    enum class Mode {
        empty,
        waiting,
        done
    };
    static constexpr int tickMs = 250;
    static constexpr int commandWidth = 220;
    static constexpr int fadeMs = 250;

    WaitClockChip(WaitClock& clock, Defaults& defaults, QWidget* parent = nullptr);

    Mode mode() const;
    // "0:12" while waiting, "Done in 0:12" when done; empty otherwise.
    QString timeText() const;
    // The command as drawn, cut at 220 points with an ellipsis; empty when there is none.
    QString commandText() const;
    bool isTicking() const { return m_tick.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool shown() const;
    double elapsedSeconds() const;
    void follow();
    void fade(bool in);
    // Widths of the time and of the cut command, measured once per text and font.
    int timeWidth(const QString& time) const;
    int commandTextWidth() const;

    QPointer<WaitClock> m_clock;
    Defaults& m_defaults;
    QTimer m_tick;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    // What the last look was, for the fades and the size.
    Mode m_mode = Mode::empty;
    QString m_doneText;
    // The command as last cut, and for which command and font.
    mutable QString m_elidedFor;
    mutable QFont m_elidedFont;
    mutable QString m_elided;
    mutable int m_elidedWidth = 0;
    mutable QString m_timeWidthFor;
    mutable QFont m_timeWidthFont;
    mutable int m_timeWidth = 0;
    int m_hintWidth = -1;
    // The done text kept while it fades out.
    QString m_fadingText;
};
