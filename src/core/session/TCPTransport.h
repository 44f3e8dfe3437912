#pragma once

// Telnet and raw TCP sessions: one TCP connection to the session's host and port.
//
// Thread: main thread only; the socket runs in the main event loop and never blocks it (what the
// peer does not take yet waits in the socket's buffer).
// With telnet on, Telnet commands are taken out of the incoming bytes, the server's option
// requests are answered (this side never opens a negotiation), the window size and terminal type
// are reported, and outgoing bytes are encoded (IAC doubled, a lone CR followed by NUL outside
// binary mode). With telnet off the bytes pass unchanged both ways.
// The end is reported once: "Connection closed by remote host", "Connection failed: …" (also when
// the connection time-out passes), "Connection error: …", "Disconnected" after close(), and
// "Invalid port 0" from start() for a port that cannot be connected to.

#include "core/session/Transport.h"

#include <QSet>
#include <QString>

class QTcpSocket;
class QTimer;

class TCPTransport : public Transport
{
    Q_OBJECT
public:
    enum class State {
        data,
        iac,
        command,
        sub,
        subIac
    };

    // Telnet bytes.
    enum : quint8 {
        IAC = 255,
        DONT = 254,
        DO = 253,
        WONT = 252,
        WILL = 251,
        SB = 250,
        BRK = 243,
        SE = 240
    };
    enum : quint8 {
        optBinary = 0,
        optEcho = 1,
        optSuppressGoAhead = 3,
        optTerminalType = 24,
        optNAWS = 31
    };
    // A peer cannot grow a subnegotiation past this; only its first two bytes are ever read.
    static constexpr qsizetype subBufferLimit = 4096;

    // port is clamped into 0 to 65535; connectTimeoutSeconds of 0 or less leaves the system's.
    TCPTransport(QString host, int port, bool telnet, int connectTimeoutSeconds = 15,
                 QObject* parent = nullptr);
    ~TCPTransport() override;

    void start(int cols, int rows) override;
    void send(const QByteArray& bytes) override;
    void resize(int cols, int rows) override;
    void close() override;
    void sendBreak() override;
    // The server took the echo over after the session had started showing text, as servers do for
    // a password question (one that echoes from the start, as most do, is not hiding anything).
    bool isEchoHidden() const override { return m_echoHidden; }

    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }
    bool telnet() const { return m_telnet; }
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    bool closed() const { return m_closed; }
    const QSet<quint8>& remoteEnabled() const { return m_remoteEnabled; }
    const QSet<quint8>& localEnabled() const { return m_localEnabled; }
    qsizetype subBufferSize() const { return m_subBuffer.size(); }

    // Outgoing bytes as Telnet puts them on the wire.
    static QByteArray encodeTelnet(const QByteArray& bytes, bool binary);
    // The NAWS report for a size.
    static QByteArray windowSizeReport(int cols, int rows);
    // Takes the Telnet commands out of received bytes and answers them; returns the data bytes.
    // Called for every chunk the socket delivers (public for the fuzz target).
    QByteArray filterTelnet(const QByteArray& bytes);

private:
    void connected();
    void readAvailable();
    void remoteClosed();
    void socketError();
    void fail(const QString& message);
    void dropSocket();
    void write(const QByteArray& bytes);
    void handleTelnetCommand(quint8 command, quint8 option);
    void endSubnegotiation();
    void sendWindowSize();

    QString m_host;
    quint16 m_port = 0;
    bool m_telnet = false;
    int m_connectTimeoutSeconds = 15;
    QTcpSocket* m_socket = nullptr;
    QTimer* m_connectTimer = nullptr;
    int m_cols = 80;
    int m_rows = 24;
    bool m_closed = false;
    bool m_ready = false;
    bool m_textSeen = false;
    bool m_echoHidden = false;
    State m_state = State::data;
    quint8 m_command = 0;
    QByteArray m_subBuffer;
    QSet<quint8> m_remoteEnabled;
    QSet<quint8> m_localEnabled;
};
