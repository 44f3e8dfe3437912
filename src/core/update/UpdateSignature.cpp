/*
 * Builds the message a release signature covers, checks Ed25519 signatures with OpenSSL, and
 * computes SHA-256 over data that arrives in pieces. The digest from Sha256Stream goes into
 * updateSignedMessage, whose bytes must match the signed ones exactly for verifyUpdateSignature to
 * accept them.
 */
#include "core/update/UpdateSignature.h"

#include <openssl/evp.h>

#ifndef VORNHELM_UPDATE_PUBLIC_KEY
#define VORNHELM_UPDATE_PUBLIC_KEY ""
#endif

namespace {

struct PKeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

QByteArray updateSignedMessage(const QString& kind, const QString& version, const QString& sha256)
{
    // The digest is lowered here, so upper-case hex yields the same message; kind and version go
    // in as they are.
    return "vornhelm-update\n" + kind.toUtf8() + '\n' + version.toUtf8() + '\n' + sha256.toLower().toUtf8()
        + '\n';
}

bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& signature,
                           const QByteArray& message)
{
    // The lengths are checked first because OpenSSL gets bare pointers below, and the key's size
    // is passed as a fixed 32.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, PKeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing and takes the whole message
    // in one call.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; OpenSSL reports a mismatch as 0 and other errors with other values, so
    // a plain truth test won't do.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
        == 1;
}

QByteArray builtInUpdateKey()
{
    return QByteArray::fromBase64(QByteArrayLiteral(VORNHELM_UPDATE_PUBLIC_KEY));
}

// Defined here so that the header needs no OpenSSL types.
struct Sha256Stream::Context
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context {EVP_MD_CTX_new()};
};

Sha256Stream::Sha256Stream()
    : m_context(std::make_unique<Context>())
{
    EVP_DigestInit_ex(m_context->context.get(), EVP_sha256(), nullptr);
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(const char* data, qsizetype size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context->context.get(), data, size_t(size));
}

QString Sha256Stream::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
