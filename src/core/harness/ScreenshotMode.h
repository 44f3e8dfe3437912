#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Screenshot mode: only a harness program that was started with "--screenshots DIR" runs on demo
// data in a folder of its own. An ordinary program never treats the argument specially. A harness
// program keeps its settings and keyring items apart from the user's, whether or not it runs in the
// mode.
//
// Whether this program is a harness program is fixed when it is linked: the libraries hold a weak
// `false` (`true` in a build configured with VORNHELM_HARNESS), and the harness program of a test
// build (vornhelm_harness) links a strong `true` over it, so it needs no libraries of its own.
extern const bool harnessBuild;

// The settings folder's product name and the keyring service of this build.
inline QString settingsProduct()
{
    return harnessBuild ? QStringLiteral("Vornhelm Screenshots") : QStringLiteral("Vornhelm");
}
inline QString keyringService()
{
    return harnessBuild ? QStringLiteral("com.brakwel.Vornhelm.screenshots")
                        : QStringLiteral("com.brakwel.Vornhelm");
}

// The folder after the first "--screenshots" in a command line, whatever the build; none when the
// argument is missing, last or followed by an empty one.
std::optional<QString> screenshotArgument(const QStringList& arguments);

// The output folder as a build of that kind sees this command line: only a harness build has one.
// A relative folder is taken inside `workingFolder`.
std::optional<QString> screenshotFolderFor(bool harness, const QStringList& arguments,
                                           const QString& workingFolder);

// Worked out once per process from its own command line and working folder.
std::optional<QString> screenshotFolder();
bool isScreenshotMode();

// The harness's data folder: "vornhelm-screenshot-data" in the user's private runtime folder
// ($XDG_RUNTIME_DIR, else the user's cache folder), never a fixed name in the shared temporary
// folder. Only the path; the seeding makes the folder afresh on every harness start.
QString screenshotDataFolder();
// The same for given folders (an empty runtime folder falls back to the cache folder).
QString screenshotDataFolderIn(const QString& runtimeFolder, const QString& cacheFolder);
