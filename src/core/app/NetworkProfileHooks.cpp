/*
 * Puts the two network profile entries into the tabs' open hooks by reading the current set,
 * changing it and storing it back; network() is called inside each hook, not here.
 */
#include "core/app/NetworkProfileHooks.h"

#include "core/app/TabsAndWindows.h"
#include "core/network/NetworkModel.h"

void useNetworkProfiles(TabsAndWindows& tabs, std::function<NetworkModel&()> network)
{
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.networkProfiles = [network] { return network().profiles(); };
    hooks.applyNetworkProfile = [network](const NetProfile& profile, QObject* context,
                                          std::function<void(std::optional<QString>)> done) {
        network().applyProfile(profile, context, std::move(done));
    };
    tabs.setOpenHooks(std::move(hooks));
}
