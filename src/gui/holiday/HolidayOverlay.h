#pragma once

#include "core/waitclock/WaitScheduler.h"
#include "gui/holiday/HolidayArt.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>

class HolidayAnimation;
class HolidayShow;

// The holiday decorations over one main window's content: ornaments in bands along its edges,
// never over the terminal's text, and the holiday's short show across it while the application is
// active. It never takes a click, a scroll or the keyboard focus: everything reaches the widgets
// under it.
//
// Main thread. A child of the window, laid over the content and kept the size of it, directly
// above the content and under whatever is laid over it later (the break overlay). It exists only
// while the mode is not "off" (`attach` makes and removes it). It draws its ornaments once per
// size and holiday, from a cached picture, and runs a frame timer (on the show's clock) only while a
// show plays and the application is active. Outside a show it is masked to its bands, so that the
// content's own repaints (a terminal streaming output) never repaint it.
class HolidayOverlay : public QWidget
{
    Q_OBJECT
public:
    // Keeps an overlay over `content` (a child of `window`) while `show`'s mode is not "off", for
    // the life of the window. `show` outlives the window.
    static void attach(QWidget& window, QWidget& content, HolidayShow& show);
    // The window's overlay; null while off.
    static HolidayOverlay* of(const QWidget& window);

    HolidayOverlay(QWidget& content, HolidayShow& show, QWidget& window);
    ~HolidayOverlay() override;

    // The holiday model it draws (the harness plays a show through it).
    HolidayShow& holidays() const { return m_show; }
    // Seconds since the show playing here began; 0 without one.
    double showSeconds() const { return m_animation ? m_elapsed.elapsed() / 1000.0 : 0; }
    // A show is playing here, frames and all.
    bool isPlaying() const { return m_frames.isActive(); }
    // Where the ornaments may be drawn, in the overlay's coordinates.
    QRegion decorationRegion() const;
    // How often it painted anything since it was made.
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void holidayChanged();
    void startShow();
    void stopShow();
    void frame();
    void applyMask();

    HolidayShow& m_show;
    QPointer<QWidget> m_content;
    HolidayArt::Bands m_bands;
    QString m_holidayID;
    QPixmap m_ornaments;
    std::unique_ptr<HolidayAnimation> m_animation;
    QElapsedTimer m_elapsed;
    ClockTimer m_frames;
    QRegion m_shown;
    quint32 m_runs = 0;
    // Any of the application's windows is in front; otherwise the art keeps still.
    bool m_applicationActive = true;
    int m_paints = 0;
};
