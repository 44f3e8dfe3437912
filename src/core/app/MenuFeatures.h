#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class SheetRequests;

// Menu items that open neither a sheet nor a tool window act through the feature that serves them.
// This is the one place where such a feature connects to the menu bar: it provides its entry at
// start-up, and the item turns enabled. An item whose feature has provided nothing stays disabled.
//
// The other items of the menu bar need no entry here: sheets enable their items by registering
// their content (SheetContents), tool windows by registering their scene (WindowRegistry, which
// SheetRequests::canOpenWindow reports): "theme-builder" (View ▸ Theme Builder…), "cheat-sheets"
// (Commands ▸ Cheat Sheets…), "run-on-many" (Commands ▸ Run on Many…), "settings".
//
// One per SheetRequests (made on first use as its child). Main thread.
enum class MenuFeature {
    // Compose ▸ Open Compose: the floating window when "composeMode" is "floating", else the
    // docked or collapsible area, with the editor focused.
    openCompose,
    // Compose ▸ Send Compose Text: sends by the panel's own rules, as its Send button does.
    sendCompose,
    // Compose ▸ Fix Smart Quotes & Hidden Characters.
    fixCompose,
    // Commands ▸ Show Command Window: the one-line command window exists (the item itself switches
    // SheetRequests::showCommandWindow; an action is not needed).
    commandWindow,
    // Commands ▸ Ansible: Open Failed Hosts…
    ansibleFailedHosts,
    // View ▸ Games…
    games,
};

class MenuFeatures : public QObject
{
    Q_OBJECT
public:
    static MenuFeatures& of(SheetRequests& requests);

    // What the feature's item does; the item is enabled from now on.
    void provide(MenuFeature feature, std::function<void()> action = {});
    bool has(MenuFeature feature) const { return m_actions.contains(feature); }
    // Runs the feature's action; nothing when it has none.
    void run(MenuFeature feature) const;

    // View ▸ Break Time: the presets and the running break of the break-time feature.
    struct BreakTime
    {
        std::function<QStringList()> presetNames;
        std::function<bool()> playing;
        // The preset items can start a break (an overlay will show it); enabled when empty.
        std::function<bool()> canStart;
        std::function<void(int index)> start;
        std::function<void()> stop;
        // Edit Presets…: the settings window on its Break & Holidays pane.
        std::function<void()> editPresets;
    };
    void provideBreakTime(BreakTime breakTime);
    // Null until provided.
    const BreakTime* breakTime() const { return m_breakTime.presetNames ? &m_breakTime : nullptr; }

Q_SIGNALS:
    // A feature was provided, or the break-time state changed (breakTimeChanged()).
    void changed();

public:
    // The break-time feature calls this when its presets or running break change.
    void breakTimeChanged() { Q_EMIT changed(); }

private:
    explicit MenuFeatures(SheetRequests& requests);

    QHash<MenuFeature, std::function<void()>> m_actions;
    BreakTime m_breakTime;
};
