#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// The small number on a faint capsule at the trailing edge of list rows (sessions in a folder,
// commands in a group, lines of a command): the text in the secondary colour on the label colour
// at 8 % opacity. Main thread.
struct CountCapsule
{
    QString text;
    QFont font;
    // Room left and right of the text.
    int inset = 6;

    // The semibold rounded font of the given point size.
    static QFont capsuleFont(const QFont& base, double points);
    // The capsule's rectangle with its right edge at `right`, centred on `centreY`.
    QRect rect(int right, int centreY) const;
    void paint(QPainter* painter, const QRect& rect, const QPalette& palette) const;
};
