#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The proof that a release comes from its maker: an Ed25519 signature over
// "vornhelm-update\n" KIND "\n" VERSION "\n" SHA256 "\n" (the digest in lower-case hex), so that a
// release signed for one version or kind never passes as another. Callable on any thread.

QByteArray updateSignedMessage(const QString& kind, const QString& version, const QString& sha256);
// `publicKey` is the raw 32-byte key, `signature` the raw 64 bytes; false for anything malformed.
bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& signature,
                           const QByteArray& message);
// The public key the application trusts, built in (raw 32 bytes; empty when the build named none).
QByteArray builtInUpdateKey();

// SHA-256 fed piece by piece, with OpenSSL's fast implementation.
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(const char* data, qsizetype size);
    void add(const QByteArray& data) { add(data.constData(), data.size()); }
    // The digest in lower-case hex; the stream is spent afterwards.
    QString finishHex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
