#include "core/waitclock/WaitRecord.h"

#include "core/model/JsonRead.h"

#include <QTimeZone>

#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 kReferenceMs = 978307200000;

} // namespace

QJsonObject WaitRecord::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("command"), command},
        {QStringLiteral("seconds"), seconds},
        {QStringLiteral("ended"), double(ended.toMSecsSinceEpoch() - kReferenceMs) / 1000.0},
    };
}

std::optional<WaitRecord> WaitRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto command = json::text(o.value(QLatin1String("command")));
    const auto seconds = json::number(o.value(QLatin1String("seconds")));
    const auto ended = json::number(o.value(QLatin1String("ended")));
    if (!id || !command || !seconds || !ended || !std::isfinite(*ended) || std::abs(*ended) > 1e14)
        return std::nullopt;
    return WaitRecord {
        *id, *command, *seconds,
        QDateTime::fromMSecsSinceEpoch(kReferenceMs + qint64(std::llround(*ended * 1000.0)), Qt::UTC)};
}
