/*
 * Opens, finds and closes the application's main windows by UUID and its tool windows by name.
 * Requests arrive as signals from the sheet requests or as direct calls, and asking for a window
 * that is already open brings it to the front. Windows delete themselves when closed, so the
 * tables hold guarded pointers and are tidied by signals from the windows. When the active main
 * window goes, another one takes its place. Tool windows come from registered factories, and a
 * fixed table of scenes gives their title, size and placement.
 */
#include "gui/window/WindowRegistry.h"

#include "core/app/AppModel.h"
#include "gui/window/ContentView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

WindowRegistry::WindowRegistry(AppModel& model, TerminalAreaServices areaServices, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_areaServices(std::move(areaServices))
{
    auto& sheets = m_model.sheetRequests();
    connect(&sheets, &SheetRequests::windowRequested, this, &WindowRegistry::openToolWindow);
    connect(&sheets, &SheetRequests::windowDismissRequested, this, &WindowRegistry::dismissToolWindow);
    connect(&sheets, &SheetRequests::windowValueRequested, this,
            [this](const QString& id, const QUuid& value) {
                // A null value is ignored, since a main window needs an identity of its own.
                if (id == identifier && !value.isNull())
                    open(value);
            });
    sheets.registerWindow(identifier);
    // The cast gives null when there is no application object or it is not a GUI one, and the
    // state is then not followed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &WindowRegistry::applicationStateChanged);
}

WindowRegistry::~WindowRegistry()
{
    // A window that goes removes itself from the table: delete from a copy.
    for (const auto& tool : std::as_const(m_toolWindows))
        delete tool.data();
    m_toolWindows.clear();
    const auto windows = m_windows.values();
    // Both tables are emptied before the deletions, so windowGone() returns at its first check and
    // no other window is made active during the teardown.
    m_windows.clear();
    m_order.clear();
    for (const auto& window : windows)
        delete window.data();
}

namespace {

// A window asked for while it is open comes to the front.
void bringForward(QWidget* window)
{
    // show() is needed as well, because raise() alone does not bring back a hidden window.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

ContentView* WindowRegistry::open(const QUuid& windowID)
{
    if (auto* existing = window(windowID)) {
        bringForward(existing);
        return existing;
    }
    auto* view = new ContentView(windowID, m_model, m_areaServices);
    view->setAttribute(Qt::WA_DeleteOnClose);
    // Entered before `opened` is emitted, so that its receivers can already find the window
    // through window() and openWindowIDs().
    m_windows.insert(windowID, view);
    m_order.append(windowID);
    // Queued, so that the view returns from the code that emitted the signal before close() runs
    // on it.
    connect(view, &ContentView::closeRequested, this, &WindowRegistry::dismiss, Qt::QueuedConnection);
    connect(view, &ContentView::closed, this, &WindowRegistry::windowGone);
    // Covers a view deleted without being closed. The ID is captured because the ContentView part
    // no longer exists when destroyed is emitted.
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
    // A window usually reports twice, through closed and then destroyed. Only the first report
    // finds the ID in m_order, so the active window is changed at most once.
    if (!m_order.removeOne(windowID))
        return;
    m_windows.remove(windowID);
    auto& tabs = m_model.tabsAndWindows();
    // Closing an inactive window leaves the active one alone, and after the last window the old ID
    // stays set.
    if (tabs.activeWindowID() != windowID || m_order.isEmpty())
        return;
    // If the main window, A and B are open and A was active, the main window takes over; without
    // it, B does, as the first one left in opening order.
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
        // An ID whose window has already been destroyed is left out.
        if (m_windows.value(id))
            ids.append(id);
    }
    return ids;
}

const QList<WindowRegistry::ToolWindowScene>& WindowRegistry::toolWindowScenes()
{
    using enum Placement;
    // Each entry gives the ID, title, size, placement and whether the window floats above the main
    // one. A height of 0 means that the content decides.
    static const QList<ToolWindowScene> scenes {
        {QStringLiteral("compose"), QStringLiteral("Compose"), {720, 320}, bottomCentre, false},
        {QStringLiteral("theme-builder"), QStringLiteral("Theme Builder"), {1060, 720}, platform, true},
        {QStringLiteral("monitoring"), QStringLiteral("Monitoring & Alarms"), {1000, 640}, platform, true},
        {QStringLiteral("run-on-many"), QStringLiteral("Run on Many"), {980, 640}, platform, true},
        {QStringLiteral("compare-configs"), QStringLiteral("Compare Configs"), {1100, 700}, platform, true},
        {QStringLiteral("cheat-sheets"), QStringLiteral("Cheat Sheets"), {760, 560}, platform, true},
        {QStringLiteral("network-adapters"), QStringLiteral("Network Adapters"), {820, 620}, platform, true},
        {QStringLiteral("commands"), QStringLiteral("Commands"), {320, 640}, trailingEdge, false},
        // The settings window: 760 wide, as high as its content.
        {QStringLiteral("settings"), QStringLiteral("Settings"), {760, 0}, platform, false},
    };
    return scenes;
}

bool WindowRegistry::registerToolWindow(const QString& id, ToolWindowFactory make)
{
    const auto& scenes = toolWindowScenes();
    // Only IDs from the scene table are accepted. openToolWindow() relies on this when it uses its
    // search result without checking it.
    if (std::none_of(scenes.begin(), scenes.end(), [&id](const ToolWindowScene& s) { return s.id == id; }))
        return false;
    m_toolFactories.insert(id, std::move(make));
    m_model.sheetRequests().registerWindow(id);
    return true;
}

QWidget* WindowRegistry::openToolWindow(const QString& id)
{
    if (QWidget* open = toolWindow(id)) {
        bringForward(open);
        return open;
    }
    const auto factory = m_toolFactories.value(id);
    if (!factory)
        return nullptr;
    const auto& scenes = toolWindowScenes();
    // A factory was found for this ID, and registerToolWindow() stores one only for a listed
    // scene, so the search succeeds.
    const ToolWindowScene scene
        = *std::find_if(scenes.begin(), scenes.end(), [&id](const ToolWindowScene& s) { return s.id == id; });
    QWidget* window = factory();
    if (!window)
        return nullptr;
    window->setObjectName(id);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), because changing window flags hides a window that is already visible.
    window->setWindowFlag(Qt::Window);
    // A window that decides its own stacking (Compose's keep-on-top) keeps its flag.
    if (scene.floatsAboveMain)
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (window->windowTitle().isEmpty())
        window->setWindowTitle(scene.title);
    // For the settings scene, {760, 0}, the height comes from the size hint. The next step
    // enlarges either side that is below the window's minimum.
    const QSize size(scene.size.width(),
                     scene.size.height() > 0 ? scene.size.height() : window->sizeHint().height());
    window->resize(size.expandedTo(window->minimumSize()));
    QScreen* screen = QGuiApplication::primaryScreen();
    // The screen of the active main window wins over the primary one. The `this->` is needed
    // because the local variable `window` hides the method.
    if (auto* main = this->window(m_model.tabsAndWindows().activeWindowID()))
        screen = main->screen();
    if (screen && scene.placement != Placement::platform) {
        const QRect room = screen->availableGeometry();
        const QSize frame = window->size();
        // On a free area of 1920 by 1080 at the origin, QRect gives right 1919, bottom 1079 and
        // centre (959, 539). Compose at 720 by 320 then goes to (599, 759), and Commands at 320 by
        // 640 goes to (1599, 219).
        window->move(scene.placement == Placement::bottomCentre
                         ? QPoint(room.center().x() - frame.width() / 2, room.bottom() - frame.height())
                         : QPoint(room.right() - frame.width(), room.center().y() - frame.height() / 2));
    }
    m_toolWindows.insert(id, window);
    connect(window, &QObject::destroyed, this, [this, id] { m_toolWindows.remove(id); });
    window->show();
    return window;
}

void WindowRegistry::dismissToolWindow(const QString& id)
{
    if (QWidget* window = toolWindow(id))
        window->close();
}

QWidget* WindowRegistry::toolWindow(const QString& id) const
{
    return m_toolWindows.value(id).data();
}

void WindowRegistry::applicationStateChanged(Qt::ApplicationState state)
{
    // Floating tool windows go away while another application is in front, and come back with us.
    if (state == Qt::ApplicationActive) {
        // The list is emptied before the windows are shown, so each one comes back once. A window
        // destroyed while hidden reads as null and is skipped.
        const auto hidden = std::exchange(m_hiddenWhileInactive, {});
        for (const auto& window : hidden)
            if (window)
                window->show();
        return;
    }
    const auto& scenes = toolWindowScenes();
    for (const ToolWindowScene& scene : scenes) {
        QWidget* window = toolWindow(scene.id);
        // Windows that are already hidden are not recorded. A second change between inactive
        // states therefore adds no duplicates, and a window hidden for another reason does not
        // reappear on activation.
        if (scene.floatsAboveMain && window && window->isVisible()) {
            window->hide();
            m_hiddenWhileInactive.append(window);
        }
    }
}
