// Keyword colours of device output, two ways each: the matcher of ASCII chunks on their bytes
// against the rules' expressions over the decoded text, and the screen laying the colours over
// the text against the screen parsing them as colour sequences; a third screen reads through a
// backlog, which hands held chunks over in one piece. The user's word lists, the scan's vector
// width, the screen's size and the chunks come from the input; any difference aborts.
#include "../support/KeywordReference.h"
#include "core/platform/Defaults.h"
#include "core/terminal/ScreenBacklog.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"

#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Every cell of every line, each line's wrap as a cell of its own, and the cursor.
std::vector<TerminalCell> everything(const TerminalScreen& screen)
{
    std::vector<TerminalCell> all;
    std::vector<TerminalCell> cells;
    for (int line = 0; line < screen.lineCount(); ++line) {
        screen.lineCells(line, cells);
        all.insert(all.end(), cells.begin(), cells.end());
        all.push_back(TerminalCell {screen.isLineWrapped(line) ? U'+' : U'|', {}});
    }
    const TerminalPoint cursor = screen.cursor();
    all.push_back(TerminalCell {char32_t(cursor.line), {}});
    all.push_back(TerminalCell {char32_t(cursor.column), {}});
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
    FuzzedDataProvider input(data, size);
    for (const char* key : {"highlightRed", "highlightYellow", "highlightGreen"}) {
        const QString words
            = input.ConsumeBool() ? QString::fromUtf8(input.ConsumeRandomLengthString(32)) : QString();
        if (defaults.string(QLatin1String(key)).value_or(QString()) != words)
            defaults.set(QLatin1String(key), words);
    }
    setKeywordScanWide(input.ConsumeBool());
    ScreenBacklog::setBlockBytes(input.PickValueInArray({1, 16, 32}));
    const int columns = input.ConsumeIntegralInRange(2, 40);
    const int rows = input.ConsumeIntegralInRange(1, 8);
    TerminalScreen parsed(columns, rows);
    TerminalScreen laid(columns, rows);
    TerminalScreen held(columns, rows);
    parsed.setScrollbackLimit(100);
    laid.setScrollbackLimit(100);
    held.setScrollbackLimit(100);
    std::vector<TerminalHighlight> highlights;
    std::vector<TerminalHighlight> heldHighlights;
    ScreenBacklog backlog(held, [&](const QByteArray& bytes, std::span<const uint16_t> chunkEnds) {
        const bool ascii = keywordHighlights(bytes, chunkEnds, defaults, heldHighlights);
        held.feedHighlighted(bytes, heldHighlights, ascii);
    });
    while (input.remaining_bytes() > 0) {
        const std::string bytes = input.ConsumeRandomLengthString(1024);
        const QByteArray chunk(bytes.data(), qsizetype(bytes.size()));
        const QByteArray coloured = highlightKeywords(chunk, defaults);
        if (coloured != referenceHighlight(chunk, defaults))
            std::abort();
        const bool ascii = keywordHighlights(chunk, defaults, highlights);
        // Told ASCII without ESC, the screen does not look again: it must be so.
        if (ascii && std::any_of(bytes.begin(), bytes.end(), [](char c) {
                return c == '\x1b' || uint8_t(c) >= 0x80;
            }))
            std::abort();
        parsed.feed(coloured);
        laid.feedHighlighted(chunk, highlights, ascii);
        if (!backlog.hold(chunk)) {
            backlog.flush();
            held.feedHighlighted(chunk, highlights);
        }
    }
    backlog.flush();
    if (everything(laid) != everything(parsed) || everything(held) != everything(parsed))
        std::abort();
    return 0;
}
