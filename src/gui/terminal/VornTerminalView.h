#pragma once

#include "gui/terminal/TerminalView.h"

#include <functional>

class Defaults;
class QMenu;

// The terminal view of a tab: the plain view plus the tab's context menu and copy on select.
//
// Main thread only. Both hooks are empty at creation and set by the tab's view side
// (TabTerminal); they must not outlive what they capture, so they hold the tab weakly.
class VornTerminalView : public TerminalView
{
    Q_OBJECT
public:
    // The view's timers run on `clock` (a system clock of its own when null).
    VornTerminalView(TerminalScreen* screen, Defaults& defaults, QWidget* parent = nullptr,
                     std::shared_ptr<WaitScheduler> clock = {});

    // Runs after copy on select put the selection on the clipboard.
    std::function<void()> onCopied;
    // Builds a fresh menu each time one is shown; the caller of the hook owns it.
    std::function<QMenu*()> contextMenuProvider;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void popUpMenu(const QPoint& globalPosition);

    Defaults& m_defaults;
};
