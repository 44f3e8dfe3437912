#pragma once

#include "core/platform/AppVersion.h"
#include "core/update/InstallKind.h"
#include "core/update/ManagedPreferences.h"
#include "core/update/UpdateSignature.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoreApplication>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Defaults;
class QNetworkAccessManager;
class QNetworkRequest;
class WaitScheduler;

// The self-updater: asks the update server for the newest release on a timer or when the user asks,
// compares it with the running version, remembers a skipped version, and publishes where the update
// stands (`state`) and whether the update sheet is up (`showSheet`).
//
// Main thread. Built once by the application object with its services (tests build their own); the
// services outlive it. Requests go through makeUpdateNetworkAccess, https only; failures end in
// `state` as text for the user, never as exceptions.
class Updater : public QObject
{
    Q_OBJECT
public:
    // The release descriptor of the server's answer; keys not listed are ignored, a missing
    // required key or a value of the wrong type makes the answer unreadable.
    struct Release
    {
        QString version;
        std::optional<QString> date;
        std::optional<QString> notes;
        std::optional<qint64> size;
        // SHA-256 of the artefact in hex, compared without regard to case.
        QString sha256;
        QString url;
        // Base64 Ed25519 signature over the kind, version and digest (see UpdateSignature.h).
        std::optional<QString> signature;

        bool operator==(const Release&) const = default;
        QJsonObject toJson() const;
        // Strict; the error is the text for the user.
        static std::expected<Release, QString> fromJson(const QJsonValue& json);
    };

    struct Idle
    {
        bool operator==(const Idle&) const = default;
    };
    struct Checking
    {
        bool operator==(const Checking&) const = default;
    };
    struct UpToDate
    {
        bool operator==(const UpToDate&) const = default;
    };
    struct Available
    {
        Release release;
        bool operator==(const Available&) const = default;
    };
    struct Downloading
    {
        // 0 to 1.
        double fraction = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct Installing
    {
        bool operator==(const Installing&) const = default;
    };
    struct Failed
    {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Idle, Checking, UpToDate, Available, Downloading, Installing, Failed>;

    struct Services
    {
        Defaults& defaults;
        // First tick, hourly timer and the time of `t` and `lastUpdateCheck`.
        WaitScheduler& clock;
        // https; the request goes to <base>/wp-json/vornhelm/v1/latest.
        QUrl baseURL = updateBaseURL();
        QString serverName = updateServerName();
        QString currentVersion = appShortVersion();
        // Sent as `kind` so that the server names the artefact for this installation.
        QString kind = installKind();
        // When not empty, the only certificates trusted for the update server (tests' CA).
        QList<QSslCertificate> trustAnchors = {};
        std::chrono::milliseconds timeout = updateTransferTimeout;

        // --- Installing.
        // The key that signs releases (raw 32 bytes).
        QByteArray publicKey = builtInUpdateKey();
        // Where downloads go, made 0700: $XDG_CACHE_HOME/Vornhelm/updates.
        QString downloadFolder = updateDownloadFolder();
        // What an update replaces: the unpacked release's root (tarball), the AppImage file, or
        // the program itself.
        QString installPath = updateInstallPath();
        // This process, which the relaunch waits for.
        qint64 pid = QCoreApplication::applicationPid();
        QString shell = QStringLiteral("/bin/sh");
        // Shows the kept download selected in the file manager.
        std::function<void(const QStringList&)> reveal = {};
        // How long the quit may take before the relaunch is called off.
        std::chrono::milliseconds quitGrace {10'000};
    };

    static constexpr std::chrono::milliseconds firstTickDelay {8'000};
    static constexpr std::chrono::milliseconds tickInterval {3'600'000};
    // A tick checks only when the last successful check is strictly older than this.
    static constexpr double checkAge = 72'000;

    explicit Updater(Services services, QObject* parent = nullptr);
    ~Updater() override;

    const State& state() const { return m_state; }
    bool showSheet() const { return m_showSheet; }
    void setShowSheet(bool show);

    // The automatic checks: a first tick 8 s later, then one every hour. Later calls do nothing,
    // however many windows call it.
    void start();
    // Asks the server. A user-started check shows the sheet at once and reports every outcome; an
    // automatic one shows it only for a release to offer. A new check replaces one in flight.
    void check(bool userStarted);
    // One automatic pass: checks when allowed, due, and no check is in flight.
    void timerTick();
    bool autoCheckEnabled() const;
    bool checkInFlight() const { return bool(m_checkReply); }
    QString currentVersion() const;
    QString serverName() const { return m_services.serverName; }

    // The sheet's buttons.
    void skip(const QString& version);
    void later();
    // Downloads the release, proves it by its digest and signature, puts it in place of this copy and
    // asks the application to quit (quitRequested) while a waiter starts the new copy once this
    // process is gone. Every failure ends in `failed`; "deb" installations download nothing.
    void install(const Release& release);
    // Downloads and staged copies that an earlier run left behind.
    void removeLeftovers();

    // Whether `candidate` is a newer version than `current`, number by number.
    static bool isNewer(const QString& candidate, const QString& current);

    // "Couldn’t reach <server>. Check your internet connection and try again."
    QString unreachableMessage() const;

Q_SIGNALS:
    void stateChanged();
    void showSheetChanged();
    // The update is in place and the waiter runs: the application quits the normal way.
    void quitRequested();

protected:
    // The installation moves the state on; tests start from any state.
    void setState(State state);

private:
    struct Download;
    void finishCheck(QNetworkReply* reply, bool userStarted);
    QNetworkRequest updateRequest(const QUrl& url) const;
    void drainDownload();
    void finishDownload();
    void failInstall(const QString& message);
    // Puts the verified file in place by kind; the error is the text for the user.
    std::expected<void, QString> placeUpdate(const QString& file);
    std::expected<void, QString> relaunch(const QString& removeAfter, const QString& program);
    void cannotReplace();
    void scheduleHourly();
    void dropCheck();

    Services m_services;
    State m_state = Idle {};
    bool m_showSheet = false;
    bool m_started = false;
    std::optional<quint64> m_firstTick;
    std::optional<quint64> m_hourly;
    QNetworkAccessManager* m_checkAccess = nullptr;
    QPointer<QNetworkReply> m_checkReply;
    std::unique_ptr<Download> m_download;
    std::optional<qint64> m_waiter;
    QString m_waiterStart;
    std::optional<quint64> m_quitGuard;
};
