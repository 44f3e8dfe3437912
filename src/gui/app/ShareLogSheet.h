#pragma once

#include "core/model/ShareLogRequest.h"
#include "core/session/ShareLogFiles.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>

class Defaults;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class SheetRequests;
class TabsAndWindows;

// The Share Log sheet: one session's session and typed-command logs, newest first, one or several
// chosen; a single file may go out under another name (a renamed copy, or the file renamed in the
// log folder); a reminder that logs can hold secrets; then the share menu under Share… (email, a
// folder, the paths, the file manager). A choice there closes the sheet; closing the menu keeps it.
//
// Main thread. Presented by the active main window for the pending request (SheetPresenter).
class ShareLogSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;

    ShareLogSheet(ShareLogRequest request, Defaults& defaults, TabsAndWindows& tabs,
                  QWidget* parent = nullptr);

    static void registerSheet(SheetRequests& requests, Defaults& defaults, TabsAndWindows& tabs);

    const QList<ShareLogFiles::LogFile>& files() const { return m_files; }
    QStringList selectedFiles() const;
    void setSelectedFiles(const QStringList& paths);
    QString shareName() const;
    // The share menu while it is open.
    QMenu* picker() const { return m_picker.data(); }

    // Share…: the reminder (unless turned off), the name applied, then the share menu.
    void share();

private:
    void load(const std::optional<QString>& preselect);
    void selectionChanged();
    void updateTexts();
    bool selectedIsRecording() const;
    void shareConfirmed();
    void showInFileManager();

    ShareLogRequest m_request;
    Defaults& m_defaults;
    TabsAndWindows& m_tabs;
    QList<ShareLogFiles::LogFile> m_files;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_nameRow = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_rename = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_pickMore = nullptr;
    QPushButton* m_share = nullptr;
    QPointer<QMenu> m_picker;
};
