/*
 * Writes a vsftpd configuration into a temporary folder, launches the server on it and waits until
 * its port answers. All of this happens in the constructor, which reports failure through error()
 * and a false isRunning() instead of throwing. The destructor ends the process before the folder
 * goes away.
 */
#include "VsftpdServer.h"

#include "LoopbackSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kBinary = QStringLiteral("/usr/sbin/vsftpd");
}

bool VsftpdServer::available()
{
    return QFileInfo(kBinary).isExecutable();
}

QString VsftpdServer::root() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

// The certificate and key paths are used only when `tls` is not off. Callers must check
// isRunning() before using the port, as an early return leaves the object without a server.
VsftpdServer::VsftpdServer(TLS tls, const QString& certificateFile, const QString& keyFile)
{
    if (!available()) {
        m_error = QStringLiteral("vsftpd is not installed");
        return;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
    QFile::setPermissions(root(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    // Chosen before launch because the port has to be written into the configuration.
    m_port = LoopbackSocket::freePort();
    // background=NO keeps vsftpd in the process that QProcess started, so processId() and the
    // destructor's terminate() reach the listener itself.
    QStringList config = {
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(m_port),
        QStringLiteral("background=NO"),
        QStringLiteral("run_as_launching_user=YES"),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("anon_root=") + root(),
        QStringLiteral("no_anon_password=YES"),
        QStringLiteral("write_enable=YES"),
        QStringLiteral("anon_upload_enable=YES"),
        QStringLiteral("anon_mkdir_write_enable=YES"),
        QStringLiteral("anon_other_write_enable=YES"),
        QStringLiteral("anon_umask=022"),
        QStringLiteral("chmod_enable=YES"),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_address=127.0.0.1"),
        QStringLiteral("seccomp_sandbox=NO"),
        QStringLiteral("xferlog_enable=NO"),
        QStringLiteral("dirmessage_enable=NO"),
        QStringLiteral("max_clients=50"),
        QStringLiteral("secure_chroot_dir=") + m_dir.filePath(QStringLiteral("empty")),
    };
    // Both TLS modes share these options, which refuse anonymous logins and data transfers in
    // plain text; implicit mode adds one more line to them.
    if (tls != TLS::off) {
        config << QStringLiteral("ssl_enable=YES") << QStringLiteral("allow_anon_ssl=YES")
               << QStringLiteral("force_anon_logins_ssl=YES") << QStringLiteral("force_anon_data_ssl=YES")
               << QStringLiteral("require_ssl_reuse=YES") << QStringLiteral("ssl_ciphers=HIGH")
               << QStringLiteral("rsa_cert_file=") + certificateFile
               << QStringLiteral("rsa_private_key_file=") + keyFile;
        if (tls == TLS::implicit)
            config << QStringLiteral("implicit_ssl=YES");
    }
    const QString configFile = m_dir.filePath(QStringLiteral("vsftpd.conf"));
    QFile file(configFile);
    file.open(QIODevice::WriteOnly);
    file.write(config.join(QLatin1Char('\n')).toUtf8() + '\n');
    // The text must be on disk before vsftpd starts and reads it.
    file.close();
    // vsftpd refuses a configuration file that others may write.
    QFile::setPermissions(configFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // vsftpd 3.0.3 intermittently ends TLS 1.3 uploads with "426 Failure reading network stream",
    // whichever client sends them (curl too), so it is held to TLS 1.2 through OpenSSL's configuration.
    // TLS 1.3 session resumption is covered by the in-process TLS tests.
    const QString sslConfig = m_dir.filePath(QStringLiteral("openssl.cnf"));
    QFile ssl(sslConfig);
    ssl.open(QIODevice::WriteOnly);
    // The sections form a chain: openssl_conf names vsftpd_conf, its ssl_conf names ssl_section,
    // and system_default there leads to tls_defaults, which holds the limit.
    ssl.write("openssl_conf = vsftpd_conf\n[vsftpd_conf]\nssl_conf = ssl_section\n[ssl_section]\n"
              "system_default = tls_defaults\n[tls_defaults]\nMaxProtocol = TLSv1.2\n");
    ssl.close();
    // Starts from a copy of the current environment, so OPENSSL_CONF changes for vsftpd alone and
    // the test's own OpenSSL keeps its settings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_CONF"), sslConfig);
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_dir.path());
    // With both channels merged, readAll() below also picks up what vsftpd wrote to standard
    // error.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(kBinary, {configFile});
    // This only shows that the program was launched. A server that then rejects its configuration
    // is noticed by the wait for the port, and its output becomes the error text.
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return;
    }
    m_running = LoopbackSocket::waitUntilListening(m_port, 10000);
    if (!m_running)
        m_error = QStringLiteral("vsftpd did not listen: ") + QString::fromUtf8(m_process.readAll());
}

// Asks vsftpd to terminate and kills it if it has not ended within 3 seconds. When the constructor
// returned early there is no process and nothing to do. Members are destroyed after this body, so
// m_dir is still there while the server shuts down.
VsftpdServer::~VsftpdServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}
