#pragma once

#include "gui/commands/CommandWindow.h"
#include "gui/themes/AppChrome.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class ComposePane;
class ComposeState;
class CopiedFlash;
class Defaults;
class SessionLibrary;
class SheetRequests;
class StatusBar;
class WelcomeView;
class TabsAndWindows;
class QVBoxLayout;
class TabBar;
class TerminalSession;
class WaitScheduler;

// Makes the view of a file-browser or web tab, parented to `parent`.
using TabContentFactory = std::function<QWidget*(TerminalSession& tab, QWidget* parent)>;

// What the application hands every terminal area; tests hand their own.
struct TerminalAreaServices
{
    // The view of a web tab; an empty area when empty.
    TabContentFactory webView;
    // The view of a file-transfer tab; an empty area when empty.
    TabContentFactory fileBrowser;
    // The clock of the window's sidebars (the focus after opening); a system clock of each sidebar's
    // own when null.
    std::shared_ptr<WaitScheduler> clock;
};

// The working column of a main window: the tab bar, the selected tab's content (its terminal, file
// browser or web page), then the places of the button bars, the compose panel in its form, the
// one-line command window and the status bar. A window without tabs shows the welcome place alone.
//
// Main thread only. The area keeps no state of its own: it reads the tabs and the settings on
// every change. A terminal tab's container belongs to the tab and is only borrowed: switching tabs
// takes one container out and puts the other in, so screens and scrollback survive, and the area
// gives the shown container back when it goes.
//
// The pieces of other features are filled into the places (`place`) by whoever builds them; the
// area only decides which places show. File-browser and web tabs get their view from the makers in
// the services; without one their content is an empty area in the terminal colour.
class TerminalArea : public QWidget
{
    Q_OBJECT
public:
    enum class Place {
        welcome,
        bars,
        composeDocked,
        commandWindow,
        composeCollapsed,
        composeFloating,
        statusBar,
    };
    enum class Content {
        none, // no tabs: the welcome place instead
        empty, // tabs, but none selected
        terminal,
        fileBrowser,
        web,
    };
    TerminalArea(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
                 const QUuid& windowID, TerminalAreaServices services = {}, QWidget* parent = nullptr);
    ~TerminalArea() override;

    QUuid windowID() const { return m_windowID; }
    TabBar* tabBar() const { return m_tabBar; }
    QWidget* place(Place place) const { return m_places.value(place); }
    Content content() const { return m_content; }
    // The widget in the content row now (a tab's container, a tab view or the empty area).
    QWidget* contentView() const { return m_shown; }
    AppChrome chrome() const { return m_chrome; }
    // The "Copied" notice of the selected tab (hidden while that tab has copied nothing).
    CopiedFlash* copiedNotice() const;
    StatusBar* statusBar() const { return m_statusBar; }
    // The one-line command window while it shows, else null.
    CommandWindow* commandWindow() const { return m_commandWindow; }
    WelcomeView* welcomeView() const { return m_welcome; }
    // The Compose panel under the terminal; null until it first shows.
    ComposePane* composePane() const { return m_composePane; }

    // The Compose model whose `expanded` opens the collapsible compose panel in the active window;
    // without one the panel stays closed. Set once by the application object, before any window.
    static void setComposeState(ComposeState* compose);
    static ComposeState* composeModel();
    bool composeExpanded() const;

    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showContent(Content content, TerminalSession* tab);
    void releaseShown();

    Defaults& m_defaults;
    TerminalAreaServices m_services;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QUuid m_windowID;
    AppChrome m_chrome;
    QVBoxLayout* m_layout = nullptr;
    TabBar* m_tabBar = nullptr;
    QWidget* m_contentRow = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_empty = nullptr;
    QHash<Place, QWidget*> m_places;
    Content m_content = Content::none;
    QPointer<QWidget> m_shown;
    QUuid m_shownTab;
    bool m_shownIsBorrowed = false;
    bool m_hasTabs = false;
    StatusBar* m_statusBar = nullptr;
    QPointer<CommandWindow> m_commandWindow;
    WelcomeView* m_welcome = nullptr;
    ComposePane* m_composePane = nullptr;
};
