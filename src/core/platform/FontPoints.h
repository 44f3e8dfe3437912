#pragma once

// Font sizes in Vornhelm (sessions, settings, menus) are points of a 72-dpi screen, where a point
// is one logical pixel: 14 points draw as 14 pixels. Qt's points are 1/72 inch at the screen's
// logical DPI (96 on a standard desktop), so the same number would draw a third larger. Stored
// sizes keep their values; only drawing converts. The user's own DPI scaling still applies.
constexpr double qtPointSize(double points)
{
    return points * 0.75;
}

constexpr double pointsFromQt(double qtPoints)
{
    return qtPoints / 0.75;
}
