#pragma once

#include "core/model/CommandItem.h"
#include "core/model/FolderedList.h"
#include "core/platform/SettingKeys.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class Defaults;

// The Commands panel's row identifiers, its group tree, the stored expansion of groups, the
// selection turned into commands and groups, the search, and the facts each row and preview shows.
// Pure functions over the saved commands (and the settings for expansion); main thread.
namespace commandrows {

// Row identifiers; they are also the drag payloads of commands and groups.
QString commandRowID(const QUuid& id); // "c:" + UUID
QString groupRowID(const QString& path); // "g:" + normalised path

// Line-feed separated group paths, shared by every panel of the process.
inline const QString& expandedGroupsKey = settingKeys::expandedCommandGroups.name;
// The group of commands whose group has no parts.
inline const QString generalGroup = QStringLiteral("General");
// The search results list at most this many rows; the header counts them all.
inline constexpr qsizetype searchRowLimit = 500;

// The group tree from the group list (CommandLibrary::allCommandGroups) and the commands. Commands
// without group parts are filed under "General", which is then listed for them.
FolderTree groupTree(const QList<CommandItem>& commands, const QStringList& groups);

QSet<QString> expandedGroups(const Defaults& defaults);
void setGroupExpanded(Defaults& defaults, const QString& path, bool expanded);

// Every identifier without its two-character kind prefix, in the set's order.
QStringList selectionIDPayloads(const QSet<QString>& ids);
// The commands named by "c:" identifiers, in list order, each once; malformed and stale ones are
// ignored.
QList<CommandItem> selectedCommands(const QList<CommandItem>& commands, const QSet<QString>& ids);
// The path of a selected group (any one when several are selected).
std::optional<QString> selectedGroup(const QSet<QString>& ids);
// Where a new command goes: the selected group, else the group of the first selected command as
// stored, else "General".
QString targetGroup(const QList<CommandItem>& commands, const QSet<QString>& ids);

// Which context menu a set of row identifiers gets: one group alone, one command, several
// commands (groups in a mixed set are ignored), or none (empty space, groups only).
enum class MenuChoice {
    none,
    group,
    command,
    commands
};
MenuChoice menuChoice(const QList<CommandItem>& commands, const QSet<QString>& ids);
// The copy Duplicate saves: a new id, and " copy" after a name that is not blank.
CommandItem duplicated(const CommandItem& command);
// A command "New Command…" hands to the editor: empty, in the group, Enter after the last line.
CommandItem newCommand(const QString& group);
// A typed group name as one path ("/" nests); empty when it has no parts.
QString normalisedGroupName(const QString& typed);
// Where renaming the group at `path` with the normalised name puts it: under the same parent.
QString renamedGroupPath(const QString& path, const QString& name);
// The path "Cisco/Switching" as menus and messages show it: "Cisco ▸ Switching".
QString groupMenuTitle(const QString& path);

// Search: name, text, then group as stored, each in lower case, against text::searchQuery.
bool matchesSearch(const CommandItem& command, const QString& query);
// The header of the results: "1 match", "0 matches", "600 matches".
QString matchCountTitle(qsizetype count);

// The kind mark at the start of a command row.
enum class CommandKind {
    singleLine, // "chevron.right"
    multiLine, // "text.alignleft"
    steps // "list.number"
};
// Played as steps: steps mode on and at least one step.
bool isStepsCommand(const CommandItem& command);
// The pieces of `text` between line feeds, empty ones included (steps commands too).
int lineCount(const CommandItem& command);
CommandKind commandKind(const CommandItem& command);
QString kindSymbol(CommandKind kind);
// The title comes from the content and is set in monospaced type.
bool hasBlankName(const CommandItem& command);
// The blanks a text command asks for; none for steps commands.
QStringList badgeBlankNames(const CommandItem& command);
// The placeholder badge's tooltip: "Asks for port, vlan when you run it".
QString templateBadgeHelp(const QStringList& names);
// The group count's tooltip: "1 command in this group and its subgroups", "0 commands …".
QString groupCountHelp(int count);

// The preview: the group path with " ▸ " between its levels, the text it types (or its steps),
// and the facts line.
QString groupPathText(const QString& group);
QString previewBody(const CommandItem& command);
struct PreviewFact
{
    QString symbol;
    QString text;
    bool operator==(const PreviewFact&) const = default;
};
QList<PreviewFact> previewFacts(const CommandItem& command, bool onBar);
inline const QString previewHint = QStringLiteral("Double-click to send \u00B7 right-click for more");

} // namespace commandrows
