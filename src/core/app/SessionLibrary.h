#pragma once

#include "core/model/Session.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class DataStores;
class Defaults;

// The saved sessions and session folders, the recents and favourites, the sessions' web addresses,
// the hand-off of passwords to the keyring and the import of the SSH client configuration.
//
// A main-thread object. Each change assigns a changed list once, which publishes it and, once
// storing has started, rewrites session-folders.json at once and sessions.json on the stores' writer
// thread (large libraries are slow to encode). The recents and
// favourites live in the settings (`recentSessions`, `favoriteSessions`) and are written on every
// assignment.
class SessionLibrary : public QObject
{
    Q_OBJECT
public:
    // Session passwords live in the keyring (SessionPasswords); the library reaches them through
    // these hooks so that it can be built without one. Without hooks password steps do nothing.
    struct PasswordHooks
    {
        std::function<void(const QString& password, const QUuid& sessionID)> save;
        std::function<void(const QUuid& sessionID)> remove;
        // The texts of hidden logon steps: stored (`done` says whether the keyring holds it now),
        // copied from one session to another, removed.
        std::function<void(const QString& text, const QUuid& sessionID, const QUuid& stepID,
                           std::function<void(bool ok)> done)>
            saveStep;
        std::function<void(const QUuid& from, const QUuid& to, const QUuid& stepID)> copyStep;
        std::function<void(const QUuid& sessionID, const QUuid& stepID)> removeStep;
    };

    // How many recents opening sessions keeps.
    static constexpr int recentLimit = 8;

    SessionLibrary(Defaults& defaults, DataStores& stores, QObject* parent = nullptr);

    const QList<Session>& sessions() const { return m_sessions; }
    void setSessions(QList<Session> sessions);
    const QStringList& savedSessionFolders() const { return m_savedSessionFolders; }
    void setSavedSessionFolders(QStringList folders);
    // Reads the recents and favourites from the settings, writing nothing.
    void readMarks();
    // From now on every assignment of the sessions and folders is written; start-up assigns before
    // that.
    void startStoring() { m_storing = true; }
    void setPasswordHooks(PasswordHooks hooks) { m_passwords = std::move(hooks); }

    bool contains(const QUuid& id) const { return indexOfSession(id) >= 0; }
    // Every session folder in use or saved, with all ancestors, sorted for people ("Sessions" when
    // there is none at all).
    QStringList allSessionFolders() const;

    // Replaces the record with the same id, or appends it. A non-empty password is kept in the
    // keyring when savePassword is on; savePassword off removes a stored one. Then `sessionSaved`.
    void saveSession(const Session& session, const std::optional<QString>& password = std::nullopt);
    // Appends a copy named "<name> copy" under a new id, savePassword off; its hidden logon steps
    // get texts of their own in the keyring.
    void duplicateSession(const Session& session);
    // The texts of hidden logon steps go to the keyring; each leaves sessions.json (its `send`
    // emptied, `hidden` kept) only once the keyring holds it. Start-up calls it for the sessions
    // of older versions; every save does it for its session.
    void moveHiddenStepsToKeyring();
    // Removes the session, its passwords and its favourite mark; the recents stay.
    void deleteSession(const Session& session);
    void deleteSessions(const QSet<QUuid>& ids);
    // Renames a saved session (nothing when it is gone), then `sessionRenamed`.
    void renameSession(const QUuid& id, const QString& name);
    // A saved session keeps the theme or font of its tab; nothing for a session that is not saved.
    void setSessionTheme(const QUuid& id, const QString& themeName);
    void setSessionFont(const QUuid& id, const QString& fontName, double fontSize);
    // Saved sessions using the colour scheme `oldName` take `newName`.
    void reassignTheme(const QString& oldName, const QString& newName);

    // Records a new, possibly empty, folder (normalised); nothing when it exists in any form.
    void addSessionFolder(const QString& path);
    // Renames or moves a folder with everything inside it; merges into an existing folder.
    void renameSessionFolder(const QString& oldPath, const QString& newPath);
    // Removes a folder and its subfolders; their sessions go to the parent ("Sessions" at the top).
    void deleteSessionFolder(const QString& path);
    // Puts the sessions into the folder, after its last session.
    void moveSessionsToFolder(const QSet<QUuid>& ids, const QString& path);
    // Drag and drop: puts the sessions just before or after the target, in its folder.
    void moveSessions(const QSet<QUuid>& ids, const Session& target, bool after);
    // Sorts the sessions of exactly that folder by name, in place among the others.
    void sortSessionFolder(const QString& path);
    // Adds the hosts of the SSH client configuration that are not saved yet (host, user and port);
    // returns how many.
    int importSSHConfig();
    int importSSHConfig(const QString& configPath);

    // Recently opened sessions, newest first; assigning writes `recentSessions`.
    const QList<QUuid>& recentIDs() const { return m_recentIDs; }
    void setRecentIDs(QList<QUuid> ids);
    // Favourite sessions in the order added; assigning writes `favoriteSessions`.
    const QList<QUuid>& favoriteIDs() const { return m_favoriteIDs; }
    void setFavoriteIDs(QList<QUuid> ids);
    // Opening a saved session puts it first among the recents, at most `recentLimit`; one already
    // among them keeps its place, and a session that is not saved is not recorded.
    void recordRecent(const QUuid& id);
    // Adds the sessions to the favourites unless every one of them is a favourite already; then
    // removes them all.
    void toggleFavorites(const QList<QUuid>& ids);
    void removeRecent(const QUuid& id);
    // Drag and drop in the recents: puts `id` just before or after `target` (at the end when the
    // target is not a recent).
    void moveRecent(const QUuid& id, const QUuid& target, bool after);
    // The saved sessions named by the recents, in that order; unknown ids are skipped.
    QList<Session> recentSessions() const;

    // The session to open for a web address: the web session itself when the address is its first,
    // else a derived, never saved, web session pointing at the first saved one (nullopt when there is
    // nothing to open).
    static std::optional<Session> webSessionFor(const Session& session, const std::optional<QUrl>& address);
    // The saved session behind a tab's session (its source for a derived web session).
    std::optional<Session> sourceSession(const Session& tabSession) const;
    void addWebAddress(const QUrl& address, const QUuid& sessionID);
    void removeWebAddress(const QUrl& address, const QUuid& sessionID);

Q_SIGNALS:
    void sessionsChanged();
    void savedSessionFoldersChanged();
    void recentIDsChanged();
    void favoriteIDsChanged();
    // A session was saved through saveSession; open tabs of it follow.
    void sessionSaved(const Session& session);
    void sessionRenamed(const QUuid& id, const QString& name);

private:
    // The first saved session with that id, or -1.
    qsizetype indexOfSession(const QUuid& id) const;
    // Applies `change` to the saved session and assigns the list; false when there is none.
    bool changeSession(const QUuid& id, const std::function<void(Session&)>& change);
    void moveHiddenSteps(const Session& session);
    void removeHiddenSteps(const Session& session);
    QList<QUuid> readIdentifiers(const QString& key) const;
    void writeIdentifiers(const QString& key, const QList<QUuid>& ids);

    Defaults& m_defaults;
    DataStores& m_stores;
    bool m_storing = false;
    QList<Session> m_sessions;
    QStringList m_savedSessionFolders;
    QList<QUuid> m_recentIDs;
    QList<QUuid> m_favoriteIDs;
    PasswordHooks m_passwords;
};
