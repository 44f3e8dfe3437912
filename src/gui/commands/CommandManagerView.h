#pragma once

#include "gui/commands/CommandFileChoosers.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class ButtonBars;
class CommandActions;
class CommandLibrary;
class CommandPanelState;
class CommandPreview;
class CommandTreeModel;
class CommandTreeView;
class Defaults;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QToolButton;
class QTreeView;
class RowTreeBinding;
class SheetRequests;
class TabsAndWindows;

// The Commands panel: the header with the counts and the Add and More menus, the mode switch, the
// search row over one list that shows the saved commands in their groups, or the commands that
// match the search, with the platform's multi-selection, the preview of the command the pointer
// rests on, and the action bar. The lists' context menu, double-click and Delete key act on the
// selection (CommandActions); the group dialogs are the panel's own. Each panel has its own search, selection
// and preview; the expansion of groups is shared through the settings.
//
// Main thread. The library, bars, tabs and settings must outlive the panel; the panel owns its rows and
// state, and follows every change of the library and the bars.
class CommandManagerView : public QWidget
{
    Q_OBJECT
public:
    // How long the pointer rests on a command row before its preview opens.
    static constexpr int previewDelayMs = 450;

    CommandManagerView(Defaults& defaults, CommandLibrary& library, ButtonBars& bars, TabsAndWindows& tabs,
                       SheetRequests& sheets, QWidget* parent = nullptr);
    ~CommandManagerView() override;

    static constexpr auto hintText
        = "Double-click to send \u00B7 hover to preview \u00B7 drag onto a group to move";

    CommandTreeModel& rows() const { return *m_rows; }
    CommandPanelState& state() const { return *m_state; }
    CommandTreeView* treeView() const { return m_tree; }
    QLineEdit* searchField() const { return m_search; }
    CommandPreview* preview() const { return m_preview; }
    // The pending opening of the preview.
    QTimer& previewTimer() { return m_previewTimer; }
    CommandActions& actions() const { return *m_actions; }
    // The context menu for the row at the viewport position (nothing on empty space).
    QMenu* openContextMenu(const QPoint& position);
    QPushButton* sendButton() const { return m_send; }
    QPushButton* editButton() const { return m_edit; }
    QCheckBox* allTabsBox() const { return m_allTabs; }
    QString countText() const;
    // The panel of the Commands window: a little less room above the header.
    void setFloating(bool floating);

    // "Import Commands…": a JSON or CSV file chosen by the user is read in the background and merged
    // into the library; the outcome shows in the panel's message. Cancelling shows nothing.
    void importCommandsFromFile();
    // "Export Commands…": the library written to the chosen file; only a failure is shown.
    void exportCommandsToFile();
    void setFileChoosers(CommandFileChoosers choosers) { m_choosers = std::move(choosers); }
    // The message of the last import or failed export, while it shows.
    QMessageBox* importMessageBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The primary action on a row (double-click): a lone group opens or closes; otherwise the
    // commands among the rows run one after another, to the tabs the all-tabs switch picks.
    void activate(const QModelIndex& index);
    void feedLibrary();
    QWidget* makeHeader();
    QWidget* makeModeSwitch();
    QWidget* makeFooter();
    void updateControls();
    void presentGroupDialog();
    void presentDeleteGroup();
    void presentImportMessage();
    void feedBars();
    void hover(const QModelIndex& index);
    void closePreview();
    void openPreview();

    CommandLibrary& m_library;
    ButtonBars& m_bars;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    Defaults& m_defaults;
    CommandTreeModel* m_rows = nullptr;
    CommandPanelState* m_state = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    CommandTreeView* m_tree = nullptr;
    RowTreeBinding* m_binding = nullptr;
    CommandPreview* m_preview = nullptr;
    QTimer m_previewTimer;
    QPersistentModelIndex m_hovered;
    std::unique_ptr<CommandActions> m_actions;
    QLabel* m_count = nullptr;
    QWidget* m_header = nullptr;
    QList<QToolButton*> m_modeButtons;
    QPushButton* m_send = nullptr;
    QPushButton* m_edit = nullptr;
    QCheckBox* m_allTabs = nullptr;
    QPointer<QDialog> m_groupDialog;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QMessageBox> m_importAlert;
    CommandFileChoosers m_choosers;
};
