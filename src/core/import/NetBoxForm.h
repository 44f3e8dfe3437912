#pragma once

#include "core/import/ImportResult.h"
#include "core/import/NetBoxClient.h"
#include "core/platform/SettingKeys.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Defaults;
class ScriptSource;

// The NetBox page of the import sheet, free of widgets: the address, user name and switches (kept in
// the settings `netboxURL`, `netboxUsername`, `netboxVMs`, `netboxActiveOnly`, `netboxInsecure`), the
// token (kept in the keyring under "netbox " + the base address, never in the settings), the status
// line, and the read that turns NetBox's devices into an import result.
//
// A main-thread object made with the sheet. A read runs on after "Back"; its outcome is handled here
// as long as this object lives, and reaches the sheet through `onResult`.
class NetBoxForm : public QObject
{
    Q_OBJECT
public:
    // The keyring, by account text; a missing function does nothing (and reads nothing).
    struct TokenStore
    {
        std::function<void(const QString& account, QObject* context,
                           std::function<void(std::optional<QString>)> done)>
            read;
        std::function<void(const QString& token, const QString& account)> save;
    };
    struct Services
    {
        Defaults& defaults;
        const ScriptSource& scripts;
        TokenStore tokens;
        NetBoxClient::Settings client;
    };

    static inline const QString& urlKey = settingKeys::netboxURL.name;
    static inline const QString& usernameKey = settingKeys::netboxUsername.name;
    static inline const QString& vmsKey = settingKeys::netboxVMs.name;
    static inline const QString& activeOnlyKey = settingKeys::netboxActiveOnly.name;
    static inline const QString& insecureKey = settingKeys::netboxInsecure.name;
    // The base addresses over plain HTTP to which the user agreed to send the token.
    static inline const QString& plainHTTPKey = settingKeys::netboxPlainHTTPAddresses.name;

    static inline const QString readOnlyNotice
        = QStringLiteral("Vornhelm only reads from NetBox. The token is kept in your keyring.");
    static inline const QString readingText = QStringLiteral("Reading devices…");
    static inline const QString unencryptedText
        = QStringLiteral("The token will be sent unencrypted to this address.");
    static inline const QString changedText
        = QStringLiteral("The server’s certificate changed since you allowed it.");

    NetBoxForm(Services services, std::function<void()> onBack,
               std::function<void(const ImportResult&)> onResult, QObject* parent = nullptr);
    ~NetBoxForm() override;

    QString address() const;
    void setAddress(const QString& address);
    QString username() const;
    void setUsername(const QString& username);
    bool vms() const;
    void setVMs(bool on);
    bool activeOnly() const;
    void setActiveOnly(bool on);
    bool insecure() const;
    void setInsecure(bool on);
    const QString& token() const { return m_token; }
    void setToken(const QString& token);
    const QString& status() const { return m_status; }
    bool busy() const { return m_busy; }

    // The address is plain HTTP to a host other than this computer: the token would travel in clear.
    bool needsPlainHTTPConsent() const;
    // The user agreed to send the token over plain HTTP to this address.
    bool plainHTTPAllowed() const;
    void setPlainHTTPAllowed(bool on);

    // "Read Devices" is enabled.
    bool canRead() const;
    // Fills in the token kept for the address, unless one is typed already.
    void lookUpToken();

    void readDevices();
    void handleFetchResult(const NetBoxClient::Outcome& outcome, const QString& username, bool activeOnly);
    void back();

    // A certificate waiting for the user's word: its fingerprint, Trust or Cancel.
    const std::optional<NetBoxClient::UntrustedCertificate>& certificateQuestion() const
    {
        return m_question;
    }
    // Stores the certificate for its host and port and reads again.
    void trustCertificate();
    void declineCertificate();

Q_SIGNALS:
    void changed();

private:
    QString trimmedAddress() const;
    std::optional<QString> baseAddress() const;
    void setStatus(const QString& status);
    void mapDevices(const NetBoxClient::Success& success, const QString& username, bool activeOnly);
    void takeMapping(const ImportResult& result, const QString& base, const QString& token);

    Services m_services;
    std::function<void()> m_onBack;
    std::function<void(const ImportResult&)> m_onResult;
    QString m_token;
    QString m_status = readOnlyNotice;
    bool m_busy = false;
    std::optional<NetBoxClient::UntrustedCertificate> m_question;
    QPointer<NetBoxClient> m_client;
    // The token of the read that runs, saved once it gave sessions.
    QString m_readToken;
};
