/*
 * Removes terminal escape sequences from text that may arrive in pieces, and passes unfinished or
 * unrecognised ones through unchanged. Three chained state machines do the work: putOsc() feeds
 * putCsi(), which feeds putShort(), which writes the output. Each holds back what might be its own
 * kind of sequence, then either drops it when complete or releases it to the next through its
 * finish function. The states persist between strip() calls, so finish() must follow the last
 * piece or held text is lost.
 */
#include "core/session/AnsiEscapes.h"

namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kBel = 0x07;

bool isParameter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u';' || c == u'?' || c == u'<' || c == u'>' || c == u'='
        || c == u'!';
}

bool isIntermediate(char16_t c)
{
    return c >= 0x20 && c <= 0x2F;
}

bool isFinal(char16_t c)
{
    return c >= 0x40 && c <= 0x7E;
}

bool isAlphanumeric(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

// Each round takes a character, passes on what it does not remove to the next round and holds what
// may still be a sequence. A character that ends a sequence unfinished is looked at again as the
// round's first character after it: it may begin the next one.

void EscapeStripper::putOsc(char16_t c, QString& out)
{
    // For ESC [ m, the ESC is held here until "[" shows that it starts no command of this round.
    // Both then go to putCsi(), which holds them until "m" completes the sequence, and nothing is
    // written.
    for (;;) {
        switch (m_osc) {
        case State::ground:
            if (c == kEsc) {
                m_osc = State::escape;
                return;
            }
            putCsi(c, out);
            return;
        case State::escape:
            if (c == u']') {
                m_osc = State::body;
                m_oscText.truncate(0);
                return;
            }
            // The held ESC goes on first to keep the order. The current character is then looked
            // at afresh, as it may itself be an ESC.
            m_osc = State::ground;
            putCsi(kEsc, out);
            continue;
        case State::body:
            if (c == kBel) {
                m_osc = State::ground;
                return;
            }
            if (c == kEsc) {
                m_osc = State::bodyEscape;
                return;
            }
            // A negative m_longest means no limit. With a limit of 3, a fourth text character
            // releases ESC ] and the three held ones, then passes on as plain text; a terminator
            // in that place would still end the command.
            if (m_longest >= 0 && m_oscText.size() >= m_longest) {
                finishOsc(out);
                continue;
            }
            m_oscText.append(QChar(c));
            return;
        case State::bodyEscape:
            if (c == u'\\') {
                m_osc = State::ground;
                return;
            }
            // Not the end: the command so far is text, and the ESC may begin something else.
            m_osc = State::body;
            // finishOsc() would also release the second ESC if the state were still bodyEscape.
            // Going back to body first keeps that ESC out of the released text, and the next line
            // holds it as a possible new start.
            finishOsc(out);
            m_osc = State::escape;
            continue;
        default:
            return;
        }
    }
}

void EscapeStripper::putCsi(char16_t c, QString& out)
{
    for (;;) {
        switch (m_csi) {
        case State::ground:
            if (c == kEsc) {
                m_csi = State::escape;
                return;
            }
            putShort(c, out);
            return;
        case State::escape:
            if (c == u'[') {
                m_csi = State::body;
                m_csiText.truncate(0);
                return;
            }
            m_csi = State::ground;
            putShort(kEsc, out);
            continue;
        case State::body:
        case State::intermediates: {
            // Parameters count only before the first intermediate. After ESC [ 1 and a space, a
            // digit is neither accepted nor final, so the held text is released and the digit is
            // looked at again.
            const bool parameter = m_csi == State::body && isParameter(c);
            const bool more = parameter || isIntermediate(c);
            if (more && (m_longest < 0 || m_csiText.size() < m_longest)) {
                if (!parameter)
                    m_csi = State::intermediates;
                m_csiText.append(QChar(c));
                return;
            }
            if (!more && isFinal(c)) {
                m_csi = State::ground;
                return;
            }
            // Reached by a character that can't continue the sequence, or by one that would exceed
            // the limit. A final character still completes a sequence whose text is exactly at the
            // limit.
            finishCsi(out);
            continue;
        }
        default:
            return;
        }
    }
}

void EscapeStripper::putShort(char16_t c, QString& out)
{
    for (;;) {
        switch (m_short) {
        case State::ground:
            if (c == kEsc) {
                m_short = State::escape;
                return;
            }
            out.append(QChar(c));
            return;
        case State::escape:
            switch (c) {
            case u'(':
            case u')':
            case u'*':
            case u'+':
                m_short = State::designation;
                m_designator = c;
                return;
            // These complete a two-character sequence, so ESC 7 vanishes, whereas ESC x comes out
            // as it went in.
            case u'=':
            case u'>':
            case u'7':
            case u'8':
            case u'D':
            case u'E':
            case u'H':
            case u'M':
            case u'c':
                m_short = State::ground;
                return;
            default:
                finishShort(out);
                continue;
            }
        // One letter or digit completes the sequence: ESC ( B is dropped whole. With anything
        // else, ESC and the designator are written out and the character starts over.
        case State::designation:
            if (isAlphanumeric(c)) {
                m_short = State::ground;
                return;
            }
            finishShort(out);
            continue;
        default:
            return;
        }
    }
}

void EscapeStripper::finishOsc(QString& out)
{
    const State state = std::exchange(m_osc, State::ground);
    if (state == State::ground)
        return;
    putCsi(kEsc, out);
    if (state == State::escape)
        return;
    putCsi(u']', out);
    for (const QChar c : std::as_const(m_oscText))
        putCsi(c.unicode(), out);
    // Happens when the input ends between the ESC and the backslash of a terminator; that ESC was
    // held too and must not be lost.
    if (state == State::bodyEscape)
        putCsi(kEsc, out);
}

void EscapeStripper::finishCsi(QString& out)
{
    const State state = std::exchange(m_csi, State::ground);
    if (state == State::ground)
        return;
    putShort(kEsc, out);
    if (state == State::escape)
        return;
    putShort(u'[', out);
    for (const QChar c : std::as_const(m_csiText))
        putShort(c.unicode(), out);
}

void EscapeStripper::finishShort(QString& out)
{
    const State state = std::exchange(m_short, State::ground);
    if (state == State::ground)
        return;
    out.append(QChar(kEsc));
    if (state == State::designation)
        out.append(QChar(m_designator));
}

// Works through text while something is held and returns how many characters it used, so that
// strip() can copy plain text in bulk again. For text that isn't empty this is at least one, which
// keeps the caller's loop moving.
qsizetype EscapeStripper::stripHeld(QStringView text, QString& out)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        // A command's text (a title, a link) is taken as a run.
        if (m_osc == State::body) {
            qsizetype end = i;
            while (end < size && data[end] != kBel && data[end] != kEsc)
                ++end;
            // The run stops where the limit is reached. The character there goes to putOsc(),
            // which either ends the command or releases it; the zero keeps the end from falling
            // before the start.
            if (m_longest >= 0)
                end = std::min(end, i + std::max<qsizetype>(0, m_longest - m_oscText.size()));
            m_oscText.append(QStringView(data + i, end - i));
            i = end;
            // The command is still open at the end of this piece; its text stays held for the next
            // call.
            if (i == size)
                break;
        }
        putOsc(data[i++], out);
        if (isIdle())
            break;
    }
    return i;
}

void EscapeStripper::strip(QStringView text, QString& out)
{
    qsizetype i = 0;
    while (i < text.size()) {
        // With nothing held, everything up to the next ESC is plain text and bypasses the rounds.
        if (isIdle()) {
            const qsizetype esc = text.indexOf(QChar(kEsc), i);
            const qsizetype end = esc < 0 ? text.size() : esc;
            out.append(text.sliced(i, end - i));
            i = end;
            if (i == text.size())
                break;
        }
        i += stripHeld(text.sliced(i), out);
    }
}

// The order matters: a lone trailing ESC moves from the first round to the second, then to the
// third, and only then to the output. In reverse order it would stay held in the second round.
void EscapeStripper::finish(QString& out)
{
    // Each round's held text goes through the rounds after it.
    finishOsc(out);
    finishCsi(out);
    finishShort(out);
}

QString stripANSIEscapes(QStringView text)
{
    if (!text.contains(QChar(kEsc)))
        return text.toString();
    EscapeStripper stripper;
    QString out;
    out.reserve(text.size());
    stripper.strip(text, out);
    // Brings back an unfinished tail, so "abc" followed by ESC [ 3 is returned in full.
    stripper.finish(out);
    return out;
}
