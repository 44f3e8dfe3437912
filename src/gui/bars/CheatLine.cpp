/*
 * Tells a click from a double click by delaying the click. The first release starts a one-shot
 * timer for the system's double-click interval; if it runs out, the text goes to compose, and if a
 * double click comes first, the timer is stopped and the text is sent.
 */
#include "gui/bars/CheatLine.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

CheatLine::CheatLine(const QString& text, Actions actions, WaitScheduler& clock, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_actions(std::move(actions))
    , m_click(clock, [this] {
        if (m_actions.compose)
            m_actions.compose(m_text);
    })
{
    setObjectName(QStringLiteral("cheatLine"));
    setToolTip(tr("Click: put in Compose · double-click: send"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Blanks at either end stay visible.
    m_label->setText(text);
    // Ignores the text's width, so a long command is cut at the edge instead of widening the
    // sheet.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets clicks on the text reach the line itself.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 1);
    m_click.setSingleShot(true);
}

void CheatLine::paintEvent(QPaintEvent*)
{
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.15);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, fill);
}

void CheatLine::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void CheatLine::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void CheatLine::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The flag is read first and reset even if the pointer has left the line; otherwise it would
    // swallow the next real click.
    if (std::exchange(m_swallowRelease, false) || !rect().contains(event->position().toPoint()))
        return;
    // With an interval of 400 ms, a double click at 200 ms stops the timer and compose never runs.
    m_click.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void CheatLine::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_click.stop();
    m_swallowRelease = true;
    if (m_actions.send)
        m_actions.send(m_text);
}

void CheatLine::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* CheatLine::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The entries hold copies because the caller chooses the menu's parent, and the menu may
    // outlive this line.
    const QString text = m_text;
    const Actions actions = m_actions;
    menu->addAction(tr("Put in Compose"), menu, [actions, text] {
        if (actions.compose)
            actions.compose(text);
    });
    menu->addAction(tr("Send to Current Tab"), menu, [actions, text] {
        if (actions.sendToCurrent)
            actions.sendToCurrent(text);
    });
    menu->addAction(tr("Copy"), menu, [text] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    });
    return menu;
}
