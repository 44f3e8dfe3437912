#pragma once

#include <QString>

class QLabel;
class QWidget;

// A note under a control of the session editor: caption size, secondary colour, wrapped plain text.
QLabel* editorNote(QWidget* parent, const QString& text = {});
