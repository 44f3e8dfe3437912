#pragma once

#include "core/themes/CustomThemeStore.h"
#include "gui/themes/AppChrome.h"

// A custom window theme on `defaults` (the compiled-in kit, no hooks), installed as the
// application's custom look while it lives, as the running application installs its own.
struct InstalledCustomLook
{
    CustomThemeStore store;

    explicit InstalledCustomLook(Defaults& defaults)
        : store(CustomThemeStore::Services {&defaults, {}, {}, {}, {}})
    {
        AppChrome::setCustomLook([this]() -> CustomThemeStore& { return store; });
    }
    ~InstalledCustomLook() { AppChrome::setCustomLook({}); }
    InstalledCustomLook(const InstalledCustomLook&) = delete;
    InstalledCustomLook& operator=(const InstalledCustomLook&) = delete;
};
