#pragma once

#include <QString>
#include <QStringView>

// The last line of a stretch of terminal output: the part after the final LF, then after the final
// CR unless that CR ends the text (progress output overwrites itself with CR), with CRs removed.
QString lastOutputLine(QStringView output);

// The last `limit` user-perceived characters (grapheme clusters; CR LF counts as one) of a text.
QString lastCharacters(const QString& text, int limit);
