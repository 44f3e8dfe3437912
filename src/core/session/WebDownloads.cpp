/*
 * Turns what a server or the web engine supplies into file names, reserved files and sentences for
 * the user. uniqueDownloadName expects a name that safeDownloadName has already cut down, and
 * reserveDownloadFile then claims the result on disk, which settles a race for the same name.
 * Launch files go through the same cut and then gain their suffix. The wording of errors is
 * separate, and no state is kept between calls.
 */
#include "core/session/WebDownloads.h"

#include "core/platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int maxNameLength = 200;
const QString jnlpSuffix = QStringLiteral(".jnlp");

// "backup.cfg" -> ("backup", ".cfg"); "dump" -> ("dump", "").
std::pair<QString, QString> splitExtension(const QString& name)
{
    // A dot at position 0 counts as none, so ".profile" stays whole. Only the last dot splits:
    // "a.tar.gz" gives "a.tar" and ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

bool isJavaLaunch(const QString& suggestedName, const QString& mimeType)
{
    return suggestedName.endsWith(jnlpSuffix, Qt::CaseInsensitive)
        || mimeType.contains(QLatin1String("jnlp"), Qt::CaseInsensitive);
}

bool isJavaLaunchAddress(const QUrl& address)
{
    return address.path().endsWith(jnlpSuffix, Qt::CaseInsensitive);
}

QString safeDownloadName(const QString& suggested)
{
    QString name = suggested;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name)) {
        // Dropped before the leading dots are stripped; otherwise a control character in front of
        // ".profile" would shield its dot.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            continue;
        clean.append(c);
    }
    qsizetype start = 0;
    while (start < clean.size() && (clean[start] == QLatin1Char('.') || clean[start].isSpace()))
        ++start;
    clean = clean.mid(start).trimmed();
    // With 250 characters before ".cfg" the base is cut to 196, so the whole stays at 200. An
    // ending longer than 20 characters is dropped, so that it cannot use up the room of the base.
    if (clean.size() > maxNameLength) {
        auto [base, extension] = splitExtension(clean);
        if (extension.size() > 20)
            extension.clear();
        clean = base.left(maxNameLength - extension.size()).trimmed() + extension;
    }
    return clean.isEmpty() ? QStringLiteral("download") : clean;
}

QString uniqueDownloadName(const QString& folder, const QString& name, const QSet<QString>& reserved)
{
    const QDir dir(folder);
    auto taken = [&](const QString& candidate) {
        const QString path = dir.filePath(candidate);
        // exists() follows links and is false for a dangling one, hence the separate link test.
        // Reserved entries are compared as text, so they must be paths built from the same folder
        // text.
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink() || reserved.contains(path);
    };
    if (!taken(name))
        return name;
    const auto [base, extension] = splitExtension(name);
    for (int counter = 2;; ++counter) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(counter) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

QString javaLaunchFileName(const QString& suggested)
{
    QString name = safeDownloadName(suggested);
    // A launch recognised by its MIME type alone may carry another ending: "launch.jsp" becomes
    // "launch.jsp.jnlp".
    if (!name.endsWith(jnlpSuffix, Qt::CaseInsensitive))
        name += jnlpSuffix;
    return name;
}

std::expected<QString, QString> javaLaunchFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return Folders::ownPrivateFolder(QDir(cache).filePath(QStringLiteral("Vornhelm/Vornhelm Java")));
}

std::expected<void, QString> reserveDownloadFile(const QString& path)
{
    QFile file(path);
    // NewOnly makes the check and the creation one step. The file is closed empty when the
    // function returns and stays there to hold the name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::unexpected(file.errorString());
    return {};
}

QString webErrorDescription(int code, const QString& engineText)
{
    switch (code) {
    case -7:
    case -118:
        return QStringLiteral("The request timed out.");
    case -100:
    case -101:
        return QStringLiteral("The network connection was lost.");
    case -102:
        return QStringLiteral("Could not connect to the server.");
    case -105:
    case -137:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case -106:
        return QStringLiteral("The Internet connection appears to be offline.");
    case -109:
        return QStringLiteral("The server could not be reached.");
    case -107:
    case -113:
    case -218:
        return QStringLiteral("A TLS error caused the secure connection to fail.");
    default:
        break;
    }
    // -218 also lies in this range but has already returned its TLS text above.
    if (code <= -200 && code > -300)
        return QStringLiteral("The certificate for this server is invalid.");
    // The engine's own names ("net::ERR_UNSAFE_PORT") are kept in brackets after a sentence.
    QString name = engineText;
    name.remove(QStringLiteral("net::"));
    return name.isEmpty() ? QStringLiteral("The page could not be loaded.")
                          : QStringLiteral("The page could not be loaded (%1).").arg(name);
}

QString failureMessage(int code, bool certificateRejected, const QString& description)
{
    const bool oldSecurity = code == -107 || code == -113 || code == -218 || certificateRejected;
    if (!oldSecurity)
        return description;
    return description
        + QStringLiteral(" This device may only support old security (TLS 1.0), which this computer doesn't "
                         "allow. Try Open in Browser, or the device's own HTML5 console if it has one.");
}
