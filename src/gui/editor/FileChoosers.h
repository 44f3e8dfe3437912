#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file panels of the session editor, replaceable by tests. Each runs modally over `parent` and
// gives the chosen path, or an empty text when the user cancelled.
struct FileChoosers
{
    // One existing file, starting in ~/.ssh with hidden files shown.
    std::function<QString(QWidget* parent)> keyFile = chooseKeyFile;
    // One folder, starting wherever the panel puts it.
    std::function<QString(QWidget* parent)> folder = chooseFolder;

    static QString chooseKeyFile(QWidget* parent);
    static QString chooseFolder(QWidget* parent);
};
