#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

class Defaults;
class WaitClock;

// The big wait clock's rules, apart from any drawing: whether a tab shows it, its size and place,
// and what its face and caption say. Pure functions of the clock, the settings and the time.

// What the big clock of one tab is doing now.
enum class BigClockState {
    off, // the wait clock off, size "off", or the session hidden
    dismissed, // closed during this wait
    early, // a wait runs, still under the threshold
    running,
    done, // a recorded wait, for the few seconds the clock keeps it
    idle
};

// The values one clock face is drawn from.
struct BigClockFace
{
    double elapsed = 0;
    std::optional<double> usual;
    QString command;
    bool done = false;

    bool operator==(const BigClockFace&) const = default;
};

// The colour roles of the wait clock's parts.
enum class WaitTone {
    plain, // white
    wait, // wait blue
    over, // over orange
    done // done green
};

struct BigClockCaptionLine
{
    QString text;
    WaitTone tone = WaitTone::plain;

    bool operator==(const BigClockCaptionLine&) const = default;
};

// Margin around the clock on every side; room for the margins and the caption below the dial.
constexpr double bigClockMargin = 14;
constexpr double bigClockCaptionRoom = 70;

// "small" 64 points, "large" 140, anything else 96.
double bigClockDiameter(const QString& size);
// The offset actually applied for a wanted one in an area: only left of the right edge, and only
// down from the top (or up from the bottom), never past the far side.
QPointF clampedClockOffset(QPointF wanted, QSizeF area, double diameter, bool atBottom);

// The state at `now` and the face to draw in the running and done states.
BigClockState bigClockState(const WaitClock& clock, const QUuid& sessionID, const Defaults& defaults,
                            const QDateTime& now);
std::optional<BigClockFace> bigClockFace(const WaitClock& clock, const QUuid& sessionID,
                                         const Defaults& defaults, const QDateTime& now);

// Degrees clockwise from twelve o'clock: one sweep a minute.
double bigClockHandAngle(double elapsed);
// Lit minute dots: whole minutes, at most 12.
int bigClockMinuteDots(double elapsed);
// How much of the usual-time ring is drawn (0...1); none without a usual time or when done.
std::optional<double> bigClockRingFraction(const BigClockFace& face);
// Colour of the ring, hand and centre dot: over orange past the usual time, else wait blue.
WaitTone bigClockProgressTone(const BigClockFace& face);
// The caption box is shown from 80 points on, and on any done clock.
bool bigClockShowsCaption(double diameter, bool done);
// The command (when there is one), then the status line when there is one.
QList<BigClockCaptionLine> bigClockCaption(const BigClockFace& face);
