/*
 * Computes keyword highlighting the plain way, as a yardstick for a highlighter's output. The
 * chunk is decoded, the rules claim their matches in list order, and the claimed ranges are then
 * wrapped in colour sequences. Text that cannot or need not be highlighted comes back byte for
 * byte.
 */
#pragma once

#include "core/platform/Defaults.h"
#include "core/themes/KeywordHighlighter.h"

#include <QStringDecoder>

#include <algorithm>

// The highlighter as its rules describe it, without any shortcut: every rule over the whole text,
// then the kept matches applied from the last one back.
inline QByteArray referenceHighlight(const QByteArray& chunk, const Defaults& defaults)
{
    if (!keywordHighlightingEnabled(defaults) || chunk.contains('\x1b'))
        return chunk;
    // Stateless makes a character cut off at the chunk's end an error; ConvertInitialBom keeps a
    // leading byte order mark in the text.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return chunk;
    struct Kept
    {
        qsizetype start, end;
        QString sgr;
    };
    QList<Kept> kept;
    for (const HighlightRule& rule : highlightRules(defaults)) {
        auto it = rule.expression.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // Ends are exclusive: a kept 3..6 blocks 5..8 but not 6..8. The earlier rule wins.
            const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Kept& k) {
                return m.capturedStart() < k.end && k.start < m.capturedEnd();
            });
            if (m.capturedLength() > 0 && !overlaps)
                kept.append({m.capturedStart(), m.capturedEnd(), rule.sgr});
        }
    }
    if (kept.isEmpty())
        return chunk;
    // Working from the back keeps the offsets of the matches still to be wrapped valid.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.start > b.start; });
    const auto splits = [&text](qsizetype i) { return i > 0 && i < text.size() && text[i].isLowSurrogate(); };
    for (const Kept& k : kept)
        if (!splits(k.start) && !splits(k.end))
            text.replace(k.start, k.end - k.start,
                         "\x1b[" + k.sgr + "m" + text.mid(k.start, k.end - k.start) + "\x1b[22;39m");
    return text.toUtf8();
}
