/*
 * Turns the wait clock, the settings and a given time into what a tab's big clock shows.
 * bigClockState picks the state, and bigClockFace builds on it to give a face for running and done
 * waits. The hand, dots, ring, tone and caption functions then work from that face or its elapsed
 * seconds. Nothing is kept between calls, so the answers change only with the arguments.
 */
#include "core/waitclock/BigClockRules.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClock.h"

#include <algorithm>
#include <cmath>

namespace {
const QString& kBigSize = settingKeys::waitClockBigSize.name;
} // namespace

double bigClockDiameter(const QString& size)
{
    if (size == QLatin1String("small"))
        return 64;
    if (size == QLatin1String("large"))
        return 140;
    return 96;
}

QPointF clampedClockOffset(QPointF wanted, QSizeF area, double diameter, bool atBottom)
{
    // An area smaller than the dial gives 0 here, not a negative range, because std::clamp needs
    // its lower bound at or below the upper. A 400 by 300 area with a 96 dial leaves 276 across
    // and 134 down, so a wanted (-500, 50) becomes (-276, 50) at the top and (-276, 0) at the
    // bottom.
    const double across = std::max(0.0, area.width() - diameter - 2 * bigClockMargin);
    const double down = std::max(0.0, area.height() - diameter - bigClockCaptionRoom);
    // NaN from a hand-edited setting counts as no offset.
    const double x = std::isfinite(wanted.x()) ? std::clamp(wanted.x(), -across, 0.0) : 0.0;
    const double wy = std::isfinite(wanted.y()) ? wanted.y() : 0.0;
    const double y = atBottom ? std::clamp(wy, -down, 0.0) : std::clamp(wy, 0.0, down);
    // Clamping against -0.0 can return -0.0; both zeros compare equal to 0, so this hands out
    // plain 0.0.
    return {x == 0 ? 0.0 : x, y == 0 ? 0.0 : y};
}

BigClockState bigClockState(const WaitClock& clock, const QUuid& sessionID, const Defaults& defaults,
                            const QDateTime& now)
{
    // The settings come before the clock, so a hidden session reads as off even while a wait runs.
    if (!WaitClock::isOn(defaults) || defaults.string(kBigSize).value_or(QString()) == QLatin1String("off")
        || WaitClock::isHidden(sessionID, defaults))
        return BigClockState::off;
    if (clock.bigClockDismissed())
        return BigClockState::dismissed;
    if (const auto started = clock.started()) {
        const double elapsed = double(started->msecsTo(now)) / 1000.0;
        return elapsed >= WaitClock::threshold(defaults) ? BigClockState::running : BigClockState::early;
    }
    return clock.finished() ? BigClockState::done : BigClockState::idle;
}

std::optional<BigClockFace> bigClockFace(const WaitClock& clock, const QUuid& sessionID,
                                         const Defaults& defaults, const QDateTime& now)
{
    switch (bigClockState(clock, sessionID, defaults, now)) {
    // The running state is returned only when started() holds a value, and done only when
    // finished() does, which is what allows the dereferences below.
    case BigClockState::running:
        return BigClockFace {double(clock.started()->msecsTo(now)) / 1000.0, clock.usual(), clock.command(),
                             false};
    case BigClockState::done:
        return BigClockFace {clock.finished()->seconds, std::nullopt, clock.finished()->command, true};
    default:
        return std::nullopt;
    }
}

double bigClockHandAngle(double elapsed)
{
    return std::isfinite(elapsed) ? std::fmod(std::max(0.0, elapsed), 60.0) * 6.0 : 0.0;
}

int bigClockMinuteDots(double elapsed)
{
    // Clamped before the cast, since converting a double beyond int's range is undefined. 150 s
    // lights 2 dots, 900 s lights 12.
    return std::isfinite(elapsed) ? int(std::clamp(std::floor(elapsed / 60.0), 0.0, 12.0)) : 0;
}

std::optional<double> bigClockRingFraction(const BigClockFace& face)
{
    // Written as a negated comparison so that a NaN usual time is turned away along with zero and
    // negatives, before the division.
    if (face.done || !face.usual || !(*face.usual > 0))
        return std::nullopt;
    return std::clamp(face.elapsed / *face.usual, 0.0, 1.0);
}

WaitTone bigClockProgressTone(const BigClockFace& face)
{
    return face.usual && face.elapsed > *face.usual ? WaitTone::over : WaitTone::wait;
}

bool bigClockShowsCaption(double diameter, bool done)
{
    return diameter >= 80 || done;
}

QList<BigClockCaptionLine> bigClockCaption(const BigClockFace& face)
{
    QList<BigClockCaptionLine> lines;
    if (!face.command.isEmpty())
        lines.append({face.command, WaitTone::plain});
    if (face.done)
        lines.append({QStringLiteral("Done"), WaitTone::done});
    else if (face.usual && face.elapsed > *face.usual)
        lines.append({QStringLiteral("longer than usual (~") + durationText(*face.usual) + QLatin1Char(')'),
                      WaitTone::over});
    else if (face.usual)
        lines.append({QStringLiteral("usually ~") + durationText(*face.usual), WaitTone::wait});
    return lines;
}
