#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// Reading the JSON stores of the data and settings folders, and the user's texts about them.

// No store is larger: a bigger file is refused rather than read into memory.
inline constexpr qint64 maxStoreBytes = qint64(256) << 20;

// The whole file at `path`; nullopt when there is none. Refused, with the reason for the user:
// anything that is not a regular file (a folder, a FIFO, a device, a link to one of them), a file
// larger than `limit`, a file that cannot be opened or read. Never blocks on a FIFO or device.
std::expected<std::optional<QByteArray>, QString> readStoreFile(const QString& path,
                                                                qint64 limit = maxStoreBytes);

// Makes the store's private folder and replaces the file atomically; on failure `error` gets the
// reason.
bool saveStoreFile(const QString& path, const QByteArray& bytes, QString* error);

// Sets an unreadable store aside (setAsideUnreadable) and gives the notice for the user.
QString setAsideWithNotice(const QString& path, const QString& reason);
// The notice for the first failed save of a store in a run.
QString saveFailedNotice(const QString& path, const QString& reason);
