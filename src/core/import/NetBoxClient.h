#pragma once
#include "core/platform/SettingKeys.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <variant>

class Defaults;
class QNetworkAccessManager;
class QNetworkReply;

// A read-only client of NetBox's REST interface: the devices and, on request, the virtual machines,
// page by page, as one JSON array.
//
// One object per read, on the main thread; its replies are asynchronous and its outcome reaches the
// callback on the main thread, once. Deleting the object ends the read without a callback. Every
// failure is an outcome with the user's text; nothing throws.
//
// The token goes only to the typed host: the client follows redirects itself, only to that host and
// never from https to http. Certificates are checked as the system does; with self-signed
// certificates allowed, a certificate that fails only for want of a trusted issuer passes when its
// fingerprint is the one stored for host:port in `netboxTrustedCertificates`, and is otherwise
// handed back for the user to judge (name and date checks always stay).
class NetBoxClient : public QObject
{
    Q_OBJECT
public:
    static inline const QString& trustedCertificatesKey = settingKeys::netboxTrustedCertificates.name;
    static constexpr int pageLimit = 500;
    // Pages read per endpoint at most (50,000 records at 500 a page).
    static constexpr int maxPages = 100;
    // A page bigger than this is not read: a server must not fill the memory.
    static constexpr qint64 maxPageBytes = qint64(64) * 1024 * 1024;

    struct Failure
    {
        QString message;
        bool operator==(const Failure&) const = default;
    };
    struct Success
    {
        // One JSON array: the devices, then the virtual machines.
        QString devices;
        QString base;
    };
    // A certificate of the typed host that nobody this computer trusts has signed.
    struct UntrustedCertificate
    {
        // "host:port", the key under which it is stored once trusted.
        QString hostPort;
        // SHA-256, "AB:CD:…".
        QString fingerprint;
        QString subject;
        // Another certificate was trusted for host:port before.
        bool changed = false;
        QByteArray der;
    };
    using Outcome = std::variant<Success, Failure, UntrustedCertificate>;

    // A typed address made into the base address of every request.
    struct Address
    {
        // scheme://host[:port][/path], without a trailing "/" or "/api".
        QString base;
        QString scheme;
        QString host;
        // The port given, else the scheme's.
        int port = 443;
        bool loopback = false;

        bool plainHTTP() const { return scheme == QLatin1String("http"); }
        QString hostPort() const;
    };
    // An address without "http://" or "https://" (any case) gets "https://"; user information, query
    // and fragment are dropped. Fails with "That isn’t a valid address.".
    static std::expected<Address, Failure> normalise(const QString& typed);
    // The keyring account of the token for a base address.
    static QString tokenAccount(const QString& base);

    struct Request
    {
        QString address;
        QString token;
        bool vms = true;
        bool allowSelfSigned = false;
    };
    struct Settings
    {
        // No byte for this long ends a request.
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
        // Trusted besides the system's authorities (tests).
        QList<QSslCertificate> extraAuthorities;
    };

    NetBoxClient(const Defaults& defaults, Settings settings, QObject* parent = nullptr);
    ~NetBoxClient() override;

    // Starts the read; `done` gets its outcome on the main thread, unless this object goes first.
    void fetch(const Request& request, std::function<void(const Outcome&)> done);

    // The fingerprint of a DER certificate as stored ("AB:CD:…").
    static QString fingerprint(const QByteArray& der);
    // Stores a certificate the user trusted for host:port, replacing another.
    static void trust(Defaults& defaults, const QString& hostPort, const QString& fingerprint);

private:
    void requestPage(const QUrl& url, int redirects);
    void pageFinished(QNetworkReply* reply, int redirects);
    void checkCertificate(QNetworkReply* reply, const QList<QSslError>& errors);
    bool nextEndpoint();
    void finish(const Outcome& outcome);
    std::optional<QString> storedFingerprint(const QString& hostPort) const;

    const Defaults& m_defaults;
    Settings m_settings;
    Request m_request;
    Address m_address;
    std::function<void(const Outcome&)> m_done;
    QNetworkAccessManager* m_manager = nullptr;
    QList<QString> m_endpoints;
    int m_endpoint = -1;
    int m_page = 0;
    // The records so far as JSON text, without the enclosing brackets.
    QByteArray m_records;
    qsizetype m_count = 0;
    // What the certificate check decided for the reply that failed its handshake.
    std::optional<Outcome> m_certificateOutcome;
    bool m_tooLarge = false;
};
