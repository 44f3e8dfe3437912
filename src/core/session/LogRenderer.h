#pragma once

#include "core/session/AnsiEscapes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Turns a terminal's output into the clean lines of a session log, chunk by chunk: escape
// sequences removed, carriage returns and backspaces applied as a terminal would, so progress
// counters and corrected input leave only their final state, and blanks cut from the end of every
// line. The lines are the same however the output is cut into chunks (but not inside a surrogate
// pair, which the tab never cuts).
//
// A plain value, used on one thread. Only the current line and an unfinished escape sequence are
// held; completed lines are returned.
class LogRenderer
{
public:
    // The longest unfinished escape sequence held for the next chunk; a longer one is text.
    static constexpr qsizetype longestHeld = 4096;

    // Completed lines of this chunk, each ending in LF.
    QString feed(QStringView text)
    {
        QString out;
        feed(text, out);
        return out;
    }
    // The same, appended to `out`.
    void feed(QStringView text, QString& out);
    // ASCII output (every byte under 0x80): the same lines, appended to `out` in UTF-8. Whole
    // plain lines go from the bytes straight out, never widened to UTF-16 and narrowed back.
    void feedAscii(QByteArrayView ascii, QByteArray& out);
    // The end of the output: an unfinished escape sequence goes in as text, then the lines that
    // completes and the unfinished line, right-trimmed, come back; nothing is held after.
    QString takeLine();
    void reset();

private:
    // Text through the line editor; an ESC stops it when `escapes` is set, else it is text.
    // Returns where it stopped.
    qsizetype edit(QStringView text, QString& out, bool escapes);
    qsizetype editAsciiLine(const char* data, qsizetype at, qsizetype size, char* to);
    static qsizetype controlSequenceEnd(const char* data, qsizetype at, qsizetype size);

    EscapeStripper m_stripper {longestHeld};
    QString m_stripped; // room reused from chunk to chunk
    QString m_wide; // ASCII the fast path leaves, widened
    QString m_wideLines; // and its lines
    QByteArray m_overlay; // a line of ASCII edited in its bytes
    qsizetype m_editedLength = 0; // what editAsciiLine() gave of it
    QString m_line;
    qsizetype m_column = 0;
};
