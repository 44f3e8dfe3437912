#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Enumerations stored as text. Each one specialises EnumTexts with its cases in order:
//
//     template <> struct EnumTexts<Parity> {
//         static constexpr std::array items{std::pair{Parity::none, "none"}, ...};
//     };
//
// and then gets toText(), fromText<E>() and allCases<E>() for free.
template<typename E>
struct EnumTexts;

template<typename E>
QString toText(E value)
{
    for (const auto& [item, text] : EnumTexts<E>::items) {
        if (item == value)
            return QString::fromLatin1(text);
    }
    return QString();
}

// nullopt for a text that names no case (the match is exact, case included).
template<typename E>
std::optional<E> fromText(QStringView text)
{
    for (const auto& [item, name] : EnumTexts<E>::items) {
        if (text == QLatin1StringView(name))
            return item;
    }
    return std::nullopt;
}

template<typename E>
constexpr auto allCases()
{
    std::array<E, EnumTexts<E>::items.size()> cases {};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = EnumTexts<E>::items[i].first;
    return cases;
}
