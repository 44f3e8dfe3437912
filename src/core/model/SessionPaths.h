#pragma once

#include "core/model/Session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

class Defaults;

// Pure operations on saved sessions and on the "/"-separated paths of session folders and command
// groups. None of them changes anything.

// The one-line address that lists, tabs and logs show: user@host:port (the port only when it is not
// the protocol's default), the device and baud rate of a serial line, "Local shell", or the web page.
QString addressLine(const Session& session);

// The name the session editor proposes while the user has not typed one.
QString suggestedName(const Session& session);

// The host's own web page: empty without a host, else "https://" and the host as typed (an IPv6
// address in brackets).
QString hostWebAddress(const Session& session);

// The session's web addresses as URLs; a non-web session without any falls back to hostWebAddress.
QList<QUrl> webURLs(const Session& session);

// What "Add" appends to a list of web addresses: the origin of the first entry when it parses (the
// same device, without port or path), else `fill`.
QString newWebAddressEntry(const QStringList& addresses, const QString& fill);

// One typed web address: trimmed, "https://" added when it has no scheme. nullopt when it does not
// parse or has no host.
std::optional<QUrl> parseWebAddress(QStringView text);

// The folder for logs and reports: the setting `logFolderPath` as typed, else "Vornhelm Logs" in
// the Documents folder. Not created here.
QString logFolderURL(const Defaults& defaults);

// Whether a terminal tab starts its session log on connect.
bool shouldAutoLog(const Session& session, const Defaults& defaults);

// The parts of a folder or group path: split at "/", trimmed, empty parts dropped.
QStringList folderPathComponents(QStringView path);
// The parts joined by "/": the form in which paths are stored and compared.
QString normalizedFolderPath(QStringView path);
// The last part, or the text itself when it has none.
QString folderLeafName(QStringView path);
