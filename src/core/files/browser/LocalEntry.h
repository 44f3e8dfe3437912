#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// One row of the local pane's listing, read from the file system. A plain value; its identity (lists,
// selections) is its path.
struct LocalEntry
{
    QUrl url;
    // The url's local path, kept beside it: the identity, looked up often.
    QString path;
    // The last path component.
    QString name;
    // 0 for folders and for what cannot be read.
    quint64 size = 0;
    // Invalid when it cannot be read.
    QDateTime modified;
    // A folder, or a link to one.
    bool isDirectory = false;
    // The permission bits (07777), without the file type; 0 when they cannot be read.
    quint32 permissions = 0;
    // The owner's account name; empty when unknown.
    QString owner;

    const QString& id() const { return path; }
    bool operator==(const LocalEntry&) const = default;
};
