#include "core/import/LastImport.h"

#include "core/model/JsonRead.h"
#include "core/model/ReferenceDate.h"

#include <QJsonDocument>

namespace {

QJsonArray idArray(const QList<QUuid>& ids)
{
    QJsonArray array;
    for (const QUuid& id : ids)
        array.append(json::uuidText(id));
    return array;
}

} // namespace

QByteArray LastImport::toBytes() const
{
    const QJsonObject object {
        {QStringLiteral("date"), referencedate::seconds(date)},
        {QStringLiteral("sessions"), idArray(sessions)},
        {QStringLiteral("bars"), idArray(bars)},
        {QStringLiteral("commands"), idArray(commands)},
        {QStringLiteral("summary"), summary},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LastImport> LastImport::fromBytes(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const auto seconds = json::number(o.value(QLatin1String("date")));
    const auto date = seconds ? referencedate::fromSeconds(*seconds) : std::nullopt;
    const auto sessions = json::list<QUuid>(o.value(QLatin1String("sessions")), &json::uuid);
    const auto bars = json::list<QUuid>(o.value(QLatin1String("bars")), &json::uuid);
    const auto commands = json::list<QUuid>(o.value(QLatin1String("commands")), &json::uuid);
    const auto summary = json::text(o.value(QLatin1String("summary")));
    if (!date || !sessions || !bars || !commands || !summary)
        return std::nullopt;
    return LastImport {*date, *sessions, *bars, *commands, *summary};
}
