#pragma once

#include "core/model/CommandPanelMode.h"
#include "core/model/PanelLayout.h"

#include <QObject>

class Defaults;
class SheetRequests;

// Where the Commands panel lives, decided from the shared settings: in the main windows or in its own
// "commands" window, and what a change of the panel layout, of its mode or of the Commands switch
// brings with it (Compose's own window follows its mode in ComposeForms). The main windows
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

    // A main window's content shows: an older "pinned" setting becomes the docked mode, and the
    // Commands window follows the settings.
    void windowAppeared();

private:
    void settingChanged(const QString& key);
    void showCommandManagerChanged();
    void layoutChanged();

    Defaults& m_defaults;
    SheetRequests& m_sheets;
};
