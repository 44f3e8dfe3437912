#pragma once

#include "core/model/CommandItem.h"
#include "core/model/RowTreeModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>

class Defaults;

// The rows of one Commands panel: the group tree (groups in name order, each with its subgroups and
// then its commands in library order), or, while a search is typed, one section of the first 500
// matching commands in library order.
//
// A main-thread model over copies of the command library that its owner assigns whenever the
// library or the button bars change (the library lives above this layer); the settings must
// outlive it. Every assignment and every keystroke is applied as precise inserts, removals, moves
// and data changes matched by row identifier (commandrows::commandRowID, groupRowID). The
// expansion of groups is kept in the shared `expandedCommandGroups` setting.
class CommandTreeModel : public RowTreeModel
{
    Q_OBJECT
public:
    enum Column {
        titleColumn,
        columnCount_
    };
    enum class RowKind {
        group,
        command,
        matchesSection
    };
    enum Role {
        IdentifierRole = Qt::UserRole + 1, // QString: "c:…", "g:…"
        KindRole, // int: RowKind
        CommandIDRole, // QUuid: command rows
        GroupPathRole, // QString: a group's full path; a command's group as stored
        GroupLeafRole, // QString: the last part of the group path
        CountRole, // int: commands in a group and below it
        LineCountRole, // int: command rows
        CommandKindRole, // int: commandrows::CommandKind
        BlankNameRole, // bool: the title comes from the content (monospaced)
        BlankNamesRole, // QStringList: the blanks the placeholder badge names
        OnBarRole, // bool: a button bar has a button for the command
        ShowGroupRole, // bool: the row names its group (search results)
        ExpandedRole // bool: group rows
    };

    explicit CommandTreeModel(Defaults& defaults, QObject* parent = nullptr);
    ~CommandTreeModel() override;

    // The library as it is now.
    const QList<CommandItem>& commands() const { return m_commands; }
    void setLibrary(QList<CommandItem> commands, QStringList savedGroups);
    void setCommands(QList<CommandItem> commands);
    void setSavedGroups(QStringList savedGroups);
    // The commands that have a button on a button bar.
    void setCommandsOnBar(QSet<QUuid> ids);

    // The search as typed; the results replace the tree while its trimmed form is not empty.
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    bool isSearching() const { return m_searching; }
    // All matches of the search, also those beyond the rows listed.
    qsizetype matchCount() const { return m_matchCount; }

    RowKind kind(const QModelIndex& index) const;
    // The command of a command row, else null; valid until the next change of the model.
    const CommandItem* command(const QModelIndex& index) const;
    bool isExpanded(const QModelIndex& index) const override;
    // Stores the expansion of a group; other rows are left alone.
    void setExpanded(const QModelIndex& index, bool expanded) override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void searchingChanged();

private:
    struct Node;
    struct Searchable;

    void update();
    // Applies an edit that keeps every command's id and group and the saved groups: only row texts
    // change. False when the rows must be built again.
    bool updateRowTexts(const QList<CommandItem>& before);
    // Applies a change that keeps every group row (commands moved between or within groups, or
    // edited): only the groups whose commands changed are synced. False when the group rows change.
    bool updateGroupsInPlace();
    void recordShape();
    std::unique_ptr<Node> buildTree() const;
    std::unique_ptr<Node> commandRow(const CommandItem& c) const;
    std::unique_ptr<Node> buildMatches();
    void buildSearchCache();
    const Node* rowOf(const QModelIndex& index) const;

    Defaults& m_defaults;
    QList<CommandItem> m_commands;
    QStringList m_savedGroups;
    QStringList m_allGroups;
    // The ids and groups the tree was last built from (empty when it must be built again).
    QList<std::pair<QUuid, QString>> m_shape;
    QSet<QUuid> m_onBar;
    QString m_search;
    bool m_searching = false;
    qsizetype m_matchCount = 0;
    QSet<QString> m_expanded;
    // Per command: the lower-cased searched fields, so that a keystroke costs substring tests only.
    std::vector<Searchable> m_searchCache;
    bool m_searchCacheValid = false;
};
