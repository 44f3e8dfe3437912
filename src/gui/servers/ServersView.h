#pragma once

#include "core/servers/BindError.h"
#include "gui/platform/FolderChooser.h"

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class FTPUsersEditor;
class QMessageBox;
class QTabWidget;
class ServersModel;
class SheetRequests;

// The tab the next servers window opens on ("ftp", "users", "tftp", "log"); read once when a window
// is made. Only the screenshot harness changes it.
extern QString serversInitialTab;

// What the servers window reaches outside the servers model; tests replace them.
struct ServersViewServices
{
    FolderChooser chooseFolder = &::chooseFolder;
    // Shows a folder in the file manager; a folder that does not exist simply does not open.
    std::function<void(const QUrl& folder)> openFolder;
    // This computer's IPv4 addresses, asked afresh for every hint.
    std::function<QStringList()> addresses;
};

// The servers window: a sheet over the active main window with the tabs "FTP Server", "FTP Users",
// "TFTP Server" and "Log" above a Done button. It holds no settings of its own: every control reads
// and writes the ServersModel, which stores each change. Any close of the window clears the model's
// showWindow; closing it does not stop a running server. Start failures show in the one alert,
// "Server". Main thread; the model outlives the window.
class ServersView : public QDialog
{
    Q_OBJECT
public:
    ServersView(ServersModel& model, ServersViewServices services = {}, QWidget* parent = nullptr);
    ~ServersView() override;

    // Presents the window as the main windows' servers sheet while the model's showWindow is on.
    static void registerSheet(SheetRequests& requests, ServersModel& model,
                              ServersViewServices services = {});

    ServersModel& model() const { return m_model; }
    const ServersViewServices& services() const { return m_services; }
    // The selected tab's identifier.
    QString tab() const;
    void setTab(const QString& id);

    // Runs a start of the model; its refusal shows in the "Server" alert.
    void runReportingError(const std::function<std::expected<void, BindError>()>& action);
    // Shows a failure's text in the "Server" alert.
    void reportError(const QString& text);
    // The alert's text while it shows.
    const std::optional<QString>& error() const { return m_error; }
    QMessageBox* alert() const { return m_alert; }

    // The FTP Users page's state: the chosen user and the password typed there (never stored).
    FTPUsersEditor& users() const { return *m_users; }

private:
    ServersModel& m_model;
    ServersViewServices m_services;
    QTabWidget* m_tabs = nullptr;
    QMessageBox* m_alert = nullptr;
    std::optional<QString> m_error;
    FTPUsersEditor* m_users = nullptr;
};
