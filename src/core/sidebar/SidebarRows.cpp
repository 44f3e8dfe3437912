#include "core/sidebar/SidebarRows.h"

#include "core/model/JsonRead.h"
#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"
#include "core/platform/CountText.h"
#include "core/platform/Defaults.h"

#include <algorithm>

namespace sidebar {

namespace {

const QString sessionPrefix = QStringLiteral("s:");
const QString favoritePrefix = QStringLiteral("fav:");
const QString recentPrefix = QStringLiteral("rec:");
const QString folderPrefix = QStringLiteral("f:");
const QString webPagePrefix = QStringLiteral("w:");

// Stored lists are sorted by Unicode scalar value, not by UTF-16 unit or locale.
bool scalarLess(const QString& a, const QString& b)
{
    return a.toUcs4() < b.toUcs4();
}

QString joinSorted(const QSet<QString>& items, QChar separator)
{
    QStringList list(items.begin(), items.end());
    std::sort(list.begin(), list.end(), scalarLess);
    return list.join(separator);
}

std::optional<QUuid> sessionIDOf(const QString& id)
{
    QStringView rest;
    for (const QString& prefix : {sessionPrefix, favoritePrefix, recentPrefix}) {
        if (id.startsWith(prefix)) {
            rest = QStringView(id).sliced(prefix.size());
            break;
        }
    }
    if (rest.isEmpty())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(rest);
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

namespace {

// prefix + the UUID in upper-case text (json::uuidText), without intermediate strings: the rows of
// a large library build thousands of these.
QString withUuid(const QString& prefix, const QUuid& id)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString text(prefix.size() + 36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (QChar c : prefix)
        *out++ = c.unicode();
    const unsigned char bytes[16] = {
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
        id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7],
    };
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = hex[bytes[i] >> 4];
        *out++ = hex[bytes[i] & 15];
    }
    return text;
}

} // namespace

QString sessionRowID(const QUuid& id)
{
    return withUuid(sessionPrefix, id);
}

QString favoriteRowID(const QUuid& id)
{
    return withUuid(favoritePrefix, id);
}

QString recentRowID(const QUuid& id)
{
    return withUuid(recentPrefix, id);
}

QString folderRowID(const QString& path)
{
    return folderPrefix + path;
}

QString webPageRowID(const QUuid& id, int index)
{
    return webPagePrefix + json::uuidText(id) + QLatin1Char('|') + QString::number(index);
}

FolderTree folderTree(const QList<Session>& sessions, QStringList folders)
{
    FolderTree tree;
    // Libraries have many sessions in few folders: normalise and count each folder text once.
    QHash<QString, QString> keyOf;
    QHash<QString, int> direct;
    QStringList keys;
    keys.reserve(sessions.size());
    for (const Session& session : sessions) {
        auto found = keyOf.constFind(session.folder);
        if (found == keyOf.cend()) {
            QString key = normalizedFolderPath(session.folder);
            found = keyOf.insert(session.folder, key.isEmpty() ? homeFolder : key);
        }
        keys.append(*found);
        ++direct[*found];
    }
    // Sessions without a folder go to "Sessions", which then must exist as a node.
    if (direct.contains(homeFolder) && !folders.contains(homeFolder)) {
        QCollator& c = nameorder::collator();
        auto at = std::lower_bound(folders.begin(), folders.end(), homeFolder,
                                   [&c](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
        folders.insert(at, homeFolder);
    }

    for (const QString& path : std::as_const(folders)) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        tree.childrenByParent[slash < 0 ? QString() : path.left(slash)].append(path);
    }
    for (qsizetype i = 0; i < sessions.size(); ++i)
        tree.sessionsByFolder[keys[i]].append(i);
    // Every leading run of a folder's parts counts its sessions.
    for (auto it = direct.cbegin(); it != direct.cend(); ++it) {
        const QString& key = it.key();
        qsizetype from = 0;
        while (true) {
            const qsizetype slash = key.indexOf(QLatin1Char('/'), from);
            tree.countByFolder[slash < 0 ? key : key.left(slash)] += it.value();
            if (slash < 0)
                break;
            from = slash + 1;
        }
    }
    return tree;
}

QSet<QString> expandedFolders(const Defaults& defaults)
{
    const QString raw = defaults.string(QLatin1String(expandedFoldersKey)).value_or(homeFolder);
    QSet<QString> set;
    for (const QString& part : raw.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        set.insert(part);
    return set;
}

void setFoldersExpanded(Defaults& defaults, const QStringList& paths, bool expanded)
{
    QSet<QString> set = expandedFolders(defaults);
    for (const QString& path : paths) {
        // Stored as the tree names the folder: "Lab / Core/" is "Lab/Core", nothing is "Sessions".
        QString folder = normalizedFolderPath(path);
        if (folder.isEmpty())
            folder = homeFolder;
        if (expanded)
            set.insert(folder);
        else
            set.remove(folder);
    }
    defaults.set(QLatin1String(expandedFoldersKey), joinSorted(set, QLatin1Char('\n')));
}

void setFolderExpanded(Defaults& defaults, const QString& path, bool expanded)
{
    setFoldersExpanded(defaults, {path}, expanded);
}

bool isWebPagesExpanded(const Defaults& defaults, const QUuid& sessionID)
{
    const QString raw = defaults.string(QLatin1String(expandedWebSessionsKey)).value_or(QString());
    return raw.contains(json::uuidText(sessionID));
}

void setWebPagesExpanded(Defaults& defaults, bool expanded, const QUuid& sessionID)
{
    const QString raw = defaults.string(QLatin1String(expandedWebSessionsKey)).value_or(QString());
    const QStringList parts = raw.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QSet<QString> set(parts.begin(), parts.end());
    if (expanded)
        set.insert(json::uuidText(sessionID));
    else
        set.remove(json::uuidText(sessionID));
    defaults.set(QLatin1String(expandedWebSessionsKey), joinSorted(set, QLatin1Char(',')));
}

bool flag(const Defaults& defaults, const char* key, bool fallback)
{
    const QString name = QLatin1String(key);
    return defaults.contains(name) ? defaults.boolean(name) : fallback;
}

QList<QUrl> parsedWebAddresses(const Session& session)
{
    QList<QUrl> urls;
    for (const QString& text : session.webAddresses) {
        if (auto url = parseWebAddress(text))
            urls.append(*url);
    }
    return urls;
}

bool listsWebPages(const Session& session)
{
    return session.webAddresses.size() > (session.proto == ConnProtocol::web ? 1 : 0);
}

QList<Session> selectedSessions(const QList<Session>& sessions, const QSet<QString>& ids)
{
    QSet<QUuid> wanted;
    for (const QString& id : ids) {
        if (auto uuid = sessionIDOf(id))
            wanted.insert(*uuid);
    }
    QList<Session> result;
    if (wanted.isEmpty())
        return result;
    for (const Session& session : sessions) {
        if (wanted.contains(session.id))
            result.append(session);
    }
    return result;
}

std::optional<QString> selectedFolder(const QSet<QString>& ids)
{
    for (const QString& id : ids) {
        if (id.startsWith(folderPrefix))
            return id.sliced(folderPrefix.size());
    }
    return std::nullopt;
}

std::optional<QString> targetFolder(const QList<Session>& sessions, const QSet<QString>& ids)
{
    if (auto folder = selectedFolder(ids))
        return folder;
    const QList<Session> selected = selectedSessions(sessions, ids);
    if (!selected.isEmpty())
        return normalizedFolderPath(selected.first().folder);
    return std::nullopt;
}

std::optional<WebPage> webPageForID(const QList<Session>& sessions, const QString& id)
{
    if (!id.startsWith(webPagePrefix))
        return std::nullopt;
    const QStringList pieces = id.sliced(webPagePrefix.size()).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(pieces[0]);
    bool ok = false;
    const int index = pieces[1].toInt(&ok);
    if (uuid.isNull() || !ok)
        return std::nullopt;
    for (const Session& session : sessions) {
        if (session.id != uuid)
            continue;
        const QList<QUrl> urls = parsedWebAddresses(session);
        if (index < 0 || index >= urls.size())
            return std::nullopt;
        return WebPage {session, urls[index]};
    }
    return std::nullopt;
}

QList<WebPage> selectedWebPages(const QList<Session>& sessions, const QSet<QString>& ids)
{
    QList<WebPage> pages;
    for (const QString& id : ids) {
        if (auto page = webPageForID(sessions, id))
            pages.append(*page);
    }
    return pages;
}

QList<Session> sessionsUnder(const QList<Session>& sessions, const QString& path)
{
    const QString below = path + QLatin1Char('/');
    QList<Session> result;
    for (const Session& session : sessions) {
        const QString folder = normalizedFolderPath(session.folder);
        if (folder == path || folder.startsWith(below))
            result.append(session);
    }
    return result;
}

QString filterQuery(const QString& search)
{
    const QString lower = search.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    while (begin < end && isSpaceOrTab(lower[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(lower[end - 1]))
        --end;
    return lower.sliced(begin, end - begin);
}

bool matchesFilter(const Session& session, const QString& query)
{
    if (session.name.toLower().contains(query) || session.host.toLower().contains(query))
        return true;
    for (const QString& address : session.webAddresses) {
        if (address.toLower().contains(query))
            return true;
    }
    return session.folder.toLower().contains(query) || session.username.toLower().contains(query);
}

QString matchCountTitle(qsizetype count)
{
    return countText("%n match(es)", count);
}

} // namespace sidebar
