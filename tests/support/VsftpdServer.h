#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// vsftpd on 127.0.0.1 at a free port, with its own configuration in a temporary folder, run in the
// foreground as the launching user and stopped with the object. Logins are anonymous (vsftpd cannot
// check passwords without running as a privileged daemon) into a writable root folder.
class VsftpdServer
{
public:
    enum class TLS {
        off,
        explicit_, // AUTH TLS, required for logins and data, session reuse required
        implicit, // TLS from the first byte
    };

    VsftpdServer(TLS tls = TLS::off, const QString& certificateFile = QString(),
                 const QString& keyFile = QString());
    ~VsftpdServer();

    bool isRunning() const { return m_running; }
    // Why it did not start.
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // The listening process; each session runs in a child of it.
    qint64 processId() const { return m_process.processId(); }
    // The folder anonymous users see; its absolute path is also their path on the server.
    QString root() const;
    static bool available();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_running = false;
    QString m_error;
};
