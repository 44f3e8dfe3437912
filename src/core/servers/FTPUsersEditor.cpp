/*
 * Keeps the chosen account and the password being typed, and turns edits into changes of the FTP
 * settings held by the servers model. An edit copies the settings, changes the copy and hands it
 * back through setFtp; most go through editSelectedUser, which finds the account by id. Choosing
 * another account clears the typed password, so it cannot end up on the wrong one.
 */
#include "core/servers/FTPUsersEditor.h"

#include "core/servers/ServersModel.h"

FTPUsersEditor::FTPUsersEditor(ServersModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_hasher(&FTPSettings::hashPassword)
{ }

// The id changes before the password is cleared, and selectionChanged comes last, so its slots
// find the new id with an empty password.
void FTPUsersEditor::select(const std::optional<QUuid>& id)
{
    if (m_userID == id)
        return;
    m_userID = id;
    setNewPassword({});
    Q_EMIT selectionChanged();
}

void FTPUsersEditor::selectFirstUserIfNone()
{
    if (m_userID)
        return;
    const auto users = m_model.ftp().users;
    if (!users.isEmpty())
        select(users.constFirst().id);
}

// Looked up in the model on each call, so it reflects the latest settings. The result is a copy;
// changes to it reach the model only through editSelectedUser.
std::optional<FTPSettings::User> FTPUsersEditor::selectedUser() const
{
    if (!m_userID)
        return std::nullopt;
    for (const FTPSettings::User& user : m_model.ftp().users)
        if (user.id == *m_userID)
            return user;
    return std::nullopt;
}

void FTPUsersEditor::setNewPassword(const QString& text)
{
    // Setting the same text again emits nothing, so a slot that writes the text back does not
    // loop.
    if (m_newPassword == text)
        return;
    m_newPassword = text;
    Q_EMIT newPasswordChanged();
}

// With "user" and "user3" taken, "user" fails and "user2" is returned: the lowest free number
// wins, gaps included.
QString FTPUsersEditor::freeUserName(const QList<FTPSettings::User>& users)
{
    const auto taken = [&users](const QString& name) {
        return std::any_of(users.begin(), users.end(),
                           [&name](const FTPSettings::User& u) { return u.name == name; });
    };
    QString name = QStringLiteral("user");
    for (int n = 2; taken(name); ++n)
        name = QStringLiteral("user%1").arg(n);
    return name;
}

void FTPUsersEditor::addUser()
{
    FTPSettings settings = m_model.ftp();
    FTPSettings::User user;
    user.id = QUuid::createUuid();
    user.name = freeUserName(settings.users);
    user.enabled = true;
    user.needsPassword = true;
    user.passwordHash.clear();
    FTPSettings::Mount root;
    root.id = QUuid::createUuid();
    root.virtual_ = QStringLiteral("/");
    root.writable = false;
    user.mounts = {root};
    settings.users.append(user);
    // Stored before it is selected, so that slots of selectionChanged can find the new account in
    // the model.
    m_model.setFtp(settings);
    select(user.id);
    setNewPassword({});
}

void FTPUsersEditor::removeSelectedUser()
{
    if (!m_userID)
        return;
    FTPSettings settings = m_model.ftp();
    const QUuid id = *m_userID;
    settings.users.removeIf([&id](const FTPSettings::User& u) { return u.id == id; });
    m_model.setFtp(settings);
    select(settings.users.isEmpty() ? std::nullopt : std::optional(settings.users.constFirst().id));
}

// An empty result also covers the cases where there was nothing to do, so it does not prove that a
// hash was stored.
std::expected<void, FTPSettings::HashFailure> FTPUsersEditor::setPassword()
{
    if (m_newPassword.isEmpty() || !selectedUser())
        return {};
    // The typed text as it stands: spaces count.
    auto hash = m_hasher(m_newPassword);
    // Leaves before anything is changed: the account keeps its old hash and the typed text stays
    // for another try.
    if (!hash)
        return std::unexpected(hash.error());
    editSelectedUser([&hash](FTPSettings::User& user) { user.passwordHash = *hash; });
    setNewPassword({});
    return {};
}

// The callback works on a copy, and nothing reaches the model until setFtp. Without a matching
// account, neither is called.
void FTPUsersEditor::editSelectedUser(const std::function<void(FTPSettings::User&)>& change)
{
    if (!m_userID)
        return;
    FTPSettings settings = m_model.ftp();
    // The first account with the id, as the page shows it.
    for (FTPSettings::User& user : settings.users) {
        if (user.id == *m_userID) {
            change(user);
            m_model.setFtp(settings);
            return;
        }
    }
}

void FTPUsersEditor::addSharedFolder()
{
    editSelectedUser([](FTPSettings::User& user) {
        FTPSettings::Mount mount;
        mount.id = QUuid::createUuid();
        mount.virtual_ = QStringLiteral("/new");
        mount.folder.clear();
        mount.writable = false;
        user.mounts.append(mount);
    });
}

void FTPUsersEditor::removeSharedFolder(const QUuid& mountID)
{
    editSelectedUser([&mountID](FTPSettings::User& user) {
        user.mounts.removeIf([&mountID](const FTPSettings::Mount& m) { return m.id == mountID; });
    });
}

// An unknown mount id leaves the callback uncalled, yet editSelectedUser still writes the
// unchanged settings back.
void FTPUsersEditor::editSharedFolder(const QUuid& mountID,
                                      const std::function<void(FTPSettings::Mount&)>& change)
{
    editSelectedUser([&](FTPSettings::User& user) {
        for (FTPSettings::Mount& mount : user.mounts)
            if (mount.id == mountID)
                change(mount);
    });
}
