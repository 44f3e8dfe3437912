#pragma once

#include <QThread>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A server listening on 127.0.0.1 (an ephemeral port) on a thread of its own, for the fake peers
// that tests reach from the main thread: the server and its connections live there and end there
// with the object, before the thread stops.
class ServerThread
{
public:
    // `make` gives the server, a child of the object it is handed; each connection goes to `serve`.
    // Both run on the server's thread.
    ServerThread(const std::function<QTcpServer*(QObject* parent)>& make,
                 std::function<void(QTcpSocket*)> serve);
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    quint16 port() const { return m_port; }
    // Runs `work` with the server on its thread and waits for it.
    void run(const std::function<void(QTcpServer*)>& work);

private:
    QThread m_thread;
    QObject* m_worker = nullptr;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
};
