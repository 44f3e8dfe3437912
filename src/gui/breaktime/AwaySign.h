#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class BreakTime;
class QPushButton;
class WaitScheduler;

// The sign of a break: a raised hand, the sign text (shrinking to half size over at most three
// lines), the expected return counting down each second ("Back at 14:20 · in 9:58", then "Back any
// minute"), the status line, "I’m Back" (ends the break) and a word on the keys. Laid out on a card
// 760 wide with 30 around it, scaled by min(w ÷ 820, h ÷ 470, 1) of the room it is given, and
// centred there.
//
// Main thread. Made by the overlay over its BreakTime; the clock outlives it. The card is drawn
// once per change into a picture, so art moving behind it costs one copy a frame.
class AwaySign : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 760;
    static constexpr int margin = 30;
    static constexpr double baseWidth = 820;
    static constexpr double baseHeight = 470;

    // `status` gives the status line; it is asked again each second.
    AwaySign(BreakTime& breakTime, WaitScheduler& clock, std::function<QString()> status,
             QWidget* parent = nullptr);
    ~AwaySign() override;

    static double scaleFor(QSize room);
    // Sizes and centres the sign in `room` (its parent's rectangle).
    void place(const QRect& room);
    double scale() const { return m_scale; }

    // Empty when the break has no return time.
    QString returnLine() const;
    QString statusText() const { return m_status; }
    QString signText() const;
    // The pixel size the sign text got to fit three lines.
    int signTextSize() const { return m_textSize; }
    QPushButton* backButton() const { return m_back; }

    // Takes the break's texts and the time again, and redraws when they changed.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout;
    Layout layout() const;
    void render();
    void tick();

    BreakTime& m_breakTime;
    WaitScheduler& m_clock;
    std::function<QString()> m_statusLine;
    quint64 m_timer = 0;
    double m_scale = 1;
    QString m_status;
    QString m_return;
    QString m_sign;
    int m_textSize = 42;
    QPixmap m_card;
    QPushButton* m_back = nullptr;
};
