#pragma once

#include "gui/platform/MenuRows.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>

class Defaults;
class QMenu;
class SidebarMenu;
struct SidebarMenuItem;
class MonitoringModel;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;
class WaitScheduler;
class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QModelIndex;
class QPushButton;
class QToolButton;
class QTreeView;
class RowTreeBinding;
class SessionTreeModel;
class SessionTreeView;
class SidebarRowDelegate;
class SidebarState;

// The list of saved sessions at the side of a main window: the filter field, the Favorites and
// Recent groups and the folder tree (or the filter results), the empty state, the bars that add
// sessions and folders, and the dialogs for names and folder deletion. Each window shows its own
// instance, with its own filter, selection and dialogs; expansion is shared through the settings.
//
// Main thread. The models must outlive the sidebar; the sidebar owns its row model and state.
// Opening goes to the active window; `windowID` names the window that hosts this sidebar.
class SessionSidebar : public QWidget
{
    Q_OBJECT
public:
    // `clock` times the focus after opening (a system clock of the sidebar's own when null).
    SessionSidebar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
                   const QUuid& windowID, std::shared_ptr<WaitScheduler> clock = nullptr,
                   QWidget* parent = nullptr);
    // In the main window.
    SessionSidebar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
                   QWidget* parent = nullptr);
    ~SessionSidebar() override;

    // The monitoring whose watched sessions every sidebar marks; the application object installs
    // it (none: no row is marked).
    static void setMonitoringModel(MonitoringModel* monitoring);

    SessionTreeModel& rows() const { return *m_rows; }
    SidebarMenu& menu() const { return *m_menu; }
    // The context menu's rows for these row identifiers, as right-clicking shows them.
    QList<MenuRow> contextMenuRows(const QSet<QString>& ids);
    // Opens the context menu at a point of the tree's viewport: for the selection when the point
    // lies on a selected row, else for the row there. Null when no menu opens (no row, no items).
    QMenu* openContextMenu(const QPoint& position);
    SidebarState& state() const { return *m_state; }
    QTreeView* treeView() const;
    SidebarRowDelegate* rowDelegate() const { return m_delegate; }
    QLineEdit* filterField() const { return m_filter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildBars();
    void activated(const QModelIndex& index);
    void updateEmptyState();
    void updateBars();
    void applyCompact();
    QList<MenuRow> menuRows(const QList<SidebarMenuItem>& items);
    void presentRename();
    void presentFolderDialog();
    void presentDeleteFolder();
    void presentImportMessage();

    Defaults& m_defaults;
    SessionLibrary& m_library;
    SheetRequests& m_sheets;
    TabsAndWindows& m_tabs;
    SidebarState* m_state = nullptr;
    SidebarMenu* m_menu = nullptr;
    SessionTreeModel* m_rows = nullptr;
    RowTreeBinding* m_binding = nullptr;
    QLineEdit* m_filter = nullptr;
    SessionTreeView* m_tree = nullptr;
    SidebarRowDelegate* m_delegate = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_newSession = nullptr;
    QToolButton* m_newFolder = nullptr;
    QToolButton* m_addMenu = nullptr;
    QToolButton* m_bottomNewFolder = nullptr;
    QToolButton* m_edit = nullptr;
    QLabel* m_count = nullptr;
    QPointer<QDialog> m_renameDialog;
    QPointer<QDialog> m_folderDialog;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QMessageBox> m_importAlert;
};
