#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file dialogs of "Import Commands…" and "Export Commands…", replaceable by tests. Each runs
// modally over `parent` and gives the chosen path, or an empty text when the user cancelled.
struct CommandFileChoosers
{
    // One existing JSON or CSV file, the extension in any letter case.
    std::function<QString(QWidget* parent)> importFile = chooseImportFile;
    // A JSON file to write, "Vornhelm Commands.json" proposed.
    std::function<QString(QWidget* parent)> exportFile = chooseExportFile;

    static constexpr auto importMessage
        = "Import a Vornhelm commands file (.json) or a CSV with columns: name, group, text";
    static constexpr auto proposedExportName = "Vornhelm Commands.json";

    static QString chooseImportFile(QWidget* parent);
    static QString chooseExportFile(QWidget* parent);
};
