#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QTimeZone>

#include <optional>

// One entry of a remote folder listing, as both remote-file clients produce it. A plain value.
//
// Identity (lists, selections) is `path`; equality and hashing take all seven fields.
// Kinds are told apart by the type bits of `permissions` alone: see isDirectory() and isSymlink().
struct RemoteEntry
{
    // The entry's name inside its folder, as the server gave it. It may be unsafe to use locally:
    // check hasSafeName() before turning it into a local path.
    QString name;
    // The listed folder's path, a "/" unless that path already ends with one, then `name`.
    QString path;
    quint64 size = 0;
    std::optional<QDateTime> modified;
    // POSIX mode including the file-type bits (mask 0xF000).
    quint32 permissions = 0;
    QString owner;
    QString group;

    bool operator==(const RemoteEntry&) const = default;

    bool isDirectory() const { return (permissions & 0xF000) == 0x4000; }
    bool isSymlink() const { return (permissions & 0xF000) == 0xA000; }
    // A name that stays one path component: see isSafeRemoteName().
    bool hasSafeName() const;
};

size_t qHash(const RemoteEntry& entry, size_t seed = 0);

// A name that a server sends is usable as a local file name only when it is exactly one path
// component: not empty, not "." or "..", and without "/" or NUL. Anything else could walk out of
// the folder it is copied into.
bool isSafeRemoteName(const QString& name);

// The folder's path joined with a name: a "/" between them unless the folder already ends with one.
QString remoteChildPath(const QString& folder, const QString& name);

// The parent folder of a remote POSIX path: "/" stays "/", a path without "/" gives ".".
QString remoteParentPath(const QString& path);

// The 10-character `ls -l` form of a mode ("drwxr-xr-x"); set-ID and sticky bits are not shown.
QString unixModeString(quint32 mode);
