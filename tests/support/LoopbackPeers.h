#pragma once

#include <QtGlobal>

// Loopback helpers for network tests: free port numbers on 127.0.0.1 and a listener that never
// answers. Nothing here touches any other address.
namespace LoopbackPeers {

// A port number free for both UDP and TCP on 127.0.0.1 at the moment of the call.
quint16 freePort();

// Bytes the kernel holds for the UDP socket bound to 127.0.0.1:port, not yet read by its owner;
// -1 when there is no such socket. Zero once the owner has read every datagram that arrived.
qint64 udpUnread(quint16 port);

// A TCP port on 127.0.0.1 whose connection attempts neither succeed nor fail: the listener's
// accept queue is full and never emptied, so the kernel drops further SYNs.
class BlackHole
{
public:
    // On the given port (0: any free one).
    explicit BlackHole(quint16 port = 0);
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

    quint16 port() const { return m_port; }
    bool isValid() const { return m_listener >= 0; }

private:
    int m_listener = -1;
    int m_fillers[4] {-1, -1, -1, -1};
    quint16 m_port = 0;
};

} // namespace LoopbackPeers
