#pragma once

#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <functional>

class Defaults;
class QWidget;

// The colours the window's own bars, tabs and panels paint with, by window look.
//
// Main thread only (reads the application palette, the settings and, in the custom look, the custom
// theme store). The OLED look has a fixed black set; the custom look takes each part's resolved
// colours (a part without them those of "panels", else the adaptive set); every other look takes
// the adaptive set from the application palette, so it follows a light or dark desktop by itself.
struct AppChrome
{
    QColor chromeColor;
    QColor terminalColor;
    QColor textColor;
    QColor secondaryTextColor;
    QColor hoverColor;
    QColor dividerColor;
    QColor accentColor;

    bool operator==(const AppChrome&) const = default;

    // The colours of a window part ("panels", "sessions", "commands", "buttonbar", "compose").
    static AppChrome forPart(const QString& part, const Defaults& defaults);
    static AppChrome forPart(const QString& part);
    // The same for a look and the custom theme's resolved colours.
    static AppChrome forPart(const QString& part, AppAppearance look,
                             const QMap<QString, PartColors>& resolved);
    static AppChrome fromPart(const PartColors& colors);
    // The chrome of the part "panels".
    static AppChrome current(const Defaults& defaults);
    static AppChrome current();

    static AppChrome adaptive();
    static AppChrome oled();

    // The custom look's store, made through the installed maker when first asked for; null while
    // none is installed (the custom look then keeps the adaptive colours). Reached here, like the
    // application palette, by every view that paints with the look.
    static CustomThemeStore* customLook();
    // The application installs its custom look while it runs; none removes it.
    static void setCustomLook(std::function<CustomThemeStore&()> store);

    // A widget that paints with these colours and has no palette of its own that would tell it of
    // a change: it is sent a PaletteChange when only the custom look's colours change (the
    // application palette staying the same), as it is when the look changes.
    static void follow(QWidget* widget);
    // Sends that PaletteChange to every such widget, and to no other.
    static void announceCustomColors();
};
