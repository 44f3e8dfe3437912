#pragma once

#include "core/model/RowTreeModel.h"
#include "core/model/SessionOptions.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <vector>

class SessionLibrary;
class Defaults;
class TabsAndWindows;

// The rows of one session sidebar: the Favorites and Recent groups followed by the folder tree
// (folders, their sessions, the further web pages of a session), or, while a filter is typed, one
// section of matching sessions sorted by name.
//
// The rows inside a folder are built when the folder first opens (or a view asks for them with
// fetchMore()), not before: a large library starts with its closed folders as single rows. Once built,
// a folder's rows stay for the model's life.
//
// A main-thread model over the session library and the shared sidebar settings, which must outlive it. Every
// change of the sessions, saved folders, favourites, recents or the filter is applied as precise
// inserts, removals, moves and data changes of the rows, matched by their row identifier (see
// sidebar::sessionRowID and the others). The expansion of folders, groups and web-page groups is
// kept in the settings; views read it through ExpandedRole and write it with setExpanded().
class SessionTreeModel : public RowTreeModel
{
    Q_OBJECT
public:
    enum Column {
        nameColumn,
        columnCount_
    };
    enum class RowKind {
        favoritesSection,
        recentSection,
        matchesSection,
        folder,
        session,
        webPage
    };
    enum Role {
        IdentifierRole = Qt::UserRole + 1, // QString: the row identifier ("s:…", "f:…", …)
        KindRole, // int: RowKind
        SessionIDRole, // QUuid: session rows and web-page rows
        FolderPathRole, // QString: folder rows; the session's folder for session rows
        CountRole, // int: sessions in a folder and below it
        DetailRole, // QString: the address line of a session, the page address of a web-page row
        ProtocolRole, // int: ConnProtocol of session rows
        UrlRole, // QUrl: web-page rows
        ExpandedRole, // bool: rows with children
        // bool, session rows: this window's selected tab shows the session; a tab of it is
        // connected; a tab of it is open and none connected; up/down monitoring watches it.
        ActiveRole,
        LiveRole,
        OpenNotConnectedRole,
        WatchedRole
    };

    SessionTreeModel(Defaults& defaults, SessionLibrary& library, QObject* parent = nullptr);
    ~SessionTreeModel() override;

    // The filter text as typed; the results replace the tree while its trimmed form is not empty.
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    bool isFiltering() const { return m_filtering; }
    // Nothing is saved: no sessions and no saved folders.
    bool isEmptyState() const;

    RowKind kind(const QModelIndex& index) const;
    bool isExpanded(const QModelIndex& index) const override;
    // Stores the expansion of a folder, group or web-page group; other rows are left alone.
    void setExpanded(const QModelIndex& index, bool expanded) override;

    // The tabs whose states the rows show, for the window that shows this list. Status, tab and
    // selection changes are gathered and applied once per turn of the event loop, as data changes
    // of the rows concerned only.
    void trackTabs(TabsAndWindows& tabs, const QUuid& windowID);
    // The sessions that up/down monitoring watches.
    void setWatchedIDs(const QSet<QUuid>& ids);

    // A folder whose rows are not built yet has children all the same; fetching builds them.
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void filteringChanged();
    void emptyStateChanged();

private:
    struct Node;
    struct Filterable;
    struct Flags
    {
        QUuid active;
        QSet<QUuid> live;
        QSet<QUuid> open;
        QSet<QUuid> watched;
    };

    void scheduleFlags();
    void applyFlags();

    // Rebuilds the rows; pinnedOnly when only the favourites or recents changed.
    void update(bool pinnedOnly = false);
    std::unique_ptr<Node> buildTree(bool pinnedOnly) const;
    std::unique_ptr<Node> buildMatches();
    void buildFilterCache();
    void recordShape();
    // Applies an edit that changes row texts only; false when the rows must be built again.
    bool updateRowTexts();
    // Reads the stored expansion; true when a folder shown without its rows has opened.
    bool readExpansion();
    const Node* rowOf(const QModelIndex& index) const;

    SessionLibrary& m_library;
    Defaults& m_defaults;
    QString m_search;
    bool m_filtering = false;
    bool m_emptyState = false;
    // Per session: the lower-cased searched fields and the rank in name order; rebuilt when the
    // sessions change, so that a keystroke costs substring tests only.
    std::vector<Filterable> m_filterCache;
    bool m_filterCacheValid = false;
    bool m_cacheScheduled = false;
    // What the folder tree was last built from.
    struct Shape
    {
        QUuid id;
        QString folder;
        QStringList webAddresses;
        ConnProtocol proto = ConnProtocol::ssh;
    };
    std::vector<Shape> m_shape;
    QStringList m_shapeFolders;
    bool m_shapeValid = false;
    // The stored expansion, read again when its setting changes.
    QSet<QString> m_expandedFolders;
    QString m_expandedWebSessions;
    // The folders whose rows are built: every folder opened or fetched since the model was made.
    QSet<QString> m_builtFolders;
    bool m_updating = false;
    bool m_fetchPending = false;
    // The states the rows show, and what they are computed from.
    Flags m_flags;
    QSet<QUuid> m_watchedIDs;
    TabsAndWindows* m_tabs = nullptr;
    QUuid m_windowID;
    bool m_flagsScheduled = false;
};
