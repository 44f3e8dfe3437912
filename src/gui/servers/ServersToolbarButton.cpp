/*
 * Mirrors the running servers in one toolbar button and turns a click into the model's showWindow
 * flag. Both servers' running signals lead to follow(), which reads the model's summary afresh and
 * derives icon, background and tooltip from it.
 */
#include "gui/servers/ServersToolbarButton.h"

#include "core/servers/ServersModel.h"
#include "gui/platform/Symbols.h"
#include "gui/window/ContentView.h"

#include <QAction>
#include <QToolBar>

ServersToolbarButton::ServersToolbarButton(ServersModel& model, QWidget* parent)
    : QToolButton(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("serversToolbarButton"));
    setText(tr("FTP / TFTP Server"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { m_model.setShowWindow(true); });
    connect(&m_model, &ServersModel::ftpRunningChanged, this, &ServersToolbarButton::follow);
    connect(&m_model, &ServersModel::tftpRunningChanged, this, &ServersToolbarButton::follow);
    follow();
}

ServersToolbarButton* ServersToolbarButton::install(ContentView& window, ServersModel& model)
{
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("navigationToolbar"));
    QAction* slot = bar ? bar->findChild<QAction*>(QStringLiteral("serversSlot")) : nullptr;
    // Without the toolbar or its marker action no button is made, and the caller gets null.
    if (!slot)
        return nullptr;
    auto* button = new ServersToolbarButton(model, bar);
    // The button goes in just before the marker action, which stays in the toolbar.
    bar->insertWidget(slot, button);
    return button;
}

void ServersToolbarButton::follow()
{
    const auto summary = m_model.runningSummary();
    // A summary exists or it does not: that alone decides the look, so m_lit and the tooltip
    // cannot disagree.
    m_lit = summary.has_value();
    setIcon(m_lit ? symbolIcon(QStringLiteral("server.rack"), Qt::white)
                  : symbolIcon(QStringLiteral("server.rack")));
    setStyleSheet(
        m_lit ? QStringLiteral("QToolButton { background: #34c759; border-radius: 6px; padding: 4px; }")
              : QString());
    setToolTip(summary ? *summary + tr(" — click for FTP / TFTP Server settings") : tr("FTP / TFTP Server"));
}
