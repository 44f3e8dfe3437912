/*
 * Reads the panel mode and layout afresh from the shared settings whenever it needs them and keeps
 * no copy. Two signals drive it: a changed setting is sorted by its key, and a flipped Commands
 * switch goes to showCommandManagerChanged. Both can end in syncCommandsWindow, which asks for the
 * window to open or close, and both may write further settings.
 */
#include "core/app/PanelRules.h"

#include "core/app/SheetRequests.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

namespace {
const QString& modeKey = settingKeys::commandPanelMode.name;
const QString& layoutKey = settingKeys::panelLayout.name;
const QString& sideTabKey = settingKeys::panelSideTab.name;
const QString& pinnedKey = settingKeys::commandsPinned.name;
const QString commandsWindow = QStringLiteral("commands");
} // namespace

PanelRules::PanelRules(Defaults& defaults, SheetRequests& sheets, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_sheets(sheets)
{
    connect(&m_defaults, &Defaults::changed, this, &PanelRules::settingChanged);
    connect(&m_sheets, &SheetRequests::showCommandManagerChanged, this,
            &PanelRules::showCommandManagerChanged);
}

PanelRules::~PanelRules() = default;

CommandPanelMode PanelRules::commandPanelMode(const Defaults& defaults)
{
    return fromText<CommandPanelMode>(defaults.string(modeKey).value_or(QString()))
        .value_or(CommandPanelMode::collapsible);
}

PanelLayout PanelRules::panelLayout(const Defaults& defaults)
{
    return panelLayoutFromSetting(defaults.string(layoutKey).value_or(QString()));
}

bool PanelRules::commandsShownInWindow(const Defaults& defaults, const SheetRequests& sheets)
{
    return sheets.showCommandManager() && commandPanelMode(defaults) != CommandPanelMode::floating;
}

bool PanelRules::commandsShownInWindow() const
{
    return commandsShownInWindow(m_defaults, m_sheets);
}

void PanelRules::syncCommandsWindow()
{
    if (m_sheets.showCommandManager() && commandPanelMode(m_defaults) == CommandPanelMode::floating)
        m_sheets.openWindow(commandsWindow);
    else
        m_sheets.dismissWindow(commandsWindow);
}

void PanelRules::windowAppeared()
{
    // A stored mode wins over the old setting; once docked is written, this branch is not taken
    // again while the key stays.
    if (!m_defaults.contains(modeKey) && m_defaults.boolean(pinnedKey))
        m_defaults.set(modeKey, QStringLiteral("docked"));
    syncCommandsWindow();
}

void PanelRules::settingChanged(const QString& key)
{
    if (key == modeKey) {
        syncCommandsWindow();
    } else if (key == layoutKey) {
        layoutChanged();
    }
}

void PanelRules::showCommandManagerChanged()
{
    syncCommandsWindow();
    // In a combined layout the switch also picks the side tab: on gives commands, off gives
    // sessions.
    if (isCombined(panelLayout(m_defaults)))
        m_defaults.set(sideTabKey,
                       m_sheets.showCommandManager() ? QStringLiteral("commands")
                                                     : QStringLiteral("sessions"));
}

// A layout other than split turns a collapsible panel into a docked one. With no stored mode the
// panel reads as collapsible, so a change to swapped stores docked and then turns the Commands
// switch on.
void PanelRules::layoutChanged()
{
    const PanelLayout layout = panelLayout(m_defaults);
    // The rail and the drawer exist only beside the terminal in the split layout.
    if (layout != PanelLayout::split && commandPanelMode(m_defaults) == CommandPanelMode::collapsible)
        m_defaults.set(modeKey, QStringLiteral("docked"));
    if (layout == PanelLayout::swapped || bothOnOneSide(layout))
        m_sheets.setShowCommandManager(true);
}
