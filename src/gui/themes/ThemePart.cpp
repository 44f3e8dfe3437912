/*
 * Gives a widget its theme colours by turning a part's resolved colours into a palette. The
 * constructor and two signals, the appearance setting's and the store's, lead to the same apply
 * step, which looks the colours up afresh and either paints or restores. Flags remember whether
 * the store is followed, whether the widget is painted, and its earlier auto-fill.
 */
#include "gui/themes/ThemePart.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/app/AppStyle.h"
#include "gui/themes/AppChrome.h"

ThemePart::ThemePart(QWidget* widget, const QString& part, bool fillBackground, Defaults& defaults,
                     CustomThemeStore* store)
    : QObject(widget)
    , m_widget(widget)
    , m_part(part)
    , m_fill(fillBackground)
    , m_defaults(defaults)
    , m_store(store)
{
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::appearance.name)
            apply();
    });
    apply();
}

QPalette ThemePart::paletteFor(const PartColors& colors, bool fillBackground)
{
    QPalette palette = colors.dark ? darkAppPalette() : lightAppPalette();
    // Only the active and inactive groups are set, so disabled text keeps the colour of the dark
    // or light base palette.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Active, role, colors.text),
            palette.setColor(QPalette::Inactive, role, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.muted);
    palette.setColor(QPalette::Highlight, colors.accent);
    palette.setColor(QPalette::Mid, colors.line);
    if (fillBackground) {
        palette.setColor(QPalette::Window, colors.background);
        palette.setColor(QPalette::Base, colors.background);
        palette.setColor(QPalette::AlternateBase, colors.panel);
        palette.setColor(QPalette::Button, colors.field);
    }
    return palette;
}

std::optional<PartColors> ThemePart::customColors(const Defaults& defaults, CustomThemeStore* store,
                                                  const QString& part)
{
    if (currentAppAppearance(defaults) != AppAppearance::custom)
        return std::nullopt;
    if (!store)
        store = AppChrome::customLook();
    if (!store)
        return std::nullopt;
    const auto& resolved = store->resolved();
    const auto it = resolved.find(part);
    if (it == resolved.end())
        return std::nullopt;
    return *it;
}

void ThemePart::apply()
{
    if (!m_widget)
        return;
    const auto colors = customColors(m_defaults, m_store, m_part);
    // The flag keeps the connection single: apply runs on every change, and a second connection
    // would run it twice per signal.
    if (currentAppAppearance(m_defaults) == AppAppearance::custom && !m_watching) {
        // The store exists from here on; follow its colours.
        if (CustomThemeStore* store = m_store ? m_store : AppChrome::customLook()) {
            m_watching = true;
            connect(store, &CustomThemeStore::resolvedChanged, this, &ThemePart::apply);
        }
    }
    if (colors) {
        // Read only on the first painting; on a repaint the property may already be the true set
        // below.
        if (!m_painted)
            m_ownAutoFill = m_widget->autoFillBackground();
        m_painted = true;
        m_widget->setPalette(paletteFor(*colors, m_fill));
        if (m_fill)
            m_widget->setAutoFillBackground(true);
        return;
    }
    if (!m_painted)
        return;
    m_painted = false;
    // A default palette sets no roles, so the widget inherits its colours again.
    m_widget->setPalette(QPalette());
    m_widget->setAutoFillBackground(m_ownAutoFill);
}
