#pragma once

#include <QString>

class QDialog;
class QWidget;

// A window-modal dialog that asks for one name: a bold title, an optional message, the field
// "nameField" and the buttons "acceptButton" and "cancelButton"; deleted on close. Main thread.
QDialog* makeTextDialog(QWidget* window, const QString& objectName, const QString& title,
                        const QString& message, const QString& placeholder, const QString& text,
                        const QString& acceptText);
