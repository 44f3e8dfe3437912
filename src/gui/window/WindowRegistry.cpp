#include "gui/window/WindowRegistry.h"

#include "core/app/AppModel.h"
#include "gui/window/ContentView.h"

WindowRegistry::WindowRegistry(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{ }

WindowRegistry::~WindowRegistry()
{
    // A window that goes removes itself from the table: delete from a copy.
    const auto windows = m_windows.values();
    m_windows.clear();
    m_order.clear();
    for (const auto& window : windows)
        delete window.data();
}

ContentView* WindowRegistry::open(const QUuid& windowID)
{
    if (auto* existing = window(windowID)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto* view = new ContentView(windowID, m_model);
    view->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.insert(windowID, view);
    m_order.append(windowID);
    connect(view, &ContentView::closeRequested, this, &WindowRegistry::dismiss, Qt::QueuedConnection);
    connect(view, &ContentView::closed, this, &WindowRegistry::windowGone);
    connect(view, &QObject::destroyed, this, [this, windowID] { windowGone(windowID); });
    Q_EMIT opened(view);
    view->show();
    return view;
}

void WindowRegistry::dismiss(const QUuid& windowID)
{
    if (auto* view = window(windowID))
        view->close();
}

void WindowRegistry::windowGone(const QUuid& windowID)
{
    if (!m_order.removeOne(windowID))
        return;
    m_windows.remove(windowID);
    auto& tabs = m_model.tabsAndWindows();
    if (tabs.activeWindowID() != windowID || m_order.isEmpty())
        return;
    tabs.setActiveWindowID(m_order.contains(mainWindowID) ? mainWindowID : m_order.first());
}

ContentView* WindowRegistry::window(const QUuid& windowID) const
{
    return m_windows.value(windowID).data();
}

QList<QUuid> WindowRegistry::openWindowIDs() const
{
    QList<QUuid> ids;
    for (const QUuid& id : m_order) {
        if (m_windows.value(id))
            ids.append(id);
    }
    return ids;
}
