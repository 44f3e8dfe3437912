#pragma once

#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

// A note under a control of the session editor: caption size, secondary colour, wrapped plain text.
QLabel* editorNote(QWidget* parent, const QString& text = {});

// A warning under a control: caption size, orange, wrapped plain text.
QLabel* editorWarning(QWidget* parent, const QString& text = {});

// A section of a tab's form: a group box with the title (none when empty) and a form inside, added
// to the page's column layout.
QFormLayout* addEditorSection(QWidget* page, const QString& title, QGroupBox** group = nullptr);
