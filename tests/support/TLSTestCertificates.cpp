/*
 * Runs the openssl command to fill one temporary folder with keys and certificates, then hands
 * them out by path and content. Each public function calls makeAll() first, so the first caller
 * pays for generating everything and later ones only read files. Files are found by base name:
 * "leaf" stands for leaf.key and leaf.crt. A failing openssl run surfaces as std::runtime_error
 * from whichever public function triggered it.
 */
#include "TLSTestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <stdexcept>

namespace TLSTestCertificates {
namespace {

// Allocated once and never deleted, so the paths handed out in a Pair stay valid until the process
// ends, even during static destruction.
QTemporaryDir& folder()
{
    static QTemporaryDir* dir = new QTemporaryDir;
    return *dir;
}

// Runs in folder(), which is why callers can pass bare names such as "ca.crt". A command that
// cannot start, takes over 30 seconds or exits with non-zero throws, with its error output in the
// message.
void openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder().path());
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() + ": "
                                 + process.readAllStandardError().toStdString());
}

QByteArray read(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

Pair load(const QString& name)
{
    const QString dir = folder().path() + QLatin1Char('/');
    return Pair {dir + name + QStringLiteral(".crt"), dir + name + QStringLiteral(".key"),
                 read(dir + name + QStringLiteral(".crt")), read(dir + name + QStringLiteral(".key"))};
}

// The key is left unencrypted (-nodes), since a passphrase prompt would stall an unattended run.
// The list is filled during static initialisation, so other files' static initialisers must not
// ask for certificates.
const QStringList kKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

void selfSigned(const QString& name, const QString& subject, const QString& altNames)
{
    QStringList args = {QStringLiteral("req"), QStringLiteral("-x509")};
    args << kKey << QStringLiteral("-keyout") << name + QStringLiteral(".key") << QStringLiteral("-out")
         << name + QStringLiteral(".crt") << QStringLiteral("-days") << QStringLiteral("30")
         << QStringLiteral("-subj") << subject;
    if (!altNames.isEmpty())
        args << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + altNames;
    openssl(args);
}

// Works in two steps: a request with a new key, then a certificate issued from it with ca.key. The
// CA files must already be in the folder.
void signedByCA(const QString& name, const QString& subject, const QString& altNames)
{
    QStringList request = {QStringLiteral("req"), QStringLiteral("-new")};
    request << kKey << QStringLiteral("-keyout") << name + QStringLiteral(".key") << QStringLiteral("-out")
            << name + QStringLiteral(".csr") << QStringLiteral("-subj") << subject;
    openssl(request);
    // By default "x509 -req" does not carry extensions over from the request, so the alternative
    // names go in through a file of their own.
    QFile ext(folder().path() + QLatin1Char('/') + name + QStringLiteral(".ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=" + altNames.toUtf8() + "\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    ext.close();
    openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-out"),
             name + QStringLiteral(".crt"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")});
}

// If a step throws, the once flag stays unset and the next call generates everything again.
// Threads arriving during a run wait for it to end.
void makeAll()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QString local = QStringLiteral("DNS:localhost,IP:127.0.0.1");
        QStringList ca = {QStringLiteral("req"), QStringLiteral("-x509")};
        ca << kKey << QStringLiteral("-keyout") << QStringLiteral("ca.key") << QStringLiteral("-out")
           << QStringLiteral("ca.crt") << QStringLiteral("-days") << QStringLiteral("30")
           << QStringLiteral("-subj") << QStringLiteral("/CN=Vornhelm Test CA") << QStringLiteral("-addext")
           << QStringLiteral("basicConstraints=critical,CA:TRUE") << QStringLiteral("-addext")
           << QStringLiteral("keyUsage=critical,keyCertSign,cRLSign");
        // The CA comes first because both signedByCA() calls read ca.crt and ca.key.
        openssl(ca);
        signedByCA(QStringLiteral("leaf"), QStringLiteral("/CN=localhost"), local);
        signedByCA(QStringLiteral("other"), QStringLiteral("/CN=other.example"),
                   QStringLiteral("DNS:other.example"));
        selfSigned(QStringLiteral("selfA"), QStringLiteral("/CN=localhost/O=Test A"), local);
        selfSigned(QStringLiteral("selfB"), QStringLiteral("/CN=localhost/O=Test B"), local);
        // Only the subject lacks a name: the alternative names still cover localhost and
        // 127.0.0.1.
        selfSigned(QStringLiteral("noname"), QStringLiteral("/C=US"), local);
    });
}

} // namespace

QByteArray caCertificate()
{
    makeAll();
    return read(folder().path() + QStringLiteral("/ca.crt"));
}

Pair caSigned()
{
    makeAll();
    return load(QStringLiteral("leaf"));
}

Pair otherName()
{
    makeAll();
    return load(QStringLiteral("other"));
}

Pair selfSignedA()
{
    makeAll();
    return load(QStringLiteral("selfA"));
}

Pair selfSignedB()
{
    makeAll();
    return load(QStringLiteral("selfB"));
}

Pair withoutName()
{
    makeAll();
    return load(QStringLiteral("noname"));
}

} // namespace TLSTestCertificates
