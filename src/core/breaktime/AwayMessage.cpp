/*
 * Gives each kind of break sign the title people read.
 */
#include "core/breaktime/AwayMessage.h"

QString awayMessageTitle(AwayMessage message)
{
    switch (message) {
    case AwayMessage::dnd:
        return QStringLiteral("Do Not Disturb — Work in Progress");
    case AwayMessage::change:
        return QStringLiteral("Change in Progress — Please Don’t Touch");
    case AwayMessage::brb:
        return QStringLiteral("Be Right Back");
    case AwayMessage::lunch:
        return QStringLiteral("At Lunch");
    case AwayMessage::custom:
        return QStringLiteral("Your Own Message");
    case AwayMessage::hidden:
        return QStringLiteral("No Sign (Background Only)");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn about a kind without a title.
    return QString();
}
