#pragma once

#include <QColor>
#include <QString>

class Defaults;

// The colours the window's own bars, tabs and panels paint with, by window look.
//
// Main thread only (reads the application palette and the settings). The OLED look has a fixed
// black set; every other look takes the adaptive set from the application palette, so it follows a
// light or dark desktop by itself.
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
    // The chrome of the part "panels".
    static AppChrome current(const Defaults& defaults);
    static AppChrome current();

    static AppChrome adaptive();
    static AppChrome oled();
};
