#pragma once

#include <QFile>
#include <QString>

// Whether a shared library whose file name contains `name` is mapped into this process.
inline bool libraryMapped(const QString& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLatin1(maps.readAll()).contains(QLatin1Char('/') + name);
}
