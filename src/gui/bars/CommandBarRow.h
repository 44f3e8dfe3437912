#pragma once

#include "core/model/CommandBar.h"
#include "gui/bars/BarModels.h"
#include "gui/themes/AppChrome.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class BarChip;
class QLabel;
class QMenu;
class QMessageBox;
class QToolButton;

// One bar above (or under) the terminal: its menu (switch bars, add a button, rename, move, hide,
// a new bar, delete), a separator, its chips in a row that scrolls sideways (or the hint when it
// has none) and the + button. Drops of buttons and saved commands go to the end of the bar. It
// changes nothing itself: every action calls the bars model or sets a sheet request, and the
// strip rebuilds the row from the changed model. Main thread.
class CommandBarRow : public QWidget
{
    Q_OBJECT
public:
    CommandBarRow(BarModels models, const CommandBar& bar, const AppChrome& theme, QWidget* parent = nullptr);

    const CommandBar& bar() const { return m_bar; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* addButton() const { return m_add; }
    QLabel* hint() const { return m_hint; }
    QList<BarChip*> chips() const { return m_chips; }
    bool dropTarget() const { return m_dropTarget; }

    // The bar menu, filled for the bars as they are now (it is filled again each time it opens).
    QMenu* barMenu() const { return m_menu; }
    void fillBarMenu();
    // "Add Button…": the button editor on a new button for this bar.
    void addButtonToBar();
    // "Delete Bar…": the confirmation, window-modal; "Delete Bar" deletes.
    QMessageBox* confirmDelete();
    // New colours for the row and its chips, keeping the row.
    void setChrome(const AppChrome& theme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTarget(bool on);
    void applyChrome();

    BarModels m_models;
    CommandBar m_bar;
    AppChrome m_theme;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_separator = nullptr;
    QLabel* m_hint = nullptr;
    QList<BarChip*> m_chips;
    bool m_dropTarget = false;
};
