/*
 * Installs the widget style at launch, then tracks window closes and the quit signal for the rest
 * of the process. The style step comes first; the observer step then puts an event filter on the
 * whole application, and each close of a top-level widget queues a check of which windows remain.
 * The quit flag is file-wide, so appIsTerminating() needs no instance.
 */
#include "gui/app/AppDelegate.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/app/AppStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
bool terminating = false;

bool canBecomeMain(const QWidget* window)
{
    // Equality, not a bit test: dialogs, tools and popups have the Qt::Window bit set too, plus
    // bits of their own.
    return window->windowType() == Qt::Window;
}
} // namespace

bool appIsTerminating()
{
    return terminating;
}

AppDelegate::AppDelegate(std::function<void()> stopMonitoring, QObject* parent)
    : QObject(parent)
    , m_stopMonitoring(std::move(stopMonitoring))
{ }

AppDelegate::~AppDelegate()
{
    if (m_observing && qApp)
        qApp->removeEventFilter(this);
}

void AppDelegate::applicationWillFinishLaunching(Defaults& defaults)
{
    defaults.set(settingKeys::toolTipDelay.name, toolTipDelayMs);
    QApplication::setStyle(new AppStyle(int(defaults.integer(settingKeys::toolTipDelay.name))));
}

void AppDelegate::applicationDidFinishLaunching()
{
    // A second call would connect aboutToQuit twice.
    if (m_observing)
        return;
    m_observing = true;
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationShouldTerminate);
}

void AppDelegate::applicationShouldTerminate()
{
    terminating = true;
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            // Checked a turn later, once the window has really gone (a close can still be refused).
            QTimer::singleShot(0, this, [this, closing = QPointer<QWidget>(widget)] {
                // Null when the window was deleted in the meantime; it is then no longer among the
                // top-level widgets, so nothing needs skipping.
                stopMonitoringWhenNoMainWindow(closing.data());
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::stopMonitoringWhenNoMainWindow(const QWidget* closing)
{
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == closing || !window->isVisible() || window->isMinimized())
            continue;
        if (canBecomeMain(window))
            return;
    }
    if (m_stopMonitoring)
        m_stopMonitoring();
}
