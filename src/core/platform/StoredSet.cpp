/*
 * Joins a set of texts into one setting and splits it again; an item must not contain the
 * separator, or it comes back as several.
 */
#include "core/platform/StoredSet.h"

#include "core/platform/Defaults.h"

#include <QStringList>

#include <algorithm>

QSet<QString> readStoredSet(const Defaults& defaults, const QString& key, QChar separator,
                            const QString& fallback)
{
    const QString raw = defaults.string(key).value_or(fallback);
    QSet<QString> set;
    for (const QString& part : raw.split(separator, Qt::SkipEmptyParts))
        set.insert(part);
    return set;
}

void writeStoredSet(Defaults& defaults, const QString& key, const QSet<QString>& items, QChar separator)
{
    QStringList list(items.begin(), items.end());
    // Comparing UTF-16 units would put U+1F600 (D83D DE00) before U+FF01; by scalar value it comes
    // after.
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    defaults.set(key, list.join(separator));
}
