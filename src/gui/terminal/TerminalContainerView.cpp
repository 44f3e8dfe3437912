#include "gui/terminal/TerminalContainerView.h"

#include "gui/terminal/TerminalView.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Widgets where the user types text of the window's own (not the terminal's).
bool isTextEditor(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

} // namespace

TerminalContainerView::TerminalContainerView(TerminalView* terminal, QWidget* parent)
    : QWidget(parent)
    , m_terminal(terminal)
{
    resize(800, 500);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(leadingMargin, topMargin, trailingMargin, bottomMargin);
    layout->setSpacing(0);
    layout->addWidget(m_terminal);
    setFocusProxy(m_terminal);
}

void TerminalContainerView::setBackground(const QColor& colour)
{
    if (m_background == colour)
        return;
    m_background = colour;
    update();
}

void TerminalContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void TerminalContainerView::mousePressEvent(QMouseEvent* event)
{
    // A click into the margin means the terminal.
    m_terminal->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool TerminalContainerView::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        focusWhenPlaced();
    else if (event->type() == QEvent::Hide)
        m_placedIn = nullptr; // shown again later counts as placed again
    return result;
}

void TerminalContainerView::focusWhenPlaced()
{
    // Placed means shown inside a window; a layout shows a new child only later.
    QWidget* top = parentWidget() && isVisible() ? window() : nullptr;
    if (top == m_placedIn)
        return;
    m_placedIn = top;
    if (!top)
        return;
    // On the next turn, when the window has settled: unless the user is typing elsewhere.
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(top)] {
        if (!window || this->window() != window || !isVisible())
            return;
        if (isTextEditor(window->focusWidget()))
            return;
        m_terminal->setFocus(Qt::OtherFocusReason);
    });
}
