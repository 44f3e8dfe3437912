#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

// The line the user is typing, rebuilt from the bytes sent to the host with the line-editing keys
// applied (Backspace, Ctrl+U, Ctrl+W, Ctrl+C). A device echoes what it gets with a delay, so at
// Enter the screen may show only the start of a command typed ahead; these bytes hold all of it.
// Keys whose effect only the host knows (arrows and other escape sequences, Tab completion, other
// control keys) make the line unknown until the next Enter.
//
// Main thread, owned by its tab.
class TypedLine
{
public:
    // Bytes the user sent, without the Enter that ends the line.
    void feed(QByteArrayView bytes);
    // The typed text, or none when keys the host interprets made it unknowable.
    std::optional<QString> text() const;
    // A new line begins (after Enter, on connecting).
    void clear();

    // The command of the line at Enter, from the screen's line there (`line`, with its prompt): the
    // typed text when the screen shows its start, or shows nothing yet after a device prompt
    // ("…#", "…>", "…$", "…%"); the screen's command otherwise. Nothing typed at any other line,
    // such as a password after "Password:", is taken.
    QString commandAtEnter(const QString& line) const;

private:
    void eraseWord();

    QString m_text;
    bool m_known = true;
    QStringDecoder m_decoder {QStringDecoder::Utf8};
};
