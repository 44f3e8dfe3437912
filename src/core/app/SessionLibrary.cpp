/*
 * Holds the saved sessions, their folders and the recent and favourite marks, and carries out the
 * changes made to them. A change typically edits a copy of a list and hands it to a setter, which
 * replaces the member, emits and then stores. Sessions and folders go to the data stores, and only
 * while m_storing is set; the marks go to the settings at each assignment. Secrets take a separate
 * path through the callbacks in m_passwords, each tested before use: a hidden logon step keeps its
 * text in the session until the keyring has taken it.
 */
#include "core/app/SessionLibrary.h"

#include "core/model/DataStores.h"
#include "core/model/FolderRules.h"
#include "core/model/JsonRead.h"
#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/SSHConfigImport.h"

#include <algorithm>

namespace {

const QString& kRecentSessions = settingKeys::recentSessions.name;
const QString& kFavoriteSessions = settingKeys::favoriteSessions.name;

// Assigns what a folder operation changed, sessions first.
void apply(SessionLibrary& library, SessionFolders::Change change)
{
    if (change.items)
        library.setSessions(std::move(*change.items));
    if (change.folders)
        library.setSavedSessionFolders(std::move(*change.folders));
}

} // namespace

SessionLibrary::SessionLibrary(Defaults& defaults, DataStores& stores, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_stores(stores)
{ }

QList<QUuid> SessionLibrary::readIdentifiers(const QString& key) const
{
    QList<QUuid> ids;
    for (const QString& text : m_defaults.stringList(key).value_or(QStringList())) {
        // The 36-character form only, in either case.
        const QUuid id = QUuid::fromString(text);
        if (text.size() == 36 && !id.isNull())
            ids.append(id);
    }
    return ids;
}

void SessionLibrary::writeIdentifiers(const QString& key, const QList<QUuid>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(json::uuidText(id));
    m_defaults.set(key, texts);
}

void SessionLibrary::setSessions(QList<Session> sessions)
{
    m_sessions = std::move(sessions);
    Q_EMIT sessionsChanged();
    // The member is read after the signal, so when a slot assigns a newer list, this outer write
    // stores the newer one too.
    if (m_storing)
        m_stores.saveSessionsFileInBackground(m_sessions);
}

void SessionLibrary::setSavedSessionFolders(QStringList folders)
{
    m_savedSessionFolders = std::move(folders);
    Q_EMIT savedSessionFoldersChanged();
    if (m_storing)
        m_stores.writeStringListStore(m_savedSessionFolders, DataStores::sessionFoldersFile);
}

void SessionLibrary::setRecentIDs(QList<QUuid> ids)
{
    m_recentIDs = std::move(ids);
    Q_EMIT recentIDsChanged();
    writeIdentifiers(kRecentSessions, m_recentIDs);
}

void SessionLibrary::setFavoriteIDs(QList<QUuid> ids)
{
    m_favoriteIDs = std::move(ids);
    Q_EMIT favoriteIDsChanged();
    writeIdentifiers(kFavoriteSessions, m_favoriteIDs);
}

// Fills the members directly: the setters would emit and write the values straight back to the
// settings, without the entries that readIdentifiers dropped.
void SessionLibrary::readMarks()
{
    m_recentIDs = readIdentifiers(kRecentSessions);
    m_favoriteIDs = readIdentifiers(kFavoriteSessions);
}

QStringList SessionLibrary::allSessionFolders() const
{
    return SessionFolders(m_sessions, m_savedSessionFolders).allFolders();
}

void SessionLibrary::renameSession(const QUuid& id, const QString& name)
{
    // A session deleted meanwhile is not brought back.
    if (changeSession(id, [&name](Session& s) { s.name = name; }))
        Q_EMIT sessionRenamed(id, name);
}

void SessionLibrary::setSessionTheme(const QUuid& id, const QString& themeName)
{
    changeSession(id, [&themeName](Session& s) { s.themeName = themeName; });
}

void SessionLibrary::setSessionFont(const QUuid& id, const QString& fontName, double fontSize)
{
    changeSession(id, [&](Session& s) {
        s.fontName = fontName;
        s.fontSize = fontSize;
    });
}

// Edits a copy of the list and assigns it once, even when the change leaves the session as it was.
// An unknown id gives false, with no signal and no write.
bool SessionLibrary::changeSession(const QUuid& id, const std::function<void(Session&)>& change)
{
    const qsizetype i = indexOfSession(id);
    if (i < 0)
        return false;
    QList<Session> sessions = m_sessions;
    change(sessions[i]);
    setSessions(std::move(sessions));
    return true;
}

void SessionLibrary::reassignTheme(const QString& oldName, const QString& newName)
{
    QList<Session> sessions = m_sessions;
    bool changed = false;
    for (Session& session : sessions) {
        if (session.themeName == oldName) {
            session.themeName = newName;
            changed = true;
        }
    }
    if (changed)
        setSessions(std::move(sessions));
}

void SessionLibrary::recordRecent(const QUuid& id)
{
    // An unknown session is not recorded, and one already listed keeps its place rather than
    // moving to the front.
    if (!contains(id) || m_recentIDs.contains(id))
        return;
    QList<QUuid> ids = m_recentIDs;
    ids.prepend(id);
    if (ids.size() > recentLimit)
        ids.resize(recentLimit);
    setRecentIDs(std::move(ids));
}

qsizetype SessionLibrary::indexOfSession(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].id == id)
            return i;
    }
    return -1;
}

// Replaces the session with the same id, or appends it. The order counts: the old steps are
// compared before the list is replaced, and the new hidden steps go to the keyring only
// afterwards, because the keyring callback looks the session up in the list.
void SessionLibrary::saveSession(const Session& session, const std::optional<QString>& password)
{
    QList<Session> sessions = m_sessions;
    auto found = std::find_if(sessions.begin(), sessions.end(),
                              [&](const Session& s) { return s.id == session.id; });
    // Hidden steps that are gone or no longer hidden take their keyring texts with them.
    if (found != sessions.end() && m_passwords.removeStep) {
        for (const ExpectSend& old : found->logonSteps) {
            const bool kept = std::any_of(session.logonSteps.begin(), session.logonSteps.end(),
                                          [&](const ExpectSend& s) { return s.id == old.id && s.hidden; });
            if (old.hidden && !kept)
                m_passwords.removeStep(session.id, old.id);
        }
    }
    if (found != sessions.end())
        *found = session;
    else
        sessions.append(session);
    setSessions(std::move(sessions));
    moveHiddenSteps(session);

    // With savePassword on, a missing or empty password leaves the keyring entry untouched; with
    // it off, the entry is removed.
    if (session.savePassword) {
        if (password && !password->isEmpty() && m_passwords.save)
            m_passwords.save(*password, session.id);
    } else if (m_passwords.remove) {
        m_passwords.remove(session.id);
    }
    Q_EMIT sessionSaved(session);
}

// The copy gets a new id but keeps its step ids, so a step's keyring text is told apart by session
// id and step id together. savePassword is turned off because the original's password is not
// copied.
void SessionLibrary::duplicateSession(const Session& session)
{
    Session copy = session;
    copy.id = QUuid::createUuid();
    copy.name += QStringLiteral(" copy");
    copy.savePassword = false;
    setSessions(m_sessions + QList<Session> {copy});
    if (m_passwords.copyStep) {
        // A hidden step with no text is taken to have it in the keyring and is copied there; one
        // that still carries text is left to moveHiddenSteps.
        for (const ExpectSend& step : copy.logonSteps)
            if (step.hidden && step.send.isEmpty())
                m_passwords.copyStep(session.id, copy.id, step.id);
    }
    moveHiddenSteps(copy);
}

void SessionLibrary::moveHiddenStepsToKeyring()
{
    // A const copy: iterating a non-const one would copy every session.
    const QList<Session> sessions = m_sessions;
    // The copy also keeps the loop valid when a keyring callback replaces m_sessions during it.
    for (const Session& session : sessions)
        moveHiddenSteps(session);
}

// Hands the text of each hidden step to the keyring and clears it from the session only when the
// write reports success; until then the list keeps it. The callback may run later, so it carries
// ids and looks the session up again instead of holding a reference.
void SessionLibrary::moveHiddenSteps(const Session& session)
{
    if (!m_passwords.saveStep)
        return;
    for (const ExpectSend& step : session.logonSteps) {
        if (!step.hidden || step.send.isEmpty())
            continue;
        m_passwords.saveStep(step.send, session.id, step.id,
                             [this, sessionID = session.id, stepID = step.id, text = step.send](bool ok) {
                                 // A failed keyring write leaves the store as it was.
                                 const qsizetype index = indexOfSession(sessionID);
                                 if (!ok || index < 0)
                                     return;
                                 QList<Session> sessions = m_sessions;
                                 for (ExpectSend& s : sessions[index].logonSteps) {
                                     // The text must still match: if the step was changed from abc
                                     // to xyz while the write ran, xyz stays in the list, since
                                     // the keyring was given abc.
                                     if (s.id == stepID && s.hidden && s.send == text) {
                                         s.send.clear();
                                         setSessions(std::move(sessions));
                                         return;
                                     }
                                 }
                             });
    }
}

void SessionLibrary::removeHiddenSteps(const Session& session)
{
    if (!m_passwords.removeStep)
        return;
    for (const ExpectSend& step : session.logonSteps)
        if (step.hidden)
            m_passwords.removeStep(session.id, step.id);
}

void SessionLibrary::deleteSession(const Session& session)
{
    // Copied first, since the argument may refer to an element of the list that setSessions
    // replaces.
    const QUuid id = session.id;
    // The stored session decides which keyring texts go, not the caller's copy, which may differ
    // in its steps.
    if (const qsizetype index = indexOfSession(id); index >= 0)
        removeHiddenSteps(m_sessions[index]);
    QList<Session> sessions = m_sessions;
    sessions.removeIf([&id](const Session& s) { return s.id == id; });
    setSessions(std::move(sessions));
    if (m_passwords.remove)
        m_passwords.remove(id);
    QList<QUuid> favorites = m_favoriteIDs;
    favorites.removeAll(id);
    setFavoriteIDs(std::move(favorites));
}

void SessionLibrary::deleteSessions(const QSet<QUuid>& ids)
{
    if (m_passwords.remove) {
        for (const QUuid& id : ids)
            m_passwords.remove(id);
    }
    for (const Session& session : m_sessions)
        if (ids.contains(session.id))
            removeHiddenSteps(session);
    QList<Session> sessions = m_sessions;
    sessions.removeIf([&ids](const Session& s) { return ids.contains(s.id); });
    setSessions(std::move(sessions));
    QList<QUuid> favorites = m_favoriteIDs;
    favorites.removeIf([&ids](const QUuid& id) { return ids.contains(id); });
    setFavoriteIDs(std::move(favorites));
}

void SessionLibrary::addSessionFolder(const QString& path)
{
    apply(*this, SessionFolders(m_sessions, m_savedSessionFolders).addFolder(path));
}

void SessionLibrary::renameSessionFolder(const QString& oldPath, const QString& newPath)
{
    apply(*this, SessionFolders(m_sessions, m_savedSessionFolders).renameFolder(oldPath, newPath));
}

void SessionLibrary::deleteSessionFolder(const QString& path)
{
    apply(*this, SessionFolders(m_sessions, m_savedSessionFolders).deleteFolder(path));
}

void SessionLibrary::moveSessionsToFolder(const QSet<QUuid>& ids, const QString& path)
{
    apply(*this, SessionFolders(m_sessions, m_savedSessionFolders).moveToFolder(ids, path));
}

void SessionLibrary::moveSessions(const QSet<QUuid>& ids, const Session& target, bool after)
{
    apply(*this, SessionFolders(m_sessions, m_savedSessionFolders).moveBeside(ids, target, after));
}

void SessionLibrary::sortSessionFolder(const QString& path)
{
    apply(*this, SessionFolders(m_sessions, m_savedSessionFolders).sortFolder(path));
}

namespace {

// Two sessions count as the same login when host, user name and port agree, as in
// example.org|admin|22; the session's name plays no part.
QString hostKey(const Session& s)
{
    return s.host + QLatin1Char('|') + s.username + QLatin1Char('|') + QString::number(s.port);
}

} // namespace

int SessionLibrary::importSSHConfig()
{
    return importSSHConfig(QString());
}

// Adds the config entries whose hostKey no saved session has and returns how many were added;
// sessions already saved stay unchanged. An empty path selects the sshConfigSessions overload that
// takes none.
int SessionLibrary::importSSHConfig(const QString& configPath)
{
    QSet<QString> known;
    for (const Session& session : m_sessions)
        known.insert(hostKey(session));
    const Session newSession(m_defaults);
    const QList<Session> found
        = configPath.isEmpty() ? sshConfigSessions(newSession) : sshConfigSessions(configPath, newSession);
    QList<Session> added;
    for (const Session& session : found) {
        if (!known.contains(hostKey(session)))
            added.append(session);
    }
    setSessions(m_sessions + added);
    return int(added.size());
}

// Picks the given address, else the session's first, and returns nothing when there is neither. A
// web session that already starts at that address comes back as it is, with its own id; otherwise
// the result is a derived session with a new id. The library's list is not touched.
std::optional<Session> SessionLibrary::webSessionFor(const Session& session,
                                                     const std::optional<QUrl>& address)
{
    const QList<QUrl> urls = webURLs(session);
    std::optional<QUrl> target = address;
    if (!target && !urls.isEmpty())
        target = urls.first();
    if (!target)
        return std::nullopt;
    if (session.proto == ConnProtocol::web && !urls.isEmpty()
        && urls.first().toString() == target->toString())
        return session;
    Session derived = session;
    derived.id = QUuid::createUuid();
    derived.proto = ConnProtocol::web;
    derived.webAddresses = {target->toString()};
    derived.name = webAddressDisplayText(*target);
    // The source is passed on rather than chained: a session derived from B, itself derived from
    // A, names A, so sourceSession needs only one lookup.
    derived.webSourceID = session.webSourceID ? *session.webSourceID : session.id;
    derived.networkProfile.reset();
    return derived;
}

std::optional<Session> SessionLibrary::sourceSession(const Session& tabSession) const
{
    const QUuid wanted = tabSession.webSourceID.value_or(tabSession.id);
    for (const Session& session : m_sessions) {
        if (session.id == wanted)
            return session;
    }
    return std::nullopt;
}

void SessionLibrary::addWebAddress(const QUrl& address, const QUuid& sessionID)
{
    const qsizetype at = indexOfSession(sessionID);
    if (at < 0)
        return;
    Session copy = m_sessions[at];
    // The addresses that webURLs gives for an empty list are written out first, so that they stay
    // beside the new one.
    if (copy.webAddresses.isEmpty()) {
        for (const QUrl& url : webURLs(copy))
            copy.webAddresses.append(url.toString());
    }
    // Addresses are compared by webAddressKey, and a match returns before anything is assigned, so
    // a duplicate causes neither a signal nor a write.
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

void SessionLibrary::removeWebAddress(const QUrl& address, const QUuid& sessionID)
{
    QList<Session> sessions = m_sessions;
    auto found
        = std::find_if(sessions.begin(), sessions.end(), [&](const Session& s) { return s.id == sessionID; });
    if (found == sessions.end())
        return;
    const QString key = webAddressKey(address);
    // Entries that do not parse as an address never match and stay in the list.
    found->webAddresses.removeIf([&key](const QString& text) {
        const std::optional<QUrl> url = parseWebAddress(text);
        return url && webAddressKey(*url) == key;
    });
    setSessions(std::move(sessions));
}

void SessionLibrary::toggleFavorites(const QList<QUuid>& ids)
{
    QList<QUuid> favorites = m_favoriteIDs;
    // One missing id makes the whole call an addition: with A a favourite and B not, toggling both
    // adds B and keeps A; toggling both again removes them.
    const bool anyMissing = std::any_of(ids.begin(), ids.end(),
                                        [this](const QUuid& id) { return !m_favoriteIDs.contains(id); });
    if (anyMissing) {
        for (const QUuid& id : ids) {
            if (!m_favoriteIDs.contains(id))
                favorites.append(id);
        }
    } else {
        favorites.removeIf([&ids](const QUuid& id) { return ids.contains(id); });
    }
    setFavoriteIDs(std::move(favorites));
}

void SessionLibrary::removeRecent(const QUuid& id)
{
    QList<QUuid> recents = m_recentIDs;
    recents.removeAll(id);
    setRecentIDs(std::move(recents));
}

void SessionLibrary::moveRecent(const QUuid& id, const QUuid& target, bool after)
{
    if (id == target || !m_recentIDs.contains(id))
        return;
    QList<QUuid> recents = m_recentIDs;
    recents.removeAll(id);
    // The target is looked up after the removal, so the index fits the shortened list. Moving A
    // after B in A, B, C leaves B, C, finds B at 0 and inserts at 1, giving B, A, C. A target that
    // is not listed puts the id at the end.
    const qsizetype at = recents.indexOf(target);
    recents.insert(at < 0 ? recents.size() : at + (after ? 1 : 0), id);
    setRecentIDs(std::move(recents));
}

QList<Session> SessionLibrary::recentSessions() const
{
    QList<Session> list;
    // Deleting a session does not take its id out of the recent list, so an id may name no session
    // here; it is skipped.
    for (const QUuid& id : m_recentIDs) {
        const qsizetype i = indexOfSession(id);
        if (i >= 0)
            list.append(m_sessions[i]);
    }
    return list;
}
