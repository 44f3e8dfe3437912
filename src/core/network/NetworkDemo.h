#pragma once

#include "core/network/NetProfile.h"
#include "core/network/NetService.h"

#include <QList>

// The adapters and profiles a demo network model shows (the screenshot harness): a wired adapter
// with a static address and link, a Wi-Fi adapter on DHCP, and a bridge without carrier.
QList<NetService> demoNetServices();
QList<NetProfile> demoNetProfiles();
