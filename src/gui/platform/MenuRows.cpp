/*
 * Draws menus from lists of row data and brings an open or reused menu up to date. Each drawing
 * stores a shape string on the menu, made of the kinds and names of its shown rows. syncMenuRows
 * compares that string with the new rows: if equal, it changes the existing items in place,
 * otherwise it clears the menu and draws it again. Submenus given as child rows go through the
 * same functions and carry a shape of their own.
 */
#include "gui/platform/MenuRows.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>

QString menuTitle(const QString& title)
{
    // QMenu takes a single "&" as the mark of a shortcut letter and "&&" as the character, so "Cut
    // & paste" goes in as "Cut && paste".
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

namespace {

const char* const shapeProperty = "menuRowShape";

// Which rows there are, in order.
QString rowShape(const QList<MenuRow>& rows)
{
    // An action "copy", an unnamed separator and a submenu "recent" give "0copy|1|2recent". Titles
    // and states are left out on purpose of the comparison: they can change without a redraw.
    QStringList parts;
    for (const MenuRow& row : rows) {
        if (row.shown)
            parts << QString::number(int(row.kind)) + row.name;
    }
    return parts.join(QLatin1Char('|'));
}

void clearMenu(QMenu& menu)
{
    // actions() returns a list of its own, so removing from the menu does not disturb the loop.
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        // Nameless until they go, so that nobody finds them by name meanwhile.
        action->setObjectName(QString());
        // A submenu's action belongs to the submenu, so deleting the submenu takes both. Submenus
        // and actions with another parent are only removed from the menu and live on.
        if (QMenu* sub = action->menu(); sub && sub->parent() == &menu) {
            clearMenu(*sub);
            sub->deleteLater();
        } else if (action->parent() == &menu) {
            action->deleteLater();
        }
    }
    for (auto* group : menu.findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly))
        group->deleteLater();
}

} // namespace

void renderMenuRows(QMenu& menu, const QList<MenuRow>& rows)
{
    // Recorded on child menus too, as they are drawn by this same function; syncMenuRows relies on
    // it at each level.
    menu.setProperty(shapeProperty, rowShape(rows));
    menu.setToolTipsVisible(true);
    QHash<QString, QActionGroup*> groups;
    for (const MenuRow& row : rows) {
        if (!row.shown)
            continue;
        switch (row.kind) {
        case MenuRow::Kind::separator:
            menu.addSeparator();
            break;
        case MenuRow::Kind::inPlace:
            if (row.fill)
                row.fill(menu);
            break;
        case MenuRow::Kind::submenu: {
            QMenu* sub = nullptr;
            if (row.submenu) {
                sub = row.submenu(menu);
            } else if (row.children) {
                sub = new QMenu(&menu);
                renderMenuRows(*sub, row.children());
            }
            // A submenu maker may return null, and then the row leaves no item.
            if (!sub)
                break;
            // A submenu that names itself (with its current choice) keeps its own title.
            if (sub->title().isEmpty())
                sub->setTitle(menuTitle(row.title));
            QAction* action = menu.addMenu(sub);
            if (!row.name.isEmpty())
                action->setObjectName(row.name);
            action->setEnabled(row.enabled);
            action->setToolTip(row.help);
            break;
        }
        case MenuRow::Kind::action: {
            QAction* action = menu.addAction(menuTitle(row.title));
            action->setObjectName(row.name);
            action->setEnabled(row.enabled);
            action->setShortcuts(row.shortcuts);
            if (!row.help.isEmpty())
                action->setToolTip(row.help);
            action->setCheckable(row.checkable);
            if (row.checkable && !row.group.isEmpty()) {
                // The first row of a group inserts a null pointer here; the reference stores the
                // new group in the hash, so that later rows with the same group name join it.
                QActionGroup*& group = groups[row.group];
                if (!group) {
                    group = new QActionGroup(&menu);
                    group->setObjectName(row.group);
                }
                group->addAction(action);
            }
            // Comes after joining the group, which then unchecks the action checked before: of two
            // checked rows in one group, the later stays checked.
            action->setChecked(row.checked);
            if (row.action)
                QObject::connect(action, &QAction::triggered, &menu, row.action);
            break;
        }
        }
    }
}

void syncMenuRows(QMenu& menu, const QList<MenuRow>& rows)
{
    // A menu never drawn has no property and reads as an empty string, so any rows with a shape
    // lead to a drawing.
    if (menu.property(shapeProperty).toString() != rowShape(rows)) {
        clearMenu(menu);
        renderMenuRows(menu, rows);
        return;
    }
    for (QAction* action : menu.actions()) {
        if (action->objectName().isEmpty())
            continue;
        for (const MenuRow& row : rows) {
            if (row.name != action->objectName())
                continue;
            action->setText(menuTitle(row.title));
            action->setEnabled(row.enabled);
            action->setToolTip(row.help.isEmpty() ? row.title : row.help);
            // setChecked does not emit triggered, so bringing the check mark up to date never runs
            // the row's action.
            if (action->isCheckable())
                action->setChecked(row.checked);
            // The submenu compares its own shape, so a change among its rows redraws it alone and
            // leaves this menu's items in place.
            if (row.kind == MenuRow::Kind::submenu && row.children && action->menu())
                syncMenuRows(*action->menu(), row.children());
            break;
        }
    }
}

QStringList shownMenuTitles(const QList<MenuRow>& rows)
{
    // Titles are given without doubled "&", and neither `fill` nor `children` is called.
    QStringList titles;
    for (const MenuRow& row : rows) {
        if (!row.shown)
            continue;
        switch (row.kind) {
        case MenuRow::Kind::separator:
            titles << QStringLiteral("-");
            break;
        case MenuRow::Kind::inPlace:
            titles << QStringLiteral("[%1]").arg(row.name);
            break;
        case MenuRow::Kind::action:
        case MenuRow::Kind::submenu:
            titles << (row.enabled ? row.title : row.title + QStringLiteral(" (disabled)"));
            break;
        }
    }
    return titles;
}
