#pragma once

// The FTPS server's own identity: a self-signed certificate and key made once, in-process, and
// kept as a PKCS#12 file in the folder "ftp-server" of the data folder (0700, files 0600). The
// file's passphrase is random per installation and lives in the keyring.
//
// Runs on the thread that starts the FTP server (the main thread) and blocks it while the key is
// made and the keyring answers. Failures carry the user's text.

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class TLSIdentity;

namespace FTPCertificate {

struct Failure
{
    QString message;
};

// Where the passphrase is kept. read gives nothing when none is stored yet, or the keyring's
// error; write stores a new one.
struct PassphraseStore
{
    std::function<std::expected<std::optional<QString>, QString>()> read;
    std::function<std::expected<void, QString>(const QString&)> write;
};

// The keyring: service "Vornhelm FTP server", key "identityPassphrase".
PassphraseStore keyringStore();

// The data folder's "ftp-server".
QString defaultFolder();

// Loads identity.p12 from the folder, making the folder, the key, the certificate and the file
// first when the file is missing.
std::expected<std::shared_ptr<TLSIdentity>, Failure>
loadIdentity(const QString& folder = defaultFolder(), const PassphraseStore& store = keyringStore());

// Writes key.pem, cert.pem and identity.p12 into the folder.
std::expected<void, Failure> createFiles(const QString& folder, const QString& passphrase);

// The common name: the computer's name, or "Vornhelm FTP server" when it has none; "/" becomes "-".
QString commonName();

// 8 random lower-case letters; nothing when the random generator fails.
std::optional<QString> newPassphrase();

} // namespace FTPCertificate
