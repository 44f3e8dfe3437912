#pragma once

#include "core/commands/TemplateRequest.h"
#include "core/model/BarRequests.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "core/model/ShareLogRequest.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

// Which sheet or window the active main window must show, and the notices for the user. A sheet is
// open while its field holds a value; the window that is active shows it. A main-thread object that
// reads and writes nothing.
class SheetRequests : public QObject
{
    Q_OBJECT
public:
    explicit SheetRequests(QObject* parent = nullptr);

    bool showCommandManager() const { return m_showCommandManager; }
    void setShowCommandManager(bool on);
    bool showCommandWindow() const { return m_showCommandWindow; }
    void setShowCommandWindow(bool on);
    bool showQuickConnect() const { return m_showQuickConnect; }
    void setShowQuickConnect(bool on);
    bool showImport() const { return m_showImport; }
    void setShowImport(bool on);
    bool showExport() const { return m_showExport; }
    void setShowExport(bool on);

    const std::optional<ButtonEdit>& editingButton() const { return m_editingButton; }
    void setEditingButton(std::optional<ButtonEdit> edit);
    const std::optional<BarNaming>& namingBar() const { return m_namingBar; }
    void setNamingBar(std::optional<BarNaming> naming);
    const std::optional<Session>& editingSession() const { return m_editingSession; }
    void setEditingSession(std::optional<Session> session);
    const std::optional<CommandItem>& editingCommand() const { return m_editingCommand; }
    void setEditingCommand(std::optional<CommandItem> command);
    const std::optional<TemplateRequest>& fillingTemplate() const { return m_fillingTemplate; }
    void setFillingTemplate(std::optional<TemplateRequest> request);
    const std::optional<ShareLogRequest>& shareLogRequest() const { return m_shareLogRequest; }
    void setShareLogRequest(std::optional<ShareLogRequest> request);

    // Texts for the user about stores and the keyring, oldest first; a text is given once per run.
    const QStringList& storeNotices() const { return m_storeNotices; }
    void addStoreNotice(const QString& message);
    void clearStoreNotices();

Q_SIGNALS:
    void showCommandManagerChanged();
    void showCommandWindowChanged();
    void showQuickConnectChanged();
    void showImportChanged();
    void showExportChanged();
    void editingButtonChanged();
    void namingBarChanged();
    void editingSessionChanged();
    void editingCommandChanged();
    void fillingTemplateChanged();
    void shareLogRequestChanged();
    void storeNoticesChanged();

private:
    bool m_showCommandManager = true;
    bool m_showCommandWindow = false;
    bool m_showQuickConnect = false;
    bool m_showImport = false;
    bool m_showExport = false;
    std::optional<ButtonEdit> m_editingButton;
    std::optional<BarNaming> m_namingBar;
    std::optional<Session> m_editingSession;
    std::optional<CommandItem> m_editingCommand;
    std::optional<TemplateRequest> m_fillingTemplate;
    std::optional<ShareLogRequest> m_shareLogRequest;
    QStringList m_storeNotices;
    QSet<QString> m_noticesGiven;
};
