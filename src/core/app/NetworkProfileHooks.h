#pragma once

#include <functional>

class NetworkModel;
class TabsAndWindows;

// Sessions that name a network profile apply it before they connect: the saved profiles and their
// application come from the network model, which `network` gives on first need (so that starting
// does not reach for the system bus). The other open hooks stay as they are.
void useNetworkProfiles(TabsAndWindows& tabs, std::function<NetworkModel&()> network);
