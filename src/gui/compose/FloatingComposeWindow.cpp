/*
 * Hosts one ComposePane in a window of its own and keeps that window in step with two stored
 * settings. The constructor builds the pane and sets the on-top flag, then listens to Defaults for
 * later changes of either key. Closing works both ways: a mode other than "floating" closes the
 * window, and a close by hand while floating changes the mode.
 */
#include "gui/compose/FloatingComposeWindow.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/app/AppDelegate.h"
#include "gui/compose/ComposePane.h"
#include "gui/themes/ThemePart.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
const QString& modeKey = settingKeys::composeMode.name;
const QString& onTopKey = settingKeys::floatingComposeOnTop.name;
} // namespace

FloatingComposeWindow::FloatingComposeWindow(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs,
                                             SheetRequests& sheets, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("compose"));
    setWindowTitle(tr("Compose"));
    setMinimumSize(420, 200);
    resize(720, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new ComposePane(state, defaults, tabs, sheets, true, this);
    layout->addWidget(m_pane);
    new ThemePart(this, QStringLiteral("compose"), false, defaults);
    setWindowFlag(Qt::WindowStaysOnTopHint, setting(m_defaults, settingKeys::floatingComposeOnTop));
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == onTopKey)
            applyOnTop();
        else if (key == modeKey
                 && m_defaults.string(modeKey).value_or(QString()) != QLatin1String("floating"))
            close();
    });
}

void FloatingComposeWindow::applyOnTop()
{
    const bool onTop = setting(m_defaults, settingKeys::floatingComposeOnTop);
    // Without this return, a change that leaves the flag as it is would still hide the window and
    // show it again.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing the flag hides the window; it shows again in place.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show();
}

void FloatingComposeWindow::closeEvent(QCloseEvent* event)
{
    // Closed by hand while floating: Compose goes back under the terminal as the thin bar. A quit
    // keeps "floating", so the next start offers the window again.
    if (m_defaults.string(modeKey).value_or(QString()) == QLatin1String("floating") && !appIsTerminating())
        m_defaults.set(modeKey, QStringLiteral("collapsible"));
    QWidget::closeEvent(event);
}
