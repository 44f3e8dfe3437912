#pragma once

#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>

class ButtonBars;
class CommandLibrary;
class CommandPanelState;
class CommandPreview;
class CommandTreeModel;
class Defaults;
class QLineEdit;
class QToolButton;
class QTreeView;
class RowTreeBinding;
class TabsAndWindows;

// The Commands panel: the search row over one list that shows the saved commands in their groups,
// or the commands that match the search, with the platform's multi-selection, and the preview of
// the command the pointer rests on. Each panel has its own search, selection and preview; the
// expansion of groups is shared through the settings.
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
                       QWidget* parent = nullptr);
    ~CommandManagerView() override;

    CommandTreeModel& rows() const { return *m_rows; }
    CommandPanelState& state() const { return *m_state; }
    QTreeView* treeView() const { return m_tree; }
    QLineEdit* searchField() const { return m_search; }
    CommandPreview* preview() const { return m_preview; }
    // The pending opening of the preview.
    QTimer& previewTimer() { return m_previewTimer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The primary action on a row (double-click): a lone group opens or closes; otherwise the
    // commands among the rows run one after another, to the tabs the all-tabs switch picks.
    void activate(const QModelIndex& index);
    void feedLibrary();
    void feedBars();
    void hover(const QModelIndex& index);
    void closePreview();
    void openPreview();

    CommandLibrary& m_library;
    ButtonBars& m_bars;
    TabsAndWindows& m_tabs;
    CommandTreeModel* m_rows = nullptr;
    CommandPanelState* m_state = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QTreeView* m_tree = nullptr;
    RowTreeBinding* m_binding = nullptr;
    CommandPreview* m_preview = nullptr;
    QTimer m_previewTimer;
    QPersistentModelIndex m_hovered;
};
