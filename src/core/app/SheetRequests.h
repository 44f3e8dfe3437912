#pragma once

#include "core/commands/TemplateRequest.h"
#include "core/model/BarRequests.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "core/model/ShareLogRequest.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The sheets a main window presents, one request each, in the order the window attaches them.
enum class SheetKind {
    servers,
    sessionEditor,
    shareLog,
    commandEditor,
    buttonEditor,
    fillInTheBlanks,
    barNaming,
    quickConnect,
    import,
    exportData,
    update,
};

// Which sheet or window the active main window must show, and the notices for the user. A sheet is
// requested while its field holds a value (or its flag is on); the window that is active shows it
// and clears the request when the sheet is dismissed. A main-thread object that reads and writes
// nothing.
//
// Views never show a sheet or a tool window themselves: they set a request or call openWindow().
// The widgets that answer register here at start-up (a sheet's content with registerSheet(), a tool
// window with registerWindow(); the gui's SheetContents and WindowRegistry do it for them), so that
// a view can ask hasSheet()/canOpenWindow() and disable what nobody can show.
class SheetRequests : public QObject
{
    Q_OBJECT
public:
    explicit SheetRequests(QObject* parent = nullptr);

    // --- Requests by kind, for the presenters.
    // Whether the kind's request is pending.
    bool isRequested(SheetKind kind) const;
    // Dismissal: the held value becomes none, the flag false.
    void clearRequest(SheetKind kind);
    // The servers and update requests are flags of models above this one. Their feature hands over
    // how to read and clear the flag, and calls outsideRequestChanged() whenever it changes.
    struct OutsideRequest
    {
        std::function<bool()> pending;
        std::function<void()> clear;
    };
    void setOutsideRequest(SheetKind kind, OutsideRequest request);
    void outsideRequestChanged(SheetKind kind);

    // --- Who can answer.
    // Some window can present the kind's sheet.
    bool hasSheet(SheetKind kind) const { return m_sheets.contains(kind); }
    void registerSheet(SheetKind kind);
    // A tool window of that scene identifier ("monitoring", "settings"…) can be opened.
    bool canOpenWindow(const QString& id) const { return m_windows.contains(id); }
    void registerWindow(const QString& id);
    // Asks the registered scene to open (or bring forward) or to close its window; an identifier
    // nobody registered does nothing. `tag` names a part of the window to show (the settings
    // window's pane: "general", "colors", "font", "fun"…); empty leaves the window as it was.
    void openWindow(const QString& id, const QString& tag = {});
    // A scene with one window per value (the main windows, "terminal" and a window id).
    void openWindow(const QString& id, const QUuid& value);
    void dismissWindow(const QString& id);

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
    // Any request changed, with its kind; the per-field signals below fire too.
    void requestChanged(SheetKind kind);
    void sheetsChanged();
    void windowsChanged();
    void windowRequested(const QString& id, const QString& tag);
    void windowValueRequested(const QString& id, const QUuid& value);
    void windowDismissRequested(const QString& id);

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
    template<typename T>
    void setRequest(T& field, T value, void (SheetRequests::*signal)(), SheetKind kind);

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
    QHash<SheetKind, OutsideRequest> m_outside;
    QSet<SheetKind> m_sheets;
    QSet<QString> m_windows;
};
