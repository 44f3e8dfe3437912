#pragma once

#include "ManualWaitScheduler.h"

#include "core/platform/Defaults.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Settings, a history and hand-moved time of their own, and clocks on them: the wait clock on at
// the default 2 s threshold.
class WaitClockFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
    WaitHistoryStore history {dir.path()};
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    const QUuid session = QUuid::fromString(QStringLiteral("{6F1E0C7A-1B2C-4D3E-8F90-A1B2C3D4E5F6}"));
    const QUuid otherSession = QUuid::fromString(QStringLiteral("{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}"));

    void SetUp() override { defaults->set("waitClockOn", true); }

    // A tab's clock on the fixture's settings, history and time.
    std::unique_ptr<WaitClock> makeClock(const QUuid& id)
    {
        auto clock = std::make_unique<WaitClock>(*defaults, history, time);
        clock->setSessionID(id);
        return clock;
    }

    // A wait of `seconds` that ends at a device prompt.
    void timeWait(WaitClock& clock, const QString& command, double seconds)
    {
        clock.start(command);
        time->advance(qint64(seconds * 1000) - WaitClock::checkDelayMs);
        prompt(clock);
    }

    void prompt(WaitClock& clock)
    {
        clock.outputArrived([] { return QStringLiteral("sw1#"); });
        time->advance(WaitClock::checkDelayMs);
    }
};
