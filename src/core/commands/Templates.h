#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

class Defaults;

// The `{name}` blanks of a command text that the user has to fill in, each once, in order of first
// appearance. The built-in names username, host and password are filled elsewhere and left out.
QStringList templateBlankNames(QStringView text);

// The text with each blank whose name `values` holds replaced by its value, trimmed of horizontal
// white space. One pass over the original text, left to right: a value that itself holds a blank
// is never filled again. Blanks without a value stay as written; an empty value removes its blank.
QString fillTemplateBlanks(QStringView text, const QHash<QString, QString>& values);

// A whole text is a valid blank name: an ASCII letter, then up to 30 word characters, spaces or
// hyphens.
bool isTemplateBlankName(QStringView text);

// The text holds braces with nothing but white space (line breaks included) between them.
bool hasEmptyTemplateBlank(QStringView text);

// The values last used for a command's blanks, kept in the setting "templateValues" (an object of
// objects keyed by the command's UUID text); anything else reads as empty.
QHash<QString, QString> loadTemplateValues(const Defaults& defaults, const QUuid& commandID);
// Replaces the command's entry; the other commands' entries stay.
void saveTemplateValues(Defaults& defaults, const QUuid& commandID, const QHash<QString, QString>& values);
