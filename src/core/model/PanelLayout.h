#pragma once

#include "core/model/TextEnum.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

template<typename T>
struct SettingKey;

// Where a main window's Sessions and Commands panels stand, stored in the setting "panelLayout".
enum class PanelLayout {
    split,
    swapped,
    combinedLeft,
    combinedRight,
    pairLeft,
    pairRight
};

template<>
struct EnumTexts<PanelLayout>
{
    static constexpr std::array items {
        std::pair {PanelLayout::split, "split"},
        std::pair {PanelLayout::swapped, "swapped"},
        std::pair {PanelLayout::combinedLeft, "combinedLeft"},
        std::pair {PanelLayout::combinedRight, "combinedRight"},
        std::pair {PanelLayout::pairLeft, "pairLeft"},
        std::pair {PanelLayout::pairRight, "pairRight"},
    };
};

// The title shown by the settings picker and the View menu.
QString panelLayoutTitle(PanelLayout layout);
// The stored text read as a layout; text naming no layout (empty included) reads as split.
PanelLayout panelLayoutFromSetting(QStringView text);
bool isCombined(PanelLayout layout);
bool bothOnOneSide(PanelLayout layout);

// What fills each place of a main window.
enum class PanelContent {
    empty,
    sessions,
    commands,
    combined,
    sideBySide,
    // The strip that stands for the collapsed Commands panel, with its drawer.
    rail
};

struct PanelPlaces
{
    PanelContent sidebar = PanelContent::sessions;
    bool sidebarShown = true;
    PanelContent left = PanelContent::empty;
    PanelContent right = PanelContent::empty;
    // The docked Commands panel (split only; the rail and drawer are the Commands panel's own).
    PanelContent commands = PanelContent::empty;

    bool operator==(const PanelPlaces&) const = default;
};

// `commandsShownInWindow`: the Commands panel is on and not floating in its own window.
PanelPlaces panelPlaces(PanelLayout layout, bool commandsShownInWindow);
// Nothing stands right of the terminal area, so it draws its own trailing separator.
bool terminalReachesTrailingEdge(PanelLayout layout, bool commandsShownInWindow);

// A side panel's stored width: its setting (with the width when none is stored), and the range a
// drag on its edge keeps it in, in points.
struct PanelWidth
{
    const SettingKey<double>* setting;
    double lower;
    double upper;

    static const PanelWidth sessions;
    static const PanelWidth commands;
    static const PanelWidth combined;
};

// One step of a resize drag: the size when the drag began plus the move since, held within
// [lower, upper]. Worked out from the start each time, so a drag past a bound comes back only once
// the pointer does.
double draggedSize(double start, double delta, double lower, double upper);

// Widths of the side-by-side panel, in points. Pure rules so the panel and its tests share them.
namespace sidebyside {
inline constexpr double leastSessions = 180;
inline constexpr double greatestSessions = 760;
inline constexpr double dividerWidth = 16;
inline constexpr double leastCommandsRoom = 240;
inline constexpr double leastDock = 440;
inline constexpr double greatestDock = 1100;

// The Sessions column in a panel laid out at `dockW` with the stored width `sessW`.
double sessionsColumnWidth(double dockW, double sessW);
// The widened `combinedWidth` that leaves room for both columns, or nullopt to leave it.
std::optional<double> roomFor(double sessW, double dockWidth, bool showsCommands);

struct DragResult
{
    double sessW = 0;
    double dockWidth = 0;
    bool operator==(const DragResult&) const = default;
};
// One step of a divider drag: `startW` and `startDock` are the widths when the drag began, `dx` the
// horizontal translation since then.
DragResult drag(double startW, double startDock, double dx, bool swapped);
} // namespace sidebyside
