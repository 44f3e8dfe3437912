#include "gui/platform/MenuRows.h"

#include <QAction>
#include <QMenu>

QString menuTitle(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void renderMenuRows(QMenu& menu, const QList<MenuRow>& rows)
{
    menu.setToolTipsVisible(true);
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
            QMenu* sub = row.submenu ? row.submenu(menu) : nullptr;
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
            action->setChecked(row.checked);
            if (row.action)
                QObject::connect(action, &QAction::triggered, &menu, row.action);
            break;
        }
        }
    }
}

QStringList shownMenuTitles(const QList<MenuRow>& rows)
{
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
