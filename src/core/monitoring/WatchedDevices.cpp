/*
 * Joins watched ids with saved sessions and words the result for display. The two list functions
 * split the sessions into those already watched and those still on offer, and the rest format a
 * single session. Nothing is kept between calls, so callers pass the current lists and state every
 * time.
 */
#include "core/monitoring/WatchedDevices.h"

namespace watcheddevices {

QList<Session> watchedSessions(const QList<QUuid>& watched, const QList<Session>& sessions)
{
    QList<Session> rows;
    // Looping over the ids rather than the sessions is what keeps the watched order.
    for (const QUuid& id : watched) {
        const auto found
            = std::find_if(sessions.begin(), sessions.end(), [&id](const Session& s) { return s.id == id; });
        if (found != sessions.end())
            rows << *found;
    }
    return rows;
}

QList<Session> candidates(const QList<QUuid>& watched, const QList<Session>& sessions)
{
    QList<Session> offered;
    for (const Session& session : sessions) {
        if (session.host.isEmpty() || session.proto == ConnProtocol::serial
            || session.proto == ConnProtocol::local || watched.contains(session.id))
            continue;
        offered << session;
    }
    return offered;
}

QString candidateTitle(const Session& session)
{
    return session.folder + QStringLiteral(" \u25B8 ") + session.name;
}

QString address(const Session& session)
{
    return QStringLiteral("%1:%2").arg(session.host).arg(session.port < 1 ? 22 : session.port);
}

Status status(const Session& session, const std::optional<DeviceState>& state)
{
    using enum Status::Tone;
    // Tested before the state, so a session without a host shows grey whatever was last recorded
    // for it.
    if (session.host.isEmpty())
        return {grey, QStringLiteral("no address")};
    if (!state || state->state == QLatin1String("unknown"))
        return {orange, QStringLiteral("checking\u2026")};
    if (state->state == QLatin1String("up")) {
        // This is the text TcpProbe reports for a refused connection; the two must stay identical,
        // or a closed port would show as green.
        if (state->error == QLatin1String("port closed"))
            return {orange, QStringLiteral("reachable \u00B7 port closed")};
        QString text = QStringLiteral("reachable");
        if (state->ms)
            text += QStringLiteral(" \u00B7 %1 ms").arg(*state->ms);
        return {green, text};
    }
    if (state->state == QLatin1String("down"))
        return {red,
                state->error.isEmpty() ? QStringLiteral("not reachable")
                                       : QStringLiteral("not reachable \u00B7 ") + state->error};
    // A state not handled above is shown as it stands.
    return {orange, state->state};
}

} // namespace watcheddevices
