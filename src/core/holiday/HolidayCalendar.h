#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One holiday the decorations know.
struct Holiday
{
    QString id;
    QString title;

    bool operator==(const Holiday&) const = default;
};

// The holidays of the decorations and their dates: which one "Automatic" shows on a day, and the
// status line of the settings. Pure functions of the local date.
class HolidayCalendar
{
public:
    // Automatic shows a holiday from this many days before through its day.
    static constexpr int leadDays = 7;

    // The seven holidays, in the order the settings list them.
    static const QList<Holiday>& holidays();
    static std::optional<Holiday> find(const QString& id);

    // The holiday's day in `year`; an invalid date for an unknown id.
    static QDate dateIn(const QString& id, int year);
    // Easter Sunday of the Gregorian calendar.
    static QDate easter(int year);
    // The fourth Thursday of November.
    static QDate thanksgiving(int year);

    // The holiday Automatic shows on `day`; where two overlap, the one that comes first.
    static std::optional<Holiday> dueOn(const QDate& day);
    // The next holiday whose day is after `day`, and that day.
    static std::pair<Holiday, QDate> nextAfter(const QDate& day);
    // "Showing <title>" while one is due, else "Next: <title> in N days".
    static QString status(const QDate& day);
};
