/*
 * Turns a PEM pair or a PKCS#12 file into a TLSIdentity. Both factories parse out a certificate
 * and a key, let serverContext build an OpenSSL context that holds them, keep the certificate's
 * DER form and release their own references. The finished object owns the context and frees it in
 * its destructor. Failures come back as text made by lastError from OpenSSL's error queue.
 */
#include "core/files/clients/TLSIdentity.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>

namespace {

QString lastError(const char* fallback)
{
    const unsigned long code = ERR_get_error();
    // The code taken above is the oldest in this thread's queue; the others are dropped so that a
    // later failure does not report them as its own.
    ERR_clear_error();
    if (code == 0)
        return QString::fromUtf8(fallback);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(fallback) + QStringLiteral(" (") + QString::fromUtf8(text) + QLatin1Char(')');
}

std::expected<SSL_CTX*, QString> serverContext(X509* certificate, EVP_PKEY* key)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return std::unexpected(lastError("Couldn’t create a TLS context."));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A peer that closes the connection without a TLS close_notify then counts as a normal end,
    // not as an error.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    static const unsigned char sessionContext[] = "vornhelm-ftp";
    // OpenSSL resumes a session only under the same context id. The id is the 12 characters; the
    // subtraction leaves out the terminating zero.
    SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof sessionContext - 1);
    // The context takes its own references to both objects, so the caller still has to free its
    // own. The chain stops at the first step that fails.
    if (SSL_CTX_use_certificate(ctx, certificate) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1
        || SSL_CTX_check_private_key(ctx) != 1) {
        SSL_CTX_free(ctx);
        return std::unexpected(lastError("The certificate and its private key don’t belong together."));
    }
    return ctx;
}

QByteArray derOf(X509* certificate)
{
    // A null pointer makes i2d_X509 allocate the buffer itself, so it must be released with
    // OPENSSL_free once copied.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0)
        return QByteArray();
    QByteArray result(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return result;
}

} // namespace

TLSIdentity::TLSIdentity(SSL_CTX* context, QByteArray der)
    : m_context(context)
    , m_der(std::move(der))
{ }

TLSIdentity::~TLSIdentity()
{
    SSL_CTX_free(m_context);
}

std::expected<std::shared_ptr<TLSIdentity>, QString> TLSIdentity::fromPEM(const QByteArray& certificate,
                                                                          const QByteArray& privateKey)
{
    // The BIO reads the caller's bytes in place, so they must stay alive until it is freed.
    BIO* certBio = BIO_new_mem_buf(certificate.constData(), int(certificate.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    if (!cert)
        return std::unexpected(lastError("The certificate couldn’t be read."));
    BIO* keyBio = BIO_new_mem_buf(privateKey.constData(), int(privateKey.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (!key) {
        X509_free(cert);
        return std::unexpected(lastError("The private key couldn’t be read."));
    }
    auto ctx = serverContext(cert, key);
    const QByteArray der = derOf(cert);
    // Released before the result is looked at, so that success and failure both give them back; a
    // successful context keeps its own references.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ctx)
        return std::unexpected(ctx.error());
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<TLSIdentity>(new TLSIdentity(*ctx, der));
}

std::expected<std::shared_ptr<TLSIdentity>, QString> TLSIdentity::fromPKCS12(const QByteArray& data,
                                                                             const QString& password)
{
    BIO* bio = BIO_new_mem_buf(data.constData(), int(data.size()));
    PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
    if (!p12)
        return std::unexpected(lastError("The identity file couldn’t be read."));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    const QByteArray pass = password.toUtf8();
    const bool parsed = PKCS12_parse(p12, pass.constData(), &key, &cert, nullptr) == 1;
    PKCS12_free(p12);
    // Parsing can succeed for a file that lacks a key or a certificate, and that counts as failure
    // too. Either pointer may be null here, which the free functions accept.
    if (!parsed || !key || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        return std::unexpected(lastError("The identity file couldn’t be opened with this password."));
    }
    auto ctx = serverContext(cert, key);
    const QByteArray der = derOf(cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ctx)
        return std::unexpected(ctx.error());
    return std::shared_ptr<TLSIdentity>(new TLSIdentity(*ctx, der));
}
