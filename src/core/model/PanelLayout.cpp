/*
 * Turns a chosen panel layout into what a main window shows, and works out panel widths during
 * drags. The stored text becomes a layout, which panelPlaces and the small predicates translate
 * into places and edges with no state of their own. The sidebyside functions split one dock width
 * between two columns and a divider, using the limits in the header, so those limits have to keep
 * agreeing with each other.
 */
#include "core/model/PanelLayout.h"

#include "core/platform/SettingKeys.h"

#include <algorithm>

QString panelLayoutTitle(PanelLayout layout)
{
    switch (layout) {
    case PanelLayout::split:
        return QStringLiteral("Sessions Left, Commands Right");
    case PanelLayout::swapped:
        return QStringLiteral("Commands Left, Sessions Right");
    case PanelLayout::combinedLeft:
        return QStringLiteral("Both on the Left (tabs)");
    case PanelLayout::combinedRight:
        return QStringLiteral("Both on the Right (tabs)");
    case PanelLayout::pairLeft:
        return QStringLiteral("Both on the Left (side by side)");
    case PanelLayout::pairRight:
        return QStringLiteral("Both on the Right (side by side)");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers that check
    // enum switches can point out a layout added without a title.
    return QString();
}

PanelLayout panelLayoutFromSetting(QStringView text)
{
    return fromText<PanelLayout>(text).value_or(PanelLayout::split);
}

const PanelWidth PanelWidth::sessions {&settingKeys::sessionsPanelWidth, 200, 520};
const PanelWidth PanelWidth::commands {&settingKeys::commandsWidth, 240, 640};
// The same range as sidebyside::leastDock to greatestDock. The lower bound of 440 just holds both
// columns at their least: 180 + 16 + 240 = 436.
const PanelWidth PanelWidth::combined {&settingKeys::combinedWidth, 440, 1100};

double draggedSize(double start, double delta, double lower, double upper)
{
    double size = start + delta;
    if (size <= lower)
        size = lower;
    if (size > upper)
        size = upper;
    return size;
}

bool isCombined(PanelLayout layout)
{
    return layout == PanelLayout::combinedLeft || layout == PanelLayout::combinedRight;
}

bool bothOnOneSide(PanelLayout layout)
{
    // Defined by exclusion, so a newly added layout counts as one-sided unless it is named here.
    return layout != PanelLayout::split && layout != PanelLayout::swapped;
}

bool terminalReachesTrailingEdge(PanelLayout layout, bool commandsShownInWindow)
{
    switch (layout) {
    case PanelLayout::split:
        return !commandsShownInWindow;
    case PanelLayout::combinedLeft:
    case PanelLayout::pairLeft:
        return true;
    case PanelLayout::swapped:
    case PanelLayout::combinedRight:
    case PanelLayout::pairRight:
        break;
    }
    return false;
}

PanelPlaces panelPlaces(PanelLayout layout, bool commandsShownInWindow)
{
    // Starts from Sessions in a shown sidebar and all else empty; each case writes only what
    // differs. A hidden sidebar may still name a content, so read sidebarShown first.
    PanelPlaces places;
    switch (layout) {
    case PanelLayout::split:
        places.commands = commandsShownInWindow ? PanelContent::commands : PanelContent::empty;
        break;
    case PanelLayout::swapped:
        places.sidebar = commandsShownInWindow ? PanelContent::commands : PanelContent::sessions;
        places.sidebarShown = commandsShownInWindow;
        places.right = PanelContent::sessions;
        break;
    case PanelLayout::combinedLeft:
        places.sidebar = PanelContent::combined;
        break;
    case PanelLayout::combinedRight:
        places.sidebarShown = false;
        places.right = PanelContent::combined;
        break;
    case PanelLayout::pairLeft:
        places.sidebarShown = false;
        places.left = PanelContent::sideBySide;
        break;
    case PanelLayout::pairRight:
        places.sidebarShown = false;
        places.right = PanelContent::sideBySide;
        break;
    }
    return places;
}

namespace sidebyside {

double sessionsColumnWidth(double dockW, double sessW)
{
    // Commands' room is taken off first, but Sessions never drops below its least width. With
    // dockW 440 and sessW 300, 440 - 16 - 240 = 184 is less than 300, so the column gets 184.
    return std::min(std::max(leastSessions, dockW - dividerWidth - leastCommandsRoom),
                    std::max(sessW, leastSessions));
}

std::optional<double> roomFor(double sessW, double dockWidth, bool showsCommands)
{
    if (!showsCommands)
        return std::nullopt;
    // With sessW 300 the need is 300 + 16 + 240 = 556: a dock of 440 is widened to 556, one of 600
    // is left alone.
    const double need = std::max(leastSessions, sessW) + dividerWidth + leastCommandsRoom;
    if (need <= dockWidth)
        return std::nullopt;
    return std::min(need, greatestDock);
}

DragResult drag(double startW, double startDock, double dx, bool swapped)
{
    if (swapped)
        dx = -dx;
    const double newW = std::min(greatestSessions, std::max(leastSessions, startW + dx));
    // The dock grows by what the column really gained, not by dx, so Commands keeps its width
    // until the dock meets a bound. From 200 and 600, dx -50 stops at 180 and gives a dock of 580.
    const double dock = std::min(greatestDock, std::max(leastDock, startDock + (newW - startW)));
    return {newW, dock};
}

} // namespace sidebyside
