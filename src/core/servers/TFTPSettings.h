#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The TFTP server's settings, stored as one JSON object.
struct TFTPSettings
{
    // Absolute path of the served folder; created at start when missing.
    QString folder = defaultFolder();
    // IPv4 address to listen on; empty means every interface.
    QString address = QStringLiteral("0.0.0.0");
    qint64 port = 69;
    bool allowUpload = true;
    bool allowOverwrite = false;

    bool operator==(const TFTPSettings&) const = default;
    QJsonObject toJson() const;
    // Strict: all five keys with their types, or nothing.
    static std::optional<TFTPSettings> fromJson(const QJsonValue& value);

    // "TFTP" in the user's home folder.
    static QString defaultFolder();
};
