#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

// What Linux offers in place of a system sharing picker: a menu of ways to send files or a text.
// Files: "Email…" (the desktop's mail program through xdg-email, one --attach per file),
// "Copy to Folder…", "Copy File Paths" and "Show in File Manager". A text: "Email…" (a mailto:
// address with the text) and "Copy Text". Main thread.
//
// `chosen` runs after a choice has been carried out; closing the menu without one runs nothing.
namespace SharePicker {

// The program that hands files to the mail program; tests put a fake one first on PATH.
inline const QString emailProgram = QStringLiteral("xdg-email");

QMenu* filesMenu(const QStringList& files, QWidget* parent, std::function<void()> chosen);
QMenu* textMenu(const QString& text, QWidget* parent, std::function<void()> chosen = {});

// The arguments given to xdg-email: "--attach" and the absolute path, for every file.
QStringList emailArguments(const QStringList& files);

} // namespace SharePicker
