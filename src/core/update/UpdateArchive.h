#pragma once

#include <QString>

#include <expected>

// Unpacking a release tarball (tar, compressed with gzip, xz, zstd or bzip2) whose entries lie under
// one top folder ("vornhelm-1.5/bin/vornhelm"…): that folder is dropped, everything else is written
// below `destination`, which must exist and be empty. Only plain files, folders and links that stay
// inside are allowed: an absolute name, a ".." component, a symbolic or hard link that leads out,
// a device, FIFO or socket fails the whole unpacking, and nothing is ever written outside
// `destination` (links already there are never followed). Modes are kept without set-id bits;
// owners are not.
//
// Blocking; callable on any thread. The error is the text for the user.
std::expected<void, QString> unpackUpdateTarball(const QString& archivePath, const QString& destination);
