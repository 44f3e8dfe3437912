#pragma once

#include "core/files/clients/FTPConnection.h"
#include "core/files/clients/RemoteFileClient.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Defaults;

// The remote-file client for FTP sessions, with or without TLS (explicit, implicit, or explicit when
// the server offers it).
//
// Threads: every member returns at once. Listings and file operations run one at a time, in call
// order, on the client's own serial worker thread "ftp.main" with one control connection, which is
// logged in when first needed and logged in again once when an operation finds it lost. Each
// transfer runs on a new thread with a connection of its own, unless the session allows a single
// connection (limitConnections with maxConnections 1 or less): then it runs on "ftp.main" too. The
// prompt operation and the saved-password lookup are only ever called from those worker threads.
// Ownership: the browser holds the client through std::shared_ptr; running work keeps the state it
// needs alive, so releasing the client never blocks (and sends nothing: no QUIT).
// Failure: FTPError values with the user's text; transfers also fail with SFTPError::cancelled()
// when cancelled and with LocalFileError for local files.
class FTPClient : public RemoteFileClient
{
public:
    struct Options
    {
        // The password saved for a session id, or none (may block on the keyring).
        std::function<std::optional<QString>(const QUuid&)> savedPassword;
        // Where accepted FTPS certificates are remembered; when null, a certificate the system does
        // not trust is refused.
        Defaults* settings = nullptr;
    };

    FTPClient(const Session& session, FTPPrompt ask);
    FTPClient(const Session& session, FTPPrompt ask, Options options);
    ~FTPClient() override;

    void setOnDisconnect(DisconnectHandler handler) override;
    RemoteFuture<void> connect() override;
    void disconnect() override;

    RemoteFuture<QString> realPath(const QString& path) override;
    RemoteFuture<QList<RemoteEntry>> list(const QString& path) override;
    QFuture<bool> exists(const QString& path) override;
    RemoteFuture<bool> checkedExists(const QString& path) override;
    RemoteFuture<void> makeDirectory(const QString& path) override;
    RemoteFuture<void> removeDirectory(const QString& path) override;
    RemoteFuture<void> removeFile(const QString& path) override;
    RemoteFuture<void> rename(const QString& from, const QString& to) override;
    RemoteFuture<void> setPermissions(const QString& path, quint32 mode) override;
    RemoteFuture<void> setModificationDate(const QString& path, const QDateTime& date) override;
    RemoteFuture<void> download(const QString& remotePath, const QString& localPath, quint64 size,
                                ProgressHandler progress, CancelCheck isCancelled) override;
    RemoteFuture<void> upload(const QString& localPath, const QString& remotePath, ProgressHandler progress,
                              CancelCheck isCancelled) override;

    // False once the control connection was logged in without TLS (the browser shows "not
    // encrypted"); true while none has been made yet or when it runs TLS.
    bool isEncrypted() const;

    // A listing stops with an error beyond these sizes.
    static constexpr qint64 maxListingBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxListingEntries = 1000000;
    static constexpr qint64 transferChunk = 256 * 1024;

    struct State;

private:
    template<typename T>
    RemoteFuture<T> onMain(std::function<RemoteResult<T>(FTPConnection&)> body);
    RemoteFuture<void> transfer(std::function<RemoteResult<void>(FTPConnection&)> body);

    std::shared_ptr<State> m_state;
};
