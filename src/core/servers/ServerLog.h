#pragma once

#include <QString>

#include <functional>

// Hands one line to the servers log. Callable from any thread; returns at once.
using ServerLog = std::function<void(const QString& line)>;

// The line with every control character written as an escape ("\n", "\x1b"), so that a name or
// word sent by a client can neither forge a second log line nor steer a terminal that shows it.
QString escapeControls(const QString& line);

// The same log, escaping every line it is given.
ServerLog escapingLog(ServerLog log);
