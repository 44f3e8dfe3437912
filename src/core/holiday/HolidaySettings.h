#pragma once

#include <QString>

// The rules of the Holiday Themes settings: what the status line says and which controls are
// enabled, from the stored mode and pick and the calendar's line computed when the section showed.
// The stored texts are compared as values only.
namespace HolidaySettings {

// "Which holiday" is disabled while the mode is "off".
bool pickEnabled(const QString& mode);
// Automatic shows `calendarStatus`; a fixed pick "Showing <title> until you set this back to
// Automatic.", its id standing in for the title of an unknown one.
QString statusLine(const QString& pick, const QString& calendarStatus);
// Play the Animation Now: never while "off", always for a fixed pick, and in Automatic unless the
// calendar's line begins with "Next" (nothing on show).
bool playEnabled(const QString& mode, const QString& pick, const QString& calendarStatus);

} // namespace HolidaySettings
