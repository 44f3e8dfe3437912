/*
 * Turns rows of the session list into text identifiers and back again, and supplies the folder
 * tree, filter, tooltip and drag texts around them. A row identifier is a short prefix plus a UUID
 * or folder path; the selection functions match the prefix, parse the rest and look the result up
 * in the session list passed in, so an identifier whose session is gone yields nothing. No state
 * is kept here: expansion is read from the settings and written back on each change. Filtering
 * takes two steps, since matchesFilter expects a query already prepared by filterQuery.
 */
#include "core/sidebar/SidebarRows.h"

#include "core/model/FolderRules.h"
#include "core/model/JsonRead.h"
#include "core/model/NameOrder.h"
#include "core/model/RowIDText.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/platform/CountText.h"
#include "core/platform/Defaults.h"
#include "core/platform/StoredSet.h"

#include <algorithm>

namespace sidebar {

namespace {

// No prefix is the beginning of another ("f:" and "fav:" differ at the second character), so a
// startsWith test can match at most one of them, in whatever order they are tried. Keep this true
// when adding a row kind.
const QString sessionPrefix = QStringLiteral("s:");
const QString favoritePrefix = QStringLiteral("fav:");
const QString recentPrefix = QStringLiteral("rec:");
const QString folderPrefix = QStringLiteral("f:");
const QString webPagePrefix = QStringLiteral("w:");

// Accepts the three prefixes that stand for a session row. Folder and web-page identifiers match
// none, so the rest stays empty and the result is none, as it is for a bare prefix or text that
// does not parse as a UUID.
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

} // namespace

QString sessionRowID(const QUuid& id)
{
    return prefixedUuidText(sessionPrefix, id);
}

QString favoriteRowID(const QUuid& id)
{
    return prefixedUuidText(favoritePrefix, id);
}

QString recentRowID(const QUuid& id)
{
    return prefixedUuidText(recentPrefix, id);
}

QString folderRowID(const QString& path)
{
    return folderPrefix + path;
}

// The index counts the addresses that parse, not the raw list, because webPageForID looks it up in
// parsedWebAddresses.
QString webPageRowID(const QUuid& id, int index)
{
    return webPagePrefix + json::uuidText(id) + QLatin1Char('|') + QString::number(index);
}

FolderTree folderTree(const QList<Session>& sessions, QStringList folders)
{
    return SessionFolders::tree(sessions, std::move(folders), homeFolder);
}

QSet<QString> expandedFolders(const Defaults& defaults)
{
    return readStoredSet(defaults, expandedFoldersKey, QLatin1Char('\n'), homeFolder);
}

// Reads the stored set once, applies all the paths and writes it once, so expanding a whole
// subtree costs a single settings write.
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
    writeStoredSet(defaults, expandedFoldersKey, set, QLatin1Char('\n'));
}

void setFolderExpanded(Defaults& defaults, const QString& path, bool expanded)
{
    setFoldersExpanded(defaults, {path}, expanded);
}

// Searches the raw setting without splitting it. This works because the entries are UUID texts
// joined by commas, so a match cannot span two entries. The search is case-sensitive and relies on
// setWebPagesExpanded writing the same json::uuidText form.
bool isWebPagesExpanded(const Defaults& defaults, const QUuid& sessionID)
{
    const QString raw = defaults.string(expandedWebSessionsKey).value_or(QString());
    return raw.contains(json::uuidText(sessionID));
}

void setWebPagesExpanded(Defaults& defaults, bool expanded, const QUuid& sessionID)
{
    QSet<QString> set = readStoredSet(defaults, expandedWebSessionsKey, QLatin1Char(','));
    if (expanded)
        set.insert(json::uuidText(sessionID));
    else
        set.remove(json::uuidText(sessionID));
    writeStoredSet(defaults, expandedWebSessionsKey, set, QLatin1Char(','));
}

// Addresses that fail to parse leave no gap: if the second of three is unreadable, the third gets
// index 1.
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
    // With one address, a web session gives 1 > 1, so no group, while an SSH session gives 1 > 0
    // and has one.
    return session.webAddresses.size() > (session.proto == ConnProtocol::web ? 1 : 0);
}

QList<Session> selectedSessions(const QList<Session>& sessions, const QSet<QString>& ids)
{
    // Gathering the UUIDs in a set first merges the rows of one session, such as its tree row and
    // its favorite row, and leaves the order to the session list rather than to the unordered
    // identifiers.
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

// A folder row wins over any selected sessions. A result holding an empty string means a session
// without a folder, which differs from no result at all.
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
    // UUID text contains no "|", so a well-formed identifier splits into exactly two pieces.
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
        // The index comes from text and the session's addresses may have changed since the row was
        // made, so it is checked against the current list before use.
        if (index < 0 || index >= urls.size())
            return std::nullopt;
        return WebPage {session, urls[index]};
    }
    return std::nullopt;
}

// The pages come in the iteration order of the set, which is unspecified; callers cannot rely on
// it.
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
    // The path is compared as given, so it must already be normalized: "Lab/" would search for
    // "Lab//" and find nothing below it. The added slash keeps sibling folders with a longer name
    // out.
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
    return text::searchQuery(search);
}

// Only the session's fields are lowered here, so a query with capitals would never match. An empty
// query matches every session.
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

QString shownFolderPath(const QString& path)
{
    // QString::replace edits in place, hence the copy of the constant argument.
    QString shown = path;
    return shown.replace(QLatin1Char('/'), QStringLiteral(" \u25B8 "));
}

QString sessionTooltip(const Session& session)
{
    QStringList lines {session.name,
                       displayName(session.proto) + QStringLiteral(" \u00B7 ") + addressLine(session)};
    // The algorithm choice is shown only for protocols that use SSH; for others the mode is
    // ignored, whatever it holds.
    if (usesSSH(session.proto)) {
        switch (session.algorithms.mode) {
        case AlgorithmMode::openSSHDefault:
            break;
        case AlgorithmMode::allSupported:
            lines.append(QStringLiteral("Ciphers: All supported, including legacy"));
            break;
        case AlgorithmMode::custom:
            lines.append(QStringLiteral("Ciphers: Custom"));
            break;
        }
    }
    if (!session.notes.isEmpty())
        lines.append(session.notes);
    lines.append(isExternalApp(session.proto)
                     ? QStringLiteral("Double-click to open \u00B7 right-click for more")
                     : QStringLiteral("Double-click to connect \u00B7 right-click for more"));
    return lines.join(QLatin1Char('\n'));
}

QString folderHelp(const QString& path)
{
    return QStringLiteral("Folder \u201C") + folderLeafName(path)
        + QStringLiteral("\u201D \u2014 double-click to open or close \u00B7 drag sessions here to move them "
                         "\u00B7 right-click for more");
}

QString folderCountHelp(int count)
{
    return countText("%n session(s)", count) + QStringLiteral(" in this folder and its subfolders");
}

QString webPageHelp(const QUrl& address)
{
    return address.toString() + QStringLiteral("\nDouble-click to open");
}

QString sessionCountText(qsizetype count)
{
    return countText("%n session(s)", count);
}

QString dragText(const QStringList& rowIDs)
{
    return rowIDs.join(QLatin1Char('\n'));
}

// Reverses dragText and tolerates text from elsewhere: trimming removes the carriage return of
// Windows line ends, and blank lines are dropped. "s:A\r\n\r\nf:Lab" gives "s:A" and "f:Lab".
QStringList droppedStrings(const QString& text)
{
    QStringList strings;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty())
            strings.append(line.toString());
    }
    return strings;
}

// Narrower than sessionIDOf: favorite and recent identifiers give none here, as do folder rows, so
// a caller can try each dropped string in turn.
std::optional<QUuid> draggedSessionID(const QString& string)
{
    if (!string.startsWith(sessionPrefix))
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(QStringView(string).sliced(sessionPrefix.size()));
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

} // namespace sidebar
