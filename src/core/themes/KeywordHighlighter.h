#pragma once

#include "core/terminal/TerminalScreen.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

class Defaults;

// Colours keywords and syslog severity tags in device output before the terminal draws it.
//
// A pure byte filter, main thread only (the rule cache is plain process-wide state). Only the
// screen gets its result; logs, auto-login and the wait clock read the bytes as they came.
// Device output is untrusted: the expressions are literal alternations and a tag grammar without
// nested repetition, so matching stays linear in the chunk.

// One rule: an expression and the SGR parameters its matches get. Earlier rules win overlaps.
struct HighlightRule
{
    QRegularExpression expression;
    QString sgr;
};

// The chunk unchanged when highlighting is off, when it holds an ESC byte or is not valid UTF-8, or
// when nothing matched; else the chunk with colour sequences around the matches.
QByteArray highlightKeywords(const QByteArray& chunk, const Defaults& defaults);
// The same colours as ranges of the chunk's bytes with the pen each gets, for
// TerminalScreen::feedHighlighted (no colour sequences for the screen to parse); `out` is
// emptied first and stays empty where highlightKeywords would return the chunk unchanged.
// Returns true only where the chunk was looked at and is ASCII without ESC (false says nothing),
// for feedHighlighted's `asciiWithoutEscape`.
bool keywordHighlights(const QByteArray& chunk, const Defaults& defaults,
                       std::vector<TerminalHighlight>& out);
// The colours of chunks that came one after another, laid end to end in `bytes` (`chunkEnds`:
// where each but the last ends): every chunk coloured on its own, as the call above colours it,
// its ranges moved to where it lies in `bytes`. True only where every chunk was found ASCII
// without ESC.
bool keywordHighlights(const QByteArray& bytes, std::span<const uint16_t> chunkEnds, const Defaults& defaults,
                       std::vector<TerminalHighlight>& out);

// Whether chunks are scanned with the widest vector instructions the processor has (the default)
// or with the ones every processor of its kind has, so that tests can compare the two. The wide
// ones only where the processor has them; returns whether they were in use.
bool setKeywordScanWide(bool wide);

// The current rules: the cached list while the three word-list settings stay the same.
const QList<HighlightRule>& highlightRules(const Defaults& defaults);

// The setting `highlightKeywords`; on when absent or not a Boolean.
bool keywordHighlightingEnabled(const Defaults& defaults);

// Default words by category ("critical", "major", "minor", "good"), from the compiled-in resource
// ":/keywords-default.json"; empty when it is missing or broken.
QMap<QString, QStringList> loadDefaultKeywords();
QMap<QString, QStringList> parseDefaultKeywords(const QByteArray& json);

// A word list setting: pieces between "," trimmed of blanks and tabs, empty pieces dropped.
QStringList splitKeywordList(const QString& text);

// The settings key of a colour key: "red" -> highlightRed, "yellow" -> highlightYellow,
// "green" -> highlightGreen; empty for any other.
QString highlightColorKey(const QString& colorKey);
