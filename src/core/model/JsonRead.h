#pragma once

#include "core/model/TextEnum.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QUuid>

#include <cmath>
#include <limits>
#include <optional>

// Typed reads of JSON values. Each gives nullopt for a missing key, a null, or a value of the wrong
// type; no conversion is tried (a text of digits is not a number, 1 is not a Boolean). Tolerant
// decoders keep their default on nullopt, strict decoders fail.
namespace json {

inline std::optional<QString> text(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

inline std::optional<bool> boolean(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

inline std::optional<double> number(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// Only numbers that are whole and fit.
template<typename Int = int>
std::optional<Int> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The upper bound is 2^digits exactly: the largest value as a double rounds up to it.
    if (!std::isfinite(d) || std::trunc(d) != d || d < double(std::numeric_limits<Int>::min())
        || d >= std::ldexp(1.0, std::numeric_limits<Int>::digits))
        return std::nullopt;
    return static_cast<Int>(d);
}

inline std::optional<QUuid> uuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull() && value.toString() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

template<typename E>
std::optional<E> enumeration(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return fromText<E>(value.toString());
}

inline std::optional<QStringList> textList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// All elements or nothing: one element the decoder refuses fails the list.
template<typename T, typename Decoder>
std::optional<QList<T>> list(const QJsonValue& value, Decoder decode)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    for (const QJsonValue& item : array) {
        std::optional<T> element = decode(item);
        if (!element)
            return std::nullopt;
        result.append(std::move(*element));
    }
    return result;
}

// Assigns when the read succeeded; keeps the current value otherwise.
template<typename T>
void assign(T& field, std::optional<T>&& read)
{
    if (read)
        field = std::move(*read);
}

// UUIDs are written upper-case without braces: the usual 36-character form.
inline QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template<typename T, typename Encoder>
QJsonArray array(const QList<T>& items, Encoder encode)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(encode(item));
    return array;
}

} // namespace json
