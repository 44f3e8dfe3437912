/*
 * Builds the head of a server page from a set of callbacks, so it needs no knowledge of which
 * server it shows. follow() asks the running callback and sets the pill, the button and the notes
 * from that one answer. Nothing here listens for state changes: the owner has to call follow()
 * after each one, a click on the button included.
 */
#include "gui/servers/ServerStatusSection.h"

#include "core/servers/ServersModel.h"
#include "gui/editor/EditorStyle.h"
#include "gui/servers/ServerStatusPill.h"
#include "gui/servers/ServersView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ServerStatusSection::ServerStatusSection(ServersView& window, Server server, QWidget* parent)
    : QGroupBox(parent)
    , m_window(window)
    , m_server(std::move(server))
{
    auto* lines = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_pill = new ServerStatusPill(m_server.name, this);
    m_startStop = new QPushButton(this);
    m_startStop->setObjectName(m_server.id + QStringLiteral("StartStop"));
    row->addWidget(m_pill);
    row->addStretch();
    row->addWidget(m_startStop);
    lines->addLayout(row);
    m_hint = editorNote(this);
    m_hint->setObjectName(m_server.id + QStringLiteral("Hint"));
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lines->addWidget(m_hint);
    // Without lockedNote the label is not made and m_locked stays null, which follow() tests for.
    if (m_server.lockedNote) {
        m_locked = editorNote(this, tr("Stop the server to change its settings."));
        lines->addWidget(m_locked);
    }
    connect(m_startStop, &QPushButton::clicked, this, [this] {
        // The state is asked at the click, not taken from the button's label.
        if (m_server.running())
            m_server.stop();
        else
            m_window.runReportingError(m_server.start);
    });
    follow();
}

void ServerStatusSection::follow()
{
    const bool running = m_server.running();
    m_pill->setRunning(running);
    if (running)
        stopButtonLabel(m_startStop);
    else
        startButtonLabel(m_startStop, m_server.startTitle);
    m_hint->setVisible(running);
    if (m_locked)
        m_locked->setVisible(running);
    if (running) {
        const auto& addresses = m_window.services().addresses;
        // An empty addresses service falls back to the model's own list of interface addresses.
        m_hint->setText(ServersModel::copyHint(m_server.urlStart,
                                               addresses ? addresses() : ServersModel::interfaceAddresses()));
    }
}
