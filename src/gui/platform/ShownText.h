#pragma once

#include <QString>

// Text that comes from data (session names from imports, tab titles set by hosts, folder and scheme
// names) as menus and tooltips show it: never read as a keyboard mnemonic or as markup.

// A menu entry's text: every "&" stays an "&" instead of marking the next letter.
QString menuText(const QString& text);
// A tooltip of plain lines: markup characters shown as they are, line feeds kept as line breaks.
QString plainToolTip(const QString& text);
