#pragma once

#include "core/bars/CheatSheet.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class CheatLine;
class CheatStore;
class ComposeState;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TabsAndWindows;

// The Cheat Sheets window: the sheets in "My Sheets" and "Starter" under a search field, and the
// chosen sheet as heading and command lines (a click puts a line into Compose, a double click sends
// it), or its editor. New, import, delete and restore the starter sheets. It keeps no state beyond
// the selection, the search and the edit in progress; every change goes to the store. Main thread.
class CheatSheetsWindow : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The files to import; QFileDialog (several "*.txt *.md") when empty.
        std::function<QStringList(QWidget* parent)> chooseFiles;
        // After a line went into Compose: bring the window that shows Compose forward.
        std::function<void()> showCompose;
    };

    CheatSheetsWindow(CheatStore& store, ComposeState& compose, TabsAndWindows& tabs, Hooks hooks = {},
                      QWidget* parent = nullptr);

    std::optional<QUuid> selected() const { return m_selected; }
    void select(const std::optional<QUuid>& id);
    bool editing() const { return m_editing; }
    std::optional<CheatSheet> selectedSheet() const;
    QList<CheatSheet> filteredSheets() const;

    QLineEdit* searchField() const { return m_search; }
    QTreeWidget* list() const { return m_list; }
    QLabel* pickHint() const { return m_pickHint; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* textEditor() const { return m_text; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* deleteButton() const { return m_minus; }
    // The viewer's rows: command lines only.
    QList<CheatLine*> lines() const { return m_lines; }
    // The viewer's rows as "gap", "# heading" or the line, in order.
    QStringList shownRows() const { return m_rows; }

    void putInCompose(const QString& line);
    // Through the Send to All Tabs switch, or only to the current tab.
    void sendLine(const QString& line, std::optional<bool> toAll = std::nullopt);
    void newSheet();
    void importFiles();
    // The question; "Delete" removes the selected sheet.
    QMessageBox* confirmDelete();
    void deleteSelected();
    void startEditing();
    void cancelEditing();
    void saveEditing();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    void showDetail();
    void setEditing(bool on);

    CheatStore& m_store;
    ComposeState& m_compose;
    TabsAndWindows& m_tabs;
    Hooks m_hooks;
    std::optional<QUuid> m_selected;
    bool m_editing = false;
    bool m_shownOnce = false;
    bool m_filling = false;

    QLineEdit* m_search = nullptr;
    QTreeWidget* m_list = nullptr;
    QToolButton* m_minus = nullptr;
    QStackedWidget* m_detail = nullptr;
    QLabel* m_pickHint = nullptr;
    QStackedWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_edit = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_lineBox = nullptr;
    QVBoxLayout* m_lineLayout = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QList<CheatLine*> m_lines;
    QStringList m_rows;
};
