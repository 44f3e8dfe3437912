#pragma once

#include <memory>

class AppModel;
class AskPassServer;
class MonitoringModel;
class Notifications;
class ServersModel;
class SessionPasswords;
class ThemeStore;
class WaitScheduler;

// The models the running application has once: built at first use on the user's settings, data
// folder and keyring, and kept for the life of the process. Only the application object reaches
// them (VornhelmApp::defaultServices); everything else is handed the one it uses, and tests build
// their own. Main thread only.
AppModel& processAppModel();
// Watches the application model's saved sessions.
MonitoringModel& processMonitoring();
ServersModel& processServers();
// The user's terminal colour schemes in the data folder; the application model follows their renames.
ThemeStore& processThemes();

// The services the running application has once, made on first use like the models above; the
// application object hands them to the models and views (gui/app/ModelAlerts installs them).
// The keyring, under the application's service name.
SessionPasswords& processPasswords();
// Desktop notices over the session bus.
Notifications& processNotifications();
// The askpass server of the ssh children, at a socket in a private folder.
AskPassServer& processAskPass();
// The system clock of the process's models and of the tabs the application opens: one for the
// process, never deleted.
std::shared_ptr<WaitScheduler> processClock();
