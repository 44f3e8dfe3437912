// The session log's cleaner fed device output in one chunk and cut in two at every place (never
// inside a surrogate pair: the tab decodes whole characters): the lines and the unfinished line
// must be the same, escape sequences and all, as the log joins chunks. The escape stripper alone
// likewise, and the whole text stripped at once against three passes over it. The input made
// ASCII goes in as bytes too.
#include "../support/EscapeReference.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/LogRenderer.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every cut is tried: a longer text only costs time.
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 1024)));
    const QString stripped = stripANSIEscapes(text);
    if (stripped != escapeReference::strip(text))
        std::abort();
    LogRenderer whole;
    QString expected = whole.feed(text);
    expected += QLatin1Char('|') + whole.takeLine();
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        if (text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate())
            continue;
        LogRenderer split;
        QString lines = split.feed(QStringView(text).first(cut));
        lines += split.feed(QStringView(text).sliced(cut));
        lines += QLatin1Char('|') + split.takeLine();
        if (lines != expected)
            std::abort();
        EscapeStripper stripper;
        QString pieces;
        stripper.strip(QStringView(text).first(cut), pieces);
        stripper.strip(QStringView(text).sliced(cut), pieces);
        stripper.finish(pieces);
        if (pieces != stripped)
            std::abort();
    }
    // The same bytes made ASCII, fed as bytes (the tab's ASCII reads) around a cut, the first
    // piece as bytes or as text: the UTF-8 of what the text gives whole.
    QByteArray ascii(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 1024)));
    for (char& c : ascii)
        c &= 0x7F;
    LogRenderer asText;
    QByteArray asciiExpected = asText.feed(QString::fromLatin1(ascii)).toUtf8();
    asciiExpected += '|' + asText.takeLine().toUtf8();
    for (qsizetype cut = 0; cut <= ascii.size(); ++cut) {
        for (const bool firstAsText : {false, true}) {
            LogRenderer split;
            QByteArray lines;
            if (firstAsText)
                lines = split.feed(QString::fromLatin1(ascii.first(cut))).toUtf8();
            else
                split.feedAscii(QByteArrayView(ascii).first(cut), lines);
            split.feedAscii(QByteArrayView(ascii).sliced(cut), lines);
            lines += '|' + split.takeLine().toUtf8();
            if (lines != asciiExpected)
                std::abort();
        }
    }
    return 0;
}
