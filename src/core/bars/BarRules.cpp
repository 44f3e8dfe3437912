/*
 * Rules behind the command bars: which bars a window shows, what a drop onto a bar does, and what
 * a button's chip displays and sends. The functions keep no state of their own; they work on the
 * lists and libraries passed in, and only the drop handler changes anything, through ButtonBars.
 * Dragged items travel as prefixed id text, which is parsed back on drop. Chip functions take the
 * linked command as an optional, so a caller resolves the link first and passes the result on.
 */
#include "core/bars/BarRules.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/RowIDText.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/session/TerminalSession.h"

#include <QRegularExpression>

#include <algorithm>

namespace bars {

namespace {

const QString buttonPrefix = QStringLiteral("barbtn:");
const QString commandPrefix = QStringLiteral("c:");

// The standard 8-4-4-4-12 form only: QUuid::fromString would also take braces.
std::optional<QUuid> strictUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    // With 8-4-4-4-12 digits the hyphens fall at indexes 8, 13, 18 and 23; every other position
    // must be an ASCII hex digit, in either case.
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace

// A bar asked for by the tab's session is shown alone, even when it is not marked visible. Without
// a tab, without a request, or when the requested bar no longer exists, the visible bars are shown
// in list order.
QList<CommandBar> barsToShow(const QList<CommandBar>& bars, const QList<Session>& savedSessions,
                             const Session* tabSession)
{
    if (tabSession) {
        std::optional<QUuid> asked;
        // The saved copy is asked before the tab's own session, so its choice wins over the one
        // the open tab carries; the tab's choice counts when the session is unsaved or its saved
        // copy names no bar.
        const auto saved = std::find_if(savedSessions.begin(), savedSessions.end(),
                                        [tabSession](const Session& s) { return s.id == tabSession->id; });
        if (saved != savedSessions.end())
            asked = saved->buttonBarID;
        if (!asked)
            asked = tabSession->buttonBarID;
        if (asked) {
            const auto bar = std::find_if(bars.begin(), bars.end(),
                                          [&asked](const CommandBar& b) { return b.id == *asked; });
            if (bar != bars.end())
                return {*bar};
        }
    }
    QList<CommandBar> shown;
    std::copy_if(bars.begin(), bars.end(), std::back_inserter(shown),
                 [](const CommandBar& b) { return b.visible; });
    return shown;
}

QList<CommandBar> barsToShow(const ButtonBars& bars, const SessionLibrary& sessions,
                             const TabsAndWindows& tabs, const QUuid& windowID)
{
    // Holding the shared pointer in a local keeps the tab alive while its session is passed on by
    // address.
    const auto tab = tabs.selectedTab(windowID);
    return barsToShow(bars.bars(), sessions.sessions(), tab ? &tab->session() : nullptr);
}

std::optional<DropItem> parseDropItem(QStringView text)
{
    if (text.startsWith(buttonPrefix)) {
        if (const auto id = strictUuid(text.sliced(buttonPrefix.size())))
            return DropItem {DropItem::Kind::button, *id};
    } else if (text.startsWith(commandPrefix)) {
        if (const auto id = strictUuid(text.sliced(commandPrefix.size())))
            return DropItem {DropItem::Kind::command, *id};
    }
    return std::nullopt;
}

// Counterpart of parseDropItem, which takes the text back only as the prefix followed by the bare
// 36-character id.
QString buttonDragText(const QUuid& buttonID)
{
    return prefixedUuidText(buttonPrefix, buttonID);
}

// Takes each line of each text as a separate item and skips those that don't parse or name an
// unknown command. Returns true once a button move or command add has been requested, not as proof
// that a bar changed.
bool handleBarDrop(const QStringList& texts, const QUuid& barID, const std::optional<QUuid>& before,
                   ButtonBars& bars, const CommandLibrary& commands)
{
    // The pair comes first in the alternation so that a CRLF counts as one break.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    bool acted = false;
    for (const QString& text : texts) {
        for (const QString& line : text.split(lineBreak)) {
            const auto item = parseDropItem(line);
            if (!item)
                continue;
            if (item->kind == DropItem::Kind::button) {
                bars.moveButton(item->id, barID, before);
                acted = true;
                continue;
            }
            const auto command = std::find_if(commands.commands().begin(), commands.commands().end(),
                                              [&item](const CommandItem& c) { return c.id == item->id; });
            if (command == commands.commands().end())
                continue;
            const auto bar = bars.bar(barID);
            const qsizetype countBefore = bar ? bar->buttons.size() : 0;
            bars.addCommandToBar(*command, barID);
            const auto after = bars.bar(barID);
            // Only a grown bar has a new last button to move: going from 3 to 4, the fourth goes
            // before `before`. If the count stayed at 3, the last button is an older one and must
            // keep its place.
            if (before && after && after->buttons.size() > countBefore)
                bars.moveButton(after->buttons.last().id, barID, before);
            acted = true;
        }
    }
    return acted;
}

// Gives none both for a button without a link and for a link whose command is gone, so callers
// then fall back on the button's own text.
std::optional<CommandItem> linkedCommand(const BarButton& button, const QList<CommandItem>& commands)
{
    if (!button.commandID)
        return std::nullopt;
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&button](const CommandItem& c) { return c.id == *button.commandID; });
    return found == commands.end() ? std::nullopt : std::optional<CommandItem>(*found);
}

// The flag is true when the title comes from neither a label nor a command name. A label of only
// spaces and tabs counts as missing.
ChipTitle chipTitle(const BarButton& button, const std::optional<CommandItem>& linked)
{
    const QString label = text::trimSpacesAndTabs(button.label);
    if (!label.isEmpty())
        return {label, false};
    if (linked)
        return {linked->title(), text::trimSpacesAndTabs(linked->name).isEmpty()};
    // Borrows CommandItem's title rule for a button without label or link; with the name cleared
    // and steps off, the button's text is what it has to work from.
    CommandItem unnamed;
    unnamed.name.clear();
    unnamed.text = button.text;
    unnamed.useSteps = false;
    return {unnamed.title(), true};
}

QString sentText(const BarButton& button, const std::optional<CommandItem>& linked)
{
    return linked ? linked->text : button.text;
}

QString chipTooltip(const BarButton& button, const std::optional<CommandItem>& linked)
{
    QString tip = chipTitle(button, linked).text + u'\n' + sentText(button, linked);
    if (linked)
        tip += QStringLiteral("\n(linked to command “") + linked->title() + QStringLiteral("”)");
    return tip + QStringLiteral("\n\nClick to send · drag to reorder · right-click for more");
}

const QStringList& barColorNames()
{
    static const QStringList names {
        QString(),
        QStringLiteral("gray"),
        QStringLiteral("red"),
        QStringLiteral("orange"),
        QStringLiteral("yellow"),
        QStringLiteral("green"),
        QStringLiteral("teal"),
        QStringLiteral("blue"),
        QStringLiteral("purple"),
        QStringLiteral("pink"),
    };
    return names;
}

QString colorLabel(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("Plain");
    return name.left(1).toUpper() + name.mid(1);
}

// The copy needs its own id because moves and drops find buttons by id. An empty label stays
// empty, so the chip keeps its derived title; "Deploy" becomes "Deploy copy". A command link is
// kept.
BarButton duplicateButton(const BarButton& button)
{
    BarButton copy = button;
    copy.id = QUuid::createUuid();
    if (!copy.label.isEmpty())
        copy.label += QStringLiteral(" copy");
    return copy;
}

BarButton newButton()
{
    BarButton button;
    button.appendEnter = true;
    button.lineDelayMs = 0;
    return button;
}

QList<CommandMenuGroup> savedCommandMenu(const CommandLibrary& commands)
{
    // Each command is filed once under its normalised group.
    QHash<QString, QList<CommandItem>> byGroup;
    for (const CommandItem& command : commands.commands())
        byGroup[normalizedFolderPath(command.group)].append(command);
    // The hash has no useful order, so the menu follows allCommandGroups; groups holding no
    // command directly are left out.
    QList<CommandMenuGroup> menu;
    for (const QString& path : commands.allCommandGroups()) {
        const auto found = byGroup.constFind(path);
        if (found == byGroup.constEnd() || found->isEmpty())
            continue;
        // Works on a copy because replace edits in place; "a/b" is shown as "a ▸ b".
        menu.append({QString(path).replace(u'/', QStringLiteral(" ▸ ")), *found});
    }
    return menu;
}

bool canMoveBar(const QList<CommandBar>& bars, const QUuid& barID, int offset)
{
    const auto found
        = std::find_if(bars.begin(), bars.end(), [&barID](const CommandBar& b) { return b.id == barID; });
    if (found == bars.end())
        return false;
    const qsizetype i = found - bars.begin();
    // Only the sign of the offset matters, and zero counts as forward. Of three bars, index 0
    // can't go back and index 2 can't go forward (2 < 2 fails).
    return offset < 0 ? i > 0 : i < bars.size() - 1;
}

} // namespace bars
