#pragma once

#include "core/compose/ComposeHistoryEntry.h"
#include "gui/themes/AppChrome.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

class ComposeHistoryFilter;
class ComposeHistoryModel;
class ComposeState;
class Defaults;
class HistoryRow;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class SheetRequests;
class TabsAndWindows;

// The History tab of the Compose panel: a search, "N sent" and Clear History above the list of
// sent blocks (newest first, several can be selected), Send Again and Load into Compose below.
// Double-click or Send Again sends the chosen entries again, oldest first (each send to several
// tabs is confirmed in turn); the context menu loads, appends, copies, saves as a command or
// deletes. Loading replaces the editor's text as one undoable edit. Main thread.
class ComposeHistoryView : public QWidget
{
    Q_OBJECT
public:
    ComposeHistoryView(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs, SheetRequests& sheets,
                       QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* clearButton() const { return m_clear; }
    QListView* list() const { return m_list; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    bool showsEmptyState() const;
    QPushButton* sendAgainButton() const { return m_sendAgain; }
    QPushButton* loadButton() const { return m_load; }
    HistoryRow* rows() const { return m_rows; }
    ComposeHistoryFilter* filter() const { return m_filter; }

    // The entries with those ids, in history order (newest first).
    QList<ComposeHistoryEntry> entriesOf(const QSet<QUuid>& ids) const;
    QSet<QUuid> selectedIDs() const;
    // The menu for the entries a right-click on `row` (a row of the list) applies to.
    QMenu* contextMenu(int row);

    void sendAgain(const QSet<QUuid>& ids);
    void loadAll(const QSet<QUuid>& ids);
    void copyAll(const QSet<QUuid>& ids);
    void saveAsCommand(const ComposeHistoryEntry& entry);
    void remove(const QSet<QUuid>& ids);
    // Asks "Clear all history?"; the answer clears or keeps.
    QMessageBox* askClearAll();

    // The command name for an entry: its first non-empty line, at most 40 characters, else
    // "From history".
    static QString commandName(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void restyle();

    ComposeState& m_state;
    Defaults& m_defaults;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    AppChrome m_chrome;
    ComposeHistoryModel* m_model = nullptr;
    ComposeHistoryFilter* m_filter = nullptr;
    HistoryRow* m_rows = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_bottom = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_middle = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_sendAgain = nullptr;
    QPushButton* m_load = nullptr;
    QLabel* m_hint = nullptr;
    QPointer<QMenu> m_menu;
};
