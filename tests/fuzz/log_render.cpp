// The session log's cleaner fed device output in one chunk and cut in two at every place (never
// inside a surrogate pair: the tab decodes whole characters). Without ESC the lines and the
// unfinished line must be the same: the log joins such chunks. Escape sequences are stripped in
// passes over what a chunk holds, so a cut may leave other text there: only run.
#include "core/session/LogRenderer.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every cut is tried: a longer text only costs time.
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 1024)));
    const bool compare = !text.contains(QChar(0x1B));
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
        if (compare && lines != expected)
            std::abort();
    }
    return 0;
}
