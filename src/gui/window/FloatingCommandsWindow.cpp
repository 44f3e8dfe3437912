/*
 * Hosts a CommandManagerView in a tool window and keeps the window in step with the shared
 * settings. The constructor builds the panel, applies the on-top flag once, then listens to
 * Defaults so that a later change of that setting runs applyOnTop() again. The mouse handlers
 * share m_dragOffset, which holds a value only while the window itself has to follow the pointer.
 * On closing, closeEvent() decides from the sheet requests, the quit callback and the stored mode
 * whether to write a new panel mode.
 */
#include "gui/window/FloatingCommandsWindow.h"

#include "core/app/AppModel.h"
#include "core/app/PanelRules.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/window/WindowRegistry.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
const QString& onTopKey = settingKeys::floatingCommandsOnTop.name;
const QString& modeKey = settingKeys::commandPanelMode.name;
} // namespace

FloatingCommandsWindow::FloatingCommandsWindow(AppModel& model, std::function<bool()> terminating,
                                               QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_defaults(model.defaults())
    , m_sheets(model.sheetRequests())
    , m_terminating(std::move(terminating))
{
    setWindowTitle(QStringLiteral("Commands"));
    setMinimumSize(leastWidth, leastHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new CommandManagerView(model.defaults(), model.commandLibrary(), model.buttonBars(),
                                     model.tabsAndWindows(), model.sheetRequests(), this);
    m_panel->setObjectName(QStringLiteral("floatingCommandsPanel"));
    m_panel->setFloating(true);
    column->addWidget(m_panel);
    applyOnTop();
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == onTopKey)
            applyOnTop();
    });
}

bool FloatingCommandsWindow::keptOnTop() const
{
    return setting(m_defaults, settingKeys::floatingCommandsOnTop);
}

void FloatingCommandsWindow::applyOnTop()
{
    const bool on = keptOnTop();
    // Setting the flag is skipped when it already matches, so a change notice that brings no new
    // value doesn't hide and reshow the window.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // Changing a flag hides a shown window; it comes back at once where it was.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

void FloatingCommandsWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses that no control took land here: the window's background moves the window, through
    // the window manager where it can, else by following the pointer.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_dragOffset.reset();
    // The window handle is null until the native window exists, and startSystemMove() returns
    // false where the platform can't do the move. The offset is then pointer minus window
    // position: a press at (500, 300) on a window at (420, 260) stores (80, 40), and moving the
    // pointer to (510, 300) puts the window at (430, 260).
    if (!windowHandle() || !windowHandle()->startSystemMove())
        m_dragOffset = event->globalPosition().toPoint() - pos();
}

void FloatingCommandsWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Without an offset the window manager is doing the move, so the window must not be moved here
    // as well.
    if (m_dragOffset && event->buttons().testFlag(Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void FloatingCommandsWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void FloatingCommandsWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Hiding the panel closes this window too; the panel then comes back floating.
    const bool userClosed = m_sheets.showCommandManager() && !(m_terminating && m_terminating());
    // The mode is written only while it is still floating, so a mode chosen elsewhere in the
    // meantime is not overwritten. An empty callback counts as not quitting.
    if (userClosed && PanelRules::commandPanelMode(m_defaults) == CommandPanelMode::floating)
        m_defaults.set(modeKey, QStringLiteral("collapsible"));
}

void FloatingCommandsWindow::registerWindow(WindowRegistry& windows, AppModel& model,
                                            std::function<bool()> terminating)
{
    // The factory keeps a reference to the model but its own copy of the callback, so the model
    // must outlive every later call.
    windows.registerToolWindow(
        sceneID, [&model, terminating] { return new FloatingCommandsWindow(model, terminating); });
}
