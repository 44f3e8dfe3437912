/*
 * Looks up sheet factories and open dialogs by kind, in one table that hangs as a child from the
 * SheetRequests object, which is how of() finds it again.
 */
#include "gui/window/SheetContents.h"

#include <QDialog>

SheetContents::SheetContents(SheetRequests& requests)
    : QObject(&requests)
    , m_requests(requests)
{ }

SheetContents& SheetContents::of(SheetRequests& requests)
{
    if (auto* existing = requests.findChild<SheetContents*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SheetContents(requests);
}

void SheetContents::add(SheetKind kind, Factory make)
{
    // The factory is stored before the announcements, because presenters look it up as soon as
    // they hear contentsChanged.
    m_factories.insert(kind, std::move(make));
    m_requests.registerSheet(kind);
    Q_EMIT contentsChanged();
}

QDialog* SheetContents::shown(SheetKind kind) const
{
    return m_shown.value(kind).dialog.data();
}

QUuid SheetContents::shownIn(SheetKind kind) const
{
    const Shown shown = m_shown.value(kind);
    return shown.dialog ? shown.window : QUuid();
}
