#pragma once

#include <QByteArray>
#include <QStringList>

// The executable's askpass-helper mode. The SSH client starts the executable with the question as
// its arguments and VORNHELM_ASKPASS_SOCKET and VORNHELM_ASKPASS_TOKEN set; the helper forwards the
// question to the running application and prints its answer. It runs before any Qt application
// object exists and never returns: it exits 0 with the answer (or, for a confirmation, with
// nothing) on standard output, and 1 with no output on any failure or refusal.
[[noreturn]] void runAskPassClient(const QByteArray& socketPath, const QByteArray& token,
                                   const QStringList& arguments);

// Whether the environment asks for helper mode, and if so runs it. Called first thing in main().
void runAskPassClientIfRequested(int argc, char** argv);
