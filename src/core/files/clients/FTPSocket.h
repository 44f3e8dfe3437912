#pragma once

#include "core/files/clients/RemoteError.h"

#include <QString>

#include <expected>

// Opens a TCP connection to the first IPv4 address of `host`, waiting at most `timeoutSeconds`
// (at most 2147483) for it. The descriptor comes back blocking. Fails with the user's text:
// "Couldn’t find …", "Couldn’t create a socket." or "Couldn’t connect to host:port: reason.".
std::expected<int, FTPError> connectSocket(const QString& host, int port, int timeoutSeconds);
