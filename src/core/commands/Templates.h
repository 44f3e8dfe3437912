#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The `{name}` blanks of a command text that the user has to fill in, each once, in order of first
// appearance. The built-in names username, host and password are filled elsewhere and left out.
QStringList templateBlankNames(QStringView text);
