#include "SshServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The probe closes on return, so the number is only likely to be free afterwards; start() retries
// for that reason.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started.
    const bool finished = process.waitForFinished(30000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file that cannot be opened reads as empty, which callers treat as a failure.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file when it is missing; empty `bytes` do just that and leave existing content
// alone.
bool appendFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

// The pam_matrix module of libpam-wrapper: it checks logins against a plain password file.
QString pamMatrixModule()
{
    // Looks one level down first, for systems that keep libraries in a folder per architecture.
    for (const QString& folder :
         QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/%1/pam_wrapper/pam_matrix.so").arg(folder);
        if (QFileInfo::exists(path))
            return path;
    }
    const QString plain = QStringLiteral("/usr/lib/pam_wrapper/pam_matrix.so");
    return QFileInfo::exists(plain) ? plain : QString();
}

} // namespace

// Checks what password logins need, root first and then the PAM module, and puts the first thing
// lacking into `why`.
bool SshServer::passwordLoginsAvailable(QString* why)
{
    const auto no = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (geteuid() != 0)
        return no(QStringLiteral("sshd checks passwords only when started by root"));
    if (pamMatrixModule().isEmpty())
        return no(QStringLiteral("libpam-wrapper is not installed"));
    return true;
}

SshServer::SshServer()
    : m_folder(QDir::tempPath() + QStringLiteral("/vornhelm-sshd-XXXXXX"))
{ }

SshServer::~SshServer()
{
    stop();
}

QString SshServer::folder() const
{
    return m_folder.path();
}

QString SshServer::knownHostsFile() const
{
    return folder() + QStringLiteral("/known_hosts");
}

// The account the tests run under, which is also the one that AllowUsers lets in.
QString SshServer::userName() const
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool SshServer::generateKey(const QString& path, const QString& passphrase)
{
    // ssh-keygen asks before it overwrites a key, and nobody is there to answer.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    return run(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                passphrase, QStringLiteral("-C"), QStringLiteral("vornhelm-test"), QStringLiteral("-f"),
                path});
}

bool SshServer::authorizeKey(const QString& publicKeyPath)
{
    // Trimming and adding one newline keeps the file at one key per line, whatever the key file
    // ends with.
    const QByteArray key = readFile(publicKeyPath).trimmed();
    return !key.isEmpty() && appendFile(folder() + QStringLiteral("/authorized_keys"), key + '\n');
}

QStringList SshServer::clientOptions() const
{
    // Keeps the user's own ssh configuration, known hosts and agent out of the connection. Strict
    // checking accepts only the host key that start() wrote to known_hosts, so these options fit
    // once start() has succeeded.
    return {QStringLiteral("-F"), QStringLiteral("/dev/null"),
            QStringLiteral("-p"), QString::number(m_port),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + knownHostsFile(),
            QStringLiteral("-o"), QStringLiteral("GlobalKnownHostsFile=/dev/null"),
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
            QStringLiteral("-o"), QStringLiteral("IdentityAgent=none"),
            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10")};
}

bool SshServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool SshServer::start(QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_folder.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Started by root, sshd separates privileges into this empty folder, which only its system
    // service would otherwise create.
    if (geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")) && ::mkdir("/run/sshd", 0755) != 0)
        return fail(QStringLiteral("cannot create /run/sshd"));
    const QString base = folder();
    const QString hostKey = base + QStringLiteral("/host_ed25519");
    // Keys are made once per folder and used again on later starts.
    if (!QFile::exists(hostKey) && !generateKey(hostKey))
        return fail(QStringLiteral("ssh-keygen could not make the host key"));
    m_clientKey = base + QStringLiteral("/client_ed25519");
    // The client key is authorized only when it is made, so a restart does not list it twice.
    if (!QFile::exists(m_clientKey) && !(generateKey(m_clientKey) && authorizeKey(m_clientKey + ".pub")))
        return fail(QStringLiteral("ssh-keygen could not make the client key"));
    appendFile(base + QStringLiteral("/authorized_keys"), {});

    // Password logins: sshd runs under pam_wrapper, which reads the service "sshd" from the fixture's
    // own folder, and pam_matrix checks the fixture's password file instead of the system's accounts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A set password turns on PAM, password logins and root's password login together;
    // m_passwordAuthentication alone only makes sshd offer the password method.
    const bool passwords = !m_password.isEmpty();
    if (passwords) {
        QString why;
        if (!passwordLoginsAvailable(&why))
            return fail(why);
        const QString services = base + QStringLiteral("/pam");
        QDir().mkpath(services);
        const QString passdb = base + QStringLiteral("/passdb");
        // appendFile() adds to what is there, so the file is removed first; otherwise a password
        // from an earlier start would still be listed.
        QFile::remove(passdb);
        // One line of user, password and service, such as "root:pw:sshd".
        if (!appendFile(passdb,
                        (userName() + QLatin1Char(':') + m_password + QStringLiteral(":sshd\n")).toUtf8()))
            return fail(QStringLiteral("cannot write the password file"));
        QByteArray stack;
        // PAM looks up each of the four types separately, so each gets a line that names the
        // module and the password file.
        for (const char* type : {"auth", "account", "password", "session"})
            stack += QStringLiteral("%1 required %2 passdb=%3\n")
                         .arg(QLatin1String(type), pamMatrixModule(), passdb)
                         .toUtf8();
        QFile::remove(services + QStringLiteral("/sshd"));
        if (!appendFile(services + QStringLiteral("/sshd"), stack))
            return fail(QStringLiteral("cannot write the PAM service"));
        // Goes into sshd's environment only; the test process itself keeps the system's PAM.
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libpam_wrapper.so"));
        environment.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), services);
    }

    // A port taken between probing and binding makes sshd exit at once: try another.
    QString lastOutput;
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (m_port == 0)
            return fail(QStringLiteral("no free port on 127.0.0.1"));
        const QString config = base + QStringLiteral("/sshd_config");
        QFile file(config);
        // Written anew on each attempt, because the port changes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write sshd_config"));
        // The numbers, not the positions, pair the arguments: the port fills %1, then the list
        // fills %2 to %7, so the user name lands in AllowUsers although %5 to %7 stand before it.
        const QString text
            = QStringLiteral("Port %1\n"
                             "ListenAddress 127.0.0.1\n"
                             "HostKey %2\n"
                             "PidFile none\n"
                             "AuthorizedKeysFile %3/authorized_keys\n"
                             "StrictModes no\n"
                             "UsePAM %5\n"
                             "PubkeyAuthentication yes\n"
                             "PasswordAuthentication %6\n"
                             "PermitRootLogin %7\n"
                             "KbdInteractiveAuthentication no\n"
                             "AllowUsers %4\n"
                             "PrintMotd no\n"
                             "AcceptEnv LANG LC_*\n"
                             "Subsystem sftp /usr/lib/openssh/sftp-server\n"
                             "LogLevel INFO\n")
                  .arg(m_port)
                  .arg(hostKey, base, userName(), passwords ? QStringLiteral("yes") : QStringLiteral("no"),
                       passwords || m_passwordAuthentication ? QStringLiteral("yes") : QStringLiteral("no"),
                       passwords ? QStringLiteral("yes") : QStringLiteral("prohibit-password"));
        // For most keywords sshd keeps the first value it reads, so extra options can add settings
        // but seldom replace those above.
        file.write((text + m_extraOptions).toUtf8());
        file.close();

        const QByteArray hostPublic = readFile(hostKey + QStringLiteral(".pub")).trimmed();
        // The public key file reads "type key comment"; known_hosts takes the first two.
        const QList<QByteArray> parts = hostPublic.split(' ');
        QFile known(knownHostsFile());
        if (parts.size() < 2 || !known.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write known_hosts"));
        known.write(QStringLiteral("[127.0.0.1]:%1 ").arg(m_port).toUtf8() + parts[0] + ' ' + parts[1]
                    + '\n');
        known.close();

        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setProcessEnvironment(environment);
        // -D keeps sshd in the foreground, where QProcess can watch and stop it, and -e sends its
        // log to standard error, which the merged channel delivers here. sshd insists on being
        // started by an absolute path.
        m_process->start(QStringLiteral("/usr/sbin/sshd"),
                         {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
        const QDeadlineTimer deadline(15000);
        QByteArray output;
        while (!deadline.hasExpired()) {
            // An exited sshd may have left output unread, so the loop goes on until that is
            // collected for the error message.
            if (m_process->state() == QProcess::NotRunning && !m_process->bytesAvailable())
                break;
            // Short waits let the loop notice an exit or the deadline while sshd is silent.
            m_process->waitForReadyRead(100);
            // Output is collected because the awaited line may arrive in pieces.
            output += m_process->readAll();
            if (output.contains("Server listening on 127.0.0.1"))
                return true;
        }
        lastOutput = QString::fromLocal8Bit(output);
        // Ends an sshd that ran into the deadline before the next attempt replaces it.
        stop();
    }
    // Reports the output of the last attempt only.
    return fail(QStringLiteral("sshd did not start: ") + lastOutput);
}

void SshServer::stop()
{
    // Nothing to do before the first start or after an earlier stop, so repeated calls and the
    // destructor's call do no harm.
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Asks sshd to end first and kills it only after five seconds without an exit.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Without a process object isRunning() is false, and start() can be called again.
    m_process.reset();
}
