#pragma once

// Path resolution for the file servers: where a path really leads once its symbolic links are
// followed, including paths whose last components do not exist yet, so that containment in a
// shared folder is always checked on real paths.

#include <QString>

#include <optional>

namespace RealPath {

// The absolute path with "." and ".." removed lexically and repeated separators collapsed.
QString clean(const QString& absolutePath);

// Follows every symbolic link along the path, including a dangling last link, and appends the
// components that do not exist unchanged. Nothing for a link loop or a relative path.
std::optional<QString> resolve(const QString& absolutePath);

// True when path is root or lies below it. Both must be clean absolute paths.
bool isInside(const QString& path, const QString& root);

// True when something (a dangling link included) exists at the path, links not followed.
bool existsNoFollow(const QString& path);

} // namespace RealPath
