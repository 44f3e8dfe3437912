#pragma once

#include "core/model/Session.h"

#include <QList>
#include <QStringList>

#include <functional>

// The rules of the Quick Connect sheet over the session it edits: which protocols it offers, when it
// may connect, how the port and serial device follow a protocol change, and the name a connection
// gets. Pure functions on the main thread; opening and saving stay with the libraries.
namespace QuickConnectRules {

// The serial device paths present now, first the one to pick.
using PortLister = std::function<QStringList()>;

// Every protocol but the local shell and web pages, in the protocol enumeration's order.
QList<ConnProtocol> protocols();
// The "Algorithms" row is there for the protocols that run over ssh.
bool showsAlgorithms(ConnProtocol protocol);

// Both connect buttons follow this: a serial session needs a device (as typed), any other a host
// that is not blank and that hostAddressWarning accepts.
bool canConnect(const Session& session);

// After the protocol changed from `oldProtocol`: a port of 0 or the old protocol's default becomes
// the new default (a typed port stays), and a serial session with no device gets the first port
// that `ports` lists.
void protocolChanged(Session& session, ConnProtocol oldProtocol, ConnProtocol newProtocol,
                     const PortLister& ports);

// The name of the connection: the device's file name for serial, else "user@host" or the host.
QString connectionName(const Session& session);

// The session as it is opened: host trimmed of spaces and tabs (zero-padded IPv4 parts in plain
// decimal, which resolvers would read as octal), then named.
Session prepared(Session session);

} // namespace QuickConnectRules
