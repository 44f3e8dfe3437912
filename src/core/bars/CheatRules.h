#pragma once

#include "core/bars/CheatSheet.h"

#include <QList>
#include <QString>

#include <optional>

// How the cheat-sheets window reads sheets, without widgets.
namespace cheat {

// One line of a sheet as the viewer shows it.
struct Line
{
    enum class Kind {
        // A blank line: a small gap.
        gap,
        // "#" lines: the words after the "#"s.
        heading,
        // Anything else, exactly as written (blanks included).
        command,
    };
    Kind kind = Kind::command;
    QString text;
    bool operator==(const Line&) const = default;
};
// Split at every "\n" (a "\r" stays in its line; a final line break gives a last, empty line).
QList<Line> lines(const QString& text);

// The sheets whose name or text holds the search (trimmed of blanks, any case), in store order;
// an empty search lets every sheet through.
QList<CheatSheet> filtered(const QList<CheatSheet>& sheets, const QString& search);

// A text file as a new sheet of the user's, named after the file without its last extension;
// nothing when it cannot be read or is not UTF-8.
std::optional<CheatSheet> importFile(const QString& path);

// The sheet "New Cheat Sheet" that the + button makes.
CheatSheet newSheet();

} // namespace cheat
