#pragma once

#include <QString>

#include <expected>

// Well-known folders of the user.
namespace Folders {

// The application's data folder (~/.local/share/Vornhelm, or the harness's folder in screenshot
// mode), worked out once per process: the first call takes over the former product's folder and
// creates the folder 0700. A folder removed later is not re-created; writes into it then fail.
QString dataFolder();
// The data folder inside `supportFolder`: when "Vornhelm" does not exist there and the former
// product's "Pelzix" does, the former folder is moved to it. Then the folder is created 0700.
// Failures are ignored (writes into the folder will report them).
QString prepareDataFolder(const QString& supportFolder);
// The user's Documents folder (not created).
QString documentsFolder();
// Creates the folder (and missing parents) and restricts it to its owner. False when it cannot.
bool makePrivateFolder(const QString& path);
// A folder only this user can enter: created 0700 (with missing parents) when missing, made 0700
// when it is not; refused (with the text for the user) when it is a link, not a folder, or
// another user's.
std::expected<QString, QString> ownPrivateFolder(const QString& path);

} // namespace Folders
