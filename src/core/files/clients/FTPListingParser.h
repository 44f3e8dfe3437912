#pragma once

#include "core/files/clients/RemoteEntry.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// The clock that LIST lines are read against: their times are the server's local wall-clock
// times, read in `zone`, and a time without a year belongs to the year of `now` (or the year
// before, when it would lie more than a day ahead). Tests inject both.
struct ListingClock
{
    QDateTime now;
    QTimeZone zone;

    // The present moment and the system's time zone.
    static ListingClock system();
};

// One line of an FTP folder listing (without its line end) turned into an entry, or nothing for a
// line that is no entry (totals, the folder itself, its parent, lines that cannot be read).
// `folder` is the listed folder's path; `offsetSeconds` is added to every modification time.
// MLSD times are UTC; LIST times are read in the clock's zone. Plain functions, no state, any thread.
//
// Entries whose name is not a single path component (see isSafeRemoteName) are still returned, so
// that the user sees them, but their hasSafeName() is false: no later step may use such a name as
// a local path.
std::optional<RemoteEntry> parseListingLine(const QString& line, bool mlsd, const QString& folder,
                                            double offsetSeconds,
                                            const ListingClock& clock = ListingClock::system());
// A machine listing (MLSD) line: facts, a space, the name.
std::optional<RemoteEntry> parseMLSDLine(const QString& line, const QString& folder, double offsetSeconds);
// A LIST line: the Unix long-listing layout or the DOS layout of Windows servers.
std::optional<RemoteEntry> parseLISTLine(const QString& line, const QString& folder, double offsetSeconds,
                                         const ListingClock& clock = ListingClock::system());
