/*
 * Loads the monitoring configuration from the settings and saves it back, keeping a value it could
 * not decode. load() remembers such a value in m_unreadable, and the next save() writes it to a
 * separate file before overwriting the setting. The rescue therefore depends on load() having run
 * on the same object before save().
 */
#include "core/monitoring/MonitorConfigStore.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/SettingKeys.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

MonitorConfigStore::MonitorConfigStore(Defaults& defaults, QString asideFolder)
    : m_defaults(defaults)
    , m_asideFolder(std::move(asideFolder))
{ }

MonitorConfig MonitorConfigStore::load()
{
    const QString& key = settingKeys::monitorConfig.name;
    // Forgets what an earlier load found, so only the latest stored value can be set aside.
    m_unreadable.reset();
    if (!m_defaults.contains(key))
        return MonitorConfig();
    const std::optional<QByteArray> bytes = m_defaults.data(key);
    if (bytes) {
        if (auto config = MonitorConfig::fromBytes(*bytes))
            return *config;
        m_unreadable = *bytes;
    } else {
        // Not even a data value: keep its JSON text form.
        m_unreadable = QJsonDocument(QJsonArray {QJsonValue::fromVariant(m_defaults.object(key))}).toJson();
    }
    return MonitorConfig();
}

void MonitorConfigStore::save(const MonitorConfig& config)
{
    if (m_unreadable) {
        if (Folders::makePrivateFolder(m_asideFolder)) {
            const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            const QString path
                = QDir(m_asideFolder).filePath(QStringLiteral("monitorConfig.unreadable-%1.json").arg(stamp));
            if (writeFileAtomically(path, *m_unreadable))
                m_asidePath = path;
        }
        // Cleared even when the copy failed, so later saves do not try again.
        m_unreadable.reset();
    }
    m_defaults.set(settingKeys::monitorConfig.name, config.toBytes());
}
