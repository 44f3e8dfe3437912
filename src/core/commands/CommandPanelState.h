#pragma once

#include "core/model/CommandItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class CommandTreeModel;
class Defaults;

// What one Commands panel holds besides its rows: the selection (row identifiers of commands and
// groups, also of rows not listed at the moment) and what menus and buttons derive from it, and the
// expansion of groups, which every panel shares through the settings.
//
// One per panel, on the main thread; the settings and the panel's rows must outlive it. Nothing
// here is stored: a panel shown again starts with nothing selected.
class CommandPanelState : public QObject
{
    Q_OBJECT
public:
    CommandPanelState(Defaults& defaults, const CommandTreeModel& rows, QObject* parent = nullptr);
    ~CommandPanelState() override;

    const QSet<QString>& selection() const { return m_selection; }
    void setSelection(const QSet<QString>& selection);

    // The selected commands in library order; stale and malformed identifiers are ignored.
    QList<CommandItem> selectedCommands() const;
    // A selected group's path (any one when several are selected).
    std::optional<QString> selectedGroup() const;
    // Where "New Command…" puts its command.
    QString targetGroup() const;

    QSet<QString> expandedGroups() const;
    void setExpanded(const QString& path, bool expanded);
    // Expands the group and every group of `allGroups` inside it, at every depth.
    void expandAllInside(const QString& path, const QStringList& allGroups);

    // The group dialog: a new group (at the top level or under `path`) or the rename of `path`.
    struct GroupDialog
    {
        bool rename = false;
        std::optional<QString> path;
        bool operator==(const GroupDialog&) const = default;
    };
    const std::optional<GroupDialog>& groupDialog() const { return m_groupDialog; }
    const QString& groupNameText() const { return m_groupNameText; }
    void setGroupNameText(const QString& text) { m_groupNameText = text; }
    // The commands move into the group once it is created.
    const QSet<QUuid>& movingIntoNewGroup() const { return m_movingIntoNewGroup; }
    void openNewGroupDialog(const std::optional<QString>& parent, const QSet<QUuid>& moving);
    void openRenameDialog(const QString& path);
    // Dismissed without committing.
    void closeGroupDialog();
    // The group path the dialog's commit works on, and what it means for the caller: empty when the
    // typed name has no parts. For a rename `renamed` tells whether the group moves at all (not to
    // itself, nor inside itself).
    struct GroupCommit
    {
        QString path;
        bool renamed = false;
    };
    std::optional<GroupCommit> groupCommit() const;
    // After the library has made the group: expansion, selection, and the dialog closed.
    void finishGroupCommit(const GroupCommit& commit);
    QString groupDialogTitle() const;
    QString groupDialogMessage() const;
    QString groupDialogButton() const;

    // What a drop on the tree may do to the library (the panel hands in the library's operations).
    struct CommandMoves
    {
        // Every group path of the library (CommandLibrary::allCommandGroups).
        QStringList groups;
        std::function<void(const QSet<QUuid>& ids, const CommandItem& target, bool after)> moveCommands;
        std::function<void(const QSet<QUuid>& ids, const QString& path)> moveCommandsToGroup;
        std::function<void(const QString& from, const QString& to)> renameCommandGroup;
    };
    // The drops of dragged row ids ("c:UUID", "g:path"): on a command row (commands go before or
    // after it; false when no command came), on a group row (commands join it, groups nest in it;
    // the group opens), on the list's empty space (groups go to the top level). A dragged command
    // that is selected brings the whole selection; the selection stays as it was.
    bool dropOnCommand(const QStringList& items, const CommandItem& target, bool after,
                       const CommandMoves& moves) const;
    bool dropOnGroup(const QStringList& items, const QString& path, const CommandMoves& moves);
    bool dropOnTopLevel(const QStringList& items, const CommandMoves& moves) const;
    // The row ids a drag from the row carries: the row alone, or, when it is selected, every
    // selected group and then every selected command in library order.
    QStringList dragPayload(const QString& rowID) const;
    // The items of a dropped text: one id a line, blank lines and surrounding blanks left out.
    static QStringList droppedItems(const QString& text);

    // The outcome of the last import, or the failure of the last export, until the user dismisses it.
    const std::optional<QString>& importMessage() const { return m_importMessage; }
    void setImportMessage(const std::optional<QString>& message);
    // "Imported 1 command.", "Imported 12 commands.", or "Import failed: " and the reason.
    static QString importResultText(const std::expected<int, QString>& result);
    static QString exportFailureText(const QString& reason);

    // The group awaiting the delete confirmation.
    const std::optional<QString>& deletingGroup() const { return m_deletingGroup; }
    void askDeleteGroup(const std::optional<QString>& path);
    static QString deleteGroupTitle(const QString& path);
    static QString deleteGroupMessage(int commandCount);

Q_SIGNALS:
    void selectionChanged();
    // The group dialog, the delete confirmation or the import message opened or closed.
    void dialogsChanged();

private:
    // The commands the "c:" items name, each widened to the whole selection when it is selected;
    // malformed and stale ids are left out.
    QSet<QUuid> draggedCommands(const QStringList& items) const;

    Defaults& m_defaults;
    const CommandTreeModel& m_rows;
    QSet<QString> m_selection;
    std::optional<GroupDialog> m_groupDialog;
    QString m_groupNameText;
    QSet<QUuid> m_movingIntoNewGroup;
    std::optional<QString> m_deletingGroup;
    std::optional<QString> m_importMessage;
};
