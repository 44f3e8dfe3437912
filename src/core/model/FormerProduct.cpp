#include "core/model/FormerProduct.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QFileInfo>

void migrateFromFormerProduct(Defaults& defaults, const QString& formerSettingsPath)
{
    const QString& flag = settingKeys::migratedFromPelzix.name;
    if (defaults.boolean(flag))
        return;
    // Set first, so the takeover runs at most once even when there is nothing to take.
    defaults.set(flag, true);
    if (!QFileInfo(formerSettingsPath).isFile())
        return;
    const Defaults former(formerSettingsPath, QString());
    for (const QString& key :
         {settingKeys::logFolderPath.name, settingKeys::recentSessions.name, settingKeys::appearance.name}) {
        if (!defaults.contains(key) && former.contains(key))
            defaults.set(key, former.object(key));
    }
}
