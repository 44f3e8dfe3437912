#pragma once

#include "core/servers/FTPSettings.h"

#include <QWidget>

class NumberField;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ServerStatusSection;
class ServersModel;
class ServersView;

// The "FTP Server" tab: the server's state with Start or Stop, the hint for devices while it runs,
// the listeners and the passive port range (both locked while it runs). Main thread.
class FtpServerPage : public QWidget
{
    Q_OBJECT
public:
    explicit FtpServerPage(ServersView& window, QWidget* parent = nullptr);

    // How a listener's security reads in its picker.
    static QString securityTitle(FTPSettings::Security security);
    // A listener with the page's defaults: every network, port 21, plain and explicit TLS.
    static FTPSettings::Listener newListener();
    // The port that goes with a newly chosen security: 21 ↔ 990, any other port kept.
    static qint64 adjustPortForSecurity(FTPSettings::Security security, qint64 port);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followRunning();
    void followSettings();
    void rebuildListeners();
    void editListener(const QUuid& id, const std::function<void(FTPSettings::Listener&)>& change);
    void addListener();
    void removeListener(const QUuid& id);

    ServersView& m_window;
    ServersModel& m_model;
    ServerStatusSection* m_status = nullptr;
    QGroupBox* m_listenersBox = nullptr;
    QVBoxLayout* m_listenerRows = nullptr;
    QList<QUuid> m_shownListeners;
    QGroupBox* m_passiveBox = nullptr;
    NumberField* m_passiveMin = nullptr;
    NumberField* m_passiveMax = nullptr;
};
