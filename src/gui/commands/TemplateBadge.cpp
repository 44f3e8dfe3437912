/*
 * Shows a small chip for a command text that has blanks to fill in. setText() works out the blank
 * names and derives the tooltip and visibility from them. Widget and list rows share chipSize()
 * and paintChip(), so both look alike.
 */
#include "gui/commands/TemplateBadge.h"

#include "core/commands/CommandRows.h"
#include "core/commands/Templates.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/TextLook.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const QString chipText = QStringLiteral("{ }");

QFont chipFont(const QFont& base)
{
    return monospacedFont(base, 9.5, QFont::DemiBold);
}

} // namespace

TemplateBadge::TemplateBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("templateBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a text there are no blanks, so the badge starts hidden until setText() finds some.
    hide();
}

void TemplateBadge::setText(const QString& text)
{
    m_text = text;
    m_names = templateBlankNames(text);
    setToolTip(m_names.isEmpty() ? QString() : plainToolTip(commandrows::templateBadgeHelp(m_names)));
    setVisible(!m_names.isEmpty());
    updateGeometry();
    update();
}

QSize TemplateBadge::sizeHint() const
{
    return chipSize(font());
}

QSize TemplateBadge::chipSize(const QFont& base)
{
    const QFontMetrics metrics(chipFont(base));
    // Leaves 4 pixels at each side and 1 above and below: a text of 20 by 14 gives a chip of 28 by
    // 16.
    return {metrics.horizontalAdvance(chipText) + 8, metrics.height() + 2};
}

void TemplateBadge::paintChip(QPainter* painter, const QRect& rect, const QFont& base,
                              const QPalette& palette)
{
    // The painter may belong to a list row, so its pen, brush and font are put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Highlight);
    fill.setAlphaF(0.18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, 4, 4);
    painter->setFont(chipFont(base));
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(rect, Qt::AlignCenter, chipText);
    painter->restore();
}

void TemplateBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintChip(&painter, rect(), font(), palette());
}
