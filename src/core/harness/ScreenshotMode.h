#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Screenshot mode: only a build made with the harness option (VORNHELM_HARNESS) that was started
// with "--screenshots DIR" runs on demo data in a folder of its own. An ordinary build never treats
// the argument specially.

// The folder after "--screenshots" in a command line, whatever the build.
std::optional<QString> screenshotArgument(const QStringList& arguments);

// Worked out once per process from the process's own command line.
bool isScreenshotMode();

// The harness's data folder: a private (0700) temporary folder made once per process, never a
// fixed name in the shared temporary folder. Empty when it cannot be made.
QString screenshotDataFolder();
