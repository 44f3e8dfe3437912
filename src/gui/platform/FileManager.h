#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Shows files in the desktop's file manager, selected: the freedesktop
// org.freedesktop.FileManager1.ShowItems call on the session bus, else (no bus, no such service,
// or the call fails) the folder of the first file opened with the desktop's handler.
//
// Main thread. Returns at once; the call is answered on the event loop, and a failure is not
// reported beyond the fallback.
void revealInFileManager(const QStringList& paths);

// The same with the bus service to call and the fallback replaced (tests).
struct FileManagerReveal
{
    QString service = QStringLiteral("org.freedesktop.FileManager1");
    // Opens the folder; QDesktopServices::openUrl when empty.
    std::function<void(const QUrl& folder)> openFolder;
};
void revealInFileManager(const QStringList& paths, const FileManagerReveal& how);

// Opens a folder itself in the file manager (ShowFolders), with the same fallback.
void openFolderInFileManager(const QString& folder);
void openFolderInFileManager(const QString& folder, const FileManagerReveal& how);
