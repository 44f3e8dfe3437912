#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// Removes terminal escape sequences from text that arrives in pieces, in one pass that keeps its
// place between pieces: whatever the cut, the text comes out as if it had come whole.
//
// The forms are taken in three rounds, each over what the one before leaves: operating-system
// commands (ESC "]" ... BEL or ESC "\"), then control sequences (ESC "[" parameters,
// intermediates, final character), then character-set designations and the single-character
// escapes ESC "=", ">", "7", "8", "D", "E", "H", "M", "c". Removing one form can so join the
// pieces of another around it. Any other ESC is kept as it is, as is an unterminated
// operating-system command. The rounds run side by side, character by character, each holding
// only the sequence it has begun; text without ESC passes all three untouched.
//
// `longest` bounds what a round holds of an unfinished sequence (device output is untrusted): a
// command or control sequence that grows past it is kept as text. Nothing here backtracks.
class EscapeStripper
{
public:
    static constexpr qsizetype unlimited = -1;
    explicit EscapeStripper(qsizetype longest = unlimited)
        : m_longest(longest)
    { }

    // Appends `text` without its escape sequences to `out`; a sequence not finished yet is held.
    void strip(QStringView text, QString& out);
    // Takes characters of `text` up to where nothing is held any more (at least one), appending
    // what comes out; returns how many were taken.
    qsizetype stripHeld(QStringView text, QString& out);
    // The text has ended: what is held goes out as text.
    void finish(QString& out);
    // Nothing held: text without ESC would pass as it is.
    bool isIdle() const
    {
        return m_osc == State::ground && m_csi == State::ground && m_short == State::ground;
    }
    void reset() { *this = EscapeStripper(m_longest); }

private:
    enum class State : uint8_t {
        ground,
        escape, // ESC seen
        body, // operating-system command's text, or control sequence's parameters
        bodyEscape, // ESC inside an operating-system command
        intermediates, // of a control sequence
        designation, // ESC and one of "()*+"
    };
    void putOsc(char16_t c, QString& out);
    void putCsi(char16_t c, QString& out);
    void putShort(char16_t c, QString& out);
    void finishOsc(QString& out);
    void finishCsi(QString& out);
    void finishShort(QString& out);

    qsizetype m_longest;
    State m_osc = State::ground;
    State m_csi = State::ground;
    State m_short = State::ground;
    char16_t m_designator = 0;
    QString m_oscText; // after ESC "]"
    QString m_csiText; // after ESC "["
};

// `text` without escape sequences, as EscapeStripper gives it whole.
QString stripANSIEscapes(QStringView text);
