#pragma once

// One logged-in FTP client's view of its account's shared folders: the current folder, the
// prepared mounts, the mapping of client paths to real files and the folder listings.
//
// Lives on the thread of its session and is used by that thread alone; nothing here takes a lock.
// Resolution never fails loudly: a path that leaves its shared folder is reported like a missing one.

#include "servers/FTPSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class FTPSession
{
public:
    // One listed item.
    struct Entry
    {
        QString name;
        bool isDir = false;
        quint64 size = 0;
        QDateTime date;
        bool writable = false;

        bool operator==(const Entry&) const = default;

        // "type=file;size=5;modify=20240107090503;perm=r; name"
        QString factsLine() const;
        // "-r--r--r-- 1 ftp ftp            5 Jan 07 09:05 name", dates in the given zone.
        QString lsLine(const QDateTime& now, const QTimeZone& zone) const;
        QString lsLine() const;
    };

    // A client path mapped to the real file system. path and mount are set together.
    struct Resolved
    {
        QString virtualPath;
        std::optional<QString> path;
        std::optional<FTPSettings::Mount> mount;
    };

    FTPSession() = default;

    QString cwd() const { return m_cwd; }
    void setCwd(const QString& normalPath) { m_cwd = normalPath; }
    const QList<FTPSettings::Mount>& mounts() const { return m_mounts; }
    // Keeps the account's usable mounts with normal virtual paths, longest first. False when none
    // is usable (the login is then refused).
    bool prepareMounts(const QList<FTPSettings::Mount>& accountMounts);

    static void sortMountsLongestFirst(QList<FTPSettings::Mount>& mounts);
    static QString normalizePath(const QString& path, const QString& cwd);

    Resolved resolve(const QString& path) const;
    QStringList virtualChildren(const QString& virtualPath) const;
    bool isVirtualFolder(const QString& virtualPath) const;

    // Nothing when the path names neither a real item inside a mount nor a virtual folder.
    std::optional<QList<Entry>> listEntries(const QString& path) const;
    static std::optional<Entry> makeEntry(const QString& path, const QString& name, bool writable);

private:
    QString m_cwd = QStringLiteral("/");
    QList<FTPSettings::Mount> m_mounts;
};

// The 14-digit UTC time of the modify fact and of MDTM.
QString mlsxTime(const QDateTime& date);
