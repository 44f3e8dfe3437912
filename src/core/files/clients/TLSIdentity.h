#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>

typedef struct ssl_ctx_st SSL_CTX;

// The certificate and private key that a TLS server presents (the built-in FTP server's identity).
// Holds an OpenSSL server context: TLS 1.2 or later, the leaf certificate only (no chain is sent),
// no client certificates, a server-side session cache so that data connections can resume the
// control connection's session. Immutable once made; shared between threads through shared_ptr.
class TLSIdentity
{
public:
    ~TLSIdentity();
    TLSIdentity(const TLSIdentity&) = delete;
    TLSIdentity& operator=(const TLSIdentity&) = delete;

    // PEM certificate and PEM private key (unencrypted). Fails with the reason when they cannot be
    // read or do not belong together.
    static std::expected<std::shared_ptr<TLSIdentity>, QString> fromPEM(const QByteArray& certificate,
                                                                        const QByteArray& privateKey);
    static std::expected<std::shared_ptr<TLSIdentity>, QString> fromPKCS12(const QByteArray& data,
                                                                           const QString& password);

    SSL_CTX* context() const { return m_context; }
    // DER encoding of the certificate.
    QByteArray certificateDER() const { return m_der; }

private:
    explicit TLSIdentity(SSL_CTX* context, QByteArray der);

    SSL_CTX* m_context = nullptr;
    QByteArray m_der;
};
