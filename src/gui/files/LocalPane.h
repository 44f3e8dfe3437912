#pragma once

#include "gui/files/FileTableModel.h"
#include "gui/platform/FileManager.h"

#include <QWidget>

#include <functional>

class DropHighlight;
class FileBrowserModel;
class FileSortProxy;
class PaneFooter;
class PaneHeader;
class QMenu;
class QMimeData;
class QPushButton;
class QTableView;
class QToolButton;

// The local folder's listing as table rows: Name, Size, Modified, Permissions. Rows drag out as
// their file URLs.
class LocalTableModel : public FileTableModel
{
    Q_OBJECT
public:
    explicit LocalTableModel(FileBrowserModel& model, QObject* parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

protected:
    int entryCount() const override;
    Row row(int index) const override;
    QIcon icon(int index) const override;

private:
    FileBrowserModel& m_model;
};

// The left half of a file tab: this computer's folder, its navigation, Upload, the hidden-files
// switch, a context menu, and drops of server rows (downloaded here).
class LocalPane : public QWidget
{
    Q_OBJECT
public:
    LocalPane(FileBrowserModel& model, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    PaneHeader* header() const { return m_header; }
    PaneFooter* footer() const { return m_footer; }
    QPushButton* uploadButton() const { return m_upload; }
    // The menu for rows (paths) a right-click applies to; the caller shows or inspects it.
    QMenu* contextMenu(const QStringList& paths);
    // A double-click on these rows: the first of them in listing order opens.
    void openRows(const QStringList& paths);
    // What a drop onto the table does with its data.
    void drop(const QMimeData& data);

    // How rows reach the desktop: Open hands a file to its application (the desktop's handler when
    // empty), Show in File Manager asks the file manager named here.
    struct Desktop
    {
        std::function<void(const QUrl&)> open;
        FileManagerReveal fileManager;
    };
    void setDesktop(Desktop desktop) { m_desktop = std::move(desktop); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFromModel();
    void syncSelectionFromModel();
    QStringList pathsAt(const QPoint& position) const;
    QString displayPath() const;

    FileBrowserModel& m_model;
    PaneHeader* m_header = nullptr;
    QToolButton* m_hidden = nullptr;
    QPushButton* m_upload = nullptr;
    QTableView* m_table = nullptr;
    LocalTableModel* m_rows = nullptr;
    FileSortProxy* m_sorted = nullptr;
    DropHighlight* m_dropFrame = nullptr;
    PaneFooter* m_footer = nullptr;
    Desktop m_desktop;
    bool m_syncing = false;
};
