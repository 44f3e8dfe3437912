#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The type sizes and label levels of the design, for views that set them per part: sizes are the
// design's points (qtPointSize), the secondary level is the palette's placeholder colour and the
// tertiary level a fainter form of it. Main thread.
QFont sizedFont(const QFont& base, double points, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(const QFont& base, double points, QFont::Weight weight = QFont::Normal);
QColor tertiaryColor(const QPalette& palette);
