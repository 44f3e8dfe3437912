#pragma once

#include "gui/tabs/TerminalArea.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUuid>

#include <functional>

class AppModel;
class ContentView;
class QWidget;

// The "terminal" window scene: one main window per window id, the first one being
// mainWindowID. Main thread; windows delete themselves when closed.
//
// When the active main window closes, the model's active window passes at once to a main window
// that stays (mainWindowID first, else the one opened earliest), so that sheets and new tabs never
// go to a window that is gone.
//
// It also holds the single tool windows ("monitoring", "settings"…): each scene's title, default
// size, placement and whether it floats above the main windows are fixed here; the window itself is
// made by a factory its feature registers (registerToolWindow). Views open and close them through
// SheetRequests::openWindow/dismissWindow; a scene nobody registered cannot open, and the buttons
// that would open it are disabled.
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("terminal");

    explicit WindowRegistry(AppModel& model, TerminalAreaServices areaServices = {},
                            QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Shows the window for the id, making it when it is not open yet.
    ContentView* open(const QUuid& windowID);
    // Closes the window for the id, which closes its tabs.
    void dismiss(const QUuid& windowID);
    ContentView* window(const QUuid& windowID) const;
    QList<QUuid> openWindowIDs() const;

    // --- Tool windows
    enum class Placement {
        platform,
        // At the bottom centre of the screen.
        bottomCentre,
        // At the right edge of the screen, vertically centred.
        trailingEdge,
    };
    struct ToolWindowScene
    {
        QString id;
        QString title;
        // Width × height; a height of 0 takes the content's.
        QSize size;
        Placement placement = Placement::platform;
        // Stays above the main windows and hides while another application is active.
        bool floatsAboveMain = false;
    };
    // Every single-window scene, in order.
    static const QList<ToolWindowScene>& toolWindowScenes();
    // Makes the window's widget (a top-level widget without a parent); called each time the window
    // opens, as the window is deleted when closed.
    using ToolWindowFactory = std::function<QWidget*()>;
    // A scene identifier that is not in toolWindowScenes() is refused (false).
    bool registerToolWindow(const QString& id, ToolWindowFactory make);
    // Shows the scene's window, making it when it is not open; null when nobody registered it.
    QWidget* openToolWindow(const QString& id);
    void dismissToolWindow(const QString& id);
    QWidget* toolWindow(const QString& id) const;

Q_SIGNALS:
    // A new window, before it is first shown.
    void opened(ContentView* view);

private:
    void windowGone(const QUuid& windowID);
    void applicationStateChanged(Qt::ApplicationState state);

    AppModel& m_model;
    TerminalAreaServices m_areaServices;
    QHash<QUuid, QPointer<ContentView>> m_windows;
    // Open main windows, in the order they opened.
    QList<QUuid> m_order;
    QHash<QString, ToolWindowFactory> m_toolFactories;
    QHash<QString, QPointer<QWidget>> m_toolWindows;
    // Floating tool windows hidden while another application is active.
    QList<QPointer<QWidget>> m_hiddenWhileInactive;
};
