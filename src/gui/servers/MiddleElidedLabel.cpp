/*
 * Keeps the whole text apart from the shown one and cuts it anew when the text or the label's size
 * changes.
 */
#include "gui/servers/MiddleElidedLabel.h"

#include "gui/platform/ShownText.h"

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text)
{
    if (m_full == text && !this->text().isEmpty())
        return;
    m_full = text;
    setToolTip(plainToolTip(text));
    elide();
}

// QLabel's own hint follows the shown text and would stop a layout from narrowing the label, so
// the width is four ellipses instead.
QSize MiddleElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(0, contentsRect().width())));
}
