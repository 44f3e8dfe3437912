/*
 * Looks a colour name up in a hash that is built on the first call and then kept; a miss is an
 * answer of its own, not an error.
 */
#include "gui/bars/BarPalette.h"

#include <QHash>

std::optional<QColor> barPaletteColor(const QString& name)
{
    static const QHash<QString, QColor> colours {
        {QStringLiteral("gray"), QColor(0x6E, 0x6E, 0x76)},
        {QStringLiteral("red"), QColor(0xD0, 0x35, 0x2B)},
        {QStringLiteral("orange"), QColor(0xD0, 0x68, 0x0A)},
        {QStringLiteral("yellow"), QColor(0xAD, 0x85, 0x00)},
        {QStringLiteral("green"), QColor(0x2A, 0x93, 0x43)},
        {QStringLiteral("teal"), QColor(0x17, 0x86, 0x92)},
        {QStringLiteral("blue"), QColor(0x1F, 0x6A, 0xD6)},
        {QStringLiteral("purple"), QColor(0x86, 0x43, 0xC0)},
        {QStringLiteral("pink"), QColor(0xCC, 0x33, 0x74)},
    };
    // "teal" gives 0x17, 0x86, 0x92; "Teal" reaches constEnd() and gives nullopt.
    const auto found = colours.constFind(name);
    return found == colours.constEnd() ? std::nullopt : std::optional<QColor>(*found);
}
