#pragma once

#include "gui/window/LogMenu.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QToolButton;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// The toolbar's Log item of one main window: the LogMenu of the window's selected terminal tab, or
// a disabled "Log" button while the window has none (no tab, a file or a web tab). Main thread;
// follows the window's selection.
class LogToolbarButton : public QWidget
{
    Q_OBJECT
public:
    LogToolbarButton(TabsAndWindows& tabs, SheetRequests& sheets, const QUuid& windowID,
                     QWidget* parent = nullptr);

    // The menu of the tab shown now, or null while the disabled button shows.
    LogMenu* menu() const { return m_menu.data(); }
    QToolButton* disabledButton() const { return m_disabled; }

private:
    void follow();

    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QUuid m_windowID;
    QToolButton* m_disabled = nullptr;
    QPointer<LogMenu> m_menu;
};
