#pragma once

// One TFTP transfer's socket and client, and the stop-and-wait exchange of its packets.
//
// Owned and used by one request thread; owns its UDP socket and closes it when destroyed.

#include "core/servers/ServerLog.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

#include <netinet/in.h>

class TFTPTransfer
{
public:
    enum class Outcome {
        answered,
        clientError,
        noAnswer
    };

    TFTPTransfer(int sock, const sockaddr_in& client, ServerLog log);
    ~TFTPTransfer();
    TFTPTransfer(const TFTPTransfer&) = delete;
    TFTPTransfer& operator=(const TFTPTransfer&) = delete;

    int sock() const { return m_sock; }
    const sockaddr_in& client() const { return m_client; }
    // The client's address for log lines.
    QString clientText() const { return m_clientText; }
    int timeout() const { return m_timeout; }
    void setTimeout(int seconds) { m_timeout = seconds; }
    const ServerLog& log() const { return m_log; }

    void send(const QByteArray& packet);
    void sendError(int code, const QString& text);
    // Sends the packet up to six times, each followed by a wait of `timeout` seconds for a
    // datagram from the client that `accepts` takes; the accepted datagram is left in answer().
    Outcome exchange(const QByteArray& packet,
                     const std::function<bool(const char* data, int size)>& accepts);
    // Waits once for an accepted datagram, without sending.
    Outcome wait(std::chrono::milliseconds limit,
                 const std::function<bool(const char* data, int size)>& accepts);
    const char* answer() const { return m_buffer.data(); }
    int answerSize() const { return m_answerSize; }

private:
    int m_sock;
    sockaddr_in m_client;
    QString m_clientText;
    ServerLog m_log;
    int m_timeout = 3;
    bool m_reportedSendError = false;
    std::vector<char> m_buffer;
    int m_answerSize = 0;
};

// The accepted options, in the order blksize, timeout, tsize.
QList<QPair<QString, QString>> negotiateOptions(const QMap<QString, QString>& options, quint64 size,
                                                bool isWrite);
QByteArray oackPacket(const QList<QPair<QString, QString>>& accepted);
QByteArray ackPacket(quint64 block);
