#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

typedef struct ssl_st SSL;
class TLSIdentity;
struct FTPClientTLSState;

// What a TLS client learned about a server certificate that the system's trust store and the
// expected name did not vouch for.
struct ServerCertificate
{
    // DER encoding of the leaf certificate.
    QByteArray der;
    // A short description of the subject (its common name or organisation); empty when it has none.
    QString subjectSummary;
    // Why the system did not trust it ("self-signed certificate", "hostname mismatch"...).
    QString reason;
};

// One connected TCP socket, optionally wrapped in TLS (OpenSSL): the byte pipe under every FTP
// connection, the client's control and data connections and those of the built-in FTP server.
//
// Threads: one thread uses a channel at a time; nothing is locked. Sockets are blocking: every call
// waits at most for the socket time-outs that the channel's builder set (setTimeouts).
// Ownership: the channel owns the socket descriptor given at construction and closes it once, in
// close() or abort(), or at once when destroyed; it owns its TLS object (`ssl()`), which stays reachable
// until then. Failure: write() gives false, read() gives 0 (peer closed) or -1 (error), handshakes give
// false; the callers turn these into their own messages.
//
// Server side: the built-in FTP server wraps an accepted socket, calls startServerTLS() with its
// identity, and may use `ssl()` (SSL_session_reused, peer details) and `fd()` directly. Writes never
// raise SIGPIPE: sends use MSG_NOSIGNAL, also underneath TLS.
class FTPChannel
{
public:
    // Asked when the server's certificate is not trusted by the system for the expected name; true
    // accepts it. Runs on the handshake's thread and may block there (it can ask the user).
    using TrustCheck = std::function<bool(const ServerCertificate&)>;

    explicit FTPChannel(int fd);
    ~FTPChannel();
    FTPChannel(const FTPChannel&) = delete;
    FTPChannel& operator=(const FTPChannel&) = delete;

    int fd() const { return m_fd; }
    SSL* ssl() const { return m_ssl; }
    bool isSecure() const { return m_ssl != nullptr; }
    bool isClosed() const { return m_closed; }
    // True when the TLS handshake resumed an earlier session instead of a full handshake.
    bool sessionReused() const;

    // SO_RCVTIMEO and SO_SNDTIMEO.
    void setTimeouts(int seconds);

    // True when every byte was written; an empty write succeeds without a system call.
    bool write(QByteArrayView bytes);
    // Bytes read into the start of the buffer; 0 when the peer closed the connection (with or
    // without a TLS close notification); -1 on an error, an expired receive time-out included.
    qint64 read(char* buffer, qint64 capacity);
    // Sends the TLS close notification and our end of the stream, then waits briefly (at most
    // lingerMilliseconds) for the peer to finish reading before the socket closes, so that what we
    // sent last (the end of an upload) is never cut off by a reset. Only the first call acts.
    void close();
    // Closes at once without waiting for the peer (a cancelled transfer).
    void abort();

    static constexpr int lingerMilliseconds = 1000;

    // The client handshake: TLS 1.2 or later, the server name `host` (a DNS name, or an IPv4/IPv6
    // address) checked against the certificate, and the session cached under `peerID` resumed when
    // there is one. A certificate that the system does not trust for `host` goes to `trust`.
    // False leaves the channel plain.
    bool startClientTLS(const QString& host, const QString& peerID, const TrustCheck& trust);
    // What a channel carries: commands and replies, or file data in bulk.
    enum class Traffic {
        commands,
        bulk
    };
    // Bulk channels read and write up to this many bytes of records per system call instead of
    // one or two calls per 16 KiB record.
    static constexpr int bulkBufferBytes = 256 * 1024;
    // The server handshake with the given identity; false leaves the channel plain and open.
    bool startServerTLS(const TLSIdentity& identity, Traffic traffic = Traffic::commands);
    // The server handshake in steps, for a socket set not to block: `waiting` until more of the
    // client's messages arrive (call again when the socket is readable), then `done` or `failed`
    // (the channel stays plain). On a blocking socket one call finishes it; on a secure channel
    // it is `done` at once.
    enum class Handshake {
        done,
        waiting,
        failed
    };
    Handshake stepServerTLS(const TLSIdentity& identity, Traffic traffic = Traffic::commands);
    // Received bytes that a read() returns without waiting for the socket (TLS records already read
    // ahead); false for a plain channel.
    bool hasBufferedInput() const;

    // Adds PEM certificates to the anchors that every client handshake trusts, next to the system's.
    static bool addClientTrustAnchors(const QByteArray& pem);
    // Forgets every cached client session.
    static void clearClientSessions();

private:
    int m_fd = -1;
    SSL* m_ssl = nullptr;
    // A server handshake under way in steps.
    SSL* m_handshake = nullptr;
    bool m_closed = false;
    // What OpenSSL's callbacks need for this channel's client session (kept for later tickets).
    std::unique_ptr<FTPClientTLSState> m_client;
};
