#pragma once

#include "core/model/Session.h"
#include "core/monitoring/DeviceState.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What the Devices page of the monitoring window shows, worked out from the watched ids, the saved
// sessions and the device states. Plain functions; no state.
namespace watcheddevices {

// The saved session of every watched id, in the watched order; ids without a session are left out.
QList<Session> watchedSessions(const QList<QUuid>& watched, const QList<Session>& sessions);
// The sessions that can be watched: with a host, not serial or local shell, not watched yet.
QList<Session> candidates(const QList<QUuid>& watched, const QList<Session>& sessions);
// "folder ▸ name".
QString candidateTitle(const Session& session);
// "host:port", port 22 for a port below 1.
QString address(const Session& session);

struct Status
{
    enum class Tone {
        grey,
        orange,
        green,
        red
    };
    Tone tone = Tone::orange;
    QString text;

    bool operator==(const Status&) const = default;
};
// The status cell of a watched session.
Status status(const Session& session, const std::optional<DeviceState>& state);

} // namespace watcheddevices
