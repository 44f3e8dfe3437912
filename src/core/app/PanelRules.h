#pragma once

#include "core/model/CommandPanelMode.h"
#include "core/model/PanelLayout.h"

#include <QObject>

#include <functional>

class Defaults;
class SheetRequests;

// Where the Commands panel and Compose live, decided from the shared settings: the Commands panel in
// the main windows or in its own "commands" window, Compose in its own "compose" window, and what a
// change of the panel layout, of a mode or of the Commands switch brings with it. The main windows
// read the same rules to fill their places; the windows themselves open and close through the
// window requests.
//
// One per application, on the main thread; the settings and requests must outlive it.
class PanelRules : public QObject
{
    Q_OBJECT
public:
    PanelRules(Defaults& defaults, SheetRequests& sheets, QObject* parent = nullptr);
    ~PanelRules() override;

    // The stored mode; a missing value or one naming no mode reads as collapsible.
    static CommandPanelMode commandPanelMode(const Defaults& defaults);
    static PanelLayout panelLayout(const Defaults& defaults);
    // The Commands panel is on and not in its own window.
    static bool commandsShownInWindow(const Defaults& defaults, const SheetRequests& sheets);
    bool commandsShownInWindow() const;

    // Opens the "commands" window while the panel is on and floating, else closes it.
    void syncCommandsWindow();
    // Opens the "compose" window while Compose floats, else closes it; then collapses Compose.
    void syncComposeWindow();
    // Compose's own collapse, until Compose is built nothing.
    void setCollapseCompose(std::function<void()> collapse) { m_collapseCompose = std::move(collapse); }

    // A main window's content shows: an older "pinned" setting becomes the docked mode, and the
    // Commands window follows the settings.
    void windowAppeared();

private:
    void settingChanged(const QString& key);
    void showCommandManagerChanged();
    void layoutChanged();

    Defaults& m_defaults;
    SheetRequests& m_sheets;
    std::function<void()> m_collapseCompose;
};
