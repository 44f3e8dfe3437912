/*
 * Thins typing out into spaced signals; a dropped call leaves the stored time alone, so steady
 * typing is still announced.
 */
#include "core/session/TerminalTyping.h"

#include "core/waitclock/WaitScheduler.h"

TerminalTyping::TerminalTyping(WaitScheduler& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{ }

void TerminalTyping::typed()
{
    const QDateTime now = m_clock.now();
    if (m_lastPost.isValid() && m_lastPost.msecsTo(now) <= minimumGapMs)
        return;
    m_lastPost = now;
    Q_EMIT terminalTyped();
}
