#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks the user for one folder, modally over `parent`: Qt's own dialog (the same on every desktop),
// folders only, new folders allowed. `confirmLabel` names the confirm button ("Share"); empty keeps
// the dialog's own. Gives the folder's absolute path, or an empty text when the user cancelled.
QString chooseFolder(QWidget* parent, const QString& confirmLabel = {});

// The same as a replaceable service, so that views can be driven by tests.
using FolderChooser = std::function<QString(QWidget* parent, const QString& confirmLabel)>;
