#include "gui/files/FileTexts.h"

#include <QLocale>

namespace filetext {

QString bytes(quint64 count)
{
    return QLocale().formattedDataSize(qint64(count), 1, QLocale::DataSizeSIFormat);
}

QString size(quint64 count, bool isDirectory)
{
    return isDirectory ? QString() : bytes(count);
}

QString date(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

} // namespace filetext
