/*
 * Gives each break time test a fresh set of settings, presets and break objects driven by a manual
 * clock, plus a preset builder.
 */
#pragma once

#include "ManualWaitScheduler.h"

#include "core/app/MenuFeatures.h"
#include "core/app/SheetRequests.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"
#include "core/platform/Defaults.h"

#include <QTemporaryDir>

// Break time on its own settings, clock and menu features, switched on.
struct BreakTimeFixture
{
    // Order matters here: the settings live in this folder, the store and the break object refer
    // to the settings, and destruction runs in reverse, so the folder goes last.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    BreakPresetStore store {defaults};
    ManualWaitScheduler clock;
    BreakTime breakTime {{defaults, store, clock, {}}};
    SheetRequests sheets;
    MenuFeatures& features = MenuFeatures::of(sheets);

    BreakTimeFixture() { defaults.set(BreakTime::onKey, true); }

    BreakPreset preset(const QString& name, const QString& message = QStringLiteral("brb"),
                       const QString& background = QStringLiteral("none"), qint64 minutes = 0) const
    {
        BreakPreset p;
        p.name = name;
        p.message = message;
        p.background = background;
        p.minutes = minutes;
        return p;
    }
};
