/*
 * Lists terminal colour schemes as checkable entries and hands the chosen name to the tabs object.
 * One routine builds the whole list, run first by the constructor and then on signals from the
 * menu, the tab and its store. The check mark is worked out from the tab's session at each
 * rebuild.
 */
#include "gui/themes/ThemeMenu.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/session/TerminalSession.h"
#include "core/themes/Theme.h"
#include "core/themes/ThemeStore.h"
#include "gui/platform/ShownText.h"

ThemeMenu::ThemeMenu(TabsAndWindows& tabs, SheetRequests& sheets, TerminalSession& tab, QWidget* parent)
    : QMenu(tr("Terminal Color Scheme"), parent)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_tab(&tab)
{
    connect(this, &QMenu::aboutToShow, this, &ThemeMenu::rebuild);
    // Also while open: the tab's session or the user's schemes may change under it.
    connect(&tab, &TerminalSession::sessionChanged, this, &ThemeMenu::rebuild);
    if (ThemeStore* store = tab.themeStore())
        connect(store, &ThemeStore::themesChanged, this, &ThemeMenu::rebuild);
    rebuild();
}

void ThemeMenu::rebuild()
{
    clear();
    // The weak pointer reads null once the tab is gone, and the menu then stays empty.
    if (!m_tab)
        return;
    const QString current = m_tab->session().themeName;
    auto addScheme = [this, &current](const Theme& theme) {
        // The name is copied into the action, which outlives this call; the tab is tested again
        // because it may go between building and choosing.
        QAction* item = addAction(menuText(theme.name), this, [this, name = theme.name] {
            if (m_tab)
                m_tabs.setTabTheme(name, *m_tab);
        });
        item->setCheckable(true);
        item->setChecked(theme.name == current);
    };
    for (const Theme& theme : Theme::builtIns())
        addScheme(theme);
    const QList<Theme> custom = m_tab->themeStore() ? m_tab->themeStore()->custom() : QList<Theme>();
    if (!custom.isEmpty()) {
        addSeparator();
        for (const Theme& theme : custom)
            addScheme(theme);
    }
    addSeparator();
    addAction(tr("Edit Terminal Colors…"), this, [this] {
        m_sheets.openWindow(QStringLiteral("settings"), QStringLiteral("colors"));
    })->setEnabled(m_sheets.canOpenWindow(QStringLiteral("settings")));
}
