#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Replaces a file whole: the bytes go to a temporary file beside it, which takes the file's place
// only when every byte was written. A full disk therefore leaves the old file as it was. The file
// is readable and writable by its owner only. On failure, `error` (when given) gets the reason.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same for a file given in pieces, written one after the other.
bool writeFileAtomically(const QString& path, const QList<QByteArrayView>& pieces, QString* error = nullptr);

// Moves a file that could not be read out of the way, as "<path>.unreadable-<yyyyMMdd-HHmmss>"
// (with "-2", "-3"... when that name is taken), so that the next save cannot overwrite what the user
// had. Returns the new path, or an empty text when the file could not be moved.
QString setAsideUnreadable(const QString& path);
