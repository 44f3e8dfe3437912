#pragma once

#include "core/files/clients/SFTPConnection.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <thread>

// A scripted SFTP server for tests: the client's child is socat, which joins its standard input and
// output to a Unix socket that this peer serves on a thread. The peer answers VERSION itself and
// hands every other request to `answer`, which returns the reply frames (possibly none, possibly
// held back to be sent later with the next ones).
class FakeSftpPeer
{
public:
    struct Request
    {
        quint8 type = 0;
        quint32 id = 0;
        // The fields after the id.
        QByteArray body;
    };
    using Answer = std::function<QList<QByteArray>(const Request&)>;

    explicit FakeSftpPeer(Answer answer);
    ~FakeSftpPeer();

    SFTPConnection::Launch launch() const;

    // Reply frames.
    static QByteArray status(quint32 id, quint32 code, const QString& message = {});
    static QByteArray handle(quint32 id, const QByteArray& handle);
    static QByteArray data(quint32 id, const QByteArray& bytes);

private:
    void serve();

    Answer m_answer;
    QTemporaryDir m_folder;
    QString m_path;
    int m_listen = -1;
    std::thread m_thread;
};
