#pragma once

#include "core/model/SessionPasswords.h"
#include "core/session/AskPassServer.h"

// The test process's keyring client and askpass server, made on first use and kept for the run, as
// the application builds its own in src/gui/app/ProcessModels.
inline SessionPasswords& testPasswords()
{
    static SessionPasswords* passwords = new SessionPasswords();
    return *passwords;
}

inline AskPassServer& testAskPass()
{
    static AskPassServer server(AskPassServer::privateSocketPath());
    return server;
}
