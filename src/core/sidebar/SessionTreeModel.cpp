/*
 * Builds the sidebar's rows from the session library: pinned groups above a folder tree, or one
 * list of matches while a search is set. Most changes build a target tree of Nodes, which syncTo
 * merges into the live rows; an edit of names or hosts alone can skip that and rewrite texts only.
 * Folders are filled when first opened, which m_builtFolders remembers. Expansion is written to
 * the settings and comes back through their change signal. Open, connected, selected and watched
 * states bypass the tree: they are collected in m_flags and announced per row.
 */
#include "core/sidebar/SessionTreeModel.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/JsonRead.h"
#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SidebarRows.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

const QString favoritesID = QStringLiteral("section:favorites");
const QString recentID = QStringLiteral("section:recent");
const QString matchesID = QStringLiteral("section:matches");
constexpr qsizetype recentLimit = 5;

} // namespace

// A field added here has to go into both samePayload and takePayload: left out of the first, a
// change to it goes unnoticed; left out of the second, the live row keeps the old value. The
// defaults describe a folder, so rows of other kinds set their own kind.
struct SessionTreeModel::Node : RowTreeModel::Node
{
    RowKind kind = RowKind::folder;
    QString title;
    QString detail;
    QString path;
    int count = 0;
    QUuid sessionID;
    ConnProtocol proto = ConnProtocol::ssh;
    QUrl url;
    // A folder with rows inside that are not built yet.
    bool unbuilt = false;

    bool samePayload(const RowTreeModel::Node& base) const override
    {
        const auto& other = static_cast<const Node&>(base);
        return kind == other.kind && title == other.title && detail == other.detail && path == other.path
            && count == other.count && sessionID == other.sessionID && proto == other.proto
            && url == other.url && unbuilt == other.unbuilt;
    }
    void takePayload(const RowTreeModel::Node& base) override
    {
        const auto& other = static_cast<const Node&>(base);
        kind = other.kind;
        title = other.title;
        detail = other.detail;
        path = other.path;
        count = other.count;
        sessionID = other.sessionID;
        proto = other.proto;
        url = other.url;
        unbuilt = other.unbuilt;
    }
    Node* add(std::unique_ptr<Node> child)
    {
        return static_cast<Node*>(RowTreeModel::Node::add(std::move(child)));
    }
    static const Node* of(const std::unique_ptr<RowTreeModel::Node>& row)
    {
        return static_cast<const Node*>(row.get());
    }
};

// One entry per session, at the same index as in the library's list, so the cache is usable only
// until that list changes. Name, host, addresses, folder and username are lower-cased for
// matching; detail and path keep their case for display.
struct SessionTreeModel::Filterable
{
    QString name;
    QString host;
    QStringList webAddresses;
    QString folder;
    QString username;
    qsizetype rank = 0;
    // The row's own texts, so that a keystroke builds rows without formatting anything.
    QString rowID;
    QString detail;
    QString path;
    // False for a repeated session id (a damaged store), which gets no second row.
    bool first = true;
};

SessionTreeModel::SessionTreeModel(Defaults& defaults, SessionLibrary& library, QObject* parent)
    : RowTreeModel(parent)
    , m_library(library)
    , m_defaults(defaults)
{
    connect(&m_library, &SessionLibrary::sessionsChanged, this, [this] {
        // Invalid before anything else: while a search is on, update() reads the cache by session
        // index, and old entries would no longer line up with the new list.
        m_filterCacheValid = false;
        if (!updateRowTexts())
            update();
        // Ready before the next keystroke: the name order costs more than a frame in a large library.
        if (!m_filterCacheValid && !m_cacheScheduled) {
            m_cacheScheduled = true;
            QTimer::singleShot(0, this, [this] {
                m_cacheScheduled = false;
                if (!m_filterCacheValid)
                    buildFilterCache();
            });
        }
    });
    connect(&m_library, &SessionLibrary::savedSessionFoldersChanged, this, [this] { update(); });
    connect(&m_library, &SessionLibrary::favoriteIDsChanged, this, [this] { update(true); });
    connect(&m_library, &SessionLibrary::recentIDsChanged, this, [this] { update(true); });
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == sidebar::showRecentKey)
            update(true);
        else if (key == sidebar::expandedFoldersKey || key == sidebar::expandedWebSessionsKey) {
            // The rows of a folder that opens are there before the views expand it.
            if (readExpansion())
                update();
            // Sent after update(), so that the views can expand rows that already exist. The two
            // group keys below need no rebuild, since their rows are in the tree whether open or
            // closed.
            Q_EMIT expansionChanged();
        } else if (key == sidebar::favoritesOpenKey || key == sidebar::recentOpenKey)
            Q_EMIT expansionChanged();
    });
    readExpansion();
    update();
}

SessionTreeModel::~SessionTreeModel() = default;

// Refreshes the cached expansion and returns true when a folder that is to be filled has a live
// row still marked unbuilt, so the caller must run update(). While a search is on there are no
// folder rows and it returns false; the next full build picks the folders up from m_builtFolders.
bool SessionTreeModel::readExpansion()
{
    m_expandedFolders = sidebar::expandedFolders(m_defaults);
    m_expandedWebSessions = m_defaults.string(sidebar::expandedWebSessionsKey).value_or(QString());
    // An open folder's rows are built, and so are those of the folders around it, so that it has a
    // row even while they are closed.
    bool opened = false;
    for (const QString& path : std::as_const(m_expandedFolders)) {
        // For "a/b/c" end goes 5, 3, 1, giving "a/b/c", "a/b" and "a". A folder already in the set
        // ends the walk, because those around it are in the set too.
        for (qsizetype end = path.size(); end > 0; end = path.lastIndexOf(QLatin1Char('/'), end - 1)) {
            const QString folder = path.left(end);
            if (m_builtFolders.contains(folder))
                break;
            m_builtFolders.insert(folder);
            const auto* row = static_cast<const Node*>(nodeForIdentifier(sidebar::folderRowID(folder)));
            opened = opened || (row && row->unbuilt);
        }
    }
    return opened;
}

void SessionTreeModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    update();
}

bool SessionTreeModel::isEmptyState() const
{
    return m_emptyState;
}

// Rebuilds the rows for the current search, or with pinnedOnly just the Favorites and Recent
// groups. m_filtering holds the mode of the previous run until the sync is done, so the steps
// before it can tell which rows are live.
void SessionTreeModel::update(bool pinnedOnly)
{
    const bool filtering = !sidebar::filterQuery(m_search).isEmpty();
    std::unique_ptr<Node> target;
    if (filtering) {
        // The results show no groups: favourites and recents change nothing there.
        if (pinnedOnly && m_filtering)
            return;
        target = buildMatches();
    } else {
        target = buildTree(pinnedOnly && !m_filtering);
    }
    // The sync emits row signals, and a view may answer one with fetchMore(); the flag makes that
    // wait instead of starting a second sync inside this one.
    m_updating = true;
    syncTo(target.get());
    m_updating = false;
    // Match rows replace the folder tree, so the text shortcut is off until the next full build. A
    // pinned-only run leaves the folders alone, and the recorded shape still holds.
    if (filtering)
        m_shapeValid = false;
    else if (!pinnedOnly)
        recordShape();

    // Taken from the library, not from the rows: a search without matches is not the empty state.
    const bool empty = m_library.sessions().isEmpty() && m_library.savedSessionFolders().isEmpty();
    if (filtering != m_filtering) {
        m_filtering = filtering;
        Q_EMIT filteringChanged();
    }
    if (empty != m_emptyState) {
        m_emptyState = empty;
        Q_EMIT emptyStateChanged();
    }
    if (m_fetchPending) {
        m_fetchPending = false;
        update();
    }
}

std::unique_ptr<SessionTreeModel::Node> SessionTreeModel::buildTree(bool pinnedOnly) const
{
    const QList<Session>& sessions = m_library.sessions();
    auto root = std::make_unique<Node>();

    QHash<QUuid, qsizetype> byID;
    byID.reserve(sessions.size());
    // The first session with a repeated id wins; addFolder uses the same index to leave the later
    // ones out.
    for (qsizetype i = 0; i < sessions.size(); ++i)
        if (!byID.contains(sessions[i].id))
            byID.insert(sessions[i].id, i);

    // The caller passes the row id, because one session can have a folder row and a pinned row at
    // once, and each needs its own identifier.
    auto sessionNode = [&](const Session& s, const QString& id, const QString& path) {
        auto node = std::make_unique<Node>();
        node->kind = RowKind::session;
        node->id = id;
        node->title = s.name;
        node->detail = addressLine(s);
        node->path = path;
        node->sessionID = s.id;
        node->proto = s.proto;
        return node;
    };
    auto folderOf = [](const Session& s) {
        const QString path = normalizedFolderPath(s.folder);
        return path.isEmpty() ? sidebar::homeFolder : path;
    };

    // Favorites, then the recents that are no favourites (at most five).
    QSet<QUuid> favorites;
    auto favoritesNode = std::make_unique<Node>();
    favoritesNode->kind = RowKind::favoritesSection;
    favoritesNode->id = favoritesID;
    favoritesNode->title = QStringLiteral("Favorites");
    for (const QUuid& id : m_library.favoriteIDs()) {
        if (favorites.contains(id))
            continue;
        favorites.insert(id);
        auto found = byID.constFind(id);
        if (found == byID.cend())
            continue;
        favoritesNode->add(
            sessionNode(sessions[*found], sidebar::favoriteRowID(id), folderOf(sessions[*found])));
    }
    if (!favoritesNode->children.empty())
        root->add(std::move(favoritesNode));

    if (setting(m_defaults, settingKeys::sidebarShowRecent)) {
        auto recentNode = std::make_unique<Node>();
        recentNode->kind = RowKind::recentSection;
        recentNode->id = recentID;
        recentNode->title = QStringLiteral("Recent");
        QSet<QUuid> seen;
        for (const QUuid& id : m_library.recentIDs()) {
            if (favorites.contains(id) || seen.contains(id))
                continue;
            auto found = byID.constFind(id);
            if (found == byID.cend())
                continue;
            seen.insert(id);
            recentNode->add(
                sessionNode(sessions[*found], sidebar::recentRowID(id), folderOf(sessions[*found])));
            // Counted in rows added, so skipped ids do not use up places: with seven recents of
            // which two are favourites, the other five all show.
            if (qsizetype(recentNode->children.size()) == recentLimit)
                break;
        }
        if (!recentNode->children.empty())
            root->add(std::move(recentNode));
    }

    if (pinnedOnly) {
        for (const auto& row : RowTreeModel::root()->children) {
            const Node* live = Node::of(row);
            if (live->kind != RowKind::folder)
                continue;
            auto stand = std::make_unique<Node>();
            stand->id = live->id;
            // Placeholders carry only an id and keep, so that the sync leaves the real row and its
            // contents as they are. They follow the groups, as the folders do in a full build.
            stand->keep = true;
            root->add(std::move(stand));
        }
        return root;
    }

    const FolderTree tree = sidebar::folderTree(sessions, m_library.allSessionFolders());
    // Adds a folder, then its subfolders, then its sessions, calling itself through the captured
    // reference. A folder gets a row once its parent is built, but contents only when it is in
    // m_builtFolders itself.
    std::function<void(Node*, const QString&)> addFolder = [&](Node* parent, const QString& path) {
        auto node = std::make_unique<Node>();
        node->kind = RowKind::folder;
        node->id = sidebar::folderRowID(path);
        node->title = folderLeafName(path);
        node->path = path;
        node->count = tree.countByFolder.value(path);
        Node* folder = parent->add(std::move(node));
        if (!m_builtFolders.contains(path)) {
            const auto children = tree.childrenByParent.constFind(path);
            const auto items = tree.itemsByFolder.constFind(path);
            // Set only when there is something to build, so that an empty folder shows nothing to
            // open. fetchMore() relies on it.
            folder->unbuilt = (children != tree.childrenByParent.cend() && !children->isEmpty())
                || (items != tree.itemsByFolder.cend() && !items->isEmpty());
            return;
        }
        for (const QString& child : tree.childrenByParent.value(path))
            addFolder(folder, child);
        for (qsizetype i : tree.itemsByFolder.value(path)) {
            const Session& s = sessions[i];
            // A repeated id (a damaged store) would give two rows the same identifier: only its
            // first session is listed.
            if (byID.value(s.id) != i)
                continue;
            Node* row = folder->add(sessionNode(s, sidebar::sessionRowID(s.id), path));
            if (!sidebar::listsWebPages(s))
                continue;
            const QList<QUrl> urls = sidebar::parsedWebAddresses(s);
            // The first address of a web session gets no page row: with three addresses, pages 1
            // and 2 are listed, whereas an SSH session that lists its three has 0, 1 and 2. The
            // row id takes k as it is, not the position among the page rows.
            for (int k = s.proto == ConnProtocol::web ? 1 : 0; k < urls.size(); ++k) {
                auto page = std::make_unique<Node>();
                page->kind = RowKind::webPage;
                page->id = sidebar::webPageRowID(s.id, k);
                page->title = webAddressDisplayText(urls[k]);
                page->detail = urls[k].toString();
                page->sessionID = s.id;
                page->proto = s.proto;
                page->url = urls[k];
                row->add(std::move(page));
            }
        }
    };
    for (const QString& top : tree.childrenByParent.value(QString()))
        addFolder(root.get(), top);
    return root;
}

void SessionTreeModel::buildFilterCache()
{
    const QList<Session>& sessions = m_library.sessions();
    m_filterCache.assign(sessions.size(), {});
    QList<qsizetype> order(sessions.size());
    std::iota(order.begin(), order.end(), 0);
    nameorder::stableSort(order, [&sessions](qsizetype i) -> const QString& { return sessions[i].name; });
    // Turns the sorted list of indices into a rank per session: names b, c, a give the order 2, 0,
    // 1 and so the ranks 1, 2, 0.
    for (qsizetype rank = 0; rank < order.size(); ++rank)
        m_filterCache[order[rank]].rank = rank;
    QSet<QUuid> seen;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Session& s = sessions[i];
        Filterable& f = m_filterCache[i];
        f.first = !seen.contains(s.id);
        seen.insert(s.id);
        f.rowID = sidebar::sessionRowID(s.id);
        f.detail = addressLine(s);
        f.path = normalizedFolderPath(s.folder);
        f.name = s.name.toLower();
        f.host = s.host.toLower();
        for (const QString& address : s.webAddresses)
            f.webAddresses.append(address.toLower());
        f.folder = s.folder.toLower();
        f.username = s.username.toLower();
    }
    m_filterCacheValid = true;
}

std::unique_ptr<SessionTreeModel::Node> SessionTreeModel::buildMatches()
{
    if (!m_filterCacheValid)
        buildFilterCache();
    const QList<Session>& sessions = m_library.sessions();
    const QString query = sidebar::filterQuery(m_search);

    // Matches in name order: the cached rank of each match.
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Filterable& f = m_filterCache[i];
        if (!f.first)
            continue;
        bool hit = f.name.contains(query) || f.host.contains(query);
        for (qsizetype k = 0; !hit && k < f.webAddresses.size(); ++k)
            hit = f.webAddresses[k].contains(query);
        hit = hit || f.folder.contains(query) || f.username.contains(query);
        if (hit)
            matches.emplace_back(f.rank, i);
    }
    // Ranks differ from session to session, so the pairs sort by rank alone and no names are
    // compared here.
    std::sort(matches.begin(), matches.end());

    auto root = std::make_unique<Node>();
    auto section = std::make_unique<Node>();
    section->kind = RowKind::matchesSection;
    section->id = matchesID;
    // The section is there even without a hit, so its title can report that.
    section->title = sidebar::matchCountTitle(qsizetype(matches.size()));
    Node* list = root->add(std::move(section));
    list->children.reserve(matches.size());
    for (const auto& [rank, i] : matches) {
        const Session& s = sessions[i];
        const Filterable& f = m_filterCache[i];
        auto node = std::make_unique<Node>();
        node->kind = RowKind::session;
        // The same identifier as the session's row in the folder tree, so applyFlags() finds it in
        // either mode.
        node->id = f.rowID;
        node->title = s.name;
        node->detail = f.detail;
        node->path = f.path;
        node->sessionID = s.id;
        node->proto = s.proto;
        list->add(std::move(node));
    }
    return root;
}

// The folder tree depends on each session's id, folder, protocol and web addresses, and on the
// saved folders; edits that keep all of these (a rename, a new host) change row texts only.
void SessionTreeModel::recordShape()
{
    const QList<Session>& sessions = m_library.sessions();
    m_shapeValid = false;
    m_shape.clear();
    m_shape.reserve(size_t(sessions.size()));
    QSet<QUuid> ids;
    ids.reserve(sessions.size());
    for (const Session& s : sessions) {
        // Repeated ids make rows depend on order in ways this shortcut does not follow.
        if (ids.contains(s.id)) {
            m_shape.clear();
            return;
        }
        ids.insert(s.id);
        // Kept in library order, since updateRowTexts() compares position by position and treats a
        // reordered list as a new shape.
        m_shape.push_back({s.id, s.folder, s.webAddresses, s.proto});
    }
    m_shapeFolders = m_library.savedSessionFolders();
    m_shapeValid = true;
}

// The shortcut for edits that leave the tree's structure alone. Returns false, with no row
// touched, when the caller has to run update() instead; returns true when the built rows carry the
// current texts. The comparison therefore finishes before the first refresh.
bool SessionTreeModel::updateRowTexts()
{
    const QList<Session>& sessions = m_library.sessions();
    if (m_filtering || !m_shapeValid || size_t(sessions.size()) != m_shape.size()
        || m_shapeFolders != m_library.savedSessionFolders())
        return false;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Session& s = sessions[i];
        const Shape& shape = m_shape[size_t(i)];
        if (s.id != shape.id || s.proto != shape.proto || s.folder != shape.folder
            || s.webAddresses != shape.webAddresses)
            return false;
    }

    auto refresh = [this](Node* node, const Session& s) {
        const QString detail = addressLine(s);
        if (node->title == s.name && node->detail == detail)
            return;
        node->title = s.name;
        node->detail = detail;
        const QModelIndex index = indexOf(node);
        Q_EMIT dataChanged(index, index);
    };
    QHash<QUuid, QList<Node*>> pinned;
    for (const auto& child : root()->children) {
        const Node* section = Node::of(child);
        if (section->kind != RowKind::favoritesSection && section->kind != RowKind::recentSection)
            continue;
        for (const auto& row : section->children)
            pinned[Node::of(row)->sessionID].append(static_cast<Node*>(row.get()));
    }
    for (const Session& s : sessions) {
        // Null while the session's folder is unbuilt; the row takes the current texts when it is
        // built.
        if (auto* row = static_cast<Node*>(nodeForIdentifier(sidebar::sessionRowID(s.id))))
            refresh(row, s);
        auto found = pinned.constFind(s.id);
        if (found != pinned.cend()) {
            for (Node* row : *found)
                refresh(row, s);
        }
    }
    return true;
}

// --- Tab and watch states

void SessionTreeModel::trackTabs(TabsAndWindows& tabs, const QUuid& windowID)
{
    if (m_tabs)
        disconnect(m_tabs, nullptr, this, nullptr);
    m_tabs = &tabs;
    m_windowID = windowID;
    // Runs again on each tabsChanged and goes through all tabs, so UniqueConnection is what keeps
    // a tab already followed from being connected twice. It works only with a member function as
    // the slot, not with a lambda.
    auto follow = [this] {
        for (const auto& tab : m_tabs->tabs())
            connect(tab.get(), &TerminalSession::statusChanged, this, &SessionTreeModel::scheduleFlags,
                    Qt::UniqueConnection);
        scheduleFlags();
    };
    connect(m_tabs, &TabsAndWindows::tabsChanged, this, follow);
    connect(m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &SessionTreeModel::scheduleFlags);
    follow();
    // Computes the flags at once. This also clears m_flagsScheduled, so the timer that follow()
    // has just started finds nothing to do.
    applyFlags();
}

void SessionTreeModel::setWatchedIDs(const QSet<QUuid>& ids)
{
    if (ids == m_watchedIDs)
        return;
    m_watchedIDs = ids;
    scheduleFlags();
}

// Gathers a burst of tab and status signals into one applyFlags() on a later pass of the event
// loop.
void SessionTreeModel::scheduleFlags()
{
    if (m_flagsScheduled)
        return;
    m_flagsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_flagsScheduled)
            applyFlags();
    });
}

// Takes a new snapshot of the tab and watch states, compares it with m_flags and announces the
// rows of the sessions that differ. No rows are added or removed.
void SessionTreeModel::applyFlags()
{
    m_flagsScheduled = false;
    Flags next;
    next.watched = m_watchedIDs;
    if (m_tabs) {
        for (const auto& tab : m_tabs->tabs()) {
            const QUuid id = tab->session().id;
            // Several tabs may show one session: it counts as open with any tab, and as live as
            // soon as one of them is connected.
            next.open.insert(id);
            if (tab->status().kind == TerminalSession::Status::Kind::connected)
                next.live.insert(id);
        }
        if (auto selected = m_tabs->selectedTab(m_windowID))
            next.active = selected->session().id;
    }

    // The sessions whose rows show something else now.
    QSet<QUuid> changed;
    // Collects only what is in a and not in b, hence the two calls per set: with live going from
    // A, B to B, C, the first adds C and the second A.
    auto differences = [&changed](const QSet<QUuid>& a, const QSet<QUuid>& b) {
        for (const QUuid& id : a)
            if (!b.contains(id))
                changed.insert(id);
    };
    differences(next.live, m_flags.live);
    differences(m_flags.live, next.live);
    differences(next.open, m_flags.open);
    differences(m_flags.open, next.open);
    differences(next.watched, m_flags.watched);
    differences(m_flags.watched, next.watched);
    if (next.active != m_flags.active) {
        // Both the row that gains the mark and the row that loses it. Without a selected tab one
        // of the ids is null, and it is removed below, as it names no session.
        changed.insert(next.active);
        changed.insert(m_flags.active);
    }
    changed.remove(QUuid());
    // Stored before the signals go out, because data() answers from m_flags while they are
    // delivered.
    m_flags = std::move(next);

    // The roles that data() derives from m_flags; a new one has to be added here, or views keep
    // showing its old value.
    static const QList<int> roles {ActiveRole, LiveRole, OpenNotConnectedRole, WatchedRole};
    for (const QUuid& id : std::as_const(changed)) {
        for (const QString& rowID :
             {sidebar::sessionRowID(id), sidebar::favoriteRowID(id), sidebar::recentRowID(id)}) {
            if (const Node* node = static_cast<const Node*>(nodeForIdentifier(rowID))) {
                const QModelIndex index = indexOf(node);
                Q_EMIT dataChanged(index, index, roles);
            }
        }
    }
}

const SessionTreeModel::Node* SessionTreeModel::rowOf(const QModelIndex& index) const
{
    return static_cast<const Node*>(nodeOf(index));
}

SessionTreeModel::RowKind SessionTreeModel::kind(const QModelIndex& index) const
{
    return rowOf(index)->kind;
}

bool SessionTreeModel::isExpanded(const QModelIndex& index) const
{
    if (!index.isValid())
        return true;
    const Node* node = rowOf(index);
    switch (node->kind) {
    case RowKind::favoritesSection:
        return setting(m_defaults, settingKeys::sidebarFavoritesOpen);
    case RowKind::recentSection:
        return setting(m_defaults, settingKeys::sidebarRecentOpen);
    case RowKind::matchesSection:
        return true;
    case RowKind::folder:
        return m_expandedFolders.contains(node->path);
    case RowKind::session:
        // m_expandedWebSessions is one string, searched for the id's text. A session without page
        // rows counts as closed whatever is stored.
        return !node->children.empty() && m_expandedWebSessions.contains(json::uuidText(node->sessionID));
    case RowKind::webPage:
        return false;
    }
    return false;
}

// Only writes the setting. The model's own state follows when Defaults reports the change and the
// handler in the constructor reads it back, so a click and a change made elsewhere take the same
// path.
void SessionTreeModel::setExpanded(const QModelIndex& index, bool expanded)
{
    if (!index.isValid() || isExpanded(index) == expanded)
        return;
    const Node* node = rowOf(index);
    switch (node->kind) {
    case RowKind::favoritesSection:
        m_defaults.set(sidebar::favoritesOpenKey, expanded);
        break;
    case RowKind::recentSection:
        m_defaults.set(sidebar::recentOpenKey, expanded);
        break;
    case RowKind::folder:
        sidebar::setFolderExpanded(m_defaults, node->path, expanded);
        break;
    case RowKind::session:
        // isExpanded() is false for a session without pages, so a request to open one gets past
        // the check above and has to be stopped here.
        if (!node->children.empty())
            sidebar::setWebPagesExpanded(m_defaults, expanded, node->sessionID);
        break;
    case RowKind::matchesSection:
    case RowKind::webPage:
        break;
    }
}

bool SessionTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    if (parent.column() != 0)
        return false;
    const Node* node = rowOf(parent);
    // An unbuilt folder claims children it does not have yet; without that a view would offer no
    // way to open it, and its rows would not be fetched.
    return !node->children.empty() || node->unbuilt;
}

bool SessionTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() == 0 && rowOf(parent)->unbuilt;
}

// Adds no rows itself: it marks the folder as built and lets update() produce its contents. The
// mark is set before the m_updating test, so a postponed run finds it too.
void SessionTreeModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    m_builtFolders.insert(rowOf(parent)->path);
    // Asked by a slot of the rows' own change signals: built once that change is done.
    if (m_updating) {
        m_fetchPending = true;
        return;
    }
    update();
}

QVariant SessionTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = rowOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return node->title;
    case Qt::ToolTipRole:
        switch (node->kind) {
        case RowKind::folder:
            return sidebar::folderHelp(node->path);
        case RowKind::webPage:
            return sidebar::webPageHelp(node->url);
        case RowKind::session: {
            // Looked up when asked: building every row's tooltip would slow large lists.
            const QList<Session>& sessions = m_library.sessions();
            auto found = std::find_if(sessions.cbegin(), sessions.cend(),
                                      [node](const Session& s) { return s.id == node->sessionID; });
            return found == sessions.cend() ? QVariant() : QVariant(sidebar::sessionTooltip(*found));
        }
        default:
            return {};
        }
    case IdentifierRole:
        return node->id;
    case KindRole:
        return int(node->kind);
    case SessionIDRole:
        return node->sessionID.isNull() ? QVariant() : QVariant(node->sessionID);
    case FolderPathRole:
        return node->path;
    case CountRole:
        return node->count;
    case DetailRole:
        return node->detail;
    case ProtocolRole:
        // Rows of other kinds hold the default protocol, which must not be reported as theirs.
        return node->kind == RowKind::session || node->kind == RowKind::webPage ? QVariant(int(node->proto))
                                                                                : QVariant();
    case UrlRole:
        return node->url.isEmpty() ? QVariant() : QVariant(node->url);
    case ExpandedRole:
        return isExpanded(index);
    case ActiveRole:
        // The kind test matters: folders have a null session id, which would equal a null active
        // id when no tab is selected, and web page rows carry the id of their session.
        return node->kind == RowKind::session && node->sessionID == m_flags.active;
    case LiveRole:
        return node->kind == RowKind::session && m_flags.live.contains(node->sessionID);
    case OpenNotConnectedRole:
        return node->kind == RowKind::session && m_flags.open.contains(node->sessionID)
            && !m_flags.live.contains(node->sessionID);
    case WatchedRole:
        return node->kind == RowKind::session && m_flags.watched.contains(node->sessionID);
    default:
        return {};
    }
}

Qt::ItemFlags SessionTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (rowOf(index)->kind) {
    case RowKind::favoritesSection:
    case RowKind::recentSection:
    case RowKind::matchesSection:
        // Group headers are not rows of their own: selecting them names nothing.
        return Qt::ItemIsEnabled;
    case RowKind::webPage:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    case RowKind::folder:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    case RowKind::session: {
        // Favorites and Recent rows are neither dragged nor dropped on; the filter results are
        // dragged only.
        const QModelIndex parent = index.parent();
        // webPage stands here for a missing parent: it matches neither test below, so such a row
        // falls through to the plain selectable case, like those of the pinned groups.
        const RowKind place = parent.isValid() ? rowOf(parent)->kind : RowKind::webPage;
        if (place == RowKind::folder)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        if (place == RowKind::matchesSection)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    }
    return Qt::NoItemFlags;
}

QHash<int, QByteArray> SessionTreeModel::roleNames() const
{
    // Starts from Qt's own names, so that display and toolTip stay usable by name in QML beside
    // the model's roles.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(IdentifierRole, "identifier");
    names.insert(KindRole, "kind");
    names.insert(SessionIDRole, "sessionID");
    names.insert(FolderPathRole, "folderPath");
    names.insert(CountRole, "count");
    names.insert(DetailRole, "detail");
    names.insert(ProtocolRole, "protocol");
    names.insert(UrlRole, "url");
    names.insert(ExpandedRole, "expanded");
    names.insert(ActiveRole, "active");
    names.insert(LiveRole, "live");
    names.insert(OpenNotConnectedRole, "openNotConnected");
    names.insert(WatchedRole, "watched");
    return names;
}
