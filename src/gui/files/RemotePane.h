#pragma once

#include "gui/files/FileTableModel.h"

#include <QWidget>

class DropHighlight;
class FileBrowserModel;
class FileSortProxy;
class PaneFooter;
class PaneHeader;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTableView;
struct RemoteEntry;

// The server folder's entries on show as table rows: Name, Size, Modified, Permissions, Owner. Rows
// drag out as "vornhelm-remote:" lines; rows whose name is not a single file name do not drag.
class RemoteTableModel : public FileTableModel
{
    Q_OBJECT
public:
    explicit RemoteTableModel(FileBrowserModel& model, QObject* parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

protected:
    int entryCount() const override;
    Row row(int index) const override;
    QIcon icon(int index) const override;

private:
    FileBrowserModel& m_model;
    QList<RemoteEntry> m_entries;
};

// The right half of a file tab: the server's folder, its navigation, the connection state over the
// table, Download, Disconnect or Reconnect, a context menu with rename, permissions and delete, and
// drops of files (uploaded here).
class RemotePane : public QWidget
{
    Q_OBJECT
public:
    RemotePane(FileBrowserModel& model, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    PaneHeader* header() const { return m_header; }
    PaneFooter* footer() const { return m_footer; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* connectionButton() const { return m_connection; }
    QWidget* statusBox() const { return m_statusBox; }
    QMenu* contextMenu(const QStringList& paths);
    void openRows(const QStringList& paths);
    void drop(const QMimeData& data);
    // "Delete “x” from the server?" or "Delete 3 items from the server?"
    static QString deleteTitle(const QList<RemoteEntry>& entries);
    void confirmDelete(const QList<RemoteEntry>& entries);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFromModel();
    void syncSelectionFromModel();
    QStringList pathsAt(const QPoint& position) const;

    FileBrowserModel& m_model;
    PaneHeader* m_header = nullptr;
    QProgressBar* m_loading = nullptr;
    QPushButton* m_connection = nullptr;
    QPushButton* m_download = nullptr;
    QTableView* m_table = nullptr;
    RemoteTableModel* m_rows = nullptr;
    FileSortProxy* m_sorted = nullptr;
    DropHighlight* m_dropFrame = nullptr;
    QWidget* m_statusBox = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_reconnect = nullptr;
    QProgressBar* m_connecting = nullptr;
    PaneFooter* m_footer = nullptr;
    bool m_syncing = false;
};
