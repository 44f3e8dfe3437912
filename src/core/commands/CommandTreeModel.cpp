/*
 * Builds the rows of a command tree and keeps them in step with the command library, the saved
 * groups, the bar buttons and the search. New data enters through the setters. They either patch
 * the live rows in place or call update(), which builds a complete target tree and hands it to
 * syncTo() to change the live rows to match. The shortcuts depend on m_shape, which holds the ids
 * and groups of the last tree and is empty when they must not be used. Expansion goes the other
 * way round: it is written to Defaults and read back when Defaults reports the change.
 */
#include "core/commands/CommandTreeModel.h"

#include "core/commands/CommandRows.h"
#include "core/model/FolderRules.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/platform/Defaults.h"

#include <functional>
#include <optional>
#include <utility>

namespace {

// A fixed identifier keeps the section the same row from one keystroke to the next. Its prefix
// cannot collide with the "c:" and "g:" identifiers of the other rows.
const QString matchesID = QStringLiteral("section:matches");

} // namespace

// One row, used both in the live tree and in the target trees built to be compared with it.
// Everything but the identifier and the keep mark, which belong to the base, is payload.
struct CommandTreeModel::Node : RowTreeModel::Node
{
    RowKind kind = RowKind::group;
    QString title;
    // A group's full path, a command's group as stored, and empty for the matches section.
    QString path;
    // For a group, its commands including those of its subgroups; for the matches section, every
    // match, even those without a row. Command rows leave it at 0.
    int count = 0;
    // Command rows only.
    std::optional<CommandItem> command;
    bool onBar = false;
    // Set only by buildMatches(): in the tree the parent row already tells the group.
    bool showGroup = false;

    // A field left out here makes two rows that differ only in it count as equal, so a new payload
    // field belongs both here and in takePayload().
    bool samePayload(const RowTreeModel::Node& base) const override
    {
        const auto& other = static_cast<const Node&>(base);
        return kind == other.kind && title == other.title && path == other.path && count == other.count
            && onBar == other.onBar && showGroup == other.showGroup && command == other.command;
    }
    // Copies exactly the fields samePayload() compares, so that the two rows are equal afterwards.
    // The identifier is not copied.
    void takePayload(const RowTreeModel::Node& base) override
    {
        const auto& other = static_cast<const Node&>(base);
        kind = other.kind;
        title = other.title;
        path = other.path;
        count = other.count;
        command = other.command;
        onBar = other.onBar;
        showGroup = other.showGroup;
    }
    // Hides the base method only to return the derived type. The parent takes ownership; the
    // returned pointer lets the caller go on filling the child.
    Node* add(std::unique_ptr<Node> child)
    {
        return static_cast<Node*>(RowTreeModel::Node::add(std::move(child)));
    }
};

// The search data of one command. Entry i of m_searchCache belongs to m_commands[i], so the two
// must keep the same length and order.
struct CommandTreeModel::Searchable
{
    QString name;
    QString text;
    QString group;
    QString rowID;
    // False for a repeated command id (a damaged store), which gets no second row.
    bool first = true;
};

CommandTreeModel::CommandTreeModel(Defaults& defaults, QObject* parent)
    : RowTreeModel(parent)
    , m_defaults(defaults)
    , m_expanded(commandrows::expandedGroups(defaults))
{
    // The only place where m_expanded changes after construction. The setting is shared, so a
    // group opened through another model on the same Defaults arrives here as well.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key != commandrows::expandedGroupsKey)
            return;
        m_expanded = commandrows::expandedGroups(m_defaults);
        Q_EMIT expansionChanged();
    });
}

// Defined here because Node and Searchable are only declared in the header, and destroying the
// vector of Searchable needs the complete type.
CommandTreeModel::~CommandTreeModel() = default;

// Tries the cheapest way first: new row texts, then changes within the existing groups, then a
// full build. Both shortcuts need unchanged saved groups, and neither changes a row before it is
// sure to succeed, so falling through to the next way is always possible.
void CommandTreeModel::setLibrary(QList<CommandItem> commands, QStringList savedGroups)
{
    // The new commands go in first because the shortcuts read them from m_commands; the old list
    // is kept so that updateRowTexts() can tell which commands were edited.
    const QList<CommandItem> before = std::exchange(m_commands, std::move(commands));
    m_searchCacheValid = false;
    if (savedGroups == m_savedGroups && (updateRowTexts(before) || updateGroupsInPlace()))
        return;
    m_savedGroups = std::move(savedGroups);
    // Recomputed only on this path. The shortcuts return earlier because the group rows stay the
    // same, and so does this list.
    m_allGroups = CommandGroups(m_commands, m_savedGroups).allFolders();
    update();
}

// Works in three steps: checks that the live group rows equal those of the new tree, plans the
// commands of each group, then applies the plans. Every return of false comes before the first
// change to a row.
bool CommandTreeModel::updateGroupsInPlace()
{
    // Only over a tree built from a library without repeated ids (its shape was recorded).
    if (m_searching || m_shape.isEmpty() || !text::searchQuery(m_search).isEmpty())
        return false;
    // Filed under the groups as they are: when the groups stay, so do they.
    const FolderTree tree = commandrows::groupTree(m_commands, m_allGroups);

    // The live group rows, in tree order; they must be the groups of the new tree, in its order.
    std::vector<Node*> groups;
    // Walks the live groups depth first beside the new tree and collects them in `groups`,
    // stopping at the first difference.
    const std::function<bool(RowTreeModel::Node*, const QString&)> sameGroups
        = [&](RowTreeModel::Node* parent, const QString& path) {
              const auto found = tree.childrenByParent.constFind(path);
              const qsizetype wanted = found == tree.childrenByParent.cend() ? 0 : found->size();
              qsizetype k = 0;
              for (const auto& child : parent->children) {
                  auto* group = static_cast<Node*>(child.get());
                  // A group's subgroups come before its commands.
                  if (group->kind != RowKind::group)
                      break;
                  if (k >= wanted || group->path != found->at(k))
                      return false;
                  groups.push_back(group);
                  if (!sameGroups(group, group->path))
                      return false;
                  ++k;
              }
              // Catches groups that have no row yet: with live rows A and B and a new tree of A, B
              // and C, k ends at 2 while 3 are wanted.
              return k == wanted;
          };
    if (!sameGroups(nodeOf({}), QString()))
        return false;

    // What each group gets, worked out before anything changes. Every command must land in a
    // group row, and a group that loses its last command may have to go: built again then.
    struct Plan
    {
        // The live row, owned by the model. The pointer holds because the group rows themselves
        // stay.
        Node* group;
        QList<qsizetype> items;
        // The index of the first command among the children, which is also the number of
        // subgroups.
        size_t firstCommand = 0;
        // True when the group lists the same command ids in the same order, even if some of those
        // commands were edited.
        bool sameRows = true;
        // The group's current command rows by id, filled only when sameRows is false.
        QHash<QUuid, const Node*> present;
    };
    // Saved groups and their parents stay without commands; any other group that loses its last
    // one goes.
    QSet<QString> saved;
    // Adds each saved path with all its parents: "Cisco/Switching" gives "Cisco" and
    // "Cisco/Switching".
    for (const QString& entry : std::as_const(m_savedGroups)) {
        QString path;
        for (const QString& part : folderPathComponents(entry)) {
            path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
            saved.insert(path);
        }
    }
    std::vector<Plan> plans;
    plans.reserve(groups.size());
    qsizetype filed = 0;
    // Commands that join a group and commands that leave one: the same ones when nothing was added,
    // removed or repeated.
    QSet<QUuid> arrived;
    QSet<QUuid> left;
    for (Node* group : groups) {
        Plan plan {group, tree.itemsByFolder.value(group->path)};
        // The counts include subgroups, so a parent is empty only when everything below it is
        // empty too. A group that was empty before is no reason to build again.
        if (group->count > 0 && tree.countByFolder.value(group->path) == 0 && !saved.contains(group->path))
            return false;
        filed += plan.items.size();
        while (plan.firstCommand < group->children.size()
               && static_cast<Node*>(group->children[plan.firstCommand].get())->kind == RowKind::group)
            ++plan.firstCommand;
        const size_t rows = group->children.size() - plan.firstCommand;
        plan.sameRows = rows == size_t(plan.items.size());
        // Runs only while the ids agree; the size test before it keeps both indexes in range.
        for (qsizetype k = 0; plan.sameRows && k < plan.items.size(); ++k)
            plan.sameRows
                = static_cast<Node*>(group->children[plan.firstCommand + size_t(k)].get())->command->id
                == m_commands[plan.items[k]].id;
        if (!plan.sameRows) {
            plan.present.reserve(qsizetype(rows));
            for (size_t i = plan.firstCommand; i < group->children.size(); ++i) {
                const auto* row = static_cast<const Node*>(group->children[i].get());
                plan.present.insert(row->command->id, row);
            }
            QSet<QUuid> stayed;
            for (const qsizetype i : std::as_const(plan.items)) {
                const QUuid& id = m_commands[i].id;
                QSet<QUuid>& into = plan.present.contains(id) ? stayed : arrived;
                // An id met twice among the commands that stay, or twice among those that arrive
                // in any group, is a repeated id, which needs the full build.
                if (into.contains(id))
                    return false;
                into.insert(id);
            }
            for (auto it = plan.present.cbegin(); it != plan.present.cend(); ++it)
                if (!stayed.contains(it.key()))
                    left.insert(it.key());
        }
        plans.push_back(std::move(plan));
    }
    // Moving command x from group A to group B puts x in both sets, so they are equal. A new
    // command y is in `arrived` only and a deleted one in `left` only, and either leads to a full
    // build. The first test fails when a command is filed under a group without a row.
    if (filed != m_commands.size() || arrived != left)
        return false;

    // From here on rows change, and nothing may fail any more.
    for (const Plan& plan : plans) {
        Node* group = plan.group;
        const int count = tree.countByFolder.value(group->path);
        // Parents have plans of their own, so a move between subgroups corrects the count at every
        // level it touches.
        if (group->count != count) {
            group->count = count;
            const QModelIndex index = indexOf(group);
            Q_EMIT dataChanged(index, index);
        }
        if (plan.sameRows) {
            // Edited commands change their rows' data alone.
            for (qsizetype k = 0; k < plan.items.size(); ++k) {
                auto* row = static_cast<Node*>(group->children[plan.firstCommand + size_t(k)].get());
                const CommandItem& c = m_commands[plan.items[k]];
                if (*row->command == c)
                    continue;
                // The bar mark is left alone: it depends on the id, which is the same.
                row->title = c.title();
                row->path = c.group;
                row->command.emplace(c);
                const QModelIndex index = indexOf(row);
                Q_EMIT dataChanged(index, index);
            }
            continue;
        }
        // Subgroups and unchanged rows stand in for themselves; arrivals and edits are new rows.
        Node target;
        // Adds a placeholder that carries only an identifier and the keep mark, which spares
        // building a full row for something that has not changed.
        const auto standIn = [&target](const QString& id) {
            auto node = std::make_unique<Node>();
            node->id = id;
            node->keep = true;
            target.add(std::move(node));
        };
        // The subgroups must be in the target too, and first, because it describes all children of
        // the group and not only its commands.
        for (size_t i = 0; i < plan.firstCommand; ++i)
            standIn(group->children[i]->id);
        for (const qsizetype i : plan.items) {
            const CommandItem& c = m_commands[i];
            const Node* old = plan.present.value(c.id);
            // An edited command keeps its identifier but gets a full row, so that the new title
            // and content reach the live row.
            if (old && *old->command == c)
                standIn(old->id);
            else
                target.add(commandRow(c));
        }
        syncChildren(group, &target);
    }
    m_matchCount = 0;
    // Ids were checked above: the shape needs no second look.
    m_shape.clear();
    // The next edit is compared with this list, so it has to follow the new order and groups.
    m_shape.reserve(m_commands.size());
    for (const CommandItem& c : std::as_const(m_commands))
        m_shape.append({c.id, c.group});
    return true;
}

// The usual edit of a large library: one command saved with a new name or text.
bool CommandTreeModel::updateRowTexts(const QList<CommandItem>& before)
{
    // An empty shape means that a search is shown, an id is repeated or there are no commands.
    // Otherwise it has one entry for each command of the previous library, so equal sizes also
    // make before[i] valid below.
    if (m_searching || m_shape.isEmpty() || m_shape.size() != m_commands.size())
        return false;
    // All commands are checked before any row is touched. One changed group or one swapped pair is
    // enough to refuse.
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        if (m_commands[i].id != m_shape[i].first || m_commands[i].group != m_shape[i].second)
            return false;
    }
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        const CommandItem& c = m_commands[i];
        if (c == before[i])
            continue;
        auto* row = static_cast<Node*>(nodeForIdentifier(commandrows::commandRowID(c.id)));
        if (!row)
            continue;
        // The row's path needs no update, since the group was just found unchanged.
        row->command.emplace(c);
        row->title = c.title();
        const QModelIndex index = indexOf(row);
        Q_EMIT dataChanged(index, index);
    }
    return true;
}

// Remembers ids and groups in library order for the next setLibrary(). With a repeated id the
// shape stays empty, so both shortcuts refuse and every library change takes the full build.
void CommandTreeModel::recordShape()
{
    m_shape.clear();
    QSet<QUuid> ids;
    ids.reserve(m_commands.size());
    m_shape.reserve(m_commands.size());
    for (const CommandItem& c : m_commands) {
        // Repeated ids make rows depend on order in ways this shortcut does not follow.
        if (ids.contains(c.id)) {
            m_shape.clear();
            return;
        }
        ids.insert(c.id);
        m_shape.append({c.id, c.group});
    }
}

void CommandTreeModel::setCommands(QList<CommandItem> commands)
{
    setLibrary(std::move(commands), m_savedGroups);
}

void CommandTreeModel::setSavedGroups(QStringList savedGroups)
{
    if (savedGroups == m_savedGroups)
        return;
    setLibrary(m_commands, std::move(savedGroups));
}

// The bar mark is part of each command row's payload, so the rows are built again and compared, in
// the tree as well as in search results.
void CommandTreeModel::setCommandsOnBar(QSet<QUuid> ids)
{
    if (ids == m_onBar)
        return;
    m_onBar = std::move(ids);
    update();
}

void CommandTreeModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    // Kept as typed. The search cache stays valid, because it depends on the commands and not on
    // the query.
    m_search = search;
    update();
}

void CommandTreeModel::update()
{
    const bool searching = !text::searchQuery(m_search).isEmpty();
    // buildMatches() also sets m_matchCount, so the count is already the new one when syncTo()
    // changes the rows.
    std::unique_ptr<Node> target = searching ? buildMatches() : buildTree();
    if (!searching)
        m_matchCount = 0;
    syncTo(target.get());
    // While results are shown the group rows are gone, so there is nothing the shortcuts could
    // patch.
    if (searching)
        m_shape.clear();
    else
        recordShape();
    // Announced last, when the rows and the shape are in place, and only when the mode flips:
    // going from one query to another emits nothing here.
    if (searching != m_searching) {
        m_searching = searching;
        Q_EMIT searchingChanged();
    }
}

// Makes the full row of a command for the tree, used by both buildTree() and
// updateGroupsInPlace(). It takes the bar mark from m_onBar, so that set has to be current before
// rows are built.
std::unique_ptr<CommandTreeModel::Node> CommandTreeModel::commandRow(const CommandItem& c) const
{
    auto row = std::make_unique<Node>();
    row->kind = RowKind::command;
    row->id = commandrows::commandRowID(c.id);
    row->title = c.title();
    row->path = c.group;
    row->command.emplace(c);
    row->onBar = m_onBar.contains(c.id);
    return row;
}

std::unique_ptr<CommandTreeModel::Node> CommandTreeModel::buildTree() const
{
    auto root = std::make_unique<Node>();
    const FolderTree tree = commandrows::groupTree(m_commands, m_allGroups);
    // Shared by all groups, so a repeated id is also caught when its commands are in different
    // groups. The first one met depth first gets the row.
    QSet<QUuid> listed;
    listed.reserve(m_commands.size());
    std::function<void(Node*, const QString&)> addGroup = [&](Node* parent, const QString& path) {
        auto node = std::make_unique<Node>();
        node->kind = RowKind::group;
        node->id = commandrows::groupRowID(path);
        node->title = folderLeafName(path);
        node->path = path;
        node->count = tree.countByFolder.value(path);
        Node* group = parent->add(std::move(node));
        // Subgroups go in before commands; updateGroupsInPlace() relies on this order to find a
        // group's first command.
        for (const QString& child : tree.childrenByParent.value(path))
            addGroup(group, child);
        for (qsizetype i : tree.itemsByFolder.value(path)) {
            const CommandItem& c = m_commands[i];
            // A repeated id (a damaged store) would give two rows one identifier: only the first
            // command with it is listed.
            if (listed.contains(c.id))
                continue;
            listed.insert(c.id);
            group->add(commandRow(c));
        }
    };
    for (const QString& top : tree.childrenByParent.value(QString()))
        addGroup(root.get(), top);
    return root;
}

void CommandTreeModel::buildSearchCache()
{
    m_searchCache.assign(size_t(m_commands.size()), {});
    QSet<QUuid> seen;
    seen.reserve(m_commands.size());
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        const CommandItem& c = m_commands[i];
        Searchable& s = m_searchCache[size_t(i)];
        // Has to be read before the id is inserted, or no command would count as the first.
        s.first = !seen.contains(c.id);
        seen.insert(c.id);
        s.name = c.name.toLower();
        s.text = c.text.toLower();
        s.group = c.group.toLower();
        s.rowID = commandrows::commandRowID(c.id);
    }
    m_searchCacheValid = true;
}

std::unique_ptr<CommandTreeModel::Node> CommandTreeModel::buildMatches()
{
    // Filled by the first search after a library change and reused for later keystrokes;
    // setLibrary() marks it stale.
    if (!m_searchCacheValid)
        buildSearchCache();
    const QString query = text::searchQuery(m_search);
    auto root = std::make_unique<Node>();
    auto section = std::make_unique<Node>();
    section->kind = RowKind::matchesSection;
    section->id = matchesID;
    // The section is added even without matches, so that its header can say "0 matches". The
    // pointer is kept to set the title and count after the loop.
    Node* list = root->add(std::move(section));
    qsizetype matches = 0;
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        const Searchable& s = m_searchCache[size_t(i)];
        // The query has to occur within a single field; a match cannot run from the name into the
        // text.
        if (!s.first || !(s.name.contains(query) || s.text.contains(query) || s.group.contains(query)))
            continue;
        // Goes on counting past the limit instead of stopping: with 600 matches, 500 get a row and
        // the title still gives 600.
        if (++matches > commandrows::searchRowLimit)
            continue;
        const CommandItem& c = m_commands[i];
        auto row = std::make_unique<Node>();
        row->kind = RowKind::command;
        row->id = s.rowID;
        row->title = c.title();
        row->path = c.group;
        row->command.emplace(c);
        row->onBar = m_onBar.contains(c.id);
        row->showGroup = true;
        list->add(std::move(row));
    }
    list->title = commandrows::matchCountTitle(matches);
    list->count = int(matches);
    m_matchCount = matches;
    return root;
}

const CommandTreeModel::Node* CommandTreeModel::rowOf(const QModelIndex& index) const
{
    return static_cast<const Node*>(nodeOf(index));
}

CommandTreeModel::RowKind CommandTreeModel::kind(const QModelIndex& index) const
{
    return rowOf(index)->kind;
}

// Null for an invalid index, a group and the matches section. The pointer leads into the row
// itself, so it must not be kept across changes.
const CommandItem* CommandTreeModel::command(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const Node* node = rowOf(index);
    return node->command ? &*node->command : nullptr;
}

bool CommandTreeModel::isExpanded(const QModelIndex& index) const
{
    // The invalid index stands for the root, whose children are always shown.
    if (!index.isValid())
        return true;
    const Node* node = rowOf(index);
    switch (node->kind) {
    case RowKind::group:
        return m_expanded.contains(node->path);
    case RowKind::matchesSection:
        return true;
    case RowKind::command:
        return false;
    }
    return false;
}

// Does not touch m_expanded: the new state comes back through the Defaults::changed handler, which
// emits expansionChanged(). Collapsing the matches section gets past the comparison, as it counts
// as expanded, and is stopped by the kind test.
void CommandTreeModel::setExpanded(const QModelIndex& index, bool expanded)
{
    if (!index.isValid() || isExpanded(index) == expanded || rowOf(index)->kind != RowKind::group)
        return;
    commandrows::setGroupExpanded(m_defaults, rowOf(index)->path, expanded);
}

QVariant CommandTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = rowOf(index);
    // The roles about a command's content check this first, since group and section rows hold no
    // command to read.
    const bool isCommand = node->command.has_value();
    switch (role) {
    case Qt::DisplayRole:
        return node->title;
    case Qt::ToolTipRole:
        return node->kind == RowKind::group ? QVariant(commandrows::groupCountHelp(node->count)) : QVariant();
    case IdentifierRole:
        return node->id;
    case KindRole:
        return int(node->kind);
    case CommandIDRole:
        return isCommand ? QVariant(node->command->id) : QVariant();
    case GroupPathRole:
        // For commands this is the stored group, which can be empty although the row is listed
        // under "General".
        return node->path;
    case GroupLeafRole:
        return folderLeafName(node->path);
    case CountRole:
        return node->count;
    case LineCountRole:
        return isCommand ? QVariant(commandrows::lineCount(*node->command)) : QVariant();
    case CommandKindRole:
        return isCommand ? QVariant(int(commandrows::commandKind(*node->command))) : QVariant();
    case BlankNameRole:
        return isCommand && commandrows::hasBlankName(*node->command);
    case BlankNamesRole:
        return isCommand ? commandrows::badgeBlankNames(*node->command) : QStringList();
    case OnBarRole:
        return node->onBar;
    case ShowGroupRole:
        return node->showGroup;
    case ExpandedRole:
        return isExpanded(index);
    default:
        return {};
    }
}

Qt::ItemFlags CommandTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (rowOf(index)->kind) {
    case RowKind::matchesSection:
        // The header is no row of its own: selecting it names nothing.
        return Qt::ItemIsEnabled;
    // Qt::ItemNeverHasChildren tells views not to look for children or offer to expand the row.
    case RowKind::command:
        // Search results are dragged like the tree's rows but take no drops.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled
            | (m_searching ? Qt::NoItemFlags : Qt::ItemIsDropEnabled);
    case RowKind::group:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    return Qt::NoItemFlags;
}

QHash<int, QByteArray> CommandTreeModel::roleNames() const
{
    // Starts from Qt's own names so that the standard roles remain available. Delegates refer to
    // roles by these strings, so changing one breaks the delegates that use it.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(IdentifierRole, "identifier");
    names.insert(KindRole, "kind");
    names.insert(CommandIDRole, "commandID");
    names.insert(GroupPathRole, "groupPath");
    names.insert(GroupLeafRole, "groupLeaf");
    names.insert(CountRole, "count");
    names.insert(LineCountRole, "lineCount");
    names.insert(CommandKindRole, "commandKind");
    names.insert(BlankNameRole, "blankName");
    names.insert(BlankNamesRole, "blankNames");
    names.insert(OnBarRole, "onBar");
    names.insert(ShowGroupRole, "showGroup");
    names.insert(ExpandedRole, "expanded");
    return names;
}
