#pragma once

// The rules of the FTP Users page without its widgets: which account is chosen, the password typed
// for it (never stored), and every change to the accounts and their shared folders, each written
// through the servers model's setter, which stores the whole FTP settings.
//
// Main thread; one per servers window, over the one servers model, which outlives it.

#include "core/servers/FTPSettings.h"

#include <QObject>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class ServersModel;

class FTPUsersEditor : public QObject
{
    Q_OBJECT
public:
    using Hasher = std::function<std::expected<QString, FTPSettings::HashFailure>(const QString& password)>;

    explicit FTPUsersEditor(ServersModel& model, QObject* parent = nullptr);

    // FTPSettings::hashPassword unless replaced (tests).
    void setHasher(Hasher hasher) { m_hasher = std::move(hasher); }

    // The chosen account's id; an id that matches no account counts as no choice.
    const std::optional<QUuid>& userID() const { return m_userID; }
    // Chooses an account; the password typed for the one before is dropped.
    void select(const std::optional<QUuid>& id);
    // On show: the first account, unless one is chosen already.
    void selectFirstUserIfNone();
    std::optional<FTPSettings::User> selectedUser() const;

    const QString& newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& text);

    // "user", else user2, user3… : the first name no account has (case counts).
    static QString freeUserName(const QList<FTPSettings::User>& users);
    // Appends an enabled account that needs a password, with one shared folder "/" without a
    // folder, and chooses it.
    void addUser();
    // Removes the chosen account; the first one left is chosen.
    void removeSelectedUser();
    // Stores the hash of the typed password for the chosen account and empties the field. Nothing
    // changes when the field is empty, nothing is chosen, or no salt can be had (the failure).
    std::expected<void, FTPSettings::HashFailure> setPassword();
    // Changes the chosen account (name, enabled, password rule).
    void editSelectedUser(const std::function<void(FTPSettings::User&)>& change);

    // A shared folder "/new", read only, without a folder, for the chosen account.
    void addSharedFolder();
    void removeSharedFolder(const QUuid& mountID);
    void editSharedFolder(const QUuid& mountID, const std::function<void(FTPSettings::Mount&)>& change);

Q_SIGNALS:
    void selectionChanged();
    void newPasswordChanged();

private:
    ServersModel& m_model;
    Hasher m_hasher;
    std::optional<QUuid> m_userID;
    QString m_newPassword;
};
