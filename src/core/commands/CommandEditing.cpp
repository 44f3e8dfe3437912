#include "core/commands/CommandEditing.h"

#include "core/commands/CommandRows.h"
#include "core/commands/Templates.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"

#include <algorithm>

namespace commandediting {

bool canSave(const CommandItem& command)
{
    if (command.useSteps)
        return !command.steps.isEmpty();
    return !text::trimHorizontal(command.name).isEmpty() || !command.text.trimmed().isEmpty();
}

QStringList textsToCheck(const CommandItem& command)
{
    if (!command.useSteps)
        return {command.text};
    QStringList texts;
    for (const CommandStep& step : command.steps)
        texts << step.send;
    return texts;
}

QString normalisedGroup(const QString& group)
{
    const QString path = folderPathComponents(group).join(QLatin1Char('/'));
    return path.isEmpty() ? commandrows::generalGroup : path;
}

std::optional<CommandItem> preparedForSave(const CommandItem& command)
{
    const QStringList texts = textsToCheck(command);
    if (std::any_of(texts.begin(), texts.end(),
                    [](const QString& text) { return hasEmptyTemplateBlank(text); }))
        return std::nullopt;
    CommandItem saved = command;
    saved.group = normalisedGroup(command.group);
    return saved;
}

CommandStep newStep(const QList<CommandStep>& steps)
{
    CommandStep step;
    step.wait = steps.isEmpty() ? QStringLiteral("#") : steps.last().wait;
    return step;
}

void addStep(QList<CommandStep>& steps)
{
    steps.append(newStep(steps));
}

bool moveStep(QList<CommandStep>& steps, int index, int by)
{
    const int other = index + by;
    if (index < 0 || index >= steps.size() || other < 0 || other >= steps.size() || by == 0)
        return false;
    steps.swapItemsAt(index, other);
    return true;
}

void removeStep(QList<CommandStep>& steps, int index)
{
    if (index >= 0 && index < steps.size())
        steps.removeAt(index);
}

QList<StepMenuItem> stepMenuItems(int index, int count)
{
    QList<StepMenuItem> items;
    if (index > 0)
        items << StepMenuItem::moveUp;
    if (index < count - 1)
        items << StepMenuItem::moveDown;
    items << StepMenuItem::remove;
    return items;
}

} // namespace commandediting
