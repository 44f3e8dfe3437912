#pragma once
#include <QObject>

// Typing in any terminal, announced at most every half second (holiday decorations react to it).
// Main thread only; one per process.
class TerminalTyping : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 minimumGapMs = 500;

    static TerminalTyping& shared();

Q_SIGNALS:
    // The notification "Vornhelm.terminalTyped".
    void terminalTyped();

private:
    friend void notifyTerminalTyped();
    qint64 m_lastPostMs = -1;
};

// Called for every keystroke a terminal sends; posts `terminalTyped` when more than half a second
// passed since the previous post.
void notifyTerminalTyped();
