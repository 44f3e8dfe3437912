/*
 * Ties a split tool button to one tab's logging. A click toggles logging through TabActions, but
 * the look is not touched there: it changes when the tab's logs emit loggingChanged and follow()
 * reads the state again. The menu is rebuilt from the tab just before it shows.
 */
#include "gui/window/LogMenu.h"

#include "core/session/TerminalSession.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"
#include "gui/tabs/TabActions.h"

#include <QMenu>

LogMenu::LogMenu(TerminalSession& tab, TabsAndWindows& tabs, SheetRequests& sheets, QWidget* parent)
    : QToolButton(parent)
    , m_tab(&tab)
    , m_tabs(tabs)
    , m_sheets(sheets)
{
    setObjectName(QStringLiteral("logMenu"));
    setText(tr("Log"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::MenuButtonPopup);
    setAutoRaise(true);
    m_menu = new QMenu(this);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &LogMenu::fillMenu);
    connect(this, &QToolButton::clicked, this, [this] {
        // The tab is held weakly and may be gone before the button is, so each use checks it
        // first.
        if (m_tab)
            TabActions::toggleLogging(*m_tab);
    });
    connect(&tab.logs(), &TabLogs::loggingChanged, this, &LogMenu::follow);
    follow();
}

void LogMenu::fillMenu()
{
    m_menu->clear();
    if (m_tab)
        TabActions::addLoggingItems(*m_menu, *m_tab, m_tabs, m_sheets, window());
}

void LogMenu::follow()
{
    const bool logging = m_tab && m_tab->logs().isLogging();
    const QString key = keySequence(KeyShortcut::toggleLogging).toString(QKeySequence::NativeText);
    setToolTip(logging ? tr("Stop logging (%1)").arg(key) : tr("Start logging (%1)").arg(key));
    setProperty("symbol", logging ? QStringLiteral("record.circle.fill") : QStringLiteral("record.circle"));
    QPalette own = palette();
    // Clearing the resolve mask marks no colour as the button's own. Without it the red set while
    // logging would stay after logging stops; now the inherited colours return.
    own.setResolveMask(0);
    if (logging) {
        const QColor red(0xff, 0x3b, 0x30);
        setIcon(symbolIcon(QStringLiteral("record.circle.fill"), red));
        own.setColor(QPalette::ButtonText, red);
        own.setColor(QPalette::WindowText, red);
    } else {
        setIcon(symbolIcon(QStringLiteral("record.circle")));
    }
    setPalette(own);
}
