/*
 * Decides what a quick connection offers, when it may open and how it is named, working only on
 * the session passed in. While editing, protocolChanged adjusts the session and canConnect judges
 * it; prepared then makes the normalized, named copy to open.
 */
#include "core/model/QuickConnectRules.h"

#include "core/model/HostAddress.h"
#include "core/model/TextTrim.h"

namespace QuickConnectRules {

QList<ConnProtocol> protocols()
{
    QList<ConnProtocol> list;
    for (const auto& [protocol, text] : EnumTexts<ConnProtocol>::items)
        if (protocol != ConnProtocol::local && protocol != ConnProtocol::web)
            list.append(protocol);
    return list;
}

bool showsAlgorithms(ConnProtocol protocol)
{
    return usesSSH(protocol);
}

bool canConnect(const Session& session)
{
    if (session.proto == ConnProtocol::serial)
        return !session.serial.device.isEmpty();
    return !text::trimHorizontal(session.host).isEmpty() && !hostAddressWarning(session.host);
}

void protocolChanged(Session& session, ConnProtocol oldProtocol, ConnProtocol newProtocol,
                     const PortLister& ports)
{
    // A typed port that equals the old default cannot be told from an untouched one, so it changes
    // too.
    if (session.port == 0 || session.port == defaultPort(oldProtocol))
        session.port = defaultPort(newProtocol);
    if (newProtocol == ConnProtocol::serial && session.serial.device.isEmpty() && ports) {
        const QStringList present = ports();
        if (!present.isEmpty())
            session.serial.device = present.first();
    }
}

QString connectionName(const Session& session)
{
    if (session.proto == ConnProtocol::serial)
        return session.serial.device.section(QLatin1Char('/'), -1);
    const QString host = text::trimHorizontal(session.host);
    return session.username.isEmpty() ? host : session.username + QLatin1Char('@') + host;
}

Session prepared(Session session)
{
    session.host = plainDecimalIPv4(text::trimHorizontal(session.host));
    // Comes after the host is normalized, because the name is built from it.
    session.name = connectionName(session);
    return session;
}

} // namespace QuickConnectRules
