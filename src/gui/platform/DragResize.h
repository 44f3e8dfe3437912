#pragma once

#include <algorithm>

// The length a resize strip gives: the length when the drag began plus the pointer's move in the
// growing direction, kept within [minimum, maximum]. Shared by the panel and Compose strips.
constexpr double draggedLength(double start, double moved, double minimum, double maximum)
{
    return std::clamp(start + moved, minimum, maximum);
}
