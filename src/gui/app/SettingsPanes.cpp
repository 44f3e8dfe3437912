/*
 * Keeps the fixed list of settings tabs apart from the factories that build their contents. Panes
 * are registered under a tag from that list, sections under a free slot name, and widgets are made
 * only on request, a new call to the factory each time.
 */
#include "gui/app/SettingsPanes.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>

const QList<SettingsPanes::Tab>& SettingsPanes::tabs()
{
    static const QList<Tab> tabs {
        {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape")},
        {QStringLiteral("logging"), QStringLiteral("Logging"), QStringLiteral("doc.text")},
        {QStringLiteral("colors"), QStringLiteral("Terminal Colors"), QStringLiteral("paintpalette")},
        {QStringLiteral("font"), QStringLiteral("Terminal Font"), QStringLiteral("textformat")},
        {QStringLiteral("fun"), QStringLiteral("Break & Holidays"), QStringLiteral("party.popper")},
        {QStringLiteral("about"), QStringLiteral("About"), QStringLiteral("info.circle")},
    };
    return tabs;
}

bool SettingsPanes::registerPane(const QString& tag, Factory make)
{
    const auto& all = tabs();
    // Refuses an empty factory or an unknown tag. Registering a known tag again replaces the
    // earlier factory.
    if (!make || std::none_of(all.begin(), all.end(), [&tag](const Tab& tab) { return tab.tag == tag; }))
        return false;
    m_panes.insert(tag, std::move(make));
    return true;
}

QWidget* SettingsPanes::makePane(const QString& tag) const
{
    // An unregistered tag yields an empty function, hence the null result that callers must
    // expect.
    const Factory make = m_panes.value(tag);
    return make ? make() : nullptr;
}

QStringList SettingsPanes::shownTags() const
{
    QStringList tags;
    // Walks the fixed list, so registering about before general still shows general first.
    for (const Tab& tab : tabs())
        if (m_panes.contains(tab.tag))
            tags.append(tab.tag);
    return tags;
}

void SettingsPanes::registerSection(const QString& slot, Factory make)
{
    // Slot names are not checked, and an empty factory leaves an earlier one in place.
    if (make)
        m_sections.insert(slot, std::move(make));
}

QWidget* SettingsPanes::makeSection(const QString& slot) const
{
    const Factory make = m_sections.value(slot);
    return make ? make() : nullptr;
}
