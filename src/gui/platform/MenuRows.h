#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

// One row of a menu described as data: built afresh from the state of the moment each time a menu
// opens, so that tests read titles and states without showing anything, and drawn into a QMenu by
// renderMenuRows. Main thread.
struct MenuRow
{
    enum class Kind {
        action,
        separator,
        // A submenu made by `submenu`, owned by the menu it is drawn into.
        submenu,
        // Items that another view adds in place (`fill`); nothing when it adds none.
        inPlace,
    };
    Kind kind = Kind::action;
    // The action's object name, for tests and the harness.
    QString name;
    QString title;
    bool shown = true;
    bool enabled = true;
    // Shown as the item's tooltip.
    QString help;
    // The first is shown; the others are the same keys as other keyboards report them.
    QList<QKeySequence> shortcuts;
    // Checkable rows show `checked`.
    bool checkable = false;
    bool checked = false;
    std::function<void()> action;
    std::function<QMenu*(QMenu& parent)> submenu;
    // A submenu described by rows of its own (drawn when `submenu` is not set).
    std::function<QList<MenuRow>()> children;
    // Checkable rows of one menu that share a group form one exclusive QActionGroup (a picker).
    QString group;
    std::function<void(QMenu& menu)> fill;

    static MenuRow separator(bool shown = true)
    {
        MenuRow row;
        row.kind = Kind::separator;
        row.shown = shown;
        return row;
    }
};

// A title as a menu shows it: "&" is a character, not a mnemonic.
QString menuTitle(const QString& title);

// Appends the shown rows to the menu, in order. Tooltips are made visible.
void renderMenuRows(QMenu& menu, const QList<MenuRow>& rows);

// Draws the rows into a menu that renderMenuRows or this function drew before: when the rows are
// those it shows (the same names in the same order), their titles, enabled states, check marks and
// tooltips are brought onto its items, submenus described by `children` included; otherwise the menu
// is drawn again (its old items are deleted later, as one of them may be running its action).
void syncMenuRows(QMenu& menu, const QList<MenuRow>& rows);

// The shown rows only: (title, enabled) for actions and submenus, "-" for separators (tests).
QStringList shownMenuTitles(const QList<MenuRow>& rows);
