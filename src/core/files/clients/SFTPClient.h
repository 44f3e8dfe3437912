#pragma once

#include "core/files/clients/RemoteFileClient.h"
#include "core/files/clients/SFTPConnection.h"
#include "core/files/clients/SFTPPacket.h"

#include <memory>

struct Session;

// The remote-file client of SFTP sessions: SFTP version 3 spoken through the OpenSSH client's "sftp"
// subsystem (see SFTPConnection for the child process, its threads and close reasons).
//
// Threads: members may be called from any thread and return at once. File operations continue on
// the connection's reader thread; each transfer runs on a thread of its own, keeping up to 16 blocks
// of 32 KiB in flight. Progress and cancel checks are called on that thread.
// Ownership: dropping the client ends its child process; running operations then fail with
// "Disconnected".
// Failure: SFTPError for the server's and the connection's failures, LocalFileError for local files.
class SFTPClient : public RemoteFileClient
{
public:
    // The OpenSSH client for the session, in `environment` (see SFTPConnection::sessionLaunch).
    SFTPClient(const Session& session, const QProcessEnvironment& environment,
               const SSHAlgorithmSource& algorithms);
    // Any program that speaks SFTP on its standard input and output (tests run sftp-server).
    explicit SFTPClient(SFTPConnection::Launch launch);
    ~SFTPClient() override;

    void setOnDisconnect(DisconnectHandler handler) override;
    RemoteFuture<void> connect() override;
    void disconnect() override;

    RemoteFuture<QString> realPath(const QString& path) override;
    RemoteFuture<QList<RemoteEntry>> list(const QString& path) override;
    QFuture<bool> exists(const QString& path) override;
    RemoteFuture<bool> checkedExists(const QString& path) override;
    RemoteFuture<void> makeDirectory(const QString& path) override;
    // All in one write to the pipe.
    QFuture<QList<RemoteResult<bool>>> checkedExistsAll(const QStringList& paths) override;
    QFuture<QList<RemoteResult<void>>> makeDirectories(const QStringList& paths) override;
    RemoteFuture<void> removeDirectory(const QString& path) override;
    RemoteFuture<void> removeFile(const QString& path) override;
    RemoteFuture<void> rename(const QString& from, const QString& to) override;
    RemoteFuture<void> setPermissions(const QString& path, quint32 mode) override;
    RemoteFuture<void> setModificationDate(const QString& path, const QDateTime& date) override;

    RemoteFuture<void> download(const QString& remotePath, const QString& localPath, quint64 size,
                                ProgressHandler progress, CancelCheck isCancelled) override;
    RemoteFuture<void> upload(const QString& localPath, const QString& remotePath, ProgressHandler progress,
                              CancelCheck isCancelled) override;
    // The date is set on the open file, in the same round trip as closing it.
    bool uploadKeepsModificationDate() const override { return true; }

    // Reads the entries of one NAME reply into `entries` ("." and ".." left out); stops quietly at
    // the first entry that is not whole.
    static void readNameEntries(sftp::Reader reader, const QString& folder, QList<RemoteEntry>& entries);

    // A listing gives up after this many entries: a server that never ends a folder cannot exhaust
    // the memory.
    static constexpr qsizetype maxListEntries = 1'000'000;
    static constexpr quint64 blockSize = 32768;
    static constexpr int window = 16;

    const std::shared_ptr<SFTPConnection>& connection() const { return m_connection; }

private:
    RemoteFuture<void> statusRequest(quint8 type, const QByteArray& body);

    std::shared_ptr<SFTPConnection> m_connection;
};
