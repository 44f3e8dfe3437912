/*
 * Holds the name, path and mode rules that remote entries share, worked out on text alone without
 * asking a server. Listing parsers build paths with remoteChildPath, and hasSafeName applies
 * isSafeRemoteName to the stored name.
 */
#include "core/files/clients/RemoteEntry.h"

bool RemoteEntry::hasSafeName() const
{
    return isSafeRemoteName(name);
}

size_t qHash(const RemoteEntry& entry, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, entry.name);
    seed = combine(seed, entry.path);
    seed = combine(seed, entry.size);
    seed = combine(seed, entry.modified ? entry.modified->toMSecsSinceEpoch() : Q_INT64_C(-1));
    // Hashing the presence as well separates an entry without a time from one dated 1 ms before
    // the epoch, which also gives -1.
    seed = combine(seed, entry.modified.has_value());
    seed = combine(seed, entry.permissions);
    seed = combine(seed, entry.owner);
    seed = combine(seed, entry.group);
    return seed;
}

bool isSafeRemoteName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A slash would make the name span several folders, and a NUL would cut it short in C file
    // calls.
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString remoteChildPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// "/a/b/" gives "/a", "/a" gives "/", and a relative "a" gives ".". The root is its own parent, so
// callers walking upwards must stop there.
QString remoteParentPath(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    QString rest = path;
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    const QString parent = rest.left(slash);
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

QString unixModeString(quint32 mode)
{
    QString text;
    text.reserve(10);
    // The top four bits of the 16-bit mode hold the file type; regular files fall to the default
    // dash. 0100755 gives "-rwxr-xr-x", and setuid, setgid and sticky bits aren't shown.
    switch (mode & 0xF000) {
    case 0x1000:
        text += QLatin1Char('p');
        break;
    case 0x2000:
        text += QLatin1Char('c');
        break;
    case 0x4000:
        text += QLatin1Char('d');
        break;
    case 0x6000:
        text += QLatin1Char('b');
        break;
    case 0xA000:
        text += QLatin1Char('l');
        break;
    case 0xC000:
        text += QLatin1Char('s');
        break;
    default:
        text += QLatin1Char('-');
        break;
    }
    static constexpr char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        text += (mode & (0x100u >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return text;
}
