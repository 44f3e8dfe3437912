#pragma once

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

#include <memory>

class ClockTimer;
class WaitScheduler;

// The short "Copied" notice after copy on select: shown at once for each new copy and hidden
// 1.4 s after the newest one, fading in and out over 0.25 s.
//
// Main thread only. The status bar makes one while its tab has copied something and hands it the
// moment of the copy; a notice that is shown again (another tab selected and back) flashes again.
// The hold is timed on the clock given (a system clock of its own when null); the fades are
// animations.
class CopiedFlash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int holdMs = 1400;
    static constexpr int fadeMs = 250;

    explicit CopiedFlash(QWidget* parent = nullptr, std::shared_ptr<WaitScheduler> clock = {});
    ~CopiedFlash() override;

    QDateTime date() const { return m_date; }
    void setDate(const QDateTime& date);
    // Whether the notice is meant to be seen (its opacity follows with the fade).
    bool isShowing() const { return m_showing; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void flash();
    void setShowing(bool showing);

    QDateTime m_date;
    bool m_showing = false;
    std::shared_ptr<WaitScheduler> m_clock;
    std::unique_ptr<ClockTimer> m_hold;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
};
