/*
 * Adds a context menu and copy on select to the plain view by intercepting mouse and context menu
 * events. The menu opens on the right press, or through contextMenuEvent() for the keyboard; while
 * contextMenuProvider is empty, both events go to TerminalView. The copy setting is read at each
 * left release, so a changed setting counts at once.
 */
#include "gui/terminal/VornTerminalView.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

VornTerminalView::VornTerminalView(TerminalScreen* screen, Defaults& defaults, QWidget* parent,
                                   std::shared_ptr<WaitScheduler> clock)
    : TerminalView(screen, parent, std::move(clock))
    , m_defaults(defaults)
{ }

void VornTerminalView::popUpMenu(const QPoint& globalPosition)
{
    QMenu* menu = contextMenuProvider();
    if (!menu)
        return;
    // popup() returns at once, so the menu can't be deleted here; it frees itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void VornTerminalView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && contextMenuProvider) {
        setFocus(Qt::MouseFocusReason);
        popUpMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    TerminalView::mousePressEvent(event);
}

void VornTerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!contextMenuProvider) {
        TerminalView::contextMenuEvent(event);
        return;
    }
    // The right button has shown the menu on press already.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    popUpMenu(event->globalPos());
    event->accept();
}

void VornTerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base goes first, so that selectedText() is read after the release has been handled.
    TerminalView::mouseReleaseEvent(event);
    // Selections are made with the left button; other releases copy nothing.
    if (event->button() != Qt::LeftButton || !m_defaults.boolean(settingKeys::copyOnSelect.name))
        return;
    const QString text = selectedText();
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    if (onCopied)
        onCopied();
}
