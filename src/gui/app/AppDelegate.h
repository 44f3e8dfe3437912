#pragma once

#include <QObject>

#include <functional>

class Defaults;
class QWidget;

// True from the first quit request on, never reset. The floating Compose and Commands windows read
// it when they close, to tell a quit from the user closing them. Main thread.
bool appIsTerminating();

// The application's launch, window-close and quit behaviours. Main thread; lives as long as the
// application object that owns it. Reports nothing: none of its steps can fail visibly.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // `stopMonitoring` runs once no window that could be a main window is left on screen.
    explicit AppDelegate(std::function<void()> stopMonitoring, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Before the first window: tooltips after 350 ms, written to the settings at every launch.
    // (Qt never merges windows into tabs, so there is no automatic tabbing to turn off.)
    void applicationWillFinishLaunching(Defaults& defaults);
    // After launch: watches every window close for the rest of the process.
    void applicationDidFinishLaunching();
    // A quit request: marks the process as terminating; the quit itself always goes ahead.
    void applicationShouldTerminate();

    // Stops monitoring unless a visible, unminimised ordinary window other than `closing` remains.
    // Sheets, dialogs, popups and tool palettes do not count.
    void stopMonitoringWhenNoMainWindow(const QWidget* closing);

    static constexpr int toolTipDelayMs = 350;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_stopMonitoring;
    bool m_observing = false;
};
