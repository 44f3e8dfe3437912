/*
 * Turns pointer drags on a strip into writes of one width setting. A left press records the
 * pointer's x, the first real move reads the stored width as the start, and each move from then on
 * writes a width computed from that start and the whole distance. The release forgets both values.
 * An event filter on the parent puts the strip back in place when the parent changes.
 */
#include "gui/window/PanelResizeHandle.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QEvent>
#include <QMouseEvent>

#include <cmath>

PanelResizeHandle::PanelResizeHandle(Defaults& defaults, const PanelWidth& width, bool growsRight,
                                     QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_width(&width)
    , m_growsRight(growsRight)
{
    setObjectName(QStringLiteral("panelResizeHandle"));
    setCursor(Qt::SizeHorCursor);
    setToolTip(QStringLiteral("Drag to resize the panel"));
    setAttribute(Qt::WA_NoSystemBackground);
    parent->installEventFilter(this);
    place();
}

void PanelResizeHandle::bind(const PanelWidth& width, bool growsRight)
{
    m_width = &width;
    m_growsRight = growsRight;
    // A drag in progress is dropped, because its start width was read from the setting of the
    // previous panel.
    m_pressX.reset();
    m_start.reset();
    place();
}

double PanelResizeHandle::storedWidth() const
{
    return setting(m_defaults, *m_width->setting);
}

void PanelResizeHandle::place()
{
    const QWidget* panel = parentWidget();
    // With a 300-point panel that grows right the strip starts at x = 293; otherwise it starts at
    // 0.
    setGeometry(m_growsRight ? panel->width() - stripWidth : 0, 0, stripWidth, panel->height());
    raise();
}

bool PanelResizeHandle::eventFilter(QObject* watched, QEvent* event)
{
    // Over the panel whatever the panel lays out beneath it.
    if (watched == parentWidget()
        && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded
            || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void PanelResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressX = event->globalPosition().x();
    m_start.reset();
    event->accept();
}

void PanelResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressX)
        return QWidget::mouseMoveEvent(event);
    // Global coordinates, because the strip itself moves under the pointer as the panel changes
    // width.
    const double dx = event->globalPosition().x() - *m_pressX;
    // A press that has not moved a point yet is no drag.
    if (!m_start && std::abs(dx) < 1)
        return;
    if (!m_start)
        m_start = storedWidth();
    // On a left edge the sign flips: dragging 20 points to the left gives -20, passed on as +20,
    // which widens the panel.
    m_defaults.set(m_width->setting->name,
                   draggedSize(*m_start, m_growsRight ? dx : -dx, m_width->lower, m_width->upper));
    event->accept();
}

void PanelResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressX.reset();
    m_start.reset();
    QWidget::mouseReleaseEvent(event);
}
