#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct Session;
class SSHAlgorithmCatalog;

// Gives the installed client's algorithm catalogue when a command line needs it. Only sessions that
// choose algorithms ask, so a source that waits for a catalogue still loading delays no other
// session. An empty source stands for an empty catalogue: the client's own defaults.
using SSHAlgorithmSource = std::function<const SSHAlgorithmCatalog&()>;

// The OpenSSH client's command line for a saved session. Pure functions of the session: nothing is
// validated or resolved here; the client reports what it rejects. Any thread may call them.
//
// Only sessions that choose algorithms (all supported, or a custom list) read the algorithm
// catalogue.

// Arguments of an interactive connection; ends with "--" and the host, so that a host can never be
// read as an option.
QStringList sshArguments(const Session& session, const SSHAlgorithmCatalog& catalog);
QStringList sshArguments(const Session& session, const SSHAlgorithmSource& algorithms);

// Arguments that open the SFTP subsystem of the same connection over pipes: no forwards, no agent or
// X11 forwarding; ends with "--", the host and "sftp".
QStringList sftpArguments(const Session& session, const SSHAlgorithmCatalog& catalog);
QStringList sftpArguments(const Session& session, const SSHAlgorithmSource& algorithms);

// The interactive connection as one line of POSIX shell text beginning with "ssh".
QString sshCommandText(const Session& session, const SSHAlgorithmCatalog& catalog);
QString sshCommandText(const Session& session, const SSHAlgorithmSource& algorithms);

// One argument written for a POSIX shell: bare when it holds only characters that no shell
// interprets, else in single quotes.
QString shellQuoted(const QString& argument);

// Expands a leading "~" or "~user" of a path to that user's home folder.
QString expandTilde(const QString& path);
// The other way, for paths the user picks: the home folder itself becomes "~", a path below it "~/…";
// any other path (a sibling such as /home/alice2) stays whole.
QString abbreviateTilde(const QString& path);

// The option keywords of extra options that make the client run local commands (ProxyCommand,
// LocalCommand, PermitLocalCommand, KnownHostsCommand, Match exec), as written, in order. Importers
// use it to warn before such options arrive from another program's files.
QStringList localCommandOptions(const QString& extraOptions);
inline bool runsLocalCommands(const QString& extraOptions)
{
    return !localCommandOptions(extraOptions).isEmpty();
}
