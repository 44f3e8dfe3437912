#pragma once

#include "core/model/Session.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Defaults;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;
class WaitScheduler;

// What one session sidebar holds besides its rows: the selection, the open dialogs with their
// texts, and the result of the ~/.ssh/config import; and the sidebar's actions, each of which goes
// through the session library, the tabs or the sheet requests: opening rows, connecting sessions,
// deleting the selection, creating, renaming and deleting folders, renaming sessions, starting a new
// session and importing hosts.
//
// One per sidebar, on the main thread; the models must outlive it. Nothing here is stored: a
// sidebar shown again starts empty. A dialog is open while its field is set; the view presents it
// and calls the commit or dismiss operation. The actions report no failures of their own.
class SidebarState : public QObject
{
    Q_OBJECT
public:
    struct FolderDialog
    {
        enum class Kind {
            new_,
            rename
        };
        Kind kind = Kind::new_;
        // new_: the folder the new one goes into (none: the top level).
        std::optional<QString> parent;
        // rename: the folder being renamed.
        QString path;

        bool operator==(const FolderDialog&) const = default;
        static FolderDialog newFolder(std::optional<QString> parent)
        {
            return {Kind::new_, std::move(parent), {}};
        }
        static FolderDialog renameFolder(QString path)
        {
            return {Kind::rename, std::nullopt, std::move(path)};
        }
    };

    // The delay after which a double-click that opened sessions gives the keyboard to the active
    // window's selected tab.
    static constexpr int focusDelayMs = 150;

    // The focus after opening runs on `clock` (a system clock of the state's own when null).
    SidebarState(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
                 const QUuid& windowID, std::shared_ptr<WaitScheduler> clock, QObject* parent = nullptr);
    ~SidebarState() override;

    // The window that shows this sidebar. Sessions opened here still go to the active window.
    QUuid windowID() const { return m_windowID; }

    // The identifiers of the selected rows (see sidebar::sessionRowID and the others).
    const QSet<QString>& selection() const { return m_selection; }
    void setSelection(const QSet<QString>& selection);

    const std::optional<Session>& renaming() const { return m_renaming; }
    const QString& renameText() const { return m_renameText; }
    void setRenameText(const QString& text) { m_renameText = text; }
    const std::optional<FolderDialog>& folderDialog() const { return m_folderDialog; }
    const QString& folderNameText() const { return m_folderNameText; }
    void setFolderNameText(const QString& text) { m_folderNameText = text; }
    const QSet<QUuid>& movingIntoNewFolder() const { return m_movingIntoNewFolder; }
    const std::optional<QString>& deletingFolder() const { return m_deletingFolder; }
    const std::optional<QString>& importMessage() const { return m_importMessage; }

    // The selection turned into sessions (model order, each once), a folder, or the folder that
    // "new" actions use.
    QList<Session> selectedSessions(const QSet<QString>& ids) const;
    std::optional<QString> selectedFolder() const;
    std::optional<QString> targetFolder() const;

    // The primary action (double-click, Enter) on rows: a lone folder opens or closes; otherwise the
    // web pages, then the sessions open in the active window, and after sessions the active
    // window's selected tab takes the focus a moment later.
    void openRows(const QSet<QString>& ids);
    void connectSessions(const QList<Session>& sessions);
    // Opens every session in the folder and below it, except RDP and VNC.
    void connectAllInFolder(const QString& path);
    // Deletes the selected sessions at once; with none selected, asks to delete a selected folder.
    void deleteSelection();
    void focusActiveTab();

    // Dialogs.
    void beginSessionRename(const Session& session);
    void commitSessionRename();
    void dismissSessionRename();
    void beginNewFolder(const std::optional<QString>& parent);
    void beginMoveToNewFolder(const QSet<QUuid>& sessionIDs);
    void beginFolderRename(const QString& path);
    void beginFolderDelete(const QString& path);
    void commitFolderDialog();
    void dismissFolderDialog();
    void confirmFolderDelete();
    void dismissFolderDelete();
    QString folderDialogTitle() const;
    QString folderDialogMessage() const;
    QString deleteFolderTitle() const;
    QString deleteFolderMessage() const;

    // Opens the session editor on a new session in the target folder (else "Sessions").
    void newSessionInTargetFolder();
    // Adds the new hosts of ~/.ssh/config and sets the result message.
    void importSSHConfig();
    void dismissImportMessage();

    // Drag and drop. What a drag that starts on the row carries: the whole selection's sessions and
    // folders when the row is selected, else the row alone; nothing for rows that are not dragged
    // (Favorites, Recent, web pages).
    QStringList dragPayload(const QString& rowID) const;
    // The drop handlers take the dropped strings (row identifiers) and use only those: a drag from
    // another window moves exactly what it carries. On a folder: folders move under it, then the
    // sessions into it, and it opens; always accepted. On a session of the tree: the sessions go
    // just before or after it; false when the drop carried none. On the rest of the list: folders
    // move to the top level.
    bool dropOnFolder(const QStringList& strings, const QString& target);
    bool dropOnSession(const QStringList& strings, const Session& target, bool after);
    bool dropOnList(const QStringList& strings);

    // Whether a window shows this sidebar now (its view says so; true until then).
    bool isShown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

    // The application-wide "Import Hosts from ~/.ssh/config": runs the import once, in the sidebar
    // of the active window (else in the first sidebar shown), however many windows show one.
    // Returns false when no window shows a sidebar, and then imports nothing.
    static bool requestSSHConfigImport();

Q_SIGNALS:
    void selectionChanged();
    void renamingChanged();
    void folderDialogChanged();
    void deletingFolderChanged();
    void importMessageChanged();

private:
    void open(const Session& session);
    void setRenaming(std::optional<Session> session);
    void setFolderDialog(std::optional<FolderDialog> dialog);
    void setDeletingFolder(std::optional<QString> path);

    Defaults& m_defaults;
    SessionLibrary& m_library;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QUuid m_windowID;
    std::shared_ptr<WaitScheduler> m_clock;
    QSet<QString> m_selection;
    std::optional<Session> m_renaming;
    QString m_renameText;
    std::optional<FolderDialog> m_folderDialog;
    QString m_folderNameText;
    QSet<QUuid> m_movingIntoNewFolder;
    std::optional<QString> m_deletingFolder;
    std::optional<QString> m_importMessage;
    bool m_shown = true;
};
