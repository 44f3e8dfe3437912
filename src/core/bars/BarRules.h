#pragma once

#include "core/model/BarButton.h"
#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class ButtonBars;
class CommandLibrary;
class SessionLibrary;
class TabsAndWindows;

// What the button-bar views show and how they act on drops, without widgets. Main thread; every
// change goes through ButtonBars.
namespace bars {

// The bars a window shows: the bar its current tab's session asks for (the saved session's choice,
// else the tab's own copy's), alone and whatever its `visible`, when that bar exists; otherwise every
// visible bar in stored order. `tabSession` is the tab's copy of its session, none without a tab.
QList<CommandBar> barsToShow(const QList<CommandBar>& bars, const QList<Session>& savedSessions,
                             const Session* tabSession);
QList<CommandBar> barsToShow(const ButtonBars& bars, const SessionLibrary& sessions,
                             const TabsAndWindows& tabs, const QUuid& windowID);

// A dragged item naming a bar button or a saved command. Only the exact prefix and a 36-character
// UUID (either case) count; any other text names nothing.
struct DropItem
{
    enum class Kind {
        button,
        command
    };
    Kind kind = Kind::button;
    QUuid id;
};
std::optional<DropItem> parseDropItem(QStringView text);
// The drag text of a bar button: "barbtn:" and its upper-case UUID.
QString buttonDragText(const QUuid& buttonID);

// Drops on a bar (before none) or on one of its buttons: buttons move there, saved commands become
// linked buttons there. Texts are split at line breaks into items, taken in order. True when at
// least one item named a button or an existing command.
bool handleBarDrop(const QStringList& texts, const QUuid& barID, const std::optional<QUuid>& before,
                   ButtonBars& bars, const CommandLibrary& commands);

// The saved command a button is linked to, while it still exists.
std::optional<CommandItem> linkedCommand(const BarButton& button, const QList<CommandItem>& commands);

// The caption of a button: its trimmed label, else the linked command's title, else the first
// non-blank line of its text ("(empty command)" for none). `fromText` when the caption comes from a
// command text rather than a name; chips then use the monospaced font.
struct ChipTitle
{
    QString text;
    bool fromText = false;
    bool operator==(const ChipTitle&) const = default;
};
ChipTitle chipTitle(const BarButton& button, const std::optional<CommandItem>& linked);
// What a click sends: the linked command's text, else the button's own.
QString sentText(const BarButton& button, const std::optional<CommandItem>& linked);
QString chipTooltip(const BarButton& button, const std::optional<CommandItem>& linked);

// The colours a button may have, in menu order; the empty name is the plain look.
const QStringList& barColorNames();
// "Plain" for the empty name, else the name with its first letter in upper case.
QString colorLabel(const QString& name);

// A copy under a new id, its label (when it has one) followed by " copy".
BarButton duplicateButton(const BarButton& button);
// A new, empty button as the bar's "Add Button…" offers it.
BarButton newButton();

// The groups of the "Use a Saved Command…" menu: each group path (as allCommandGroups orders them)
// holding commands, titled with " ▸ " between its parts, with its commands in library order.
struct CommandMenuGroup
{
    QString title;
    QList<CommandItem> commands;
};
QList<CommandMenuGroup> savedCommandMenu(const CommandLibrary& commands);

// The bar's place among all bars, hidden ones included: "Move Bar Up" is off on the first,
// "Move Bar Down" on the last.
bool canMoveBar(const QList<CommandBar>& bars, const QUuid& barID, int offset);

} // namespace bars
