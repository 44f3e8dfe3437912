#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file whole: the bytes go to a temporary file beside it, which takes the file's place
// only when every byte was written. A full disk therefore leaves the old file as it was. The file
// is readable and writable by its owner only. On failure, `error` (when given) gets the reason.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
