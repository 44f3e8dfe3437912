#pragma once

#include <QIcon>
#include <QString>

// The icon for a symbol name of the design ("plus", "xmark", "folder.fill", a protocol's symbol...):
// the desktop theme's icon of the same meaning, else our own drawing in resources/icons (there is
// one for every symbol the application shows, for desktops without an icon theme), else an empty
// icon. Main thread only.
QIcon symbolIcon(const QString& symbol);
