#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>

struct HarnessRun;
class QWidget;

// The tour video ("--tour"): the main window recorded at 15 frames a second, paced by frame count,
// into "vornhelm-tour.mp4" (1440 × 900) in the output folder: a command typed into the core
// switch's tab and its answer, the web server's shell, Compose on a VLAN block, the file tab with
// its transfers, the wait clock timing a copy and a break sign. 300 frames (20 s) when every
// capture succeeds; then it logs "tour saved, <count> frames" (or "tour not saved: <reason>") and
// quits. Without a "core-sw1" session it quits at once, with no movie.
HarnessTask runTourRecording(HarnessRun& run, QWidget* window, QString folder);

inline constexpr auto tourMovieName = "vornhelm-tour.mp4";
inline constexpr auto tourTypedCommand = "show ip interface brief";
inline constexpr auto tourCopyCommand = "copy running-config tftp://10.10.0.50/core-sw1.cfg";
