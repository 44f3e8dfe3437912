#pragma once

#include "core/model/FolderedList.h"
#include "core/model/Session.h"
#include "core/platform/SettingKeys.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

class Defaults;

// The session sidebar's row identifiers, its folder tree, the stored expansion of folders and
// web-page groups, and the operations that turn a selection of rows into sessions, a folder or web
// pages. Pure functions over the saved sessions (and the settings for expansion); main thread.
namespace sidebar {

// Row identifiers. The same session can be listed several times, each row with its own identifier.
QString sessionRowID(const QUuid& id); // "s:" + UUID: the folder tree and the filter results
QString favoriteRowID(const QUuid& id); // "fav:" + UUID
QString recentRowID(const QUuid& id); // "rec:" + UUID
QString folderRowID(const QString& path); // "f:" + normalised path
QString webPageRowID(const QUuid& id, int index); // "w:" + UUID + "|" + index among the parsed pages

// Settings shared by every sidebar of the process.
inline const QString& expandedFoldersKey = settingKeys::expandedSessionFolders.name;
inline const QString& expandedWebSessionsKey = settingKeys::expandedWebSessions.name;
inline const QString& favoritesOpenKey = settingKeys::sidebarFavoritesOpen.name;
inline const QString& recentOpenKey = settingKeys::sidebarRecentOpen.name;
inline const QString& showRecentKey = settingKeys::sidebarShowRecent.name;
// One-line session rows (true, the default) or rows with the address on a second line.
inline const QString& compactSessionsKey = settingKeys::compactSessions.name;
// The folder of sessions whose folder path has no parts.
inline const QString homeFolder = QStringLiteral("Sessions");

// Builds the tree from the folder list (SessionLibrary::allSessionFolders) and the sessions. Sessions
// without folder parts are filed under "Sessions", and that folder is always listed for them.
FolderTree folderTree(const QList<Session>& sessions, QStringList folders);

// Expansion of folders: the setting holds the expanded paths, one per line ("Sessions" when absent).
QSet<QString> expandedFolders(const Defaults& defaults);
void setFolderExpanded(Defaults& defaults, const QString& path, bool expanded);
void setFoldersExpanded(Defaults& defaults, const QStringList& paths, bool expanded);
// Expansion of a session's web-page group: the setting holds the expanded session UUIDs, ",".
bool isWebPagesExpanded(const Defaults& defaults, const QUuid& sessionID);
void setWebPagesExpanded(Defaults& defaults, bool expanded, const QUuid& sessionID);

// The session's web addresses that parse, in order (their index is the row's page index).
QList<QUrl> parsedWebAddresses(const Session& session);
// Whether a tree row of the session carries a group of further web pages: a web session with more
// than one raw address, any other session with at least one.
bool listsWebPages(const Session& session);

// The saved sessions named by "s:", "fav:" and "rec:" identifiers, in the order of the list, each
// once.
QList<Session> selectedSessions(const QList<Session>& sessions, const QSet<QString>& ids);
// The path of a selected folder row (any one when several are selected).
std::optional<QString> selectedFolder(const QSet<QString>& ids);
// Where "new" actions put their result: the selected folder, else the folder of the first selected
// session (possibly empty), else none.
std::optional<QString> targetFolder(const QList<Session>& sessions, const QSet<QString>& ids);

struct WebPage
{
    Session session;
    QUrl url;
};
std::optional<WebPage> webPageForID(const QList<Session>& sessions, const QString& id);
QList<WebPage> selectedWebPages(const QList<Session>& sessions, const QSet<QString>& ids);

// The sessions in the folder and all folders below it, in list order ("Lab2" is not under "Lab").
QList<Session> sessionsUnder(const QList<Session>& sessions, const QString& path);

// Filter: the query is the text in lower case, trimmed of spaces and tabs; empty shows the tree.
QString filterQuery(const QString& search);
// Name, host, each web address, the folder as stored, then the user name.
bool matchesFilter(const Session& session, const QString& query);
// The section title of the filter results: "1 match", "0 matches", "7 matches".
QString matchCountTitle(qsizetype count);

// A folder path as rows and titles show it: "Customers ▸ Acme".
QString shownFolderPath(const QString& path);

// Texts of the rows: the session tooltip (name; protocol · address; the ciphers of SSH sessions
// that do not use OpenSSH's defaults; the notes; how to open it), the help of a folder row and of
// its count, of a web-page row, and the session count of the bottom bar.
QString sessionTooltip(const Session& session);
QString folderHelp(const QString& path);
QString folderCountHelp(int count);
QString webPageHelp(const QUrl& address);
QString sessionCountText(qsizetype count);

// Drag and drop: each dragged row travels as its identifier ("s:" + UUID, "f:" + path), one per
// line of plain text.
QString dragText(const QStringList& rowIDs);
QStringList droppedStrings(const QString& text);
// The session of an "s:" string, its UUID read in any case; none for anything else.
std::optional<QUuid> draggedSessionID(const QString& string);

} // namespace sidebar
