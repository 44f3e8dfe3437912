#pragma once

#include "core/import/ImportSheetState.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

class FilePicker;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class SheetRequests;

// The sheet "Import Sessions & Commands": pick a source, read it in the background, review what was
// found with a tick per session, then import it after a backup (or undo the last import). 720 by
// 560, its pages in a stack; the "Import" alert shows one message at a time, as plain text.
//
// Main thread. Made afresh for each showing; the models and the picker outlive it.
class ImportView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 720;
    static constexpr int sheetHeight = 560;

    ImportView(ImportSheetState::Services services, FilePicker& picker, QWidget* parent = nullptr);

    ImportSheetState& state() { return *m_state; }

    // Makes the dialog the content of the import sheet.
    static void registerSheet(SheetRequests& requests, std::function<ImportSheetState::Services()> services,
                              FilePicker& picker);

    // The buttons' actions.
    void chooseFromTerminal();
    void chooseFiles();
    void downloadCSVTemplate();

private:
    QWidget* buildStartPage();
    QWidget* buildPreviewPage();
    void refresh();
    void buildTree();
    void updateTree();
    void itemChanged(QTreeWidgetItem* item);
    void showAlert();

    ImportSheetState* m_state;
    FilePicker& m_picker;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_startPage = nullptr;
    QWidget* m_previewPage = nullptr;
    QWidget* m_netBoxPage = nullptr;
    // Start page.
    QComboBox* m_terminal = nullptr;
    QPushButton* m_chooseFile = nullptr;
    QLabel* m_terminalHint = nullptr;
    QPushButton* m_undo = nullptr;
    QProgressBar* m_busy = nullptr;
    // Preview page.
    QLabel* m_title = nullptr;
    QLabel* m_tickLine = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_import = nullptr;
    QList<QUuid> m_treeSessions;
    QPointer<QMessageBox> m_alert;
};
