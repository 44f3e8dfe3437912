/*
 * Opens tool windows through the main menu and takes their pictures. `clickMenuItem` triggers the
 * item, then `captureToolWindow` looks for the window by its title, saves it and closes it. A miss
 * in either is only logged, so a run goes on without that picture.
 */
#include "gui/harness/ToolWindowShots.h"

#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

QMenuBar* harnessMainMenu()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        for (QWidget* widget : widgets) {
            if (widget->windowHandle() != window)
                continue;
            // `menuWidget` only looks, whereas `menuBar` would create an empty bar in a window
            // without one.
            if (auto* main = qobject_cast<QMainWindow*>(widget))
                if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget()))
                    return bar;
        }
    }
    return nullptr;
}

void clickMenuItem(const QString& title)
{
    clickMenuItem(harnessMainMenu(), title);
}

void clickMenuItem(QMenuBar* menuBar, const QString& title)
{
    if (menuBar) {
        // Titles and enabled states are worked out when a menu opens; a user would have opened it.
        for (QAction* action : menuBar->actions())
            if (QMenu* menu = action->menu())
                Q_EMIT menu->aboutToShow();
    }
    QAction* item = findMenuItem(menuBar, title);
    if (!item) {
        shotLog(QStringLiteral("menu not found: ") + title);
        return;
    }
    item->trigger();
}

// The strings are taken by value so that the coroutine owns them across its sleeps; `clock` is a
// reference and must outlive it.
HarnessTask captureToolWindow(HarnessClock& clock, QString title, QString scene, QString folder)
{
    co_await clock.sleep(1800);
    if (QWidget* window = findVisibleWindow(title)) {
        saveWindowScreenshot(window, scene, folder);
        window->close();
    } else {
        shotLog(QStringLiteral("window not found: ") + title);
    }
    co_await clock.sleep(500);
}
