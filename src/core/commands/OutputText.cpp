#include "core/commands/OutputText.h"

QString lastOutputLine(QStringView output)
{
    QStringView part = output;
    const qsizetype lf = part.lastIndexOf(QLatin1Char('\n'));
    if (lf >= 0)
        part = part.sliced(lf + 1);
    const qsizetype cr = part.lastIndexOf(QLatin1Char('\r'));
    if (cr >= 0 && cr != part.size() - 1)
        part = part.sliced(cr + 1);
    QString line = part.toString();
    line.remove(QLatin1Char('\r'));
    return line;
}
