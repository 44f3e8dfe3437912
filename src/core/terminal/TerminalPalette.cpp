/*
 * Turns a cell's unresolved colour into 0xRRGGBB: resolve() picks a default by role, unpacks true
 * colour, and leaves indices to indexed().
 */
#include "core/terminal/TerminalPalette.h"

uint32_t TerminalPalette::indexed(int index) const
{
    if (index < 0 || index > 255)
        return foreground;
    if (index < 16)
        return ansi[std::size_t(index)];
    if (index < 232) {
        static constexpr uint8_t steps[6] = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        // Index 208 gives i = 192 and steps 5, 2 and 0, so 0xff8700.
        return (uint32_t(steps[i / 36]) << 16) | (uint32_t(steps[(i / 6) % 6]) << 8) | steps[i % 6];
    }
    // The grey ramp runs from 8 at index 232 to 238 at 255.
    const uint32_t level = uint32_t(8 + (index - 232) * 10);
    return (level << 16) | (level << 8) | level;
}

uint32_t TerminalPalette::resolve(TerminalColor color, bool foregroundRole, bool bold) const
{
    switch (color.kind()) {
    case TerminalColor::Kind::defaultColor:
        return foregroundRole ? foreground : background;
    case TerminalColor::Kind::indexed: {
        int index = color.index();
        if (foregroundRole && bold && boldIsBright && index < 8)
            index += 8;
        return indexed(index);
    }
    case TerminalColor::Kind::rgb:
        return color.rgb();
    }
    return foregroundRole ? foreground : background;
}
