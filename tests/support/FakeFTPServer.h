#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TLSIdentity;

// A scripted FTP server on 127.0.0.1 for client tests. Each control connection runs on its own
// thread: the greeting, then for every command the scripted response for the whole line or, failing
// that, for its verb (with defaults for the usual login commands). It listens for passive data
// connections, speaks TLS through the client channel's server side, and records every command.
class FakeFTPServer
{
public:
    struct Response
    {
        enum class Action {
            none,
            startTLS, // after the reply, run the server TLS handshake on the control connection
            close, // after the reply, close the control connection
            closeSilently, // close the control connection instead of replying
            passive, // EPSV or PASV: `reply` is a pattern with %1 (port) or %2 (p1,p2)
            sendData, // reply (150), then send `data` on the data connection, close it, send `finalReply`
            receiveData, // reply (150), then read the data connection to its end, send `finalReply`
        };
        Response(QString reply_, Action action_ = Action::none, QByteArray data_ = QByteArray(),
                 QString finalReply_ = QStringLiteral("226 Transfer complete."))
            : reply(std::move(reply_))
            , action(action_)
            , data(std::move(data_))
            , finalReply(std::move(finalReply_))
        { }
        QString reply;
        Action action = Action::none;
        QByteArray data;
        QString finalReply;
    };

    explicit FakeFTPServer(std::shared_ptr<TLSIdentity> identity = nullptr);
    ~FakeFTPServer();

    int port() const { return m_port; }
    // The first line(s) sent on connect; CR LF is put after every "\n"-separated line.
    void setGreeting(const QString& greeting) { m_greeting = greeting; }
    // Answers the exact command line or, when `key` is one word, every command with that verb.
    // Several responses are used in turn; the last one stays.
    void on(const QString& key, const QList<Response>& responses);
    void on(const QString& key, const QString& reply) { on(key, {Response {reply}}); }
    // Run TLS before the greeting (implicit FTPS).
    void setImplicitTLS(bool on) { m_implicit = on; }

    // Commands received, one list per control connection in the order they were accepted.
    QList<QStringList> sessions() const;
    // Every command of every connection but QUIT (which a client sends without waiting).
    QStringList commands() const;
    // Bytes received by receiveData responses, by command line.
    QMap<QString, QByteArray> uploads() const;
    int connections() const;
    // True once control connection `index` (in accept order) has closed: every command it sent is in.
    bool ended(int index) const;
    // True for each data connection whose TLS handshake resumed the control connection's session.
    std::vector<bool> dataSessionsReused() const;

private:
    void serve(int fd, int index);
    Response responseFor(const QString& line);

    int m_listener = -1;
    int m_port = 0;
    std::shared_ptr<TLSIdentity> m_identity;
    QString m_greeting = QStringLiteral("220 Fake FTP ready");
    bool m_implicit = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
    mutable std::mutex m_lock;
    QMap<QString, QList<Response>> m_script;
    QList<QStringList> m_sessions;
    QMap<QString, QByteArray> m_uploads;
    std::vector<bool> m_dataReused;
    std::vector<int> m_controlFds;
    std::vector<bool> m_ended;
    bool m_stopping = false;
};
