#pragma once

#include "core/network/NetProfile.h"
#include "core/network/NetService.h"
#include "core/servers/FTPSettings.h"
#include "gui/harness/HarnessTask.h"

#include <QList>
#include <QString>

struct HarnessRun;
class QWidget;

// The default screenshots (the harness without a run option): four demo tabs, then eleven
// captures from "vornhelm-ssh" to "vornhelm-network" with the model and settings changed between
// them, then the application quits. Nothing shown connects anywhere: the demo tabs have no
// transport, the FTP settings are only shown, the network model reads nothing (demo).
HarnessTask runDefaultScenes(HarnessRun& run, QWidget* window, QString folder);

// The demo values those scenes show.
FTPSettings defaultSceneFtpSettings(const QString& home);
QList<NetService> defaultSceneNetServices();
QList<NetProfile> defaultSceneNetProfiles();
inline constexpr auto defaultSceneComposeTextA
    = "# VLAN 40 for the new access points\nconfigure terminal\nvlan 40\n name WIRELESS\n"
      "interface range GigabitEthernet1/0/11 - 14\n description AP uplinks\n switchport mode access\n"
      " switchport access vlan 40\n spanning-tree portfast\nend\nwrite memory";
inline constexpr auto defaultSceneComposeTextB
    = "interface GigabitEthernet1/0/24\n description \u201CUplink to core\u201D \u2014 pasted from email\n"
      " switchport trunk allowed vlan 10,20,30\nend";

// The window-modal sheet shown over `window`, or `window` when none is.
QWidget* attachedSheetOr(QWidget* window);
