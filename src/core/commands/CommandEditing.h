#pragma once

#include "core/model/CommandItem.h"
#include "core/model/CommandStep.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The command editor's rules without its widgets: when Save is possible, what Save stores, and the
// edits of the steps list. Pure functions; main thread like their callers.
namespace commandediting {

// Text mode needs a name or a text; steps mode at least one step (a name alone is not enough).
bool canSave(const CommandItem& command);
// The texts the empty-blank check reads: every step's text in steps mode, else the text alone.
QStringList textsToCheck(const CommandItem& command);
// The group as stored: "/" parts trimmed, empty ones dropped; nothing left gives "General".
QString normalisedGroup(const QString& group);
// The command as Save stores it, or none while one of the mode's texts holds an empty "{ }".
std::optional<CommandItem> preparedForSave(const CommandItem& command);

// The stepper ranges of a step's options.
inline constexpr int minTimeoutSeconds = 1;
inline constexpr int maxTimeoutSeconds = 600;
inline constexpr int maxDelayMs = 10000;
inline constexpr int delayStepMs = 100;

// "Add Step": waits for what the last step waits for ("#" for the first), types nothing yet,
// presses Enter.
CommandStep newStep(const QList<CommandStep>& steps);
void addStep(QList<CommandStep>& steps);
// Swaps the step at `index` with its neighbour above (-1) or below (+1); false when there is none.
bool moveStep(QList<CommandStep>& steps, int index, int by);
void removeStep(QList<CommandStep>& steps, int index);

// A step row's ⋯ menu holds only the moves that apply, then Remove Step.
enum class StepMenuItem {
    moveUp,
    moveDown,
    remove
};
QList<StepMenuItem> stepMenuItems(int index, int count);

} // namespace commandediting
