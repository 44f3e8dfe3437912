/*
 * Keeps a toolbar button in step with the selected tab of the active window, and builds the menu
 * that recommends the application. Changes of tabs, selection or active window lead to follow(),
 * which moves the logging watch to the new tab and then calls update() to set the enabled state
 * and the help text. A change of logging on the watched tab calls update() directly. install()
 * adds the button to a toolbar and ties its visibility to a setting.
 */
#include "gui/window/ShareLogToolbarButton.h"

#include "core/app/TabsAndWindows.h"
#include "core/platform/AppVersion.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/SharePicker.h"
#include "gui/platform/Symbols.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

ShareLogToolbarButton::ShareLogToolbarButton(TabsAndWindows& tabs, QWidget* parent)
    : QToolButton(parent)
    , m_tabs(tabs)
{
    setObjectName(QStringLiteral("shareLogButton"));
    setText(tr("Share Log"));
    setIcon(symbolIcon(QStringLiteral("square.and.arrow.up")));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    // The tab and its log path are looked up again at the click instead of being taken from m_tab,
    // so the request carries the current path and nothing is sent if the log has gone.
    connect(this, &QToolButton::clicked, this, [this] {
        const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID());
        if (tab && tab->isTerminalTab() && !tab->logs().logPath().isEmpty())
            m_tabs.requestShareLog(tab->session().name, tab->logs().logPath());
    });
    for (auto signal : {&TabsAndWindows::tabsChanged, &TabsAndWindows::selectedTabIDsChanged,
                        &TabsAndWindows::activeWindowIDChanged})
        connect(&m_tabs, signal, this, &ShareLogToolbarButton::follow);
    follow();
}

ShareLogToolbarButton* ShareLogToolbarButton::install(QMainWindow& window, TabsAndWindows& tabs,
                                                      Defaults& defaults)
{
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("navigationToolbar"));
    QAction* slot = bar ? bar->findChild<QAction*>(QStringLiteral("shareLogSlot")) : nullptr;
    // Without the toolbar or its placeholder action no button is made, and the caller gets null.
    if (!slot)
        return nullptr;
    auto* button = new ShareLogToolbarButton(tabs, bar);
    // A widget in a QToolBar is shown and hidden through the action that insertWidget() returns,
    // so the setting is applied to `placed` and not to the button.
    QAction* placed = bar->insertWidget(slot, button);
    placed->setObjectName(QStringLiteral("shareLogAction"));
    const auto shown = [&defaults, placed] {
        const QString& key = settingKeys::showShareLogButton.name;
        placed->setVisible(setting(defaults, settingKeys::showShareLogButton));
    };
    // The button is the context object, so the connection ends with it and the captured action is
    // not used after that.
    QObject::connect(&defaults, &Defaults::changed, button, [shown](const QString& key) {
        if (key == settingKeys::showShareLogButton.name)
            shown();
    });
    shown();
    return button;
}

void ShareLogToolbarButton::follow()
{
    const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID());
    // The watch moves only when the tab is a different one, which keeps repeated signals from
    // stacking up connections to the same logs.
    if (tab.get() != m_tab.data()) {
        disconnect(m_tabWatch);
        m_tab = tab.get();
        if (tab)
            m_tabWatch
                = connect(&tab->logs(), &TabLogs::loggingChanged, this, &ShareLogToolbarButton::update);
    }
    // Runs for an unchanged tab too, since the signals that lead here may mean that its details
    // have changed.
    update();
}

// Hides QWidget::update() inside this class: a plain update() here refreshes the state and the
// help text and is no repaint request.
void ShareLogToolbarButton::update()
{
    TerminalSession* tab = m_tab.data();
    if (!tab || !tab->isTerminalTab()) {
        setEnabled(false);
        setToolTip(tr("Share Log — open a session tab first"));
        return;
    }
    if (tab->logs().logPath().isEmpty()) {
        setEnabled(false);
        setToolTip(
            tr("Share Log — logging is off for this tab. Turn it on with Session ▸ Start Logging (%1). "
               "Older logs: right-click the session ▸ Share Log…")
                .arg(keySequence(KeyShortcut::toggleLogging).toString(QKeySequence::NativeText)));
        return;
    }
    setEnabled(true);
    setToolTip(tr("Share Log — send this session's log to a coworker (email, a folder…)"));
}

QString appRecommendationText()
{
    return QStringLiteral("I've been using Vornhelm, a terminal for network engineers: SSH, serial consoles, "
                          "SFTP/FTP and built-in FTP/TFTP servers in one app.");
}

void shareAppRecommendation(QWidget* window)
{
    if (!window)
        return;
    QWidget* top = window->window();
    QMenu* menu = SharePicker::textMenu(
        appRecommendationText() + QLatin1Char('\n') + productWebsiteURL().toString(), top);
    // popup() returns at once, without waiting for a choice. The point is the middle of the
    // window's top edge, 2 points down.
    menu->popup(top->mapToGlobal(QPoint(top->width() / 2, 2)));
}
