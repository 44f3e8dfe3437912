/*
 * Holds the out-of-line parts of a scrollback row: the multi-byte half of its UTF-8 encoder and
 * its memory count.
 */
#include "core/terminal/TerminalLine.h"

// Takes c from 0x80 up, since appendUtf8() handles ASCII itself. U+20AC takes the three-byte
// branch and becomes 0xe2 0x82 0xac.
void TerminalLine::appendMultibyte(std::string& out, char32_t c)
{
    if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

size_t TerminalLine::memoryUsage() const
{
    // Small strings live inline; count heap blocks only when they left the inline buffer.
    const size_t data = m_data.capacity() > 15 ? m_data.capacity() + 1 : 0;
    const size_t layout = m_layout.capacity() > 15 ? m_layout.capacity() + 1 : 0;
    return sizeof(TerminalLine) + data + layout;
}
