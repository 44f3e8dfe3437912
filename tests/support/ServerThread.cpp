/*
 * Runs a server on its own event loop, with a worker object as the parent of the server and the
 * target of calls from outside. Those calls block until the worker's thread has done them, so the
 * port is known when the constructor returns. Calling run() from the server's own thread would
 * deadlock.
 */
#include "ServerThread.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

ServerThread::ServerThread(const std::function<QTcpServer*(QObject* parent)>& make,
                           std::function<void(QTcpSocket*)> serve)
    : m_worker(new QObject)
{
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Blocking makes it sound to capture `make` by reference; `serve` is moved in because later
    // connections still use it.
    QMetaObject::invokeMethod(
        m_worker,
        [this, &make, serve = std::move(serve)] {
            QTcpServer* server = make(m_worker);
            QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [server, serve] {
                while (QTcpSocket* socket = server->nextPendingConnection())
                    serve(socket);
            });
            server->listen(QHostAddress::LocalHost, 0);
            m_server = server;
            m_port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    // The server and its connections end on their own thread.
    QMetaObject::invokeMethod(
        m_worker, [this] { qDeleteAll(m_worker->children()); }, Qt::BlockingQueuedConnection);
    // The loop has to end before the worker is deleted from this thread.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void ServerThread::run(const std::function<void(QTcpServer*)>& work)
{
    QMetaObject::invokeMethod(
        m_worker, [this, &work] { work(m_server); }, Qt::BlockingQueuedConnection);
}
