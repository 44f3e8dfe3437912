#pragma once

#include "gui/platform/MenuRows.h"

#include <QList>

#include <functional>

class Defaults;
class QMenu;
class QWidget;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// The right-click menu of a tab: reconnect and disconnect, rename, the wait-clock items, the
// session again (here, in a new window, the tab itself to a new window), edit or save the session,
// Open SFTP, web pages, colour scheme, font and logging, Send Break and Close Tab. What it holds
// depends on the tab's kind, protocol, status, custom name and log, read afresh each time it opens.
//
// Main thread. Rows hold the tab weakly and act on it as it is when chosen; the models outlive
// every menu.
class TabMenu
{
public:
    struct Models
    {
        Defaults& defaults;
        SessionLibrary& library;
        TabsAndWindows& tabs;
        SheetRequests& sheets;
    };

    // The menu's rows for the tab now; `rename` opens the tab item's rename alert, `parent` is what
    // file dialogs open over.
    static QList<MenuRow> rows(const Models& models, TerminalSession& tab, std::function<void()> rename,
                               QWidget* parent);
    // The menu drawn from rows(); the caller owns it.
    static QMenu* make(const Models& models, TerminalSession& tab, std::function<void()> rename,
                       QWidget* parent);

    // The wait-clock views add their items for a tab in place here; nothing shows until they do.
    using WaitClockItems = std::function<void(QMenu& menu, TerminalSession& tab)>;
    static void setWaitClockItems(WaitClockItems fill);
};
