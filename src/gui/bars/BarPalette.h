#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The colour of a bar button's `color` name: one of the nine names, compared exactly; anything
// else (the empty name, "Red") draws the button plain. Our own shades, dark enough for white text.
std::optional<QColor> barPaletteColor(const QString& name);
