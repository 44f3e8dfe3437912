#pragma once

#include "gui/breaktime/AwaySign.h"
#include "gui/breaktime/BreakArtView.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

class BreakTime;
class ContentView;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class TabsAndWindows;
class WaitScheduler;

// The break over a main window's whole content, above every panel: plain dark, or the break art
// (dimmed under a sign); on top the away sign, or for a break without a sign the hint "Break Time —
// press Esc to go back", which lets clicks through to the art. Shown only while a break plays and
// the window is the active main window (`activeWindowID`); it fades in and out. The art pauses
// while the application has no active window or another main window is active.
//
// Main thread. One per main window, installed when the window opens (`install`); the window owns
// it, the services outlive it.
class BreakTimeOverlay : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        BreakTime& breakTime;
        TabsAndWindows& tabs;
        WaitScheduler& clock;
    };

    static constexpr int fadeMs = 180;

    BreakTimeOverlay(Services services, const QUuid& windowID, QWidget* host);

    // Lays an overlay over the window's content and tells the break it can be shown.
    static BreakTimeOverlay* install(ContentView& window, Services services);

    // The break state it shows.
    BreakTime& breakTime() const { return m_services.breakTime; }
    // Whether the overlay shows (or is fading in) a break.
    bool isShowingBreak() const { return m_showing; }
    // Null unless the break has art.
    BreakArtView* artView() const { return m_art; }
    // Null unless the break has a sign.
    AwaySign* sign() const { return m_sign; }
    QLabel* hint() const { return m_hint; }
    // The sign's line of facts about the sessions, now.
    QString statusLine() const;
    // The window is not the one the user works in: the art stands still.
    bool isArtPaused() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeChildren();
    void fadeTo(bool shown);
    void coverIfOpaque();
    void clearContent();

    Services m_services;
    QUuid m_windowID;
    QPointer<QWidget> m_host;
    bool m_showing = false;
    QPointer<BreakArtView> m_art;
    QPointer<AwaySign> m_sign;
    QLabel* m_hint = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QPropertyAnimation* m_animation = nullptr;
};
