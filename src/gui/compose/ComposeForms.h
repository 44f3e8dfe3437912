#pragma once

#include <QObject>

class ComposeState;
class Defaults;
class SheetRequests;

// How Compose changes form, once for the whole application: when `composeMode` (or the commands
// panel's `commandPanelMode`) changes, the Compose window opens for "floating" and closes
// otherwise, and the collapsible panel closes. It also holds the collapse monitor: one application
// event filter that closes the open collapsible panel when a left button press lands in a terminal
// (the press itself goes on to the terminal). Main thread; made by the application object.
class ComposeForms : public QObject
{
    Q_OBJECT
public:
    ComposeForms(ComposeState& state, Defaults& defaults, SheetRequests& sheets, QObject* parent = nullptr);
    ~ComposeForms() override;

    // Installs the collapse monitor on the application; later calls do nothing.
    void installCollapseMonitor();
    bool collapseMonitorInstalled() const { return m_monitoring; }

    // The form-sync step.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ComposeState& m_state;
    Defaults& m_defaults;
    SheetRequests& m_sheets;
    bool m_monitoring = false;
};
