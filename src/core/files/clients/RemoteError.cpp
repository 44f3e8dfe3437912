/*
 * Builds the SFTP error values, one factory per kind, and turns a stored error into the text for
 * the user. RemoteError::text() visits whichever alternative the variant holds and asks it for
 * errorDescription(), so a new alternative needs that method too.
 */
#include "core/files/clients/RemoteError.h"

SFTPError SFTPError::status(quint32 code, const QString& message)
{
    return SFTPError {Kind::status, code, message};
}

SFTPError SFTPError::disconnected(const QString& reason)
{
    // The code stays 0, since only `status` gives it a meaning.
    return SFTPError {Kind::disconnected, 0, reason};
}

SFTPError SFTPError::protocolError(const QString& detail)
{
    return SFTPError {Kind::protocolError, 0, detail};
}

SFTPError SFTPError::cancelled()
{
    return SFTPError {Kind::cancelled, 0, QString()};
}

QString SFTPError::statusText(quint32 code)
{
    switch (code) {
    case 1:
        return QStringLiteral("End of file");
    case 2:
        return QStringLiteral("No such file or folder");
    case 3:
        return QStringLiteral("Permission denied");
    case 4:
        return QStringLiteral("Failure");
    case 5:
        return QStringLiteral("Bad message");
    case 6:
        return QStringLiteral("No connection");
    case 7:
        return QStringLiteral("Connection lost");
    case 8:
        return QStringLiteral("Operation not supported");
    default:
        return QStringLiteral("Error ") + QString::number(code);
    }
}

QString SFTPError::errorDescription() const
{
    switch (kind) {
    case Kind::status:
        // The server's own words win; without them status(3) reads "Permission denied" and
        // status(11) reads "Error 11".
        return message.isEmpty() ? statusText(code) : message;
    case Kind::disconnected:
        return message;
    case Kind::protocolError:
        return QStringLiteral("SFTP protocol error: ") + message;
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    }
    return message;
}

QString RemoteError::text() const
{
    return std::visit([](const auto& e) { return e.errorDescription(); }, error);
}

bool RemoteError::isCancelled() const
{
    // Null when the variant holds an FTP or local error, which therefore counts as not cancelled.
    const SFTPError* e = sftp();
    return e && e->isCancelled();
}
