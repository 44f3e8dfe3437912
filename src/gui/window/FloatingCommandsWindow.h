#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class CommandManagerView;
class Defaults;
class SheetRequests;
class WindowRegistry;

// The "Commands" window: the Commands panel in a window of its own while the panel mode is
// "floating". It stays above the other windows while "floatingCommandsOnTop" is on (default on;
// X11 window managers honour it, a Wayland compositor may not) and follows that setting at once; a
// press on its background moves it. Closed by the user it gives the panel back to the main
// windows ("collapsible"), unless the application is quitting or the panel was being hidden.
//
// Main thread. Opened as the "commands" tool window of the window registry, which deletes it when
// it closes; the model outlives it.
class FloatingCommandsWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sceneID = QStringLiteral("commands");
    static constexpr int leastWidth = 260;
    static constexpr int leastHeight = 320;

    // `terminating` tells a quit from the user closing the window.
    FloatingCommandsWindow(AppModel& model, std::function<bool()> terminating, QWidget* parent = nullptr);

    CommandManagerView* panel() const { return m_panel; }
    bool keptOnTop() const;

    static void registerWindow(WindowRegistry& windows, AppModel& model, std::function<bool()> terminating);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyOnTop();

    Defaults& m_defaults;
    SheetRequests& m_sheets;
    std::function<bool()> m_terminating;
    CommandManagerView* m_panel = nullptr;
    // Where the pointer holds the window while it follows the pointer.
    std::optional<QPoint> m_dragOffset;
};
