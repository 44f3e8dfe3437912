#pragma once

class AppModel;
class MonitoringModel;
class ServersModel;

// The models the running application has once: built at first use on the user's settings, data
// folder and keyring, and kept for the life of the process. Only the application object reaches
// them (VornhelmApp::defaultServices); everything else is handed the one it uses, and tests build
// their own. Main thread only.
AppModel& processAppModel();
// Watches the application model's saved sessions.
MonitoringModel& processMonitoring();
ServersModel& processServers();
