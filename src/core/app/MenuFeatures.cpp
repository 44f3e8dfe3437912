/*
 * Keeps the menu items' actions by feature and announces each registration through changed, with
 * one registry living as a child of its SheetRequests.
 */
#include "core/app/MenuFeatures.h"

#include "core/app/SheetRequests.h"

MenuFeatures::MenuFeatures(SheetRequests& requests)
    : QObject(&requests)
{ }

MenuFeatures& MenuFeatures::of(SheetRequests& requests)
{
    if (auto* existing = requests.findChild<MenuFeatures*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MenuFeatures(requests);
}

void MenuFeatures::provide(MenuFeature feature, std::function<void()> action)
{
    m_actions.insert(feature, std::move(action));
    Q_EMIT changed();
}

void MenuFeatures::run(MenuFeature feature) const
{
    // An entry provided without an action enables its item yet has nothing to call, hence the
    // second test.
    if (const auto found = m_actions.constFind(feature); found != m_actions.cend() && *found)
        (*found)();
}

void MenuFeatures::provideBreakTime(BreakTime breakTime)
{
    m_breakTime = std::move(breakTime);
    Q_EMIT changed();
}
