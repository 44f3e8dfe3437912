#pragma once

#include "core/model/Session.h"
#include "gui/platform/MenuRows.h"

#include <QList>
#include <QUuid>

#include <optional>

class QMenu;
class TabsAndWindows;

// "Open Web Page" for a saved session in a context menu: a submenu of its web addresses when it has
// two or more, a single item when it has one (and is not itself a web session), else nothing.
// Serial and local-shell sessions never show it. Choosing an address opens it in a tab of `window`
// through TabsAndWindows::openWebAddress.
//
// Main thread. The rows copy the session; the tabs model must outlive the menu.
class WebPageMenu
{
public:
    // Zero or one row.
    static QList<MenuRow> rows(TabsAndWindows& tabs, const Session& session,
                               const std::optional<QUuid>& window);
    static void addTo(QMenu& menu, TabsAndWindows& tabs, const Session& session,
                      const std::optional<QUuid>& window);
};
