#include "core/session/TerminalTyping.h"

#include <QElapsedTimer>

TerminalTyping& TerminalTyping::shared()
{
    static TerminalTyping* typing = new TerminalTyping;
    return *typing;
}

void notifyTerminalTyped()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    TerminalTyping& typing = TerminalTyping::shared();
    const qint64 now = clock.elapsed();
    if (typing.m_lastPostMs >= 0 && now - typing.m_lastPostMs <= TerminalTyping::minimumGapMs)
        return;
    typing.m_lastPostMs = now;
    Q_EMIT typing.terminalTyped();
}
