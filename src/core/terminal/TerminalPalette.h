#pragma once

#include "core/terminal/TerminalCell.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The colours a screen resolves its cells with: the 16 ANSI colours that colour schemes set,
// plus default foreground, background, cursor and selection. Colours are 0xRRGGBB.
// Indices 16–255 are the xterm 6×6×6 cube and grey ramp, computed, not stored.
struct TerminalPalette
{
    std::array<uint32_t, 16> ansi {
        0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
        0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
    };
    uint32_t foreground = 0xe5e5e5;
    uint32_t background = 0x000000;
    uint32_t cursor = 0xe5e5e5;
    uint32_t cursorText = 0x000000;
    uint32_t selection = 0x4a5a7a;
    // Text on the selection; none keeps each cell's own colour.
    std::optional<uint32_t> selectionForeground;
    // Bold text in one of the first eight colours is drawn in its bright variant.
    bool boldIsBright = false;

    // Any of the 256 indexed colours.
    uint32_t indexed(int index) const;
    // The colour a cell's foreground or background stands for (inverse not applied).
    uint32_t resolve(TerminalColor color, bool foregroundRole, bool bold = false) const;

    bool operator==(const TerminalPalette&) const = default;
};
