#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Files of this size or more are not read as text.
inline constexpr qint64 maxTextFileBytes = 20'000'000;

// One regular file read as text: UTF-16 after a byte-order mark (either order), else UTF-8 (a
// leading byte-order mark dropped), else ISO Latin-1. nullopt for anything that is not a regular
// file (a folder, a pipe), a file of maxTextFileBytes or more, a read error, or UTF-16 that does not
// decode. Any thread.
std::optional<QString> readTextFile(const QString& path);

// The decoding of readTextFile, for bytes already read.
std::optional<QString> decodeTextFile(QByteArrayView bytes);
