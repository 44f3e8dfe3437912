#include "core/waitclock/TypedLine.h"

#include "core/waitclock/WaitClock.h"

void TypedLine::feed(QByteArrayView bytes)
{
    qsizetype plainStart = 0;
    auto takePlain = [&](qsizetype end) {
        if (end > plainStart && m_known)
            m_text += m_decoder.decode(bytes.sliced(plainStart, end - plainStart));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte != 0x7f)
            continue;
        takePlain(i);
        plainStart = i + 1;
        switch (byte) {
        case 0x7f: // Backspace (DEL or ^H): one character
        case 0x08:
            if (!m_text.isEmpty())
                m_text.chop(m_text.size() >= 2 && m_text.back().isLowSurrogate() ? 2 : 1);
            break;
        case 0x15: // Ctrl+U: the whole line
        case 0x03: // Ctrl+C: the line is abandoned
            m_text.clear();
            m_known = true;
            break;
        case 0x17: // Ctrl+W: the word before the cursor
            eraseWord();
            break;
        default: // escape sequences, Tab completion, other control keys: only the host knows
            m_known = false;
            break;
        }
    }
    takePlain(bytes.size());
}

void TypedLine::eraseWord()
{
    qsizetype end = m_text.size();
    while (end > 0 && m_text[end - 1].isSpace())
        --end;
    while (end > 0 && !m_text[end - 1].isSpace())
        --end;
    m_text.truncate(end);
}

std::optional<QString> TypedLine::text() const
{
    if (!m_known)
        return std::nullopt;
    return m_text;
}

void TypedLine::clear()
{
    m_text.clear();
    m_known = true;
    m_decoder.resetState();
}

QString TypedLine::commandAtEnter(const QString& line) const
{
    const QString shown = WaitClock::commandFromLine(line);
    if (!m_known)
        return shown;
    const QString echoed = shown.trimmed();
    const QString typed = m_text.trimmed();
    // A prompt was taken off and nothing stands after it: the echo has not caught up yet.
    const bool barePrompt = echoed.isEmpty() && shown.size() != line.size();
    if ((!echoed.isEmpty() && typed.startsWith(echoed)) || barePrompt)
        return typed;
    return shown;
}
