/*
 * Turns pointer events into expandedChanged signals: entering the rail or leaving either area
 * schedules a change on the clock, while a click cancels the pending change and flips the state at
 * once. Both routes end in setExpanded, which emits only on a real change.
 */
#include "core/app/DrawerState.h"

#include "core/waitclock/WaitScheduler.h"

DrawerState::DrawerState(QObject* parent)
    : DrawerState(Services(), parent)
{ }

DrawerState::DrawerState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    if (!m_services.clock) {
        m_ownClock = std::make_unique<SystemWaitScheduler>();
        m_services.clock = m_ownClock.get();
    }
}

DrawerState::~DrawerState()
{
    // The scheduled callback holds this, so it must not outlive the state.
    cancelPending();
}

void DrawerState::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged(expanded);
}

void DrawerState::schedule(bool open, qint64 delayMs)
{
    cancelPending();
    m_pending = m_services.clock->schedule(delayMs, [this, open] {
        // Cleared before the change, so that a slot of expandedChanged sees nothing pending and
        // may schedule anew.
        m_pending.reset();
        if (open || (!m_overRail && !m_overPanel))
            setExpanded(open);
    });
}

void DrawerState::cancelPending()
{
    if (m_pending)
        m_services.clock->cancel(*std::exchange(m_pending, std::nullopt));
}

void DrawerState::railEntered()
{
    m_overRail = true;
    schedule(true, m_services.openDelayMs);
}

void DrawerState::railLeft()
{
    m_overRail = false;
    schedule(false, m_services.closeDelayMs);
}

void DrawerState::railClicked()
{
    cancelPending();
    setExpanded(!m_expanded);
}

void DrawerState::panelEntered()
{
    m_overPanel = true;
    cancelPending();
}

void DrawerState::panelLeft()
{
    m_overPanel = false;
    schedule(false, m_services.closeDelayMs);
}
