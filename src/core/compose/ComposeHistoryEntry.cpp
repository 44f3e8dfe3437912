/*
 * Turns history entries into JSON and back, one at a time or as a list in compact bytes. Reading
 * is strict: an entry needs its four keys and no others, and one bad entry makes decodeList()
 * refuse the whole list.
 */
#include "core/compose/ComposeHistoryEntry.h"

#include "core/model/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 kReferenceMs = 978307200000;

} // namespace

// The date is written as seconds since the start of 2001, with milliseconds as the fraction: one
// minute and 30.25 seconds after it gives 90.25, and earlier dates are negative.
QJsonObject ComposeHistoryEntry::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("date"), double(date.toMSecsSinceEpoch() - kReferenceMs) / 1000.0},
        {QStringLiteral("text"), text},
        {QStringLiteral("target"), target},
    };
}

std::optional<ComposeHistoryEntry> ComposeHistoryEntry::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Together with the four reads below, this refuses unknown keys as well as missing ones.
    if (o.size() != 4)
        return std::nullopt;
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto date = json::number(o.value(QLatin1String("date")));
    const auto text = json::text(o.value(QLatin1String("text")));
    const auto target = json::text(o.value(QLatin1String("target")));
    // The limit keeps the milliseconds at 1e17 or less, which fits a qint64. NaN needs the finite
    // test, as it would pass the comparison.
    if (!id || !date || !text || !target || !std::isfinite(*date) || std::abs(*date) > 1e14)
        return std::nullopt;
    // Rounded, because 1.005 * 1000.0 falls just below 1005 and cutting it off would lose a
    // millisecond.
    return ComposeHistoryEntry {
        *id, QDateTime::fromMSecsSinceEpoch(kReferenceMs + qint64(std::llround(*date * 1000.0)), Qt::UTC),
        *text, *target};
}

QByteArray ComposeHistoryEntry::encodeList(const QList<ComposeHistoryEntry>& entries)
{
    QJsonArray array;
    for (const ComposeHistoryEntry& entry : entries)
        array.append(entry.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<ComposeHistoryEntry>> ComposeHistoryEntry::decodeList(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    // An empty array gives an empty list, which differs from the nullopt of unreadable bytes.
    QList<ComposeHistoryEntry> entries;
    const QJsonArray array = document.array();
    entries.reserve(array.size());
    for (const QJsonValue& value : array) {
        auto entry = fromJson(value);
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}
