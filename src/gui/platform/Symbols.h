#pragma once

#include <QIcon>
#include <QString>

// The icon for a symbol name of the design ("plus", "xmark", "folder.fill", a protocol's symbol...):
// the desktop theme's icon of the same meaning, else our own drawing in resources/icons (there is
// one for every symbol the application shows, for desktops without an icon theme), else an empty
// icon. Main thread only.
QIcon symbolIcon(const QString& symbol);
// The symbol drawn in one colour (the badge's white symbol, the red of a running log), `size`
// points square at the device pixel ratio given.
QPixmap symbolPixmap(const QString& symbol, double size, const QColor& color, qreal devicePixelRatio = 1);
// An icon of the symbol in one colour.
QIcon symbolIcon(const QString& symbol, const QColor& color);
