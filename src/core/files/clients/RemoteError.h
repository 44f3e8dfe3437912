#pragma once

#include <QString>

#include <variant>

// The error of the SFTP client. Its `cancelled` case is also the cancellation error of every
// remote-file client's transfers: a transfer runner tells a cancelled transfer from a failed one by
// that case alone.
struct SFTPError
{
    enum class Kind {
        status,
        disconnected,
        protocolError,
        cancelled
    };

    Kind kind = Kind::status;
    // For `status`: the SSH_FX status code.
    quint32 code = 0;
    // `status`: the server's message (may be empty); `disconnected`: the reason;
    // `protocolError`: what was wrong.
    QString message;

    static SFTPError status(quint32 code, const QString& message = QString());
    static SFTPError disconnected(const QString& reason);
    static SFTPError protocolError(const QString& detail);
    static SFTPError cancelled();

    bool isCancelled() const { return kind == Kind::cancelled; }
    // The text the user sees.
    QString errorDescription() const;
    // The text of a status code without a message of its own.
    static QString statusText(quint32 code);

    bool operator==(const SFTPError&) const = default;
};

// The error of the FTP client. Only errors with `lostConnection` make the client log in again.
struct FTPError
{
    // The complete text shown to the user.
    QString message;
    // True when the control connection can no longer be used.
    bool lostConnection = false;

    QString errorDescription() const { return message; }
    bool operator==(const FTPError&) const = default;
};

// A local file that could not be opened, read or written, with the system's text.
struct LocalFileError
{
    QString message;

    QString errorDescription() const { return message; }
    bool operator==(const LocalFileError&) const = default;
};

// What a remote-file operation fails with: one of the three, passed on unchanged.
struct RemoteError
{
    std::variant<SFTPError, FTPError, LocalFileError> error;

    RemoteError() = default;
    RemoteError(SFTPError e)
        : error(std::move(e))
    { }
    RemoteError(FTPError e)
        : error(std::move(e))
    { }
    RemoteError(LocalFileError e)
        : error(std::move(e))
    { }

    // The user-facing text of whichever error this is.
    QString text() const;
    // True only for the `cancelled` case of SFTPError.
    bool isCancelled() const;
    const SFTPError* sftp() const { return std::get_if<SFTPError>(&error); }
    const FTPError* ftp() const { return std::get_if<FTPError>(&error); }
    const LocalFileError* local() const { return std::get_if<LocalFileError>(&error); }

    bool operator==(const RemoteError&) const = default;
};
