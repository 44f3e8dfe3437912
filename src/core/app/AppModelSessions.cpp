// AppModel: operations on saved sessions, session folders and their web addresses.
#include "core/app/AppModel.h"

#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"
#include "core/session/SSHConfigImport.h"
#include "core/session/TerminalSession.h"

namespace {

// q lies in folder f when it is f or below it.
bool liesIn(const QString& q, const QString& f)
{
    // "Work/db" lies in "Work", "Workshop" does not. The size comparison guards the index that
    // follows it.
    return q == f || (q.startsWith(f) && q.size() > f.size() && q[f.size()] == QLatin1Char('/'));
}

} // namespace

void AppModel::reassignTheme(const QString& oldName, const QString& newName)
{
    if (oldName == newName)
        return;
    QList<Session> sessions = m_sessions;
    bool changed = false;
    for (Session& session : sessions) {
        if (session.themeName == oldName) {
            session.themeName = newName;
            changed = true;
        }
    }
    // Without a session on the old scheme the list is not assigned at all.
    if (changed)
        setSessions(std::move(sessions));
    // Tabs of sessions that are not saved (quick connections) follow too.
    for (const auto& tab : m_tabs) {
        // Looks at the session each tab carries, so a tab already on the new scheme is passed
        // over.
        if (tab && tab->session().themeName == oldName) {
            Session session = tab->session();
            session.themeName = newName;
            tab->applySession(session);
        }
    }
}

// Matches by id, so several tabs of one session are all updated. Tabs on a session derived by
// webSessionFor carry an id of their own and are not reached.
void AppModel::refreshOpenTabs(const Session& session)
{
    for (const auto& tab : m_tabs) {
        if (tab && tab->session().id == session.id)
            tab->applySession(session);
    }
}

// Returns -1 for a session that is not saved. The index holds only until the list is next
// assigned.
qsizetype AppModel::indexOfSession(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].id == id)
            return i;
    }
    return -1;
}

// Replaces the session with the same id in place or appends a new one, then brings the password
// store and the open tabs into line.
void AppModel::saveSession(const Session& session, const std::optional<QString>& password)
{
    QList<Session> sessions = m_sessions;
    auto found = std::find_if(sessions.begin(), sessions.end(),
                              [&](const Session& s) { return s.id == session.id; });
    if (found != sessions.end())
        *found = session;
    else
        sessions.append(session);
    setSessions(std::move(sessions));

    if (session.savePassword) {
        // A missing or empty password leaves the stored one as it is, so a session can be edited
        // without typing it again. Only switching savePassword off removes it.
        if (password && !password->isEmpty() && m_passwords.save)
            m_passwords.save(*password, session.id);
    } else if (m_passwords.remove) {
        m_passwords.remove(session.id);
    }
    refreshOpenTabs(session);
}

void AppModel::duplicateSession(const Session& session)
{
    Session copy = session;
    copy.id = QUuid::createUuid();
    copy.name += QStringLiteral(" copy");
    // Passwords are stored under the session id and the copy has a new one, so nothing is stored
    // for it; the flag is cleared to match.
    copy.savePassword = false;
    setSessions(m_sessions + QList<Session> {copy});
}

// Also clears what is kept under the id elsewhere: the stored password and the favourite entry.
// Open tabs are not touched here.
void AppModel::deleteSession(const Session& session)
{
    const QUuid id = session.id;
    QList<Session> sessions = m_sessions;
    sessions.removeIf([&id](const Session& s) { return s.id == id; });
    setSessions(std::move(sessions));
    if (m_passwords.remove)
        m_passwords.remove(id);
    QList<QUuid> favorites = m_favoriteIDs;
    favorites.removeAll(id);
    setFavoriteIDs(std::move(favorites));
}

// The same clean-up as deleteSession for a whole set, with one assignment of each list instead of
// one per session.
void AppModel::deleteSessions(const QSet<QUuid>& ids)
{
    if (m_passwords.remove) {
        for (const QUuid& id : ids)
            m_passwords.remove(id);
    }
    QList<Session> sessions = m_sessions;
    sessions.removeIf([&ids](const Session& s) { return ids.contains(s.id); });
    setSessions(std::move(sessions));
    QList<QUuid> favorites = m_favoriteIDs;
    favorites.removeIf([&ids](const QUuid& id) { return ids.contains(id); });
    setFavoriteIDs(std::move(favorites));
}

void AppModel::addSessionFolder(const QString& path)
{
    const QString p = normalizedFolderPath(path);
    if (p.isEmpty() || allSessionFolders().contains(p))
        return;
    setSavedSessionFolders(m_savedSessionFolders + QStringList {p});
}

void AppModel::renameSessionFolder(const QString& oldPath, const QString& newPath)
{
    const QString n = normalizedFolderPath(newPath);
    // Refuses to move a folder below itself, such as "Work" to "Work/old".
    if (n.isEmpty() || n == oldPath || n.startsWith(oldPath + QLatin1Char('/')))
        return;
    const qsizetype k = oldPath.size();

    QList<Session> sessions = m_sessions;
    for (Session& session : sessions) {
        const QString f = normalizedFolderPath(session.folder);
        // Sessions outside the renamed folder are rewritten too, with their folder in normalised
        // form. For "Work" renamed to "Lab", "Work/db" becomes "Lab/db".
        session.folder = liesIn(f, oldPath) ? n + f.mid(k) : f;
    }
    setSessions(std::move(sessions));

    QStringList folders;
    for (const QString& entry : m_savedSessionFolders)
        folders.append(liesIn(entry, oldPath) ? n + entry.mid(k) : entry);
    // Keeps the new folder listed even if the old one existed only through its sessions; the next
    // step drops the duplicate when it was listed already.
    folders.append(n);
    folders.removeDuplicates();
    setSavedSessionFolders(std::move(folders));
}

// Keeps the sessions: those in the folder or anywhere below it all land directly in its parent.
// Deleting "Work/db" puts a session from "Work/db/old" into "Work".
void AppModel::deleteSessionFolder(const QString& path)
{
    QStringList parts = folderPathComponents(path);
    // A top-level folder has no parent, so its sessions go to "Sessions".
    QString parent = QStringLiteral("Sessions");
    if (parts.size() >= 2) {
        parts.removeLast();
        parent = parts.join(QLatin1Char('/'));
    }
    QList<Session> sessions = m_sessions;
    for (Session& session : sessions) {
        if (liesIn(normalizedFolderPath(session.folder), path))
            session.folder = parent;
    }
    setSessions(std::move(sessions));

    QStringList folders = m_savedSessionFolders;
    folders.removeIf([&path](const QString& entry) { return liesIn(entry, path); });
    setSavedSessionFolders(std::move(folders));
}

// Places the sessions behind the last one already in the folder, in the order they had in the
// list.
void AppModel::moveSessionsToFolder(const QSet<QUuid>& ids, const QString& path)
{
    const QString t = normalizedFolderPath(path);
    if (t.isEmpty())
        return;
    QList<Session> moved;
    QList<Session> rest;
    for (const Session& session : m_sessions) {
        if (ids.contains(session.id)) {
            moved.append(session);
            moved.last().folder = t;
        } else {
            rest.append(session);
        }
    }
    // The end of the list serves a folder with no remaining sessions. The search runs backwards
    // because the last member decides the position.
    qsizetype at = rest.size();
    for (qsizetype i = rest.size() - 1; i >= 0; --i) {
        if (normalizedFolderPath(rest[i].folder) == t) {
            at = i + 1;
            break;
        }
    }
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(at + i, moved[i]);
    setSessions(std::move(rest));
}

void AppModel::moveSessions(const QSet<QUuid>& ids, const Session& target, bool after)
{
    // The target gives the position and must stay in the list, so it cannot be among the moved
    // sessions.
    if (ids.contains(target.id))
        return;
    QList<Session> moved;
    QList<Session> rest;
    for (const Session& session : m_sessions) {
        if (ids.contains(session.id)) {
            moved.append(session);
            moved.last().folder = target.folder;
        } else {
            rest.append(session);
        }
    }
    if (moved.isEmpty())
        return;
    auto found
        = std::find_if(rest.begin(), rest.end(), [&target](const Session& s) { return s.id == target.id; });
    // Counted in the list without the moved sessions, so index and offset fit directly. A target
    // that is no longer saved sends them to the end.
    qsizetype at = rest.size();
    if (found != rest.end())
        at = (found - rest.begin()) + (after ? 1 : 0);
    for (qsizetype i = 0; i < moved.size(); ++i)
        rest.insert(at + i, moved[i]);
    setSessions(std::move(rest));
}

// Reorders by name within the slots the folder's own sessions occupy; sessions of other folders
// and of subfolders keep their places.
void AppModel::sortSessionFolder(const QString& path)
{
    const QString t = normalizedFolderPath(path);
    QList<qsizetype> positions;
    QList<Session> members;
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (normalizedFolderPath(m_sessions[i].folder) == t) {
            positions.append(i);
            members.append(m_sessions[i]);
        }
    }
    nameorder::stableSort(members, [](const Session& s) -> const QString& { return s.name; });
    QList<Session> sessions = m_sessions;
    for (qsizetype i = 0; i < positions.size(); ++i)
        sessions[positions[i]] = std::move(members[i]);
    setSessions(std::move(sessions));
}

namespace {

// Host, user and port decide whether an entry is already saved; a different name alone does not
// make it new.
QString hostKey(const Session& s)
{
    return s.host + QLatin1Char('|') + s.username + QLatin1Char('|') + QString::number(s.port);
}

} // namespace

int AppModel::importSSHConfig()
{
    return importSSHConfig(QString());
}

// Returns how many sessions were added. Entries are checked against the library as it was before
// the import, so two entries of one file with the same host, user and port are both added.
int AppModel::importSSHConfig(const QString& configPath)
{
    QSet<QString> known;
    for (const Session& session : m_sessions)
        known.insert(hostKey(session));
    const QList<Session> found = configPath.isEmpty() ? sshConfigSessions() : sshConfigSessions(configPath);
    QList<Session> added;
    for (const Session& session : found) {
        if (!known.contains(hostKey(session)))
            added.append(session);
    }
    setSessions(m_sessions + added);
    return int(added.size());
}

// Gives the session a web tab should open with: the requested address, or else the first of the
// session's own. Without either there is nothing to open and the result is empty.
std::optional<Session> AppModel::webSessionFor(const Session& session, const std::optional<QUrl>& address)
{
    const QList<QUrl> urls = webURLs(session);
    std::optional<QUrl> target = address;
    if (!target && !urls.isEmpty())
        target = urls.first();
    if (!target)
        return std::nullopt;
    // A web session opened at its first address is used as it is and keeps its id, so later edits
    // to the saved session still reach the tab through refreshOpenTabs.
    if (session.proto == ConnProtocol::web && !urls.isEmpty()
        && urls.first().toString() == target->toString())
        return session;
    Session derived = session;
    derived.id = QUuid::createUuid();
    derived.proto = ConnProtocol::web;
    derived.webAddresses = {target->toString()};
    derived.name = webAddressDisplayText(*target);
    // Points at the original session even when deriving from a derived one, so no chain builds up
    // and sourceSession finds the saved session in one step.
    derived.webSourceID = session.webSourceID ? *session.webSourceID : session.id;
    derived.networkProfile.reset();
    return derived;
}

// Empty when the tab's session, or the one it was derived from, is not in the saved list.
std::optional<Session> AppModel::sourceSession(const Session& tabSession) const
{
    const QUuid wanted = tabSession.webSourceID.value_or(tabSession.id);
    for (const Session& session : m_sessions) {
        if (session.id == wanted)
            return session;
    }
    return std::nullopt;
}

void AppModel::addWebAddress(const QUrl& address, const QUuid& sessionID)
{
    const qsizetype at = indexOfSession(sessionID);
    if (at < 0)
        return;
    Session copy = m_sessions[at];
    // A session without listed addresses first gets those webURLs yields for it written out, so
    // the new address is added behind them.
    if (copy.webAddresses.isEmpty()) {
        for (const QUrl& url : webURLs(copy))
            copy.webAddresses.append(url.toString());
    }
    // Addresses are compared by key, not by their text. On a match the copy is dropped, so the
    // saved session stays unchanged, including the list filled in above.
    const QString key = webAddressKey(address);
    for (const QUrl& url : webURLs(copy)) {
        if (webAddressKey(url) == key)
            return;
    }
    copy.webAddresses.append(address.toString());
    QList<Session> sessions = m_sessions;
    sessions[at] = std::move(copy);
    setSessions(std::move(sessions));
}

void AppModel::removeWebAddress(const QUrl& address, const QUuid& sessionID)
{
    QList<Session> sessions = m_sessions;
    auto found
        = std::find_if(sessions.begin(), sessions.end(), [&](const Session& s) { return s.id == sessionID; });
    if (found == sessions.end())
        return;
    const QString key = webAddressKey(address);
    // Removes every entry with the same key, however it is spelled. An entry that does not parse
    // matches nothing and stays.
    found->webAddresses.removeIf([&key](const QString& text) {
        const std::optional<QUrl> url = parseWebAddress(text);
        return url && webAddressKey(*url) == key;
    });
    setSessions(std::move(sessions));
}
