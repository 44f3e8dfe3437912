#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Where the import and export sheets ask the user for files. Tests hand in their own.
//
// Main thread. The standard picker is a non-native file dialog that takes files and folders alike
// (a Linux file dialog otherwise picks one kind only).
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // Files or folders, several at once; empty when cancelled.
    virtual QStringList openFilesOrFolders(QWidget* parent, const QString& title) = 0;
    // A new file's path; empty when cancelled. `filter` as QFileDialog takes it, empty for any file.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& proposedName,
                             const QString& filter)
        = 0;

    static FilePicker& standard();
};
