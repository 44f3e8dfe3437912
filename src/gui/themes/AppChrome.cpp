/*
 * Works out the colours of a window part and tells widgets when the custom colours change. The
 * forPart() and current() overloads end in the one that takes a look and resolved colours, which
 * picks the custom, OLED or adaptive set. Two function-local statics hold the shared state: the
 * following widgets and the maker of the custom theme store. No result is cached, so a caller has
 * to ask again after a change.
 */
#include "gui/themes/AppChrome.h"

#include "core/platform/Defaults.h"

#include <QApplication>
#include <QPalette>
#include <QSet>
#include <QWidget>

namespace {

// Replaces the alpha of its own copy; an alpha already in the colour is dropped, not multiplied.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The widgets of follow(), each until it is destroyed.
QSet<QWidget*>& followers()
{
    static QSet<QWidget*> widgets;
    return widgets;
}

std::function<CustomThemeStore&()>& installedCustomLook()
{
    static std::function<CustomThemeStore&()> store;
    return store;
}

} // namespace

void AppChrome::follow(QWidget* widget)
{
    if (followers().contains(widget))
        return;
    followers().insert(widget);
    // The pointer serves only as a key here, since the widget is already being destroyed.
    QObject::connect(widget, &QObject::destroyed, [widget] { followers().remove(widget); });
}

void AppChrome::announceCustomColors()
{
    // A copy: a widget may make or destroy others while it takes the change.
    const QList<QWidget*> widgets = followers().values();
    for (QWidget* widget : widgets) {
        // An earlier receiver may have destroyed this widget, which leaves a dangling pointer in
        // the copy.
        if (!followers().contains(widget))
            continue;
        QEvent changed(QEvent::PaletteChange);
        QCoreApplication::sendEvent(widget, &changed);
    }
}

AppChrome AppChrome::adaptive()
{
    const QPalette palette = QApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    const QColor text = palette.color(QPalette::WindowText);
    AppChrome chrome;
    // A light desktop gets a fixed near-white here, not the palette's Window; a lightness of
    // exactly 0.5 counts as light.
    chrome.chromeColor = dark ? palette.color(QPalette::Window) : QColor::fromRgbF(0.985f, 0.985f, 0.985f);
    chrome.terminalColor = dark ? palette.color(QPalette::Base) : QColor(Qt::white);
    chrome.textColor = text;
    chrome.secondaryTextColor = withAlpha(text, 0.55);
    chrome.hoverColor = withAlpha(text, 0.07);
    chrome.dividerColor = withAlpha(text, 0.15);
    chrome.accentColor = palette.color(QPalette::Highlight);
    return chrome;
}

AppChrome AppChrome::oled()
{
    const QPalette palette = QApplication::palette();
    AppChrome chrome;
    chrome.chromeColor = Qt::black;
    chrome.terminalColor = Qt::black;
    chrome.textColor = palette.color(QPalette::WindowText);
    chrome.secondaryTextColor = QColor::fromRgbF(0.72f, 0.72f, 0.72f);
    chrome.hoverColor = QColor::fromRgbF(1, 1, 1, 0.08f);
    chrome.dividerColor = QColor::fromRgbF(1, 1, 1, 0.15f);
    chrome.accentColor = palette.color(QPalette::Highlight);
    return chrome;
}

AppChrome AppChrome::fromPart(const PartColors& colors)
{
    // Filled by position, so the order must follow the fields of AppChrome: background becomes
    // chromeColor, panel becomes terminalColor.
    return {colors.background, colors.panel, colors.text,  colors.muted,
            colors.hover,      colors.line,  colors.accent};
}

AppChrome AppChrome::forPart(const QString& part, AppAppearance look,
                             const QMap<QString, PartColors>& resolved)
{
    if (look == AppAppearance::custom) {
        if (const auto it = resolved.find(part); it != resolved.end())
            return fromPart(*it);
        // One step at most: a missing "compose" asks for "panels", and a missing "panels" ends in
        // the adaptive set.
        if (part != QLatin1String("panels"))
            return forPart(QStringLiteral("panels"), look, resolved);
        return adaptive();
    }
    return look == AppAppearance::oled ? oled() : adaptive();
}

AppChrome AppChrome::forPart(const QString& part, const Defaults& defaults)
{
    const AppAppearance look = currentAppAppearance(defaults);
    CustomThemeStore* store = look == AppAppearance::custom ? customLook() : nullptr;
    return forPart(part, look, store ? store->resolved() : QMap<QString, PartColors>());
}

CustomThemeStore* AppChrome::customLook()
{
    const auto& store = installedCustomLook();
    // The maker is called each time, so the store it returns has to outlive the call.
    return store ? &store() : nullptr;
}

void AppChrome::setCustomLook(std::function<CustomThemeStore&()> store)
{
    installedCustomLook() = std::move(store);
}

AppChrome AppChrome::forPart(const QString& part)
{
    return forPart(part, Defaults::shared());
}

AppChrome AppChrome::current(const Defaults& defaults)
{
    return forPart(QStringLiteral("panels"), defaults);
}

AppChrome AppChrome::current()
{
    return current(Defaults::shared());
}
