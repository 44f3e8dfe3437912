#pragma once

#include <QString>

class Defaults;

// One-time takeover of the settings of the product Vornhelm replaces (guarded by the never-cleared
// flag `migratedFromPelzix`): logFolderPath, recentSessions and appearance are copied, unchanged in
// type, where Vornhelm has no value of its own. A missing former settings file ends it quietly.
void migrateFromFormerProduct(Defaults& defaults, const QString& formerSettingsPath);
