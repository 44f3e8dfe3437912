/*
 * Swaps between a permanent disabled button and a LogMenu made for the selected tab. Changes of
 * the selection or of the tabs both run follow(), which alone creates and deletes the menu.
 */
#include "gui/window/LogToolbarButton.h"

#include "core/app/TabsAndWindows.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/Symbols.h"
#include "gui/window/LogMenu.h"

#include <QHBoxLayout>
#include <QToolButton>

LogToolbarButton::LogToolbarButton(TabsAndWindows& tabs, SheetRequests& sheets, const QUuid& windowID,
                                   QWidget* parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_windowID(windowID)
{
    setObjectName(QStringLiteral("logToolbarButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_disabled = new QToolButton(this);
    m_disabled->setObjectName(QStringLiteral("logDisabled"));
    m_disabled->setText(tr("Log"));
    m_disabled->setIcon(symbolIcon(QStringLiteral("record.circle")));
    m_disabled->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disabled->setAutoRaise(true);
    m_disabled->setEnabled(false);
    layout->addWidget(m_disabled);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &LogToolbarButton::follow);
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &LogToolbarButton::follow);
    follow();
}

void LogToolbarButton::follow()
{
    auto tab = m_tabs.selectedTab(m_windowID);
    if (tab && (tab->isFileTransfer() || tab->fileBrowser() || tab->isWeb() || tab->webPage()))
        tab = nullptr;
    // Keeping the menu when the tab is the same matters because tabsChanged can arrive while its
    // pull-down is open, and a rebuild would close it.
    if (tab && m_menu && m_menu->tab() == tab.get())
        return;
    // Deleting also empties the QPointer and takes the old menu out of the layout, so menu()
    // returns null if no new one follows.
    delete m_menu.data();
    if (tab) {
        m_menu = new LogMenu(*tab, m_tabs, m_sheets, this);
        layout()->addWidget(m_menu);
    }
    m_disabled->setVisible(!tab);
}
