#pragma once

#include "core/harness/ScreenshotMode.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The service under which session passwords are kept, and the one of the product Vornhelm replaces
// (only read, moved over and deleted). A harness build has services of its own, so that it never
// reads, moves or deletes the user's items.
inline const QString sessionPasswordService = keyringService();
inline const QString formerSessionPasswordService
    = harnessBuild ? QStringLiteral("com.brakwel.Pelzix.screenshots") : QStringLiteral("com.brakwel.Pelzix");

// Where one session's password lives in the keyring: the service and the account (the session's id
// as an upper-case UUID without braces).
struct KeychainPasswordQuery
{
    QString service;
    QString account;

    bool operator==(const KeychainPasswordQuery&) const = default;
};

KeychainPasswordQuery keychainPasswordQuery(const QString& account, const QString& service);
QString keychainAccount(const QUuid& sessionID);
// The account of a hidden logon step's text, kept beside the session's password:
// "<SESSION-ID>/step/<STEP-ID>".
QString logonStepAccount(const QUuid& sessionID, const QUuid& stepID);

// The digest bytes as two lower-case hex digits each, in order.
QStringList sha256Hex(QByteArrayView digest);

// Session passwords in the user's keyring (the Secret Service, through QtKeychain; never a plain-text
// fallback). Nothing is kept in memory.
//
// Lives on the main thread. Every operation is asynchronous: its callback runs later on the main
// thread, and only while `context` (when given) still exists. Keyring failures are silent per call: a
// read that fails gives no password, a failed save or delete changes nothing. The first time in a
// run that the keyring cannot be reached at all, `keyringUnavailable` is emitted once, so that the
// user can be told that passwords cannot be saved.
class SessionPasswords : public QObject
{
    Q_OBJECT

public:
    using ReadDone = std::function<void(std::optional<QString>)>;
    using Done = std::function<void(bool ok)>;

    explicit SessionPasswords(QObject* parent = nullptr);

    // The password stored for the session under one service; none when absent, unreadable or not
    // valid UTF-8.
    void readKeychainPassword(const QUuid& sessionID, const QString& service, QObject* context,
                              ReadDone done);
    // Stores the password under the current service, replacing an existing one.
    void saveSessionPassword(const QString& password, const QUuid& sessionID, QObject* context = nullptr,
                             Done done = {});
    // The password to use: the current service's, else the former service's, which is then moved
    // (saved under the current service and, only once that succeeded, deleted under the former).
    void sessionPassword(const QUuid& sessionID, QObject* context, ReadDone done);
    // Removes the session's items under both services; absent items are no error.
    void deleteSessionPassword(const QUuid& sessionID, QObject* context = nullptr, Done done = {});

    // The text of a hidden logon step (an enable secret), in an item of its own under the current
    // service; sessions.json keeps the step with an empty text.
    void saveLogonStep(const QString& text, const QUuid& sessionID, const QUuid& stepID,
                       QObject* context = nullptr, Done done = {});
    void logonStep(const QUuid& sessionID, const QUuid& stepID, QObject* context, ReadDone done);
    void deleteLogonStep(const QUuid& sessionID, const QUuid& stepID, QObject* context = nullptr,
                         Done done = {});

    // An item of its own under the current service, named by its account text (the NetBox token:
    // "netbox " + the server's base address).
    void readAccountItem(const QString& account, QObject* context, ReadDone done);
    void saveAccountItem(const QString& text, const QString& account, QObject* context = nullptr,
                         Done done = {});
    void deleteAccountItem(const QString& account, QObject* context = nullptr, Done done = {});

    bool hasReportedUnavailable() const { return m_reportedUnavailable; }

signals:
    void keyringUnavailable(const QString& message);

private:
    void writePassword(const QString& password, const QUuid& sessionID, std::function<void(bool)> done);
    void deleteItem(const QString& service, const QUuid& sessionID, std::function<void(bool)> done);
    void readItem(const QString& service, const QString& account, ReadDone reply);
    void writeItem(const QString& password, const QString& account, std::function<void(bool)> done);
    void deleteAccount(const QString& service, const QString& account, std::function<void(bool)> done);
    void noteError(int error);

    bool m_reportedUnavailable = false;
};
