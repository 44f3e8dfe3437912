#include "core/commands/CommandRows.h"

#include "core/commands/Templates.h"
#include "core/model/FolderRules.h"
#include "core/model/RowIDText.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/platform/CountText.h"
#include "core/platform/StoredSet.h"

#include <algorithm>

namespace commandrows {

namespace {

const QString commandPrefix = QStringLiteral("c:");
const QString groupPrefix = QStringLiteral("g:");

} // namespace

QString commandRowID(const QUuid& id)
{
    return prefixedUuidText(commandPrefix, id);
}

QString groupRowID(const QString& path)
{
    return groupPrefix + path;
}

FolderTree groupTree(const QList<CommandItem>& commands, const QStringList& groups)
{
    return CommandGroups::tree(commands, groups, generalGroup);
}

QSet<QString> expandedGroups(const Defaults& defaults)
{
    return readStoredSet(defaults, expandedGroupsKey, QLatin1Char('\n'));
}

void setGroupExpanded(Defaults& defaults, const QString& path, bool expanded)
{
    QSet<QString> set = expandedGroups(defaults);
    if (expanded)
        set.insert(path);
    else
        set.remove(path);
    writeStoredSet(defaults, expandedGroupsKey, set, QLatin1Char('\n'));
}

QStringList selectionIDPayloads(const QSet<QString>& ids)
{
    QStringList payloads;
    payloads.reserve(ids.size());
    for (const QString& id : ids)
        payloads.append(id.mid(2));
    return payloads;
}

QList<CommandItem> selectedCommands(const QList<CommandItem>& commands, const QSet<QString>& ids)
{
    QSet<QUuid> wanted;
    for (const QString& id : ids) {
        if (!id.startsWith(commandPrefix))
            continue;
        const QUuid uuid = QUuid::fromString(QStringView(id).sliced(commandPrefix.size()));
        if (!uuid.isNull())
            wanted.insert(uuid);
    }
    QList<CommandItem> result;
    for (const CommandItem& command : commands) {
        if (wanted.remove(command.id))
            result.append(command);
    }
    return result;
}

std::optional<QString> selectedGroup(const QSet<QString>& ids)
{
    for (const QString& id : ids) {
        if (id.startsWith(groupPrefix))
            return id.sliced(groupPrefix.size());
    }
    return std::nullopt;
}

QString targetGroup(const QList<CommandItem>& commands, const QSet<QString>& ids)
{
    if (auto group = selectedGroup(ids))
        return *group;
    const QList<CommandItem> selected = selectedCommands(commands, ids);
    return selected.isEmpty() ? generalGroup : selected.first().group;
}

bool matchesSearch(const CommandItem& command, const QString& query)
{
    return command.name.toLower().contains(query) || command.text.toLower().contains(query)
        || command.group.toLower().contains(query);
}

QString matchCountTitle(qsizetype count)
{
    return countText("%n match(es)", count);
}

bool isStepsCommand(const CommandItem& command)
{
    return command.useSteps && !command.steps.isEmpty();
}

int lineCount(const CommandItem& command)
{
    return int(command.text.count(QLatin1Char('\n'))) + 1;
}

CommandKind commandKind(const CommandItem& command)
{
    if (isStepsCommand(command))
        return CommandKind::steps;
    return lineCount(command) < 2 ? CommandKind::singleLine : CommandKind::multiLine;
}

QString kindSymbol(CommandKind kind)
{
    switch (kind) {
    case CommandKind::singleLine:
        return QStringLiteral("chevron.right");
    case CommandKind::multiLine:
        return QStringLiteral("text.alignleft");
    case CommandKind::steps:
        return QStringLiteral("list.number");
    }
    return {};
}

bool hasBlankName(const CommandItem& command)
{
    return text::trimHorizontal(command.name).isEmpty();
}

QStringList badgeBlankNames(const CommandItem& command)
{
    return isStepsCommand(command) ? QStringList() : templateBlankNames(command.text);
}

QString templateBadgeHelp(const QStringList& names)
{
    return QStringLiteral("Asks for ") + names.join(QStringLiteral(", "))
        + QStringLiteral(" when you run it");
}

QString groupCountHelp(int count)
{
    return countText("%n command(s) in this group and its subgroups", count);
}

QString groupPathText(const QString& group)
{
    QString text = group;
    return text.replace(QLatin1Char('/'), QStringLiteral(" \u25B8 "));
}

QString previewBody(const CommandItem& command)
{
    if (!isStepsCommand(command))
        return command.text.isEmpty() ? QStringLiteral("(empty)") : command.text;
    QStringList lines;
    for (qsizetype i = 0; i < command.steps.size(); ++i) {
        const CommandStep& step = command.steps[i];
        QString line = QString::number(i + 1) + QStringLiteral(". ");
        const QStringList choices = step.waitChoices();
        if (!choices.isEmpty())
            line
                += QStringLiteral("wait ") + choices.join(QStringLiteral(" | ")) + QStringLiteral(" \u2192 ");
        if (!step.send.isEmpty())
            line += step.send;
        else
            line += step.pressEnter ? QStringLiteral("\u23CE") : QStringLiteral("(nothing)");
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QList<PreviewFact> previewFacts(const CommandItem& command, bool onBar)
{
    QList<PreviewFact> facts;
    if (isStepsCommand(command))
        facts.append(
            {QStringLiteral("list.number"),
             QString::number(command.steps.size()) + QStringLiteral(" steps \u00B7 waits for prompts")});
    else
        facts.append({QStringLiteral("return"),
                      command.appendEnter ? QStringLiteral("Presses Enter")
                                          : QStringLiteral("No Enter after last line")});
    if (command.lineDelayMs >= 1)
        facts.append({QStringLiteral("timer"),
                      QString::number(command.lineDelayMs) + QStringLiteral(" ms between lines")});
    if (onBar)
        facts.append({QStringLiteral("pin.fill"), QStringLiteral("On a button bar")});
    return facts;
}

} // namespace commandrows

namespace commandrows {

MenuChoice menuChoice(const QList<CommandItem>& commands, const QSet<QString>& ids)
{
    const qsizetype count = selectedCommands(commands, ids).size();
    if (count == 1)
        return MenuChoice::command;
    if (count > 1)
        return MenuChoice::commands;
    const auto groups = std::ranges::count_if(ids, [](const QString& id) { return id.startsWith(u"g:"); });
    return groups == 1 ? MenuChoice::group : MenuChoice::none;
}

CommandItem duplicated(const CommandItem& command)
{
    CommandItem copy = command;
    copy.id = QUuid::createUuid();
    if (!text::trimHorizontal(copy.name).isEmpty())
        copy.name += QStringLiteral(" copy");
    return copy;
}

CommandItem newCommand(const QString& group)
{
    CommandItem command;
    command.id = QUuid::createUuid();
    command.group = group;
    command.appendEnter = true;
    command.lineDelayMs = 0;
    command.charDelayMs = 0;
    command.inButtonBar = false;
    command.useSteps = false;
    return command;
}

QString normalisedGroupName(const QString& typed)
{
    return folderPathComponents(typed).join(QLatin1Char('/'));
}

QString renamedGroupPath(const QString& path, const QString& name)
{
    QStringList parts = folderPathComponents(path);
    if (parts.isEmpty())
        return name;
    parts.removeLast();
    parts.append(name);
    return parts.join(QLatin1Char('/'));
}

QString groupMenuTitle(const QString& path)
{
    QString title = path;
    return title.replace(QLatin1Char('/'), QStringLiteral(" \u25B8 "));
}

} // namespace commandrows
