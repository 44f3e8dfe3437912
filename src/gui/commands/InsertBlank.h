#pragma once

#include <QString>

// "Insert blank { }": puts a blank into the focused text editor or one-line field, as typing would
// (one undoable edit). A selection that is a valid name becomes the blank's name, the caret after
// the closing brace; otherwise the blank is "{name}" with "name" selected, so typing replaces it.
// With nothing editable focused, "{name}" is appended to `text`. Main thread.
void insertBlankAtCursor(QString& text);
