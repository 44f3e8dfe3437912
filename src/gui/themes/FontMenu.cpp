/*
 * Fills a menu with the font choices of one terminal tab. The whole content is made again by
 * rebuild, which runs at construction, before each opening and when the tab's session changes. The
 * actions keep no copy of the session: they check the weak tab pointer when triggered and hand the
 * change to TabsAndWindows.
 */
#include "gui/themes/FontMenu.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/themes/TerminalFont.h"
#include "gui/platform/ShownText.h"

#include <cmath>
#include <limits>

namespace {

// A size as a whole number, the fraction dropped; sizes that no whole number holds show as they are.
QString wholePoints(double size)
{
    // Converting a NaN, an infinity or a number too large for qint64 would be undefined, so these
    // are printed as doubles. An ordinary 13.9 goes on to the cast and shows as "13".
    if (!std::isfinite(size) || std::abs(size) > 1e9)
        return QString::number(size);
    return QString::number(qint64(std::trunc(size)));
}

} // namespace

QString FontMenu::systemFontLabel()
{
    return tr("System Monospace");
}

FontMenu::FontMenu(Defaults& defaults, TabsAndWindows& tabs, SheetRequests& sheets, TerminalSession& tab,
                   QWidget* parent)
    : QMenu(parent)
    , m_defaults(defaults)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_tab(&tab)
{
    connect(this, &QMenu::aboutToShow, this, &FontMenu::rebuild);
    // The title carries the family and size and can be seen while the menu is closed, so opening
    // it is not the only moment to rebuild.
    connect(&tab, &TerminalSession::sessionChanged, this, &FontMenu::rebuild);
    rebuild();
}

double FontMenu::defaultSize(const Defaults& defaults)
{
    return storedDefaultFontSize(defaults);
}

void FontMenu::rebuild()
{
    clear();
    // Once the tab is gone the menu stays empty.
    if (!m_tab)
        return;
    const Session& session = m_tab->session();
    const QString family = session.fontName.isEmpty() ? systemFontLabel() : session.fontName;
    setTitle(tr("Font (%1 %2 pt)").arg(menuText(family), wholePoints(session.fontSize)));

    // The size is read when the action runs, so a step starts from the tab's current size and not
    // from the one in the title.
    addAction(tr("Bigger"), this, [this] {
        if (m_tab)
            m_tabs.setTabFont(*m_tab, std::nullopt, m_tab->session().fontSize + 1);
    });
    addAction(tr("Smaller"), this, [this] {
        if (m_tab)
            m_tabs.setTabFont(*m_tab, std::nullopt, m_tab->session().fontSize - 1);
    });
    addAction(tr("Default Size (%1 pt)").arg(wholePoints(defaultSize(m_defaults))), this, [this] {
        // Read again: the setting may have changed while the menu was open.
        if (m_tab)
            m_tabs.setTabFont(*m_tab, std::nullopt, defaultSize(m_defaults));
    });
    addSeparator();

    // An empty value stands for the system font, so that entry is checked when the session names
    // no font. The session reference is used only during this rebuild; the action itself captures
    // a copy of the name.
    auto addFamily = [this, &session](const QString& value) {
        QAction* item = addAction(value.isEmpty() ? systemFontLabel() : menuText(value), this, [this, value] {
            if (m_tab)
                m_tabs.setTabFont(*m_tab, value, std::nullopt);
        });
        item->setCheckable(true);
        item->setChecked(value == session.fontName);
    };
    addFamily(QString());
    for (const QString& name : monospacedFontFamilies())
        addFamily(name);
    addSeparator();
    addAction(tr("Default Font for New Sessions…"), this, [this] {
        m_sheets.openWindow(QStringLiteral("settings"), QStringLiteral("font"));
    })->setEnabled(m_sheets.canOpenWindow(QStringLiteral("settings")));
}
