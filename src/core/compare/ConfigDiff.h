#pragma once

#include "core/platform/ResourceScript.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <expected>
#include <optional>

class ScriptSource;

// A piece of a changed line: its text, and whether it differs from the other side.
struct DiffPiece
{
    QString text;
    bool changed = false;
    bool operator==(const DiffPiece&) const = default;
};

// One line of a comparison, before and after.
struct DiffRow
{
    // Its place among the rows, from 0.
    qint64 id = 0;
    // "same", "add", "del" or "chg" (another text is kept as it is).
    QString type = QStringLiteral("same");
    std::optional<QString> left;
    std::optional<QString> right;
    std::optional<qint64> ln;
    std::optional<qint64> rn;
    std::optional<QList<DiffPiece>> lw;
    std::optional<QList<DiffPiece>> rw;
    bool operator==(const DiffRow&) const = default;
};

struct ConfigDiffResult
{
    QList<DiffRow> rows;
    qint64 added = 0;
    qint64 removed = 0;
    qint64 changed = 0;
    // Noise lines left out of the comparison.
    qint64 ignored = 0;
    QString report;
    bool operator==(const ConfigDiffResult&) const = default;

    // The rows and counts of the diff script's JSON answer, read key by key; nullopt unless it is
    // a JSON object. The report is left empty.
    static std::optional<ConfigDiffResult> fromScriptAnswer(const QByteArray& json);
};

// The bridge to the diff script (resource "configdiff", global `VornhelmDiff`). Every call evaluates
// the script in an engine of its own, on the calling thread, so no state of the script survives it;
// a call that throws or runs past the time limit gives no value. Failures are quiet: no result, or
// an empty text.
namespace ConfigDiff {

// Comparing two long listings takes longer than the other scripts' calls.
constexpr std::chrono::milliseconds timeLimit {10000};

// The options text the script gets: exactly {"ignoreNoise":true} or {"ignoreNoise":false}.
QString optionsText(bool ignoreNoise);

} // namespace ConfigDiff

// Compares the two texts as they stand; nullopt without the script or an answer that is a JSON
// object. A report the script does not make leaves the report empty.
std::optional<ConfigDiffResult> runConfigDiff(const QString& before, const QString& after, bool ignoreNoise,
                                              const ScriptSource& scripts,
                                              std::chrono::milliseconds timeLimit = ConfigDiff::timeLimit);
// The last running-configuration listing in a terminal's text; "" when none or without the script.
QString lastConfigBlock(const QString& terminalText, const ScriptSource& scripts,
                        std::chrono::milliseconds timeLimit = ConfigDiff::timeLimit);
// Writes the report (UTF-8) to the file the user chose, replacing it whole; the reason on failure.
std::expected<void, QString> saveCompareReport(const QString& path, const QString& report);
