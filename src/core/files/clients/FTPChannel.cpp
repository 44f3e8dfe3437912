/*
 * Moves bytes over one socket, plain or through OpenSSL, behind the same read and write calls. TLS
 * reaches the socket through a BIO defined here, and `m_ssl` is set only once a handshake has
 * succeeded, which switches `read` and `write` to TLS. Client handshakes share one process-wide
 * context and one session cache: `startClientTLS` offers a cached session, and `storeSession`
 * replaces it whenever the server issues a new one. The callbacks find their channel's data
 * through a pointer stored in the SSL object, so that data must outlive it.
 */
#include "core/files/clients/FTPChannel.h"

#include "core/files/clients/TLSIdentity.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// What a client channel's TLS object needs inside OpenSSL's callbacks.
struct FTPClientTLSState
{
    // The key in the session cache; when empty, sessions are not kept.
    std::string peerID;
    FTPChannel::TrustCheck trust;
};

namespace {

using HandshakeData = FTPClientTLSState;

// A socket BIO that sends with MSG_NOSIGNAL, so that a peer that has gone makes a write fail
// instead of ending the process.
// A socket set not to block asks OpenSSL to call again; on a blocking socket the same error is an
// expired time-out, which must end the call.
bool wouldBlock(int fd)
{
    // `fcntl` may overwrite `errno`, so the socket's error is saved and put back for whoever reads
    // it next.
    const int error = errno;
    const bool retry = (error == EAGAIN || error == EWOULDBLOCK) && (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
    errno = error;
    return retry;
}

int bioWrite(BIO* bio, const char* data, int length)
{
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    // A retry flag left from an earlier call would make OpenSSL take a real error for "try again".
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && wouldBlock(fd))
            BIO_set_retry_write(bio);
        return int(n);
    }
}

int bioRead(BIO* bio, char* data, int length)
{
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = ::recv(fd, data, size_t(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && wouldBlock(fd))
            BIO_set_retry_read(bio);
        // Remembered for the `BIO_CTRL_EOF` query in `bioCtrl`, by which OpenSSL tells an ended
        // stream from a failed read.
        if (n == 0)
            BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
        return int(n);
    }
}

int bioPuts(BIO* bio, const char* text)
{
    return bioWrite(bio, text, int(strlen(text)));
}

long bioCtrl(BIO* bio, int command, long, void*)
{
    switch (command) {
    // Nothing is held back at this level, so a flush succeeds at once; answering 0 would make
    // OpenSSL treat the flush as failed.
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) ? 1 : 0;
    default:
        return 0;
    }
}

int bioCreate(BIO* bio)
{
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vornhelm socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_puts(m, bioPuts);
        BIO_meth_set_ctrl(m, bioCtrl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

// The BIO gets the descriptor as a bare number and its method has no destroy step, so freeing the
// SSL object never closes the socket; that stays with `close` and `abort`.
void attachSocket(SSL* ssl, int fd, FTPChannel::Traffic traffic = FTPChannel::Traffic::commands)
{
    BIO* bio = BIO_new(socketMethod());
    BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(fd)));
    BIO* buffer = traffic == FTPChannel::Traffic::bulk ? BIO_new(BIO_f_buffer()) : nullptr;
    // Taken for command channels, and also when the large buffer cannot be had: a bulk channel
    // then still works, only with more system calls.
    if (!buffer || BIO_set_write_buffer_size(buffer, FTPChannel::bulkBufferBytes) != 1) {
        BIO_free(buffer);
        SSL_set_bio(ssl, bio, bio);
        return;
    }
    // Records go out through a buffer that write() flushes, and come in read ahead into a buffer
    // as large: many records per system call.
    BIO_up_ref(bio);
    // The socket BIO now serves both as the read side and as the end of the write chain.
    // `SSL_set_bio` takes over a reference for each side, hence the extra one above.
    BIO_push(buffer, bio);
    SSL_set_bio(ssl, bio, buffer);
    SSL_set_read_ahead(ssl, 1);
    SSL_set_default_read_buffer_len(ssl, FTPChannel::bulkBufferBytes);
}

int handshakeIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Client sessions by peer identifier, so that data connections resume the control connection's
// session (servers such as vsftpd insist on it). TLS 1.3 sessions arrive after the handshake, in
// tickets, which is why they are collected in the new-session callback.
struct SessionCache
{
    std::mutex lock;
    std::map<std::string, SSL_SESSION*> sessions;
};

SessionCache& sessionCache()
{
    // Never destroyed, so threads still running while the process exits can go on using it.
    static SessionCache* cache = new SessionCache;
    return *cache;
}

int storeSession(SSL* ssl, SSL_SESSION* session)
{
    auto* data = static_cast<HandshakeData*>(SSL_get_ex_data(ssl, handshakeIndex()));
    // Returning 0 tells OpenSSL that the reference was not kept, so it frees the session itself.
    if (!data || data->peerID.empty() || !SSL_SESSION_is_resumable(session))
        return 0;
    SessionCache& cache = sessionCache();
    std::lock_guard guard(cache.lock);
    // A new key starts with a null slot. For a known peer the newest session replaces the old one,
    // whose reference is released.
    SSL_SESSION*& slot = cache.sessions[data->peerID];
    if (slot)
        SSL_SESSION_free(slot);
    slot = session;
    return 1; // the cache keeps the reference it was given
}

QString subjectSummary(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    for (int nid : {NID_commonName, NID_organizationName}) {
        const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index < 0)
            continue;
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, value);
        // On failure nothing was allocated; on success the UTF-8 copy belongs to this code and is
        // freed below.
        if (length < 0)
            continue;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
        OPENSSL_free(utf8);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// Runs the system's verification (chain and expected name); when it fails, the trust check decides.
int verifyCertificate(X509_STORE_CTX* store, void*)
{
    // OpenSSL passes only the store context; the connection, and through it the channel's data,
    // hangs on it as extra data.
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* data = ssl ? static_cast<HandshakeData*>(SSL_get_ex_data(ssl, handshakeIndex())) : nullptr;
    if (X509_verify_cert(store) == 1)
        return 1;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    // With no trust check to ask, the system's refusal stands.
    if (!data || !data->trust || !leaf)
        return 0;
    ServerCertificate certificate;
    unsigned char* der = nullptr;
    // Given a null pointer, `i2d_X509` allocates the output itself, so it must be freed once
    // copied.
    const int length = i2d_X509(leaf, &der);
    if (length <= 0)
        return 0;
    certificate.der = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    certificate.subjectSummary = subjectSummary(leaf);
    certificate.reason = QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
    if (!data->trust(certificate))
        return 0;
    // The error would otherwise remain as the connection's verification result although the
    // certificate was accepted.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

SSL_CTX* clientContext()
{
    static SSL_CTX* context = [] {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(ctx);
        // A peer that drops the connection without a close notification then counts as a normal
        // end, so `read` gives 0 as on a plain socket.
        SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
        // Peer verification must be on, or a refusal by `verifyCertificate` would not end the
        // handshake.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, verifyCertificate, nullptr);
        // Client caching must be on for `storeSession` to be called. The internal store is off, so
        // `sessionCache` is the one place that holds sessions.
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ctx, storeSession);
        return ctx;
    }();
    return context;
}

} // namespace

FTPChannel::FTPChannel(int fd)
    : m_fd(fd)
{ }

FTPChannel::~FTPChannel()
{
    // Does nothing after `close`. The SSL objects go next, and `m_client`, which callbacks reach
    // through `m_ssl`, is destroyed after this body.
    abort();
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_handshake)
        SSL_free(m_handshake);
}

bool FTPChannel::sessionReused() const
{
    return m_ssl && SSL_session_reused(m_ssl) == 1;
}

void FTPChannel::setTimeouts(int seconds)
{
    // To the kernel zero means no time-out, so with 0 seconds a call can wait forever.
    timeval tv {seconds, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool FTPChannel::write(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    // The kernel may take only part of the data: if 1000 of 1500 bytes go out, the next round
    // sends the remaining 500.
    while (left > 0) {
        if (m_ssl) {
            size_t written = 0;
            if (SSL_write_ex(m_ssl, data, size_t(left), &written) != 1 && written == 0)
                return false;
            data += written;
            left -= qsizetype(written);
            // A bulk channel's records wait in its write buffer until here.
            if (left == 0 && BIO_flush(SSL_get_wbio(m_ssl)) != 1) {
                ERR_clear_error();
                return false;
            }
        } else {
            const ssize_t n = ::send(m_fd, data, size_t(left), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            left -= n;
        }
    }
    return true;
}

qint64 FTPChannel::read(char* buffer, qint64 capacity)
{
    if (m_ssl) {
        size_t count = 0;
        const int ok = SSL_read_ex(m_ssl, buffer, size_t(capacity), &count);
        if (count > 0)
            return qint64(count);
        // `SSL_read_ex` reports failure as 0, which is the value `SSL_get_error` expects here.
        // Only the orderly end gives 0 to the caller; other failures, an expired time-out among
        // them, give -1.
        if (ok != 1 && SSL_get_error(m_ssl, 0) == SSL_ERROR_ZERO_RETURN) {
            ERR_clear_error();
            return 0;
        }
        // OpenSSL's error queue belongs to the thread, not the connection: a leftover entry could
        // make a later `SSL_get_error` on another channel report the wrong cause.
        ERR_clear_error();
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, size_t(capacity), 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? -1 : qint64(n);
    }
}

void FTPChannel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_ssl) {
        // Called once, this sends our close notification and does not wait for the peer's.
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
    // Closing a socket that still has unread bytes, or that receives more (TLS tickets, the peer's
    // close notification), makes the kernel send a reset, and a reset can cost the peer the end of
    // what we sent. So: send our end, then read and drop until the peer closes too, briefly.
    ::shutdown(m_fd, SHUT_WR);
    // One deadline for the whole loop, so a peer that keeps sending cannot prolong it: after 300
    // ms, the next poll waits at most 700 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMilliseconds);
    char scratch[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiter {m_fd, POLLIN, 0};
        const int ready = ::poll(&waiter, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Reads the raw socket, past TLS, as the bytes are dropped anyway. Ends on a time-out, an
        // error or the peer's close; `MSG_DONTWAIT` keeps a false wake-up from blocking beyond the
        // deadline.
        if (ready != 1 || ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT) <= 0)
            break;
    }
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
}

// Sends no TLS close notification and leaves `m_ssl` allocated, so `ssl()` stays valid until the
// destructor.
void FTPChannel::abort()
{
    if (m_closed)
        return;
    m_closed = true;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
}

bool FTPChannel::startClientTLS(const QString& host, const QString& peerID, const TrustCheck& trust)
{
    if (m_ssl || m_closed)
        return false;
    SSL* ssl = SSL_new(clientContext());
    if (!ssl)
        return false;
    // On the heap, so that its address, which the SSL object keeps, stays the same when ownership
    // moves to `m_client` below.
    auto state = std::make_unique<FTPClientTLSState>(FTPClientTLSState {peerID.toStdString(), trust});
    SSL_set_ex_data(ssl, handshakeIndex(), state.get());

    const QByteArray name = host.toUtf8();
    QHostAddress address;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An address is compared with the certificate's IP entries, and no server name is sent, since
    // that TLS extension carries DNS names only.
    if (address.setAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        SSL_set_tlsext_host_name(ssl, name.constData());
        // A wildcard must fill a whole label: "*.example.com" can match, "f*.example.com" cannot.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(ssl, name.constData());
    }
    {
        // The lock keeps `storeSession` from freeing the session before `SSL_set_session` has
        // taken its own reference. It must be released before the handshake, because
        // `storeSession` can run inside it and takes the same lock.
        SessionCache& cache = sessionCache();
        std::lock_guard guard(cache.lock);
        const auto it = cache.sessions.find(state->peerID);
        if (it != cache.sessions.end())
            SSL_set_session(ssl, it->second);
    }
    attachSocket(ssl, m_fd);

    // Runs `verifyCertificate` on this thread, so it can last as long as the trust check takes to
    // answer.
    const bool ok = SSL_connect(ssl) == 1;
    ERR_clear_error();
    if (!ok) {
        // Freed while `state` is still alive; the socket stays open.
        SSL_free(ssl);
        return false;
    }
    // Tickets that arrive later still reach the cache through the state kept with the channel.
    m_client = std::move(state);
    m_ssl = ssl;
    return true;
}

// A caller that polls the socket must ask this first: bytes already taken into OpenSSL's buffers
// no longer make the socket readable.
bool FTPChannel::hasBufferedInput() const
{
    return m_ssl && SSL_has_pending(m_ssl) == 1;
}

// An already secure channel gives false here, whereas `stepServerTLS` reports it as done. On a
// non-blocking socket, a handshake still waiting also gives false.
bool FTPChannel::startServerTLS(const TLSIdentity& identity, Traffic traffic)
{
    return !m_ssl && stepServerTLS(identity, traffic) == Handshake::done;
}

FTPChannel::Handshake FTPChannel::stepServerTLS(const TLSIdentity& identity, Traffic traffic)
{
    if (m_ssl)
        return Handshake::done;
    if (m_closed)
        return Handshake::failed;
    // Created by the first step and kept across `waiting`, so `identity` and `traffic` matter only
    // in that step. Until the handshake is done `m_ssl` stays null and the channel counts as
    // plain.
    if (!m_handshake) {
        m_handshake = SSL_new(identity.context());
        if (!m_handshake)
            return Handshake::failed;
        attachSocket(m_handshake, m_fd, traffic);
    }
    const int result = SSL_accept(m_handshake);
    // Must be asked before the error queue is cleared, because the answer depends on it.
    const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(m_handshake, result);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return Handshake::waiting;
    if (error == SSL_ERROR_NONE)
        m_ssl = m_handshake;
    else
        SSL_free(m_handshake);
    // The object now belongs to `m_ssl` or has been freed; a pointer left here would make the
    // destructor free it twice.
    m_handshake = nullptr;
    return m_ssl ? Handshake::done : Handshake::failed;
}

bool FTPChannel::addClientTrustAnchors(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509_STORE* store = SSL_CTX_get_cert_store(clientContext());
    int added = 0;
    // Stops at the first block that cannot be read, which includes the end of the text;
    // certificates added before it stay. That normal end also leaves an error in the queue,
    // cleared below.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        added += X509_STORE_add_cert(store, certificate);
        // The store holds its own reference, so the one from reading is released.
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error();
    return added > 0;
}

void FTPChannel::clearClientSessions()
{
    SessionCache& cache = sessionCache();
    std::lock_guard guard(cache.lock);
    // Drops the cache's references only; a connection using a session holds its own. The next
    // handshake with each peer is a full one, so its certificate is verified again.
    for (auto& [id, session] : cache.sessions)
        SSL_SESSION_free(session);
    cache.sessions.clear();
}
