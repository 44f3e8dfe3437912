#pragma once

#include "core/model/Session.h"

#include <QList>
#include <QString>

// Reads the hosts of an OpenSSH client configuration as new sessions, one per concrete name of each
// Host line (patterns are skipped), in file order, with HostName, User, Port, IdentityFile,
// ProxyJump, ForwardAgent and Compression of the host's block. Include lines are followed (relative
// paths from ~/.ssh, glob patterns allowed) in place; Match blocks and settings outside a Host block
// are ignored. Nothing is stored or de-duplicated; an unreadable file gives no sessions. Every
// session starts from `newSession` (a new session as the settings make it), with an id of its own.

// The user's "~/.ssh/config".
QList<Session> sshConfigSessions(const Session& newSession);
QList<Session> sshConfigSessions(const QString& path, const Session& newSession);

// The folder that imported sessions are put in.
QString sshConfigImportFolder();
