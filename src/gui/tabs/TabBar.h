#pragma once

#include "gui/themes/AppChrome.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class Defaults;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;
class QHBoxLayout;
class QMenu;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;
class TabItem;

// The strip across the top of a window's terminal area: one TabItem per tab of the window, a
// sideways-scrolling row that follows the selected tab, the menu of all open tabs (from two tabs
// on) and the new-tab button (click: a local shell; hold: Local Shell, Quick Connect… and recent
// sessions).
//
// Main thread only. The bar holds no state of its own beyond its items and scroll position: it
// reads the tabs on every change and sends every action back to them.
class TabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 38;
    static constexpr int recentLimit = 6;

    TabBar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
           const QUuid& windowID, QWidget* parent = nullptr);

    QUuid windowID() const { return m_windowID; }
    void setChrome(const AppChrome& chrome);

    // The items in tab order.
    QList<TabItem*> items() const;
    TabItem* item(const QUuid& tabID) const { return m_items.value(tabID); }
    QScrollArea* strip() const { return m_strip; }
    QToolButton* openTabsButton() const { return m_openTabs; }
    QToolButton* newTabButton() const { return m_newTab; }

    // The menus as they would open now.
    void fillOpenTabsMenu(QMenu* menu) const;
    void fillNewTabMenu(QMenu* menu);
    // A new, unsaved "Local Shell" session opened in the active window.
    void openLocalShell();
    // Pops up the right-click menu of a tab item at `at` (the item's coordinates); it deletes itself
    // once closed.
    QMenu* openTabMenu(TabItem* item, const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void scrollToSelected();

    Defaults& m_defaults;
    SessionLibrary& m_library;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QUuid m_windowID;
    AppChrome m_chrome;
    QScrollArea* m_strip = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QToolButton* m_openTabs = nullptr;
    QToolButton* m_newTab = nullptr;
    QHash<QUuid, TabItem*> m_items;
    QUuid m_lastSelected;
    QPropertyAnimation* m_scroll = nullptr;
};
