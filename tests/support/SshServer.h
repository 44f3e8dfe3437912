#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A private OpenSSH server for tests: its own configuration, host key and authorized keys in a
// temporary folder, listening on a free port of 127.0.0.1 only, with public-key authentication for
// the user running the test (no PAM, StrictModes off). It serves the "sftp" subsystem with OpenSSH's
// sftp-server. Password logins, when asked for, go through a private PAM stack of their own and never
// the system's accounts. Started by start(), stopped by stop() or the destructor.
class SshServer
{
public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Offers password authentication as well (call before start). The password of the account is
    // never known to tests: the point is the client's prompt.
    void setPasswordAuthentication(bool on) { m_passwordAuthentication = on; }
    // Whether password logins can be offered here: sshd checks passwords only when started by root,
    // and the private PAM stack needs libpam-wrapper. False with the reason in `why` otherwise.
    static bool passwordLoginsAvailable(QString* why = nullptr);
    // Before start(): the user running the tests may also log in with this password (pam_matrix of
    // libpam-wrapper, with a password file in the fixture's folder; root logins allowed).
    void allowPasswordLogin(const QString& password) { m_password = password; }
    // Adds a line to sshd_config, such as "Banner /path/to/file" (call before start).
    void addOption(const QString& line) { m_extraOptions += line + QLatin1Char('\n'); }

    // Starts sshd and waits until it listens. False, with the reason in `error`, when it cannot.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // The user that can log in: the one running the tests.
    QString userName() const;
    // The fixture's folder (configuration, keys, known hosts); removed with the fixture.
    QString folder() const;
    // A known-hosts file that already trusts this server's host key at host():port().
    QString knownHostsFile() const;
    // An unencrypted client key that the server accepts.
    QString clientKey() const { return m_clientKey; }

    // Makes an ed25519 key pair at `path` (and `path`.pub); empty passphrase for none. False on failure.
    static bool generateKey(const QString& path, const QString& passphrase = {});
    // Lets the public key (a .pub file) log in.
    bool authorizeKey(const QString& publicKeyPath);

    // Client options that reach this server without any user or system configuration and that trust
    // its host key: "-F", "/dev/null", "-p", the port, the known-hosts options, no agent, batch off.
    QStringList clientOptions() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_clientKey;
    bool m_passwordAuthentication = false;
    QString m_password;
    QString m_extraOptions;
};
