#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

class AppModel;
class ContentView;

// The "terminal" window scene: one main window per window id, the first one being
// mainWindowID. Main thread; windows delete themselves when closed.
//
// When the active main window closes, the model's active window passes at once to a main window
// that stays (mainWindowID first, else the one opened earliest), so that sheets and new tabs never
// go to a window that is gone.
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("terminal");

    explicit WindowRegistry(AppModel& model, QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Shows the window for the id, making it when it is not open yet.
    ContentView* open(const QUuid& windowID);
    // Closes the window for the id, which closes its tabs.
    void dismiss(const QUuid& windowID);
    ContentView* window(const QUuid& windowID) const;
    QList<QUuid> openWindowIDs() const;

Q_SIGNALS:
    // A new window, before it is first shown.
    void opened(ContentView* view);

private:
    void windowGone(const QUuid& windowID);

    AppModel& m_model;
    QHash<QUuid, QPointer<ContentView>> m_windows;
    // Open main windows, in the order they opened.
    QList<QUuid> m_order;
};
