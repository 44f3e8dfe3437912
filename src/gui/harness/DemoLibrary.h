#pragma once

#include "core/model/CommandItem.h"
#include "core/model/Session.h"

#include <QList>
#include <QString>
#include <QStringList>

class Defaults;

// The library every harness picture shows: nine sessions, fourteen commands, three command groups
// and the window settings, put in place before the application model loads. Main thread, at
// process start.

// The nine demo sessions and fourteen demo commands, in stored order, each with a fresh id.
QList<Session> demoSessions(const Defaults& defaults);
QList<CommandItem> demoCommands();
QStringList demoCommandGroups();

// Seeds the harness's data folder and settings: the folder is removed (a link in its place is
// removed, never followed) and made again, private and ours; then the four stores and the settings.
// Failures are silent: the application then starts on what is there. Returns false when the data
// folder could not be made private (nothing was written into it).
bool seedScreenshotData(Defaults& defaults, const QString& dataFolder);
// The same for this process: the process-wide settings and `screenshotDataFolder`.
void seedScreenshotData();
