#include "core/holiday/HolidayCalendar.h"

const QList<Holiday>& HolidayCalendar::holidays()
{
    static const QList<Holiday> list {
        {QStringLiteral("newyear"), QStringLiteral("New Year")},
        {QStringLiteral("stpatrick"), QStringLiteral("St. Patrick\u2019s Day")},
        {QStringLiteral("easter"), QStringLiteral("Easter")},
        {QStringLiteral("july4"), QStringLiteral("Independence Day")},
        {QStringLiteral("halloween"), QStringLiteral("Halloween")},
        {QStringLiteral("thanksgiving"), QStringLiteral("Thanksgiving")},
        {QStringLiteral("christmas"), QStringLiteral("Christmas")},
    };
    return list;
}

std::optional<Holiday> HolidayCalendar::find(const QString& id)
{
    for (const Holiday& holiday : holidays())
        if (holiday.id == id)
            return holiday;
    return std::nullopt;
}

QDate HolidayCalendar::easter(int year)
{
    // The anonymous Gregorian algorithm (Meeus/Jones/Butcher).
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int dayOfMonth = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, dayOfMonth);
}

QDate HolidayCalendar::thanksgiving(int year)
{
    const QDate first(year, 11, 1);
    const int toThursday = (Qt::Thursday - first.dayOfWeek() + 7) % 7;
    return first.addDays(toThursday + 21);
}

QDate HolidayCalendar::dateIn(const QString& id, int year)
{
    if (id == QLatin1String("newyear"))
        return QDate(year, 1, 1);
    if (id == QLatin1String("stpatrick"))
        return QDate(year, 3, 17);
    if (id == QLatin1String("easter"))
        return easter(year);
    if (id == QLatin1String("july4"))
        return QDate(year, 7, 4);
    if (id == QLatin1String("halloween"))
        return QDate(year, 10, 31);
    if (id == QLatin1String("thanksgiving"))
        return thanksgiving(year);
    if (id == QLatin1String("christmas"))
        return QDate(year, 12, 25);
    return {};
}

std::pair<Holiday, QDate> HolidayCalendar::nextAfter(const QDate& day)
{
    std::optional<std::pair<Holiday, QDate>> best;
    for (const Holiday& holiday : holidays()) {
        for (int year = day.year(); year <= day.year() + 1; ++year) {
            const QDate date = dateIn(holiday.id, year);
            if (date > day) {
                if (!best || date < best->second)
                    best = std::pair(holiday, date);
                break;
            }
        }
    }
    return *best;
}

std::optional<Holiday> HolidayCalendar::dueOn(const QDate& day)
{
    if (!day.isValid())
        return std::nullopt;
    // The first holiday on or after the day, if it starts showing by then.
    const auto [holiday, date] = nextAfter(day.addDays(-1));
    if (day.daysTo(date) <= leadDays)
        return holiday;
    return std::nullopt;
}

QString HolidayCalendar::status(const QDate& day)
{
    if (!day.isValid())
        return {};
    if (const std::optional<Holiday> due = dueOn(day))
        return QStringLiteral("Showing %1").arg(due->title);
    // Out of season the next one is always more than a week away: never "1 day".
    const auto [holiday, date] = nextAfter(day);
    return QStringLiteral("Next: %1 in %2 days").arg(holiday.title).arg(day.daysTo(date));
}
