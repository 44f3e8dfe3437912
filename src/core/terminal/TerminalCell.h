#pragma once

#include <cstdint>

// The colour of a cell as the host set it: the default colour, an index into the 256-colour
// palette, or true colour. Kept unresolved so that a new palette recolours text already shown.
struct TerminalColor
{
    enum class Kind : uint8_t {
        defaultColor,
        indexed,
        rgb,
    };

    uint32_t packed = 0; // kind in the top byte, then the index or 0xRRGGBB

    static constexpr TerminalColor makeDefault() { return {}; }
    static constexpr TerminalColor makeIndexed(uint8_t index)
    {
        return {(uint32_t(Kind::indexed) << 24) | index};
    }
    static constexpr TerminalColor makeRgb(uint8_t r, uint8_t g, uint8_t b)
    {
        return {(uint32_t(Kind::rgb) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b};
    }

    constexpr Kind kind() const { return Kind(packed >> 24); }
    constexpr bool isDefault() const { return kind() == Kind::defaultColor; }
    constexpr uint8_t index() const { return uint8_t(packed & 0xff); }
    constexpr uint32_t rgb() const { return packed & 0xffffff; }

    constexpr bool operator==(const TerminalColor&) const = default;
};

// Rendition of a cell. 12 bytes, compared as a whole to build attribute runs.
struct TerminalAttributes
{
    enum Flag : uint16_t {
        bold = 1 << 0,
        italic = 1 << 1,
        underline = 1 << 2, // single
        doubleUnderline = 1 << 3,
        curlyUnderline = 1 << 4,
        blink = 1 << 5,
        inverse = 1 << 6,
        strike = 1 << 7,
        conceal = 1 << 8,
        dim = 1 << 9,
    };

    TerminalColor foreground;
    TerminalColor background;
    uint16_t flags = 0;
    uint16_t link = 0; // 0: none, else TerminalScreen::linkTarget(link)

    constexpr bool has(Flag flag) const { return flags & flag; }
    constexpr bool isPlain() const { return *this == TerminalAttributes {}; }
    constexpr bool operator==(const TerminalAttributes&) const = default;
};

// One character cell. A wide character occupies its cell and a following continuation cell
// (`wideContinuation`); a cell with combining marks holds a key into the screen's cluster table.
struct TerminalCell
{
    static constexpr char32_t wideContinuation = 0xffffffff;
    static constexpr char32_t clusterFlag = 0x80000000; // low bits: index of a stored cluster

    char32_t ch = U' ';
    TerminalAttributes attributes;

    constexpr bool isContinuation() const { return ch == wideContinuation; }
    constexpr bool isCluster() const { return ch != wideContinuation && (ch & clusterFlag); }
    constexpr bool operator==(const TerminalCell&) const = default;
};
static_assert(sizeof(TerminalCell) == 16);
