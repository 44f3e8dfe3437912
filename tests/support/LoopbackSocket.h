#pragma once

// Listening and accepting on 127.0.0.1 for protocol tests.
namespace LoopbackSocket {

// A socket listening on 127.0.0.1 at a free port; -1 on failure.
int listen(int* port);
// The next connection, or -1 when none arrives within `timeoutMs`.
int accept(int listener, int timeoutMs = 10000);
// A port that was free a moment ago (for peers that take a port number).
int freePort();
// True once something accepts connections on 127.0.0.1:port, polled for up to `timeoutMs`.
bool waitUntilListening(int port, int timeoutMs = 10000);
// Closes a descriptor.
void close(int fd);

} // namespace LoopbackSocket
