/*
 * Derives fonts and a faint text colour from a given base, which stays unchanged.
 */
#include "gui/platform/TextLook.h"

#include "core/platform/FontPoints.h"

QFont sizedFont(const QFont& base, double points, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(qtPointSize(points));
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(const QFont& base, double points, QFont::Weight weight)
{
    QFont font = sizedFont(base, points, weight);
    font.setFamily(QStringLiteral("monospace"));
    // Guides the choice of a substitute if the family is not found.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QColor tertiaryColor(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::PlaceholderText);
    // Scales the existing alpha: 0.5 becomes 0.3.
    colour.setAlphaF(colour.alphaF() * 0.6);
    return colour;
}
