/*
 * Lets list items take drops that reorder them, with a line showing where the dropped item would
 * go. A ReorderDrop filters its item's drag events and writes the item's id and the side of the
 * middle to a ReorderDropState; its changed signal repaints the overlays, and the one whose id is
 * the target draws. State changes and the handler are queued for a later turn of the event loop
 * with copies of what they need, so they do not depend on the item or its ReorderDrop still
 * existing.
 */
#include "gui/platform/ReorderDrop.h"

#include "core/waitclock/WaitScheduler.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace {

// Paints the tint and the insertion line over its item while the item is the target.
class ReorderOverlay : public QWidget
{
public:
    ReorderOverlay(QWidget* item, ReorderDrop& drop, ReorderDropState& state, ReorderDrop::Axis axis)
        : QWidget(item)
        , m_drop(drop)
        , m_state(state)
        , m_axis(axis)
    {
        // The overlay covers the whole item, so without this it would take the clicks meant for
        // the item.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(item->rect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_drop.isTarget())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        QColor tint = accent;
        tint.setAlphaF(0.12f);
        painter.fillRect(rect(), tint);
        const QRectF all = rect();
        QRectF line;
        // With `after` set, an item 100 wide gets its line from x = 97 to 100; otherwise from 0 to
        // 3. The vertical axis does the same with the height.
        if (m_axis == ReorderDrop::Axis::horizontal)
            line = m_state.after() ? QRectF(all.right() - 3, 0, 3, all.height())
                                   : QRectF(0, 0, 3, all.height());
        else
            line = m_state.after() ? QRectF(0, all.bottom() - 3, all.width(), 3)
                                   : QRectF(0, 0, all.width(), 3);
        QPainterPath path;
        path.addRoundedRect(line, 1.5, 1.5);
        painter.fillPath(path, accent);
    }

private:
    ReorderDrop& m_drop;
    ReorderDropState& m_state;
    ReorderDrop::Axis m_axis;
};

bool carriesText(const QMimeData* mime)
{
    if (!mime)
        return false;
    // Looks at the format names only, so the data is not fetched while the drag moves. Names with
    // a parameter, such as "text/plain;charset=utf-8", count too.
    for (const QString& format : mime->formats())
        if (format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;"))
            || format == ReorderDrop::itemType)
            return true;
    return false;
}

} // namespace

ReorderDropState::ReorderDropState(std::shared_ptr<WaitScheduler> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
    , m_watchdog(std::make_unique<ClockTimer>(*m_clock, [this] {
        // While a button is held the drag may still be going on, so the target stays until a later
        // look.
        if (mouseButtons() != Qt::NoButton)
            return;
        // Put off by a turn, as setTarget(nullopt) stops this very timer, which is still in its
        // callback here.
        QTimer::singleShot(0, this, [this] { setTarget(std::nullopt); });
    }))
{
    m_watchdog->setInterval(watchMs);
}

ReorderDropState::~ReorderDropState() = default;

bool ReorderDropState::isWatching() const
{
    return m_watchdog->isActive();
}

ReorderDropState& ReorderDropState::shared()
{
    // Never deleted, so the references that ReorderDrop objects hold stay valid even while the
    // program ends.
    static auto* state = new ReorderDropState;
    return *state;
}

void ReorderDropState::setTarget(const std::optional<QString>& target)
{
    // Keeps the watchdog running exactly while there is a target. A running one is not started
    // again, so steady drag moves cannot keep putting off its next look.
    if (!target)
        m_watchdog->stop();
    else if (!m_watchdog->isActive())
        m_watchdog->start();
    // Drag moves repeat the same target many times; only a real change repaints the overlays.
    if (m_target == target)
        return;
    m_target = target;
    Q_EMIT changed();
}

void ReorderDropState::setAfter(bool after)
{
    if (m_after == after)
        return;
    m_after = after;
    Q_EMIT changed();
}

ReorderDrop::ReorderDrop(QWidget* item, const QString& id, Axis axis, Handler onDrop, ReorderDropState& state)
    : QObject(item)
    , m_item(item)
    , m_id(id)
    , m_axis(axis)
    , m_onDrop(std::move(onDrop))
    , m_state(state)
{
    m_item->setAcceptDrops(true);
    m_item->installEventFilter(this);
    m_overlay = new ReorderOverlay(item, *this, state, axis);
    // Every overlay listens to the one state, so the old target wipes its line when the new one
    // draws.
    connect(&m_state, &ReorderDropState::changed, m_overlay, qOverload<>(&QWidget::update));
}

QString ReorderDrop::droppedText(const QMimeData* mime)
{
    if (mime->hasFormat(itemType))
        return QString::fromUtf8(mime->data(itemType));
    return mime->text();
}

bool ReorderDrop::isTarget() const
{
    // Compares ids, not widgets: items sharing an id and a state would all show the line.
    return m_state.target() && *m_state.target() == m_id;
}

bool ReorderDrop::isAfter(Axis axis, const QPointF& position, const QSizeF& size)
{
    const double pos = axis == Axis::horizontal ? position.x() : position.y();
    const double half = (axis == Axis::horizontal ? size.width() : size.height()) / 2;
    // The exact middle counts as before: in an item 100 wide, 50 is before and 51 is after.
    return pos > half;
}

void ReorderDrop::track(const QPointF& position)
{
    const bool after = isAfter(m_axis, position, m_item->size());
    // The state is the timer's context and the id is copied, so this works even if the item is
    // deleted first.
    QTimer::singleShot(0, &m_state, [state = &m_state, id = m_id, after] {
        state->setTarget(id);
        state->setAfter(after);
    });
}

bool ReorderDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_item)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // The overlay is in no layout, so it has to follow the item's size by hand.
        m_overlay->setGeometry(m_item->rect());
        m_overlay->raise();
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Fits both events, since QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Returning true also keeps the refused drag from the item's own handlers.
        if (!carriesText(drag->mimeData())) {
            drag->ignore();
            return true;
        }
        track(drag->position());
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        QTimer::singleShot(0, &m_state, [state = &m_state, id = m_id] {
            // The pointer may have entered another item by the time this runs; that item's target
            // must not be cleared.
            if (state->target() == id)
                state->setTarget(std::nullopt);
        });
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Worked out now, as the event is gone when the handler runs.
        const bool after = isAfter(m_axis, drop->position(), m_item->size());
        QTimer::singleShot(0, &m_state, [state = &m_state] { state->setTarget(std::nullopt); });
        if (!carriesText(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        const QStringList texts {droppedText(drop->mimeData())};
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        // Holds a copy of the handler instead of `this`, which the handler may delete along with
        // the item.
        QTimer::singleShot(0, &m_state, [state = &m_state, handler = m_onDrop, texts, after] {
            handler(texts, after);
            // Clears once more, in case a target was set again between the first clearing and the
            // end of the handler.
            QTimer::singleShot(0, state, [state] { state->setTarget(std::nullopt); });
        });
        return true;
    }
    default:
        return false;
    }
}
