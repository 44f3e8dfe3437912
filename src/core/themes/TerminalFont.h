#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class Defaults;

// The font of terminal text, and the fixed-pitch families that font pickers offer.
//
// Main thread only; needs a QGuiApplication (fonts come from the platform's font database).

// The setting `fontWeight` when it is 400, 500 or 600; 500 otherwise.
int terminalFontWeight(const Defaults& defaults);

// Never fails: an empty or unknown family gives the system's fixed-pitch font. A size of 4 points
// or less (or not a number) becomes 13.
QFont terminalFont(const QString& family, double pointSize, const Defaults& defaults);

// Installed fixed-pitch families (not generic names such as "Monospace") in the font database's order;
// built on first use and kept, so fonts installed while the program runs appear after a restart.
const QStringList& monospacedFontFamilies();
