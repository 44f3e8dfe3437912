/*
 * Sets the base colour of a list's palette to suit the look. The constructor, a change of the
 * appearance setting and a change of the application palette all lead to apply(), which asks
 * background() for a colour and sets it, or drops the list's own palette when there is none. Under
 * the custom look apply() does nothing.
 */
#include "gui/platform/PanelList.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/themes/ThemePart.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QTimer>

PanelList::PanelList(QAbstractScrollArea* list, Defaults& defaults, const QString& part)
    : QObject(list)
    , m_list(list)
    , m_defaults(defaults)
    , m_part(part)
{
    list->installEventFilter(this);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::appearance.name)
            apply();
    });
    // The custom look's colours are ThemePart's.
    new ThemePart(list, part, true, defaults);
    apply();
}

std::optional<QColor> PanelList::background(AppAppearance look, bool lightScheme)
{
    switch (look) {
    case AppAppearance::custom:
        return std::nullopt;
    case AppAppearance::oled:
        return QColor(Qt::black);
    default:
        if (lightScheme)
            return QColor(Qt::white);
        return std::nullopt;
    }
}

void PanelList::apply()
{
    if (!m_list || currentAppAppearance(m_defaults) == AppAppearance::custom)
        return;
    // Light or dark is read from the window colour: a lightness of 0.9 counts as light, 0.2 as
    // dark.
    const bool light = QApplication::palette().color(QPalette::Window).lightnessF() > 0.5;
    const std::optional<QColor> colour = background(currentAppAppearance(m_defaults), light);
    QPalette palette = m_list->palette();
    // An empty palette sets no roles, so the list inherits again. It is only assigned when the
    // list has a Base of its own to give up.
    if (colour) {
        palette.setColor(QPalette::Base, *colour);
        m_list->setPalette(palette);
    } else if (m_list->palette().isBrushSet(QPalette::Active, QPalette::Base)) {
        // Back to what the window gives it.
        m_list->setPalette(QPalette());
    }
}

bool PanelList::eventFilter(QObject* watched, QEvent* event)
{
    // The look sets the application palette after its setting; the list follows on the next turn.
    if (watched == m_list && event->type() == QEvent::ApplicationPaletteChange)
        QTimer::singleShot(0, this, &PanelList::apply);
    return QObject::eventFilter(watched, event);
}
