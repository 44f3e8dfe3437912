#pragma once

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <numeric>

// The order of names shown to people, as file managers use it: the user's locale, letter case
// ignored, runs of digits by value (Switch 2 before Switch 10). Main thread.
namespace nameorder {

inline QCollator& collator()
{
    static QCollator collator = [] {
        // The C locale (LANG unset) compares code points only; people still expect the usual order.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// Stable: equal names keep their order.
template<typename T, typename Name>
void stableSort(QList<T>& items, Name name)
{
    QCollator& c = collator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back(c.sortKey(name(item)));
    std::vector<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

inline void sort(QStringList& names)
{
    stableSort(names, [](const QString& s) -> const QString& { return s; });
}

} // namespace nameorder
