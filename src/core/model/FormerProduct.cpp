#include "core/model/FormerProduct.h"

#include "core/platform/Defaults.h"

#include <QFileInfo>

void migrateFromFormerProduct(Defaults& defaults, const QString& formerSettingsPath)
{
    const QString flag = QStringLiteral("migratedFromPelzix");
    if (defaults.boolean(flag))
        return;
    // Set first, so the takeover runs at most once even when there is nothing to take.
    defaults.set(flag, true);
    if (!QFileInfo(formerSettingsPath).isFile())
        return;
    const Defaults former(formerSettingsPath, QString());
    for (const QString& key :
         {QStringLiteral("logFolderPath"), QStringLiteral("recentSessions"), QStringLiteral("appearance")}) {
        if (!defaults.contains(key) && former.contains(key))
            defaults.set(key, former.object(key));
    }
}
