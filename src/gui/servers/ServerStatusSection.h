#pragma once

#include "core/servers/BindError.h"

#include <QGroupBox>

#include <expected>
#include <functional>

class QLabel;
class QPushButton;
class ServerStatusPill;
class ServersView;

// The head of a server's page: its state with Start or Stop and, while it runs, the line that
// tells how to copy from a device (and, when asked, that its settings are locked). A refused start
// shows in the window's alert. Main thread.
class ServerStatusSection : public QGroupBox
{
    Q_OBJECT
public:
    struct Server
    {
        // Names the controls: "<id>StartStop", "<id>Hint".
        QString id;
        QString name;
        QString startTitle;
        // How the copy hint's URL begins ("tftp://").
        QString urlStart;
        bool lockedNote = false;
        std::function<bool()> running;
        std::function<std::expected<void, BindError>()> start;
        std::function<void()> stop;
    };

    ServerStatusSection(ServersView& window, Server server, QWidget* parent = nullptr);

    // Shows the server's state; the hint asks for this computer's addresses afresh.
    void follow();

private:
    ServersView& m_window;
    Server m_server;
    ServerStatusPill* m_pill = nullptr;
    QPushButton* m_startStop = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_locked = nullptr;
};
