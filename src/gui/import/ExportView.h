#pragma once

#include "core/import/BackupExport.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class ButtonBars;
class CheatStore;
class CommandLibrary;
class FilePicker;
class QCheckBox;
class QPushButton;
class ScriptSource;
class SessionLibrary;
class SheetRequests;

// The sheet "Export / Back Up": 460 wide, four ticks for what goes into the backup, and Export…,
// which has the importer script write the backup file's text and saves it where the user says, as
// "Vornhelm backup YYYY-MM-DD.vornhelm" (the UTC date). A failure is told in an alert and the sheet
// stays open.
//
// Main thread. Made afresh for each showing; the models outlive it.
class ExportView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;

    struct Services
    {
        SessionLibrary& sessions;
        CommandLibrary& commands;
        ButtonBars& bars;
        CheatStore& cheats;
        const ScriptSource& scripts;
        FilePicker& picker;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit ExportView(Services services, QWidget* parent = nullptr);

    // Builds the backup, asks where, writes it.
    void buildBackup();
    BackupKinds kinds() const;

    static void registerSheet(SheetRequests& requests, std::function<Services()> services);

private:
    void refresh();
    void fail(const QString& reason);

    Services m_services;
    QCheckBox* m_sessions = nullptr;
    QCheckBox* m_commands = nullptr;
    QCheckBox* m_bars = nullptr;
    QCheckBox* m_cheats = nullptr;
    QPushButton* m_export = nullptr;
};
