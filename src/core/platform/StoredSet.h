#pragma once

#include <QChar>
#include <QSet>
#include <QString>

class Defaults;

// A set of texts kept in one text setting, separated by one character (expanded folders and
// groups). Reading drops empty pieces; `fallback` is read when the setting is absent. Writing sorts
// the items by Unicode scalar value, so the stored text does not depend on the set's order.
// Main thread, like Defaults.
QSet<QString> readStoredSet(const Defaults& defaults, const QString& key, QChar separator,
                            const QString& fallback = {});
void writeStoredSet(Defaults& defaults, const QString& key, const QSet<QString>& items, QChar separator);
