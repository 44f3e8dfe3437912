#pragma once
#include <QDateTime>
#include <QObject>

class WaitScheduler;

// Typing in any terminal, announced at most every half second (holiday decorations keep their show
// away from it). The application object builds one with its clock and hands it to every tab it
// opens and to the holiday model; tests build their own with a manual clock.
//
// Main thread only. The clock belongs to the caller and outlives this object.
class TerminalTyping : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 minimumGapMs = 500;

    explicit TerminalTyping(WaitScheduler& clock, QObject* parent = nullptr);

    // A tab passed the user's typing (not an escape sequence) to its connection: announces it when
    // more than half a second went by since the last announcement.
    void typed();

    WaitScheduler& clock() const { return m_clock; }

Q_SIGNALS:
    void terminalTyped();

private:
    WaitScheduler& m_clock;
    QDateTime m_lastPost;
};
