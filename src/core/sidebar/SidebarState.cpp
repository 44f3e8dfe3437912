/*
 * Carries out a session sidebar's actions and keeps the state of its dialogs. Rows are named by
 * strings with a prefix, "f:" for a folder path and "s:" for a session, and the helpers in
 * sidebar:: turn sets of them into sessions or folders. A dialog runs in steps: a begin operation
 * fills the text and sets the optional field, the view edits the text, and the commit calls the
 * library and then clears the field, with a signal at each change of the field. Constructor and
 * destructor keep a shared list of live sidebars, from which requestSSHConfigImport picks one.
 */
#include "core/sidebar/SidebarState.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/platform/CountText.h"
#include "core/platform/Defaults.h"
#include "core/session/SSHConfigImport.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SidebarRows.h"
#include "core/waitclock/WaitScheduler.h"

#include <QPointer>
#include <QTimer>

namespace {

// Every sidebar alive, in the order they were made, for the application-wide import.
QList<SidebarState*>& instances()
{
    static QList<SidebarState*> list;
    return list;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// Drops the last component: {"Customers", "Acme", "Web"} gives "Customers/Acme". One component or
// none gives an empty string, which callers test for before they add a slash.
QString parentPath(const QStringList& parts)
{
    return parts.size() >= 2 ? parts.mid(0, parts.size() - 1).join(QLatin1Char('/')) : QString();
}

} // namespace

// A null clock is replaced here, so openRows can schedule on m_clock without a check.
SidebarState::SidebarState(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs,
                           SheetRequests& sheets, const QUuid& windowID, std::shared_ptr<WaitScheduler> clock,
                           QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_library(library)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_windowID(windowID)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
{
    // The list does not own the pointer. The order of appending decides which sidebar
    // requestSSHConfigImport falls back on.
    instances().append(this);
}

SidebarState::~SidebarState()
{
    // Without this, requestSSHConfigImport would read a destroyed sidebar.
    instances().removeOne(this);
}

void SidebarState::setSelection(const QSet<QString>& selection)
{
    // An equal selection sends no signal, so a view that writes the selection back from its
    // selectionChanged handler does not loop.
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

// Takes the rows as an argument because openRows acts on the rows it is given, whatever
// m_selection holds.
QList<Session> SidebarState::selectedSessions(const QSet<QString>& ids) const
{
    return sidebar::selectedSessions(m_library.sessions(), ids);
}

std::optional<QString> SidebarState::selectedFolder() const
{
    return sidebar::selectedFolder(m_selection);
}

std::optional<QString> SidebarState::targetFolder() const
{
    return sidebar::targetFolder(m_library.sessions(), m_selection);
}

// --- Opening

void SidebarState::open(const Session& session)
{
    m_tabs.openSession(session, std::nullopt, false);
}

void SidebarState::openRows(const QSet<QString>& ids)
{
    // The size is tested first, since begin() of an empty set must not be dereferenced. A folder
    // among several rows is not toggled.
    if (ids.size() == 1 && ids.begin()->startsWith(QLatin1String("f:"))) {
        const QString path = ids.begin()->sliced(2);
        Defaults& defaults = m_defaults;
        // Passes the opposite of the present state: a path found in the expanded set is closed,
        // any other is opened.
        sidebar::setFolderExpanded(defaults, path, !sidebar::expandedFolders(defaults).contains(path));
        return;
    }
    // Copies: opening can change the sessions (recents do not, but a profile step may).
    const QList<sidebar::WebPage> pages = sidebar::selectedWebPages(m_library.sessions(), ids);
    const QList<Session> sessions = selectedSessions(ids);
    for (const sidebar::WebPage& page : pages)
        m_tabs.openWebAddress(page.session, page.url, std::nullopt);
    for (const Session& session : sessions)
        open(session);
    // Web pages alone leave the keyboard focus where it is.
    if (sessions.isEmpty())
        return;
    // Runs even when this sidebar goes away meanwhile (on a clock that outlives it); it looks at the
    // active window only then.
    m_clock->schedule(focusDelayMs, [tabs = QPointer<TabsAndWindows>(&m_tabs)] {
        // The callback holds no pointer to this sidebar, and the QPointer reads as null once the
        // tabs object is destroyed.
        if (!tabs)
            return;
        if (auto tab = tabs->selectedTab(tabs->activeWindowID()))
            tab->focusTerminal(0);
    });
}

void SidebarState::focusActiveTab()
{
    if (auto tab = m_tabs.selectedTab(m_tabs.activeWindowID()))
        tab->focusTerminal(0);
}

// Unlike openRows, this schedules no focus change; a caller that wants one uses focusActiveTab.
void SidebarState::connectSessions(const QList<Session>& sessions)
{
    for (const Session& session : sessions)
        open(session);
}

void SidebarState::connectAllInFolder(const QString& path)
{
    for (const Session& session : sidebar::sessionsUnder(m_library.sessions(), path)) {
        if (session.proto == ConnProtocol::rdp || session.proto == ConnProtocol::vnc)
            continue;
        open(session);
    }
}

void SidebarState::deleteSelection()
{
    const QList<Session> sessions = selectedSessions(m_selection);
    if (!sessions.isEmpty()) {
        // The ids are collected first so that the library gets one call for the whole selection.
        QSet<QUuid> ids;
        for (const Session& session : sessions)
            ids.insert(session.id);
        m_library.deleteSessions(ids);
        // The selected rows named sessions that have just been deleted.
        setSelection({});
        return;
    }
    // Reached only when the selection yields no sessions. Nothing is deleted yet: this opens the
    // question that confirmFolderDelete answers.
    if (auto folder = selectedFolder())
        beginFolderDelete(*folder);
}

// --- Dialogs

void SidebarState::setRenaming(std::optional<Session> session)
{
    // Emits without comparing, unlike setSelection. The dismiss operations therefore check first,
    // so that closing a closed dialog stays silent.
    m_renaming = std::move(session);
    Q_EMIT renamingChanged();
}

void SidebarState::setFolderDialog(std::optional<FolderDialog> dialog)
{
    m_folderDialog = std::move(dialog);
    Q_EMIT folderDialogChanged();
}

void SidebarState::setDeletingFolder(std::optional<QString> path)
{
    m_deletingFolder = std::move(path);
    Q_EMIT deletingFolderChanged();
}

void SidebarState::beginSessionRename(const Session& session)
{
    // Set before the signal, so a view that reads the text on renamingChanged gets this session's
    // name and not the last one typed.
    m_renameText = session.name;
    setRenaming(session);
}

void SidebarState::commitSessionRename()
{
    const QString name = text::trimHorizontal(m_renameText);
    // A blank name changes nothing, but the dialog still closes below.
    if (m_renaming && !name.isEmpty()) {
        // A session deleted while the dialog was open is not brought back.
        m_library.renameSession(m_renaming->id, name);
    }
    setRenaming(std::nullopt);
}

void SidebarState::dismissSessionRename()
{
    if (m_renaming)
        setRenaming(std::nullopt);
}

void SidebarState::beginNewFolder(const std::optional<QString>& parent)
{
    m_folderNameText.clear();
    // Dismissing a move dialog leaves its session ids behind; without this line they would be
    // moved into the next folder created.
    m_movingIntoNewFolder.clear();
    // A session without a folder lies in "Sessions": a folder made beside it goes there too.
    std::optional<QString> inside;
    // Three cases: no parent stays empty and means the top level, a parent that normalizes to an
    // empty path becomes the home folder, and any other is used in its normalized form.
    if (parent) {
        inside = normalizedFolderPath(*parent);
        if (inside->isEmpty())
            inside = sidebar::homeFolder;
    }
    setFolderDialog(FolderDialog::newFolder(inside));
}

void SidebarState::beginMoveToNewFolder(const QSet<QUuid>& sessionIDs)
{
    m_folderNameText.clear();
    // Held until commitFolderDialog has created the folder.
    m_movingIntoNewFolder = sessionIDs;
    setFolderDialog(FolderDialog::newFolder(std::nullopt));
}

void SidebarState::beginFolderRename(const QString& path)
{
    // The field shows just the last component; the commit puts the parent path back in front.
    m_folderNameText = folderLeafName(path);
    setFolderDialog(FolderDialog::renameFolder(path));
}

void SidebarState::beginFolderDelete(const QString& path)
{
    setDeletingFolder(path);
}

void SidebarState::commitFolderDialog()
{
    const QString name = folderPathComponents(m_folderNameText).join(QLatin1Char('/'));
    if (name.isEmpty() || !m_folderDialog) {
        setFolderDialog(std::nullopt);
        return;
    }
    // A copy, so the values below do not depend on m_folderDialog staying unchanged during the
    // library calls.
    const FolderDialog dialog = *m_folderDialog;
    Defaults& defaults = m_defaults;
    if (dialog.kind == FolderDialog::Kind::rename) {
        const QString old = normalizedFolderPath(dialog.path);
        const QString parent = parentPath(folderPathComponents(old));
        // Renaming "Customers/Acme" to "Beta" gives "Customers/Beta"; a top-level "Acme" simply
        // becomes "Beta".
        const QString renamed = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
        // Expansion is recorded by path, so it is read under the old path before the rename and
        // set again under the new one.
        const bool wasExpanded = sidebar::expandedFolders(defaults).contains(old);
        m_library.renameSessionFolder(old, renamed);
        if (wasExpanded)
            sidebar::setFolderExpanded(defaults, renamed, true);
        // The row identifier contains the path, so the old one would no longer match the renamed
        // folder.
        setSelection({sidebar::folderRowID(renamed)});
    } else {
        const QString parent = dialog.parent ? normalizedFolderPath(*dialog.parent) : QString();
        // With parent "Customers" and the typed name "Acme/Web" the path is "Customers/Acme/Web".
        const QString path = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
        m_library.addSessionFolder(path);
        if (!parent.isEmpty())
            sidebar::setFolderExpanded(defaults, parent, true);
        sidebar::setFolderExpanded(defaults, path, true);
        // Comes after addSessionFolder, so the destination has been added before the sessions
        // move.
        if (!m_movingIntoNewFolder.isEmpty())
            m_library.moveSessionsToFolder(m_movingIntoNewFolder, path);
        setSelection({sidebar::folderRowID(path)});
    }
    m_movingIntoNewFolder.clear();
    setFolderDialog(std::nullopt);
}

void SidebarState::dismissFolderDialog()
{
    if (m_folderDialog)
        setFolderDialog(std::nullopt);
}

void SidebarState::confirmFolderDelete()
{
    if (m_deletingFolder)
        m_library.deleteSessionFolder(*m_deletingFolder);
    setSelection({});
    // Cleared last, because the delete above uses the path held in this field.
    setDeletingFolder(std::nullopt);
}

void SidebarState::dismissFolderDelete()
{
    if (m_deletingFolder)
        setDeletingFolder(std::nullopt);
}

QString SidebarState::folderDialogTitle() const
{
    if (!m_folderDialog)
        return {};
    if (m_folderDialog->kind == FolderDialog::Kind::rename)
        return QStringLiteral("Rename Folder");
    return m_folderDialog->parent ? QStringLiteral("New Subfolder") : QStringLiteral("New Folder");
}

QString SidebarState::folderDialogMessage() const
{
    if (!m_folderDialog)
        return {};
    if (m_folderDialog->kind == FolderDialog::Kind::rename)
        return QStringLiteral("Renaming ") + quoted(folderLeafName(m_folderDialog->path))
            + QStringLiteral(" keeps its subfolders and sessions.");
    if (!m_folderDialog->parent)
        return QStringLiteral("Use / to nest, e.g. Customers/Acme.");
    // "Customers/Acme" is shown as "Customers ▸ Acme"; the stored path is not touched.
    QString shown = *m_folderDialog->parent;
    shown.replace(QLatin1Char('/'), QStringLiteral(" \u25B8 "));
    return QStringLiteral("Inside ") + quoted(shown)
        + QStringLiteral(". Use / to create several levels at once.");
}

QString SidebarState::deleteFolderTitle() const
{
    return QStringLiteral("Delete folder ") + quoted(folderLeafName(m_deletingFolder.value_or(QString())))
        + QLatin1Char('?');
}

QString SidebarState::deleteFolderMessage() const
{
    // For "Customers/Acme" the text names "Customers"; a top-level folder has no parent, so it
    // names the home folder.
    QString parent = parentPath(folderPathComponents(m_deletingFolder.value_or(QString())));
    if (parent.isEmpty())
        parent = sidebar::homeFolder;
    return QStringLiteral("Its sessions are kept and moved to ") + quoted(parent) + QLatin1Char('.');
}

// --- Drag and drop

QStringList SidebarState::dragPayload(const QString& rowID) const
{
    const bool draggable = rowID.startsWith(QLatin1String("s:")) || rowID.startsWith(QLatin1String("f:"));
    if (!draggable)
        return {};
    if (!m_selection.contains(rowID))
        return {rowID};
    QStringList payload;
    for (const Session& session : selectedSessions(m_selection))
        payload.append(sidebar::sessionRowID(session.id));
    QStringList folders;
    for (const QString& id : m_selection)
        if (id.startsWith(QLatin1String("f:")))
            folders.append(id);
    // A QSet has no fixed order; sorting gives the same payload for the same selection.
    folders.sort();
    return folders + payload;
}

namespace {

// Strings that are not session rows are skipped, and a session listed twice counts once.
QSet<QUuid> draggedSessions(const QStringList& strings)
{
    QSet<QUuid> ids;
    for (const QString& string : strings)
        if (auto id = sidebar::draggedSessionID(string))
            ids.insert(*id);
    return ids;
}

} // namespace

bool SidebarState::dropOnFolder(const QStringList& strings, const QString& target)
{
    const QString t = normalizedFolderPath(target);
    for (const QString& string : strings) {
        if (!string.startsWith(QLatin1String("f:")))
            continue;
        // The slash in the test below matters: "Customers" is refused on "Customers/Acme", but
        // "Cust" may still go into "Customers".
        const QString folder = normalizedFolderPath(string.sliced(2));
        // A folder never goes into itself or below itself.
        if (folder.isEmpty() || folder == t || t.startsWith(folder + QLatin1Char('/')))
            continue;
        // Moving is a rename: "Acme/Web" dropped on "Customers" becomes "Customers/Web".
        m_library.renameSessionFolder(folder, t + QLatin1Char('/') + folderLeafName(folder));
    }
    const QSet<QUuid> ids = draggedSessions(strings);
    if (!ids.isEmpty())
        m_library.moveSessionsToFolder(ids, t);
    sidebar::setFolderExpanded(m_defaults, t, true);
    return true;
}

bool SidebarState::dropOnSession(const QStringList& strings, const Session& target, bool after)
{
    // The ids travel as a set, so the order of the dropped strings is not passed on.
    const QSet<QUuid> ids = draggedSessions(strings);
    if (ids.isEmpty())
        return false;
    m_library.moveSessions(ids, target, after);
    return true;
}

bool SidebarState::dropOnList(const QStringList& strings)
{
    for (const QString& string : strings) {
        if (!string.startsWith(QLatin1String("f:")))
            continue;
        // Renaming a folder to its last component lifts it out: "Customers/Acme" becomes "Acme".
        // Session rows are ignored here.
        const QString folder = normalizedFolderPath(string.sliced(2));
        if (!folder.isEmpty())
            m_library.renameSessionFolder(folder, folderLeafName(folder));
    }
    return true;
}

// --- New session and import

void SidebarState::newSessionInTargetFolder()
{
    Session session(m_defaults);
    session.folder = sidebar::homeFolder;
    if (auto folder = targetFolder())
        session.folder = *folder;
    // The new session goes to the editor and is not added to the library here.
    m_sheets.setEditingSession(session);
}

void SidebarState::importSSHConfig()
{
    const int count = m_library.importSSHConfig();
    if (count == 0) {
        m_importMessage = QStringLiteral("No new hosts found in ~/.ssh/config.");
    } else {
        m_importMessage = countText("Imported %n host(s) from ~/.ssh/config.", count);
        // Opens the folder for imported hosts; skipped when nothing was added.
        sidebar::setFolderExpanded(m_defaults, sshConfigImportFolder(), true);
    }
    Q_EMIT importMessageChanged();
}

void SidebarState::dismissImportMessage()
{
    if (!m_importMessage)
        return;
    m_importMessage.reset();
    Q_EMIT importMessageChanged();
}

bool SidebarState::requestSSHConfigImport()
{
    SidebarState* chosen = nullptr;
    // as_const keeps the loop from detaching the shared list.
    for (SidebarState* state : std::as_const(instances())) {
        if (!state->m_shown)
            continue;
        // The first shown sidebar is the fallback; the loop goes on, as a later one may belong to
        // the active window and replace it.
        if (!chosen)
            chosen = state;
        if (state->m_windowID == state->m_tabs.activeWindowID()) {
            chosen = state;
            break;
        }
    }
    if (!chosen)
        return false;
    chosen->importSSHConfig();
    return true;
}
