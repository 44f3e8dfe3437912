#pragma once

#include <QString>

// Well-known folders of the user.
namespace Folders {

// ~/.local/share/Vornhelm, created 0700 on first use.
QString dataFolder();
// The user's Documents folder (not created).
QString documentsFolder();
// Creates the folder (and missing parents) and restricts it to its owner. False when it cannot.
bool makePrivateFolder(const QString& path);

} // namespace Folders
