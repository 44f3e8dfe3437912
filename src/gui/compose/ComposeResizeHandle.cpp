/*
 * Turns vertical mouse movement on a thin strip into a stored height, resizing nothing itself: a
 * press records the pointer, the first real move the height, and moves then write the setting from
 * those two.
 */
#include "gui/compose/ComposeResizeHandle.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/platform/DragResize.h"
#include "gui/themes/AppChrome.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const QString& heightKey = settingKeys::composeHeight.name;
}

ComposeResizeHandle::ComposeResizeHandle(Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    setObjectName(QStringLiteral("composeResizeHandle"));
    setFixedHeight(stripHeight);
    setCursor(Qt::SizeVerCursor);
    setToolTip(tr("Drag to resize the compose area"));
}

double ComposeResizeHandle::storedHeight(const Defaults& defaults)
{
    return setting(defaults, settingKeys::composeHeight);
}

void ComposeResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppChrome chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
    painter.fillRect(rect(), chrome.chromeColor);
    painter.fillRect(QRect(0, 3, width(), 1), chrome.dividerColor);
}

void ComposeResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global, since the strip itself shifts as the panel's height changes, which would skew a
    // local y.
    m_pressY = event->globalPosition().y();
    m_dragging = false;
    m_start.reset();
}

void ComposeResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double moved = event->globalPosition().y() - m_pressY;
    // A drag begins after one pixel of movement.
    if (!m_dragging && std::abs(moved) < 1)
        return;
    // Stays set until release, so dragging back to the starting point still restores the height.
    m_dragging = true;
    // Read once per drag: moves overwrite the setting, so rereading it would count earlier
    // movement again.
    if (!m_start)
        m_start = storedHeight(m_defaults);
    // Up is negative y, hence the minus: from 200, 30 pixels up gives 230, and 150 down gives 110,
    // not 50.
    m_defaults.set(heightKey, draggedLength(*m_start, -moved, minimumHeight, maximumHeight));
}

void ComposeResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_start.reset();
    m_dragging = false;
}
