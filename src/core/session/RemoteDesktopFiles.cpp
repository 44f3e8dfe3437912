/*
 * Turns a session into what an outside RDP or VNC program needs: connection file text and path, a
 * vnc URL, and the command line of an installed RDP client. The functions share no state and write
 * nothing to disk. rdpFileText() takes the user from rdpUserName() and filters it and the host
 * before they enter the file, while rdpClientCommand() only places the path it is given among the
 * client's arguments.
 */
#include "core/session/RemoteDesktopFiles.h"

#include "core/model/Session.h"

#include <QStandardPaths>
#include <QUuid>

namespace {

// Control characters would end a line of the connection file early and start another setting.
QString withoutControlCharacters(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        // CR and LF are in the control category, but U+2028 and U+2029 have categories of their
        // own and must be named.
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator
            && c != QChar::ParagraphSeparator)
            clean.append(c);
    }
    return clean;
}

} // namespace

QString rdpUserName(const Session& session)
{
    const QString& user = session.username;
    const QString& domain = session.rdp.domain;
    // Domain CORP with user anna gives CORP\anna; "anna@corp" stays as it is, and a domain without
    // a user gives an empty name.
    if (!domain.isEmpty() && !user.isEmpty() && !user.contains(u'\\') && !user.contains(u'@'))
        return domain + u'\\' + user;
    return user;
}

QString rdpFileText(const Session& session)
{
    const RemoteDesktopSettings& rdp = session.rdp;
    const QString host = withoutControlCharacters(session.host);
    // 3389 is the RDP default, so pc1 stays "pc1" there and becomes "pc1:3390" on port 3390.
    QStringList lines {
        QStringLiteral("full address:s:")
            + (session.port == 3389 ? host : host + u':' + QString::number(session.port)),
        QStringLiteral("screen mode id:i:%1").arg(rdp.fullScreen ? 2 : 1),
        QStringLiteral("desktopwidth:i:%1").arg(rdp.width),
        QStringLiteral("desktopheight:i:%1").arg(rdp.height),
        QStringLiteral("session bpp:i:32"),
        QStringLiteral("dynamic resolution:i:1"),
        QStringLiteral("use multimon:i:%1").arg(rdp.multiMonitor ? 1 : 0),
        QStringLiteral("redirectclipboard:i:%1").arg(rdp.redirectClipboard ? 1 : 0),
        QStringLiteral("audiomode:i:0"),
        QStringLiteral("connection type:i:7"),
        QStringLiteral("networkautodetect:i:1"),
        QStringLiteral("autoreconnection enabled:i:1"),
        QStringLiteral("authentication level:i:2"),
        QStringLiteral("prompt for credentials on client:i:0"),
    };
    // Filtering after the join cleans domain and user in one step.
    const QString user = withoutControlCharacters(rdpUserName(session));
    if (!user.isEmpty())
        lines.append(QStringLiteral("username:s:") + user);
    if (rdp.redirectDrives)
        lines.append(QStringLiteral("drivestoredirect:s:*"));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

std::optional<QUrl> vncUrl(const Session& session)
{
    QUrl url;
    url.setScheme(QStringLiteral("vnc"));
    url.setHost(session.host, QUrl::StrictMode);
    if (session.port != 5900)
        url.setPort(session.port);
    if (!session.username.isEmpty())
        url.setUserName(session.username);
    // A host that strict parsing refuses ends here, and so does an empty one, which alone would
    // not make the URL invalid.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString rdpFilePath(const QString& dataFolder, const Session& session)
{
    return dataFolder + QStringLiteral("/rdp/") + session.id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".rdp");
}

std::optional<std::pair<QString, QStringList>> rdpClientCommand(const QString& rdpFile)
{
    // xfreerdp wins when both clients are installed; findExecutable() gives an empty string for a
    // program that is not found.
    const QString freerdp = QStandardPaths::findExecutable(QStringLiteral("xfreerdp"));
    if (!freerdp.isEmpty())
        return std::pair {freerdp, QStringList {rdpFile}};
    const QString remmina = QStandardPaths::findExecutable(QStringLiteral("remmina"));
    if (!remmina.isEmpty())
        return std::pair {remmina, QStringList {QStringLiteral("-c"), rdpFile}};
    return std::nullopt;
}
