#include "gui/window/WindowRegistry.h"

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
    connect(view, &ContentView::closeRequested, this, &WindowRegistry::dismiss, Qt::QueuedConnection);
    connect(view, &QObject::destroyed, this, [this, windowID] { m_windows.remove(windowID); });
    Q_EMIT opened(view);
    view->show();
    return view;
}

void WindowRegistry::dismiss(const QUuid& windowID)
{
    if (auto* view = window(windowID))
        view->close();
}

ContentView* WindowRegistry::window(const QUuid& windowID) const
{
    return m_windows.value(windowID).data();
}

QList<QUuid> WindowRegistry::openWindowIDs() const
{
    QList<QUuid> ids;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (it.value())
            ids.append(it.key());
    }
    return ids;
}
