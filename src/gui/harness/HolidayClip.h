#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>

struct HarnessRun;
class QWidget;

// The holiday clip ("--holiday-clip"): the core switch's tab in the main window dressed for
// Halloween, Christmas, the Fourth of July and Easter in turn, each playing its show, then the games
// window with Firewall Defender started from its card, recorded at 15 frames a second, paced by
// frame count, into "vornhelm-holidays.mp4" (1440 × 900) in the output folder. 217 frames when
// every capture succeeds (165 without a games window); then it logs "holiday clip saved, <count>
// frames" (or "holiday clip not saved: <reason>") and quits. Without a "core-sw1" session it quits
// at once, with no movie.
HarnessTask runHolidayClip(HarnessRun& run, QWidget* window, QString folder);

inline constexpr auto holidayClipMovieName = "vornhelm-holidays.mp4";

// The holidays of the clip in order, with the seconds each is held.
struct HolidayClipPart
{
    const char* pick;
    double seconds;
};
inline constexpr HolidayClipPart holidayClipParts[]
    = {{"halloween", 2.6}, {"christmas", 2.6}, {"july4", 3.2}, {"easter", 2.6}};
