#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QToolButton>

class Defaults;
class QMainWindow;
class TabsAndWindows;
class TerminalSession;

// The toolbar's Share Log button: enabled for a terminal tab (of the active main window) that has
// logged since it was opened, which it asks to share with that log preselected; disabled, with the
// reason in its help text, otherwise. Shown while `showShareLogButton` is on. Main thread.
class ShareLogToolbarButton : public QToolButton
{
    Q_OBJECT
public:
    ShareLogToolbarButton(TabsAndWindows& tabs, QWidget* parent = nullptr);

    // Puts a button into the window's toolbar, in the place held for it ("shareLogSlot").
    static ShareLogToolbarButton* install(QMainWindow& window, TabsAndWindows& tabs, Defaults& defaults);

private:
    void follow();
    void update();

    TabsAndWindows& m_tabs;
    QPointer<TerminalSession> m_tab;
    QMetaObject::Connection m_tabWatch;
};

// Help ▸ Share Vornhelm…: a short recommendation and the product's address, by email or copied,
// from a menu at the top of the window; nothing without a window.
void shareAppRecommendation(QWidget* window);
// The recommendation's sentence.
QString appRecommendationText();
