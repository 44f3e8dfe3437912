/*
 * Turns the server's settings into a flat JSON object and back, and supplies the default folder.
 * Reading is all or nothing: one absent or mistyped key makes the whole result empty.
 */
#include "core/servers/TFTPSettings.h"

#include "core/model/JsonRead.h"

#include <QDir>

QString TFTPSettings::defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/TFTP");
}

QJsonObject TFTPSettings::toJson() const
{
    return {{"folder", folder},
            {"address", address},
            {"port", double(port)},
            {"allowUpload", allowUpload},
            {"allowOverwrite", allowOverwrite}};
}

std::optional<TFTPSettings> TFTPSettings::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto folder = json::text(o.value("folder"));
    const auto address = json::text(o.value("address"));
    const auto port = json::integer<qint64>(o.value("port"));
    const auto allowUpload = json::boolean(o.value("allowUpload"));
    const auto allowOverwrite = json::boolean(o.value("allowOverwrite"));
    if (!folder || !address || !port || !allowUpload || !allowOverwrite)
        return std::nullopt;
    // Values are matched to members by position, so this order must follow the struct's
    // declaration. Swapping folder and address would still compile, as both are strings.
    return TFTPSettings {*folder, *address, *port, *allowUpload, *allowOverwrite};
}
