#pragma once

// What RDP and VNC hand-offs give other programs: the connection file, the vnc address, the client
// to start. The desktop half (clipboard, starting the client) is gui/platform's RemoteDesktopHandOff.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

struct Session;

// Why a hand-off did not happen, in the user's words (an alert's title and text).
struct HandOffError
{
    QString title;
    QString message;

    bool operator==(const HandOffError&) const = default;
};

// The text of the Remote Desktop connection file (".rdp") for a session: CR LF line ends, values
// without control characters (so that an imported host or user cannot add settings).
QString rdpFileText(const Session& session);
// The user name the connection file carries: DOMAIN\user when the session has both and the user
// name is not already qualified.
QString rdpUserName(const Session& session);
// The "vnc" address of a session; none when its parts do not form a valid URL.
std::optional<QUrl> vncUrl(const Session& session);

// The path of a session's connection file under `dataFolder`.
QString rdpFilePath(const QString& dataFolder, const Session& session);
// The RDP client to start and its arguments for a connection file; none when no client is installed.
std::optional<std::pair<QString, QStringList>> rdpClientCommand(const QString& rdpFile);
