#pragma once

#include "core/model/PanelLayout.h"
#include "core/model/WindowTitle.h"
#include "gui/tabs/TerminalArea.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class AppModel;
class DrawerState;
class PanelResizeHandle;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;
class WaitScheduler;
class NoticeBar;
class QSplitter;
class SessionSidebar;
class SheetPresenter;
class QHBoxLayout;
class QAction;
class QToolBar;

// One main terminal window, identified by its window id. The sidebar column and the detail row
// (left place, terminal area, right place, Commands place) are filled from the shared setting
// "panelLayout". Main thread. Panels are owned by the window; the model and tab queries outlive it.
//
// The toolbar: Quick Connect and New Session, then the tools group (Find, the tool windows, the Log
// button, Send to All Tabs, the Commands panel). The Share Log and Servers buttons go in the places
// held by the hidden actions "shareLogSlot" and "serversSlot" (insert before them).
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    ContentView(const QUuid& windowID, AppModel& model, TerminalAreaServices areaServices = {},
                QWidget* parent = nullptr);
    ~ContentView() override;

    QUuid windowID() const { return m_windowID; }
    PanelLayout layout() const { return m_layout; }
    const PanelPlaces& places() const { return m_places; }
    WindowTitle titles() const { return m_titles; }
    // The accent of the stored look, none for the desktop's own.
    std::optional<QColor> tint() const { return m_tint; }
    // Sheets and alerts that the model requests are presented only by the active window.
    bool isActive() const;
    bool sidebarShown() const;
    SheetPresenter& sheets() const { return *m_presenter; }
    // Whether the terminal area draws its separator on that side (left or right).
    bool terminalEdgeShown(Qt::Edge edge) const;
    // The collapsed Commands panel's drawer: its state, and the panel it slides out (made when
    // first shown).
    DrawerState& drawer() const { return *m_drawerState; }
    QWidget* drawerPanel() const { return m_drawer; }
    bool drawerShown() const;
    static constexpr int edgeRoom = 6;

Q_SIGNALS:
    // A window other than the main one asks to be dismissed when its last tab closes.
    void closeRequested(const QUuid& windowID);
    // The window's content was shown for the first time.
    void appeared(const QUuid& windowID);
    // The window closed (it is deleted soon after).
    void closed(const QUuid& windowID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void updateTitle();
    void applyTint();
    void buildToolbar();
    void buildTools(QToolBar* bar);
    // Shows the find bar of the active window's selected terminal tab.
    void findInActiveTab();
    void updateTools();
    // The keys the tab strip shows: close the selected tab, select tab 1…9.
    void installTabKeys();
    void tabsMayHaveChanged();
    // Follows the selected tab's name, remote title and session for the title.
    void watchSelectedTab();
    QWidget* makePanel(PanelContent content);
    QWidget* sessionsPanel();
    void fill(QWidget* place, PanelContent content);
    void applyWidths();
    void placeHandles();
    // Shows or hides the drawer as the layout, the mode and its state say.
    void updateDrawer();
    void placeDrawer();

    QUuid m_windowID;
    AppModel& m_model;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    // The clock of the window's sidebars.
    std::shared_ptr<WaitScheduler> m_clock;
    SheetPresenter* m_presenter = nullptr;
    QAction* m_find = nullptr;
    QAction* m_sendToAll = nullptr;
    QAction* m_commandManager = nullptr;
    QHash<QString, QAction*> m_toolWindows;
    QPointer<TerminalSession> m_watchedTab;
    QList<QMetaObject::Connection> m_tabWatch;
    PanelLayout m_layout = PanelLayout::split;
    PanelPlaces m_places;
    WindowTitle m_titles;
    QSplitter* m_split = nullptr;
    NoticeBar* m_noticeBar = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_terminalFrame = nullptr;
    QWidget* m_leadingLine = nullptr;
    QWidget* m_trailingLine = nullptr;
    QWidget* m_terminalArea = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_commands = nullptr;
    PanelResizeHandle* m_leftHandle = nullptr;
    PanelResizeHandle* m_rightHandle = nullptr;
    PanelResizeHandle* m_commandsHandle = nullptr;
    DrawerState* m_drawerState = nullptr;
    QWidget* m_drawer = nullptr;
    QWidget* m_drawerShadow = nullptr;
    QPointer<SessionSidebar> m_sessions;
    bool m_sessionsPlaced = false;
    std::optional<QColor> m_tint;
    bool m_followsCustomTheme = false;
    int m_tabCount = 0;
    bool m_hostKnown = false;
    bool m_closedTabs = false;
};
