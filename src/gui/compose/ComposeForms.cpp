/*
 * Turns the Compose mode setting into requests to open or dismiss a window, and closes the
 * expanded panel on a press in a terminal. sync() reads the mode again whichever of the two
 * settings changed, while the event filter only reads it to decide whether a press matters. The
 * constructor neither syncs nor installs the filter; both are separate calls.
 */
#include "gui/compose/ComposeForms.h"

#include "core/app/SheetRequests.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/TerminalView.h"

#include <QApplication>
#include <QMouseEvent>

namespace {
const QString& modeKey = settingKeys::composeMode.name;
}

ComposeForms::ComposeForms(ComposeState& state, Defaults& defaults, SheetRequests& sheets, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_sheets(sheets)
{
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == modeKey || key == settingKeys::commandPanelMode.name)
            sync();
    });
}

ComposeForms::~ComposeForms()
{
    if (m_monitoring && qApp)
        qApp->removeEventFilter(this);
}

void ComposeForms::sync()
{
    // An unset mode reads as an empty string and so counts as not floating.
    if (m_defaults.string(modeKey).value_or(QString()) == QLatin1String("floating"))
        m_sheets.openWindow(QStringLiteral("compose"));
    else
        m_sheets.dismissWindow(QStringLiteral("compose"));
    m_state.setExpanded(false);
}

void ComposeForms::installCollapseMonitor()
{
    // Without an application object the flag stays false, so a later call can still install the
    // filter.
    if (m_monitoring || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

bool ComposeForms::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events for the whole application, so these cheap tests come before the
    // settings are read.
    if (event->type() != QEvent::MouseButtonPress || !m_state.expanded())
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    const QString mode = m_defaults.string(modeKey).value_or(QString());
    if (mode == QLatin1String("docked") || mode == QLatin1String("floating"))
        return false;
    // A press inside a terminal (its view or the container around it) closes the panel; the press
    // still reaches the terminal, which takes the focus.
    for (auto* widget = qobject_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
        // A watched object that is no widget, such as the QWindow that gets the press first, casts
        // to null and skips the loop.
        if (qobject_cast<TerminalView*>(widget) || qobject_cast<TerminalContainerView*>(widget)) {
            m_state.setExpanded(false);
            break;
        }
    }
    return false;
}
