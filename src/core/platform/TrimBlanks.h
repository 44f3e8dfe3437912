#pragma once

#include <QString>

// The text without spaces and tabs at either end; line breaks stay (QString::trimmed() would take
// them too).
QString trimBlanks(const QString& text);
