#pragma once

#include <QString>
#include <QStringView>

// Turns a terminal's output into the clean lines of a session log, chunk by chunk: escape
// sequences removed (also when one is split across chunks), carriage returns and backspaces
// applied as a terminal would, so progress counters and corrected input leave only their final
// state, and blanks cut from the end of every line.
//
// A plain value, used on one thread. Only the current line is held; completed lines are returned.
class LogRenderer
{
public:
    // The longest unfinished escape sequence held back for the next chunk.
    static constexpr qsizetype maxCarry = 63;

    // Completed lines of this chunk, each ending in LF.
    QString feed(QStringView text);
    // The unfinished line, right-trimmed; it is cleared.
    QString takeLine();
    void reset();
    // Whether the start of an escape sequence waits for the next chunk. While none does, chunks
    // without ESC may be fed joined: the lines come out the same.
    bool holdsEscape() const { return !m_carry.isEmpty(); }

    // Escape-free text through the line editor; completed lines only.
    QString render(QStringView text);

private:
    QString m_carry;
    QString m_line;
    qsizetype m_column = 0;
};
