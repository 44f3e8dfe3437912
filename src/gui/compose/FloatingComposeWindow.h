#pragma once

#include <QWidget>

class ComposePane;
class ComposeState;
class Defaults;
class SheetRequests;
class TabsAndWindows;

// The "compose" window: a Compose panel of its own (720×320 at first, at least 420×200), above other
// windows while `floatingComposeOnTop` is on (X11 honours that; a Wayland compositor may not). It
// closes when `composeMode` leaves "floating"; closed by hand while floating (not while quitting),
// it sets the form back to "collapsible". Main thread; deleted when closed.
class FloatingComposeWindow : public QWidget
{
    Q_OBJECT
public:
    FloatingComposeWindow(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs,
                          SheetRequests& sheets, QWidget* parent = nullptr);

    ComposePane* pane() const { return m_pane; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyOnTop();

    Defaults& m_defaults;
    ComposePane* m_pane = nullptr;
};
