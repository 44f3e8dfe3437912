/*
 * Turns colour schemes into JSON and back, looks them up by name and installs them into a terminal
 * screen. The built-in schemes are rows of one constant table that point into a table of shared
 * palettes; the first lookup joins the two into a list that is then kept. A name leads through
 * `named` to a scheme, `terminalColors` derives from it the colours that are drawn, and
 * `applyToTerminalView` writes those over the screen's current palette. Colours travel as plain
 * numbers and become QColor only in `terminalColors`.
 */
#include "core/themes/Theme.h"

#include "core/model/JsonRead.h"
#include "core/terminal/TerminalScreen.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <algorithm>

#include <array>

namespace {

using Palette = std::array<quint32, 16>;

// Several schemes share one palette.
constexpr Palette kPalettes[] = {
    {0x000000, 0xFF4D5E, 0x39FF88, 0xFFD43B, 0x4DA3FF, 0xE879F9, 0x22E1F0, 0xE6E9EF, 0x8A93A3, 0xFF7A85,
     0x7DFFB0, 0xFFE57A, 0x82C4FF, 0xF0A6FF, 0x6FF2FA, 0xFFFFFF},
    {0x1B1F27, 0xE06C75, 0x98C379, 0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xD8DEE9, 0x5C6370, 0xFF7A85,
     0xB5E890, 0xFFD68A, 0x82C4FF, 0xDB9AF0, 0x7FD4DE, 0xFFFFFF},
    {0x0B1F3A, 0xFF7B72, 0x7EE787, 0xF2CC60, 0x79C0FF, 0xD2A8FF, 0x56D4DD, 0xE6EDF3, 0x4A6A8F, 0xFFA198,
     0xA5F0B0, 0xF8E3A1, 0xA5D6FF, 0xE2C5FF, 0x89E5EC, 0xFFFFFF},
    {0x13261B, 0xE57373, 0x8BD17C, 0xE6C86E, 0x6FA8DC, 0xC58AD6, 0x6CC4B0, 0xDCE8D2, 0x4E6B58, 0xFF9A9A,
     0xB2EBA3, 0xF5DE97, 0x9CC6EE, 0xDDAEEA, 0x98E0CF, 0xFFFFFF},
    {0x2A0E12, 0xFF5C6C, 0x8FD18F, 0xF2C46D, 0x7FB3F0, 0xD79BE0, 0x6FCFCF, 0xF3E3E3, 0x7A4A50, 0xFF8A96,
     0xB5E6B5, 0xF7DC9C, 0xA9CDF6, 0xE8BDEE, 0x9DE3E3, 0xFFFFFF},
    {0x24162E, 0xF07178, 0xC3E88D, 0xFFCB6B, 0x82AAFF, 0xC792EA, 0x89DDFF, 0xEDE3F2, 0x6A5578, 0xFF8B92,
     0xD9F2B4, 0xFFDE99, 0xA9C4FF, 0xDDB5F5, 0xB2E9FF, 0xFFFFFF},
    {0x21222C, 0xFF5555, 0x50FA7B, 0xF1FA8C, 0xBD93F9, 0xFF79C6, 0x8BE9FD, 0xF8F8F2, 0x6272A4, 0xFF6E6E,
     0x69FF94, 0xFFFFA5, 0xD6ACFF, 0xFF92DF, 0xA4FFFF, 0xFFFFFF},
    {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5, 0x002B36, 0xCB4B16,
     0x586E75, 0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3},
    {0x000000, 0xB21818, 0x18A218, 0x9A6A00, 0x1818B2, 0xB218B2, 0x0E8A8A, 0x8A8A8A, 0x5A5A5A, 0xD73A3A,
     0x2E9E2E, 0xB58900, 0x3A3AD7, 0xC03AC0, 0x1AA0A0, 0x3A3A3A},
    {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555,
     0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF},
    {0x1A1000, 0xFF6600, 0xFFB000, 0xFFCC00, 0xCC8800, 0xFF9933, 0xFFD966, 0xFFE0A0, 0x664400, 0xFF8833,
     0xFFC433, 0xFFDD44, 0xE0A030, 0xFFAA55, 0xFFE699, 0xFFF2D0},
    {0x101010, 0xB0B0B0, 0xC0C0C0, 0xD0D0D0, 0xA0A0A0, 0xB8B8B8, 0xC8C8C8, 0xD0D0D0, 0x606060, 0xE0E0E0,
     0xE8E8E8, 0xF0F0F0, 0xD8D8D8, 0xE4E4E4, 0xECECEC, 0xFFFFFF},
};

// A row of the scheme table. It holds only constants, so that the table can be constexpr;
// `builtIns` makes the QString and the colour list from it.
struct BuiltIn
{
    const char* name;
    quint32 foreground, background, cursor, selection;
    int palette; // 1-based, as the palettes are numbered above
};

// The order matters: the first row is what `named` returns for an unknown name. The names matter
// too, because they are what gets looked up: after a rename, the old name gives the first row.
// Dracula has palette 7 and so takes the seventh entry, kPalettes[6].
constexpr BuiltIn kBuiltIns[] = {
    {"Vornhelm OLED", 0x39FF88, 0x000000, 0x39FF88, 0x1E5C3A, 1},
    {"OLED White", 0xF2F4F7, 0x000000, 0xF2F4F7, 0x3A3F48, 1},
    {"OLED Yellow", 0xFFE14D, 0x000000, 0xFFE14D, 0x5C5220, 1},
    {"OLED Amber", 0xFFB000, 0x000000, 0xFFB000, 0x5C4100, 1},
    {"Vornhelm Dark", 0x4FE39A, 0x1B1F27, 0x2EC261, 0x3B4252, 2},
    {"Midnight Blue", 0x5EAEFF, 0x0B1F3A, 0x58A6FF, 0x1F3B63, 3},
    {"Forest", 0x8FE06F, 0x13261B, 0x8BD17C, 0x2A4A35, 4},
    {"Crimson (Production)", 0xFF7A85, 0x2A0E12, 0xFF5C6C, 0x56202A, 5},
    {"Plum", 0xC89BFF, 0x24162E, 0xC792EA, 0x45305A, 6},
    {"Dracula", 0x8BE9FD, 0x282A36, 0xF8F8F2, 0x44475A, 7},
    {"Solarized Dark", 0x839496, 0x002B36, 0x93A1A1, 0x073642, 8},
    {"Solarized Light", 0x657B83, 0xFDF6E3, 0x586E75, 0xEEE8D5, 8},
    {"Paper", 0x1F3A5F, 0xF7F3E8, 0x2B6CB0, 0xDCD3BC, 9},
    {"White / Black", 0xFFFFFF, 0x000000, 0xFFFFFF, 0x5C5C5C, 10},
    {"Traditional", 0x33FF66, 0x000000, 0x33FF66, 0x2F7346, 10},
    {"Gray / Black", 0xC0C0C0, 0x000000, 0xC0C0C0, 0x5C5C5C, 10},
    {"Yellow / Black", 0xFFFF55, 0x000000, 0xFFFF55, 0x6E6E1C, 10},
    {"Amber", 0xFFB000, 0x1A1000, 0xFFB000, 0x4D3500, 11},
    {"Floral White / Dark Cyan", 0xFFFAF0, 0x0B5F63, 0xFFFAF0, 0x15868B, 10},
    {"Black / Floral White", 0x000000, 0xFFFAF0, 0x000000, 0xC9DDF2, 9},
    {"Classic Light", 0x000000, 0xFFFFFF, 0x000000, 0xB4D5FE, 9},
    {"Monochrome", 0xD0D0D0, 0x101010, 0xFFFFFF, 0x5C5C5C, 12},
};

// Gives the number reader the one-argument form that `json::list` takes for its elements. It adds
// no check of the top byte; `toColor` drops that byte later.
std::optional<quint32> colour(const QJsonValue& value)
{
    return json::integer<quint32>(value);
}

QColor toColor(quint32 rgb)
{
    // The mask drops whatever the top byte holds and the OR makes the colour opaque: 0x1239FF88
    // becomes 0xFF39FF88.
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

} // namespace

QJsonObject Theme::toJson() const
{
    QJsonArray palette;
    // QJsonValue has no constructor for quint32, and the call would be ambiguous without the cast.
    // qint64 holds the whole unsigned range, so no colour turns negative.
    for (quint32 c : ansi)
        palette.append(qint64(c));
    return QJsonObject {
        {QStringLiteral("name"), name},
        {QStringLiteral("foreground"), qint64(foreground)},
        {QStringLiteral("background"), qint64(background)},
        {QStringLiteral("cursor"), qint64(cursor)},
        {QStringLiteral("selection"), qint64(selection)},
        {QStringLiteral("ansi"), palette},
    };
}

std::optional<Theme> Theme::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto name = json::text(o.value(QLatin1String("name")));
    const auto fg = colour(o.value(QLatin1String("foreground")));
    const auto bg = colour(o.value(QLatin1String("background")));
    const auto cursor = colour(o.value(QLatin1String("cursor")));
    const auto selection = colour(o.value(QLatin1String("selection")));
    const auto ansi = json::list<quint32>(o.value(QLatin1String("ansi")), colour);
    // This asks whether each value could be read, not whether it makes sense: the length of `ansi`
    // is not checked here, and keys other than these six are ignored.
    if (!name || !fg || !bg || !cursor || !selection || !ansi)
        return std::nullopt;
    return Theme {*name, *fg, *bg, *cursor, *selection, *ansi};
}

const QList<Theme>& Theme::builtIns()
{
    // Built once, at the first call, and never changed afterwards, so references to the list and
    // its entries stay valid while the program runs.
    static const QList<Theme> list = [] {
        QList<Theme> themes;
        for (const BuiltIn& b : kBuiltIns) {
            // A row's palette number must lie between 1 and the number of palettes, or this reads
            // outside the array.
            const Palette& p = kPalettes[b.palette - 1];
            themes.append(Theme {QString::fromUtf8(b.name), b.foreground, b.background, b.cursor, b.selection,
                                 QList<quint32>(p.begin(), p.end())});
        }
        return themes;
    }();
    return list;
}

// Names are compared exactly, case included. The result is a copy, so it does not depend on
// `custom` living on.
Theme Theme::named(const QString& name, const QList<Theme>& custom)
{
    // Built-ins first: a user scheme stored under a built-in's name is never found.
    for (const Theme& t : builtIns())
        if (t.name == name)
            return t;
    for (const Theme& t : custom)
        if (t.name == name)
            return t;
    return builtIns().first();
}

TerminalColors Theme::terminalColors() const
{
    TerminalColors colors;
    // With any other length the list stays empty, which tells the receiver to keep its palette;
    // the remaining colours are still filled in.
    if (ansi.size() == 16)
        for (quint32 c : ansi)
            colors.palette.append(toColor(c));
    colors.foreground = toColor(foreground);
    colors.background = toColor(background);
    colors.cursor = toColor(cursor);
    // Dark backgrounds select in inverse video; light ones use the scheme's selection colour.
    // Luminance 0.299 R + 0.587 G + 0.114 B against half of 255, in integers so that exactly half is light.
    const quint32 weighted
        = 299 * ((background >> 16) & 0xFF) + 587 * ((background >> 8) & 0xFF) + 114 * (background & 0xFF);
    // Both sides are scaled to stay whole. For 0x1B1F27 the sum is 299 * 27 + 587 * 31 + 114 * 39
    // = 30716, doubled 61432, which is below 255000 and so dark. For 0xFDF6E3 it is 245927,
    // doubled 491854, so light. The largest possible value, 510000, is far from overflowing.
    const bool dark = weighted * 2 < 1000 * 255;
    if (dark) {
        // The scheme's own `selection` plays no part in this case.
        colors.selectionBackground = toColor(foreground);
        colors.selectionForeground = toColor(background);
    } else {
        colors.selectionBackground = toColor(selection);
        colors.selectionForeground = toColor(foreground);
    }
    return colors;
}

void Theme::applyToTerminalView(const Theme& theme, TerminalScreen& screen)
{
    const TerminalColors colors = theme.terminalColors();
    // Starting from the screen's present palette keeps every value that is not overwritten below,
    // including its 16 colours when the scheme's list has another length.
    TerminalPalette palette = screen.palette();
    // std::copy writes as many entries as the scheme has and does not look at the size of the
    // target, so the length must be tested first.
    if (theme.ansi.size() == 16)
        std::copy(theme.ansi.begin(), theme.ansi.end(), palette.ansi.begin());
    // QColor::rgb() returns 0xFF in the top byte, while the palette gets plain 0xRRGGBB:
    // 0xFF39FF88 becomes 0x39FF88.
    palette.foreground = colors.foreground.rgb() & 0xFFFFFF;
    palette.background = colors.background.rgb() & 0xFFFFFF;
    palette.cursor = colors.cursor.rgb() & 0xFFFFFF;
    // Text under the block cursor stays readable in the background colour.
    palette.cursorText = palette.background;
    // This is the derived colour, not `theme.selection`: on a dark background it equals the text
    // colour.
    palette.selection = colors.selectionBackground.rgb() & 0xFFFFFF;
    screen.setPalette(palette);
}

// Equal schemes must hash alike, so this may use only fields that operator== compares. The order
// of `ansi` counts: the same colours in another order are another scheme.
size_t qHash(const Theme& theme, size_t seed)
{
    return qHashMulti(seed, theme.name, theme.foreground, theme.background, theme.cursor, theme.selection,
                      qHashRange(theme.ansi.begin(), theme.ansi.end()));
}
