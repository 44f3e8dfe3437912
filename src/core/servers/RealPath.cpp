/*
 * Turns a path into the real path it leads to and tests whether one path lies below another.
 * Resolution walks the components one at a time and feeds each link's target back into the list
 * still to be walked. The containment test only compares text, so callers resolve both the path
 * and the root before they rely on it.
 */
#include "core/servers/RealPath.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace RealPath {

QString clean(const QString& absolutePath)
{
    return QDir::cleanPath(absolutePath);
}

bool existsNoFollow(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<QString> resolve(const QString& absolutePath)
{
    if (!absolutePath.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Components still to walk, in reverse so that the next one is at the back.
    QStringList pending = clean(absolutePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    // Holds the part already resolved, so it contains no links as long as the walk has met only
    // existing components.
    QString real; // empty stands for "/"
    bool missing = false;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Cuts the last component: "/a/b" becomes "/a", "/a" becomes "/", and the root stays
            // the root because the -1 of a failed search is raised to 0.
            real.truncate(std::max<qsizetype>(0, real.lastIndexOf(QLatin1Char('/'))));
            continue;
        }
        const QString next = real + QLatin1Char('/') + part;
        if (missing) {
            real = next;
            continue;
        }
        const QByteArray encoded = QFile::encodeName(next);
        struct stat st
        { };
        if (::lstat(encoded.constData(), &st) != 0) {
            // Nothing below a missing component can be a link: append the rest as it is.
            missing = true;
            real = next;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            real = next;
            continue;
        }
        // Ends a link loop: the 41st link met gives nothing.
        if (++links > 40)
            return std::nullopt;
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(encoded.constData(), target.data(), target.size());
        // A target that fills the whole buffer may have been cut off, so it counts as a failure.
        if (length < 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        QStringList parts = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // An absolute target starts again at the root. A relative one continues from the link's
        // folder, since the link's own name was never added to real.
        if (target.startsWith('/'))
            real.clear();
        std::reverse(parts.begin(), parts.end());
        pending.append(parts);
    }
    return real.isEmpty() ? QStringLiteral("/") : real;
}

bool isInside(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The separator test keeps "/srv/ab" out of "/srv/a". Equality is tested first, so at() always
    // has a character to read.
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

} // namespace RealPath
