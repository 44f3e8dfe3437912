/*
 * Provides the FTPS server's TLS identity, creating a self-signed certificate when the folder
 * holds none. loadIdentity drives it all: it reads the passphrase from the given store, draws and
 * stores one if needed, has createFiles write the key, certificate and PKCS#12 bundle, and then
 * loads the bundle back from disk. The passphrase in the store and identity.p12 belong together,
 * so the order in which they are written matters. keyringStore supplies a store backed by the
 * system keyring, whose calls block in a local event loop.
 */
#include "core/servers/FTPCertificate.h"

#include "core/files/clients/TLSIdentity.h"
#include "core/platform/Folders.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSysInfo>

#include <qt6keychain/keychain.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FTPCertificate {

namespace {

// These two name the keyring entry. If either changes, the stored passphrase is no longer found
// and bundles protected with it no longer open.
const QString keyringService = QStringLiteral("Vornhelm FTP server");
const QString keyringKey = QStringLiteral("identityPassphrase");
// Files made by earlier builds were protected with this fixed passphrase; it only opens those.
const QString formerPassphrase = QStringLiteral("plumcove");

// Frees an OpenSSL object with its own function on every return path. Don't copy one: both copies
// would free the same pointer.
template<typename T, void (*Free)(T*)>
struct Owned
{
    T* p = nullptr;
    ~Owned()
    {
        if (p)
            Free(p);
    }
};

QString createFailure(const char* what)
{
    // Takes the earliest queued error, usually the root cause, and drops the rest so that a later
    // failure doesn't report them.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    QString text = QStringLiteral("Couldn’t create the FTPS certificate: %1").arg(QString::fromUtf8(what));
    if (code) {
        char detail[256];
        ERR_error_string_n(code, detail, sizeof detail);
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
    }
    return text + QLatin1Char('.');
}

// Written owner-only from the first byte, then renamed into place.
std::expected<void, QString> writePrivateFile(const QString& path, const QByteArray& bytes)
{
    // mkostemp fills in the X's within this array, so afterwards it holds the real name for rename
    // and unlink. The temporary file sits beside its target because rename can't cross file
    // systems.
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    ::fchmod(fd, 0600);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too; otherwise the loop might never end. errno
        // is saved before close and unlink can change it.
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            return std::unexpected(QString::fromLocal8Bit(std::strerror(error)));
        }
        done += n;
    }
    // The order matters: the bytes reach the disk before the rename, so the final name never
    // stands for a half-written file.
    if (::fsync(fd) != 0 || ::close(fd) != 0
        || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied here before the BIO is freed.
    return QByteArray(data, int(length));
}

// A synchronous keyring call: the job runs its D-Bus exchange in a local event loop.
template<typename Job>
void runJob(Job& job)
{
    // Other events of this thread are handled while the loop runs, so callers can be re-entered
    // before the job finishes.
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The jobs live on the caller's stack and must not delete themselves when finished.
    job.setAutoDelete(false);
    job.start();
    loop.exec();
}

} // namespace

PassphraseStore keyringStore()
{
    PassphraseStore store;
    store.read = []() -> std::expected<std::optional<QString>, QString> {
        QKeychain::ReadPasswordJob job(keyringService);
        job.setKey(keyringKey);
        runJob(job);
        // A missing entry is an empty optional, not an error: loadIdentity may then make a
        // passphrase, whereas it stops on an error.
        if (job.error() == QKeychain::EntryNotFound)
            return std::optional<QString>();
        if (job.error() != QKeychain::NoError)
            return std::unexpected(job.errorString());
        return std::optional<QString>(job.textData());
    };
    store.write = [](const QString& passphrase) -> std::expected<void, QString> {
        QKeychain::WritePasswordJob job(keyringService);
        job.setKey(keyringKey);
        job.setTextData(passphrase);
        runJob(job);
        if (job.error() != QKeychain::NoError)
            return std::unexpected(job.errorString());
        return {};
    };
    return store;
}

QString defaultFolder()
{
    return Folders::dataFolder() + QStringLiteral("/ftp-server");
}

QString commonName()
{
    QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        name = QStringLiteral("Vornhelm FTP server");
    return name.replace(QLatin1Char('/'), QLatin1Char('-'));
}

std::optional<QString> newPassphrase()
{
    QString passphrase;
    // A rejected byte adds nothing, so this can take more than eight draws. 233 is the last one
    // accepted: 233 % 26 = 25 gives "z".
    while (passphrase.size() < 8) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            return std::nullopt;
        // 26 × 9 = 234: bytes above it are drawn again, so that every letter is equally likely.
        if (byte < 234)
            passphrase.append(QLatin1Char(char('a' + byte % 26)));
    }
    return passphrase;
}

std::expected<void, Failure> createFiles(const QString& folder, const QString& passphrase)
{
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString certPath = folder + QStringLiteral("/cert.pem");
    const QString p12Path = folder + QStringLiteral("/identity.p12");

    Owned<EVP_PKEY, EVP_PKEY_free> key {EVP_RSA_gen(2048)};
    if (!key.p)
        return std::unexpected(Failure {createFailure("no RSA key")});
    Owned<X509, X509_free> cert {X509_new()};
    Owned<BIGNUM, BN_free> serial {BN_new()};
    // A random serial of at most 127 bits is never negative and fits in 16 bytes.
    if (!cert.p || !serial.p || BN_rand(serial.p, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1)
        return std::unexpected(Failure {createFailure("no certificate")});
    // Versions count from zero, so 2 means X.509 v3.
    X509_set_version(cert.p, 2);
    BN_to_ASN1_INTEGER(serial.p, X509_get_serialNumber(cert.p));
    X509_gmtime_adj(X509_getm_notBefore(cert.p), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.p), 3650L * 24 * 3600);
    X509_set_pubkey(cert.p, key.p);
    // Built entry by entry, so that any computer name (slashes, commas, quotes) is taken as text.
    X509_NAME* subject = X509_get_subject_name(cert.p);
    // Cut before encoding, because the limit of 64 on a common name counts characters, not UTF-8
    // bytes.
    const QByteArray cn = commonName().left(64).toUtf8();
    // Issuer equal to subject, signed with its own key, makes it self-signed. Signing comes last
    // because the signature covers all the fields set above.
    if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.constData()), int(cn.size()), -1,
                                   0)
            != 1
        || X509_set_issuer_name(cert.p, subject) != 1 || X509_sign(cert.p, key.p, EVP_sha256()) <= 0)
        return std::unexpected(Failure {createFailure("the certificate couldn’t be signed")});

    Owned<BIO, BIO_free_all> keyBio {BIO_new(BIO_s_mem())};
    Owned<BIO, BIO_free_all> certBio {BIO_new(BIO_s_mem())};
    Owned<BIO, BIO_free_all> p12Bio {BIO_new(BIO_s_mem())};
    const QByteArray pass = passphrase.toUtf8();
    Owned<PKCS12, PKCS12_free> p12 {
        PKCS12_create(pass.constData(), "Vornhelm FTP server", key.p, cert.p, nullptr, 0, 0, 0, 0, 0)};
    // Everything is encoded in memory first, so a failure up to here leaves the folder's files as
    // they were.
    if (!PEM_write_bio_PrivateKey(keyBio.p, key.p, nullptr, nullptr, 0, nullptr, nullptr)
        || !PEM_write_bio_X509(certBio.p, cert.p) || !p12.p || i2d_PKCS12_bio(p12Bio.p, p12.p) != 1)
        return std::unexpected(Failure {createFailure("the files couldn’t be encoded")});

    // identity.p12 comes last because loadIdentity looks only for that file: if an earlier write
    // fails on a first run, the next run makes all three again.
    for (const auto& [path, bio] :
         {std::pair {keyPath, keyBio.p}, {certPath, certBio.p}, {p12Path, p12Bio.p}}) {
        if (auto written = writePrivateFile(path, bioBytes(bio)); !written)
            return std::unexpected(Failure {QStringLiteral("Couldn’t create the FTPS certificate: %1: %2")
                                                .arg(QDir::toNativeSeparators(path), written.error())});
    }
    return {};
}

std::expected<std::shared_ptr<TLSIdentity>, Failure> loadIdentity(const QString& folder,
                                                                  const PassphraseStore& store)
{
    if (!Folders::makePrivateFolder(folder))
        return std::unexpected(Failure {QStringLiteral("Couldn’t create the folder %1.").arg(folder)});
    const QString p12Path = folder + QStringLiteral("/identity.p12");

    // A keyring that can't be read ends the load here. Going on as if no entry existed could
    // replace a passphrase that an existing bundle needs.
    const auto stored = store.read();
    if (!stored)
        return std::unexpected(
            Failure {QStringLiteral("Couldn’t read the FTPS certificate’s passphrase from the keyring: %1")
                         .arg(stored.error())});
    std::optional<QString> passphrase = *stored;

    if (!QFileInfo::exists(p12Path)) {
        // A passphrase already stored is used again, for instance when only the bundle was
        // deleted.
        if (!passphrase) {
            passphrase = newPassphrase();
            if (!passphrase)
                return std::unexpected(
                    Failure {QStringLiteral("Couldn’t create the FTPS certificate: the system’s random "
                                            "number generator is not available.")});
            // Stored before any file is made, so no bundle is left whose passphrase was lost. If
            // createFiles then fails, the next call finds this passphrase and uses it.
            if (auto written = store.write(*passphrase); !written)
                return std::unexpected(Failure {
                    QStringLiteral("Couldn’t keep the FTPS certificate’s passphrase in the keyring: %1")
                        .arg(written.error())});
        }
        if (auto created = createFiles(folder, *passphrase); !created)
            return std::unexpected(created.error());
    }

    QFile file(p12Path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            Failure {QStringLiteral("Couldn’t read %1: %2").arg(p12Path, file.errorString())});
    const QByteArray data = file.readAll();
    // A bundle with no keyring entry is tried with the former passphrase straight away.
    auto identity = TLSIdentity::fromPKCS12(data, passphrase.value_or(formerPassphrase));
    // An entry may exist beside an older bundle, so the former passphrase gets a second try. If
    // that fails as well, its error is the one reported.
    if (!identity && passphrase)
        identity = TLSIdentity::fromPKCS12(data, formerPassphrase);
    if (!identity)
        return std::unexpected(
            Failure {QStringLiteral("Couldn’t load the FTPS certificate (%1). Delete %2 to make a new one.")
                         .arg(identity.error(), p12Path)});
    return *identity;
}

} // namespace FTPCertificate
