#pragma once

#include <QColor>
#include <QList>

// The colours that a scheme installs into a terminal: the screen takes the palette and the default
// colours, the view draws the cursor and the selection.
struct TerminalColors
{
    // Exactly 16 entries, or empty when the scheme's palette is not 16 long: the terminal then
    // keeps the palette it has.
    QList<QColor> palette;
    QColor foreground;
    QColor background;
    QColor cursor;
    QColor selectionBackground;
    QColor selectionForeground;

    bool operator==(const TerminalColors&) const = default;
};
