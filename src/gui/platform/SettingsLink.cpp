/*
 * Holds one replaceable callback for opening the settings window and runs it on request.
 */
#include "gui/platform/SettingsLink.h"

namespace {

std::function<void()>& opener()
{
    // Created on first use and empty until set.
    static std::function<void()> installed;
    return installed;
}

} // namespace

void setSettingsWindowOpener(std::function<void()> open)
{
    opener() = std::move(open);
}

void openSettingsWindow()
{
    if (opener())
        opener()();
}
