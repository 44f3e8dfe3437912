#include "core/holiday/HolidaySettings.h"

#include "core/holiday/HolidayCalendar.h"

namespace HolidaySettings {

bool pickEnabled(const QString& mode)
{
    return mode != QLatin1String("off");
}

QString statusLine(const QString& pick, const QString& calendarStatus)
{
    if (pick == QLatin1String("auto"))
        return calendarStatus;
    const std::optional<Holiday> holiday = HolidayCalendar::find(pick);
    return QStringLiteral("Showing %1 until you set this back to Automatic.")
        .arg(holiday ? holiday->title : pick);
}

bool playEnabled(const QString& mode, const QString& pick, const QString& calendarStatus)
{
    if (mode == QLatin1String("off"))
        return false;
    if (pick != QLatin1String("auto"))
        return true;
    return !calendarStatus.startsWith(QLatin1String("Next"));
}

} // namespace HolidaySettings
