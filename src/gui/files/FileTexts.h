#pragma once

#include <QDateTime>
#include <QString>

// The texts that the file browser's panes and queue share.
namespace filetext {
// A byte count in decimal units ("1.2 MB"), in the user's locale.
QString bytes(quint64 count);
// A row's size: empty for a folder.
QString size(quint64 count, bool isDirectory);
// A row's date, in the locale's short form; empty when unknown.
QString date(const QDateTime& date);
// A local path with the home folder shown as "~"; in screenshot mode the harness's data folder
// stands for home, so that pictures show no temporary folder.
QString shownPath(const QString& path);
QString shownPath(const QString& path, const QString& home);
} // namespace filetext
