#pragma once

#include <QString>

// How this copy of Vornhelm was installed, which decides the artefact the update server names and
// how an update replaces it:
// - "appimage": started from an AppImage ($APPIMAGE names the file);
// - "tarball": an unpacked release, `<root>/bin/vornhelm` beside `<root>/APPID` holding our id;
// - "deb": under /usr, owned by the system's package manager;
// - "other": anything else (a build folder, say).
// Callable on any thread.

// This process's kind.
QString installKind();
// The kind of the executable at `executable` with the AppImage variable `appImage` (empty: unset).
QString installKind(const QString& executable, const QString& appImage);

// The root of an unpacked release that holds `executable` (the folder above bin), or empty when it
// is not one.
QString tarballRoot(const QString& executable);

// What an update of this process replaces: the unpacked release's root, the AppImage file, or the
// program itself.
QString updateInstallPath();
// Where downloaded updates go: $XDG_CACHE_HOME/Vornhelm/updates.
QString updateDownloadFolder();
