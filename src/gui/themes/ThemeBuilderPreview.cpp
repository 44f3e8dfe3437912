/*
 * Paints a small picture of the main window from a map of part colours and a terminal scheme. The
 * setters store their value and ask for a repaint only when it differs; paintEvent then looks up
 * each part by its id and draws the two side panels first and the middle column after them. The
 * column is stacked by a running y that every bar moves down, so the order of the drawing calls is
 * the order on screen. Parts without an entry in the map fall back to the widget's palette for
 * text and get no fill.
 */
#include "gui/themes/ThemeBuilderPreview.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/themes/ThemeStore.h"
#include "gui/platform/TextLook.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double sideWidth = 150;
constexpr double barPadX = 8;
constexpr double barPadY = 4;

QColor rgb(quint32 value)
{
    // Bits above the 24 colour bits are dropped before full opacity is set, so stray high bits
    // cannot change the result.
    return QColor::fromRgb(QRgb(0xff000000u | (value & 0xffffffu)));
}

// The colours one element takes from its part, or the window's own when the part is not resolved.
struct Look
{
    std::optional<PartColors> part;
    QPalette palette;

    QColor text() const { return part ? part->text : palette.color(QPalette::WindowText); }
    QColor muted() const { return part ? part->muted : palette.color(QPalette::PlaceholderText); }
    QColor accent() const { return part ? part->accent : palette.color(QPalette::Highlight); }
    // Clear (invalid) when the part is missing.
    QColor fill(QColor PartColors::*field) const { return part ? (*part).*field : QColor(); }
};

void fillRect(QPainter& p, const QRectF& r, const QColor& c)
{
    // An invalid colour means "leave it clear": nothing is painted and what lies beneath stays
    // visible.
    if (c.isValid())
        p.fillRect(r, c);
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c)
{
    if (!c.isValid())
        return;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

} // namespace

ThemeBuilderPreview::ThemeBuilderPreview(Defaults& defaults, ThemeStore& schemes, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_schemes(schemes)
{
    setObjectName(QStringLiteral("themeBuilderPreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeBuilderPreview::setResolved(const QMap<QString, PartColors>& resolved)
{
    if (resolved == m_resolved)
        return;
    m_resolved = resolved;
    update();
}

void ThemeBuilderPreview::setTerminal(const std::optional<QString>& scheme)
{
    if (scheme == m_terminal)
        return;
    m_terminal = scheme;
    update();
}

Theme ThemeBuilderPreview::terminalScheme() const
{
    // Built-in schemes are searched first, so one of them wins over a user's scheme of the same
    // name. A name found in neither list falls through to the default scheme, just as no name
    // does.
    if (m_terminal) {
        for (const Theme& t : Theme::builtIns())
            if (t.name == *m_terminal)
                return t;
        for (const Theme& t : m_schemes.custom())
            if (t.name == *m_terminal)
                return t;
    }
    return Theme::named(setting(m_defaults, settingKeys::defaultTheme), m_schemes.custom());
}

QSize ThemeBuilderPreview::sizeHint() const
{
    return {700, previewHeight};
}

QSize ThemeBuilderPreview::minimumSizeHint() const
{
    // Two side panels of 150 plus 200 for the middle column, 500 in all.
    return {int(2 * sideWidth) + 200, previewHeight};
}

void ThemeBuilderPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(whole, 8, 8);
    // Everything up to the final outline is cut to the rounded shape, so the square panels and
    // bars need no corner handling of their own.
    p.setClipPath(clip);

    // The returned Look has no part when the id is not in the map; its accessors then answer from
    // the palette.
    auto look = [this](const char* id) {
        Look l;
        l.palette = palette();
        if (const auto it = m_resolved.find(QLatin1String(id)); it != m_resolved.end())
            l.part = *it;
        return l;
    };
    const Look panels = look("panels");
    const QFont font = sizedFont(this->font(), 11.5);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();

    // Side panels.
    auto side = [&](const QRectF& area, const Look& l, const QString& title, const QStringList& rows) {
        // Shared by both panels. The first row is drawn as the selected one, with a highlight as
        // wide as its text plus 4 on each side.
        fillRect(p, area, l.fill(&PartColors::background));
        double y = area.top() + 8;
        p.setPen(l.text());
        p.setFont(bold);
        p.drawText(QRectF(area.left() + 8, y, area.width() - 16, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
        y += lineHeight + 4;
        p.setFont(font);
        for (int i = 0; i < rows.size(); ++i) {
            const double w = metrics.horizontalAdvance(rows[i]) + 8;
            const QRectF row(area.left() + 8, y, w, lineHeight + 2);
            if (i == 0)
                fillRounded(p, row, 3, l.fill(&PartColors::selected));
            p.setPen(l.text());
            p.drawText(row.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
            y += lineHeight + 2 + 4;
        }
    };
    const QRectF sessionsArea(0, 0, sideWidth, height());
    const QRectF commandsArea(width() - sideWidth, 0, sideWidth, height());
    side(sessionsArea, look("sessions"), tr("Sessions"),
         {QStringLiteral("core-sw1"), QStringLiteral("edge-fw1"), QStringLiteral("lab-rtr")});
    side(commandsArea, look("commands"), tr("Commands"),
         {QStringLiteral("show ip int brief"), QStringLiteral("show version"), tr("+ New Command")});

    // The middle column, bar by bar.
    const double left = sideWidth;
    const double middleWidth = width() - 2 * sideWidth;
    // The extra 1 is the dividing line at the bottom of the bar. A line height of 15 gives a bar
    // of 24.
    const double barHeight = lineHeight + 2 * barPadY + 1;
    double y = 0;
    // Paints one bar at the current y, moves y below it and returns the area for its content. For
    // a bar of 24 at y = 0 the content runs from 4 to 19: the padding is taken off both ends, and
    // the dividing line off the bottom. Call it once per bar, from top to bottom.
    auto bar = [&](const Look& l) {
        const QRectF area(left, y, middleWidth, barHeight);
        fillRect(p, area, l.fill(&PartColors::background));
        fillRect(p, QRectF(left, y + barHeight - 1, middleWidth, 1), l.fill(&PartColors::line));
        y += barHeight;
        return area.adjusted(barPadX, barPadY, -barPadX, -barPadY - 1);
    };
    auto text = [&](const QRectF& in, double x, const QString& s, const QColor& colour, bool isBold = false) {
        p.setFont(isBold ? bold : font);
        p.setPen(colour);
        p.drawText(QRectF(x, in.top(), in.right() - x, in.height()), Qt::AlignLeft | Qt::AlignVCenter, s);
        return x + QFontMetricsF(isBold ? bold : font).horizontalAdvance(s);
    };
    // A pill at the right end of the bar: the corner radius is half its height, and the width is
    // the bold label plus 8 on each side.
    auto chip = [&](const QRectF& in, const QString& label, const QColor& fill) {
        const double w = QFontMetricsF(bold).horizontalAdvance(label) + 16;
        const QRectF r(in.right() - w, in.center().y() - lineHeight / 2 - 1, w, lineHeight + 2);
        fillRounded(p, r, r.height() / 2, fill);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, label);
    };

    QRectF in = bar(panels);
    text(in, in.left(), QStringLiteral("core-sw1"), panels.text());
    chip(in, tr("Connect"), panels.accent());

    in = bar(panels);
    // The active tab's fill goes back up over the bar's padding to its top edge and stops one
    // short of the bottom, so the dividing line remains visible.
    const double tabWidth = metrics.horizontalAdvance(QStringLiteral("core-sw1")) + 12;
    fillRect(p, QRectF(in.left(), in.top() - barPadY, tabWidth, barHeight - 1),
             panels.fill(&PartColors::panel));
    text(in, in.left() + 6, QStringLiteral("core-sw1"), panels.text());
    text(in, in.left() + tabWidth + 8, QStringLiteral("edge-fw1"), panels.muted());

    // Terminal: what the three bars under it leave.
    const Look buttonbar = look("buttonbar");
    const Look compose = look("compose");
    // Three bars are still to come, so their height is set aside here; adding or removing a bar
    // below must change the 3. With bars of 24 in a height of 230, 48 is used above and 230 - 48 -
    // 72 = 110 is left.
    const double terminalHeight = height() - y - 3 * barHeight;
    const Theme scheme = terminalScheme();
    const QRectF terminal(left, y, middleWidth, terminalHeight);
    p.fillRect(terminal, rgb(scheme.background));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Keeps the ratio of 11 to 11.5 to the interface font, whatever point size that font ended up
    // with.
    mono.setPointSizeF(font.pointSizeF() * 11 / 11.5);
    p.setFont(mono);
    p.setPen(rgb(scheme.foreground));
    p.drawText(terminal.adjusted(6, 6, -6, -6), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("core-sw1# show version\nCisco IOS XE Software, 17.9.4\ncore-sw1# "));
    // The terminal is not drawn through bar, so y has to be moved past it by hand.
    y += terminalHeight;

    in = bar(buttonbar);
    double x = in.left();
    for (const QString& label : {QStringLiteral("show run"), QStringLiteral("wr mem")}) {
        const double w = metrics.horizontalAdvance(label) + 16;
        fillRounded(p, QRectF(x, in.top(), w, in.height()), 4, buttonbar.fill(&PartColors::field));
        text(in, x + 8, label, buttonbar.text());
        x += w + 8;
    }

    in = bar(compose);
    text(in, in.left(), tr("Compose…"), compose.muted());
    chip(in, tr("Send"), compose.accent());

    in = bar(panels);
    text(in, in.left(), tr("● Connected"), panels.text());
    p.setFont(font);
    p.setPen(panels.muted());
    p.drawText(in, Qt::AlignRight | Qt::AlignVCenter, tr("14 pt"));

    // The outline is centred on the clip path itself; with clipping still on, its outer half would
    // be cut away.
    p.setClipping(false);
    p.setPen(QPen(panels.part ? panels.part->line : palette().color(QPalette::PlaceholderText), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}
