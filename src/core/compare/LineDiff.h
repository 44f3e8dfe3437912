#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>

// The line level of a configuration comparison, done natively for the diff script (configdiff.js):
// the texts cut into numbered lines, noise lines left out, a minimal diff (Myers) of the rest, and a
// removed line followed by a similar added one taken as changed. Every choice is the script's own
// (its character classes are those of Qt's JavaScript engine), so the script gets the same rows
// whichever side matched the lines; the script keeps the word pieces and the report.
//
// `stopped` is asked now and then during long work; once it answers true the work gives up (nullopt).
namespace LineDiff {

using Stopped = std::function<bool()>;

struct Line
{
    QStringView text;
    // 1-based, counted before noise lines are left out.
    qint64 number = 0;
};

enum class Kind {
    same,
    added,
    removed,
    changed
};

struct Row
{
    Kind kind = Kind::same;
    // Index into Comparison::left / right; -1 for a side without a line.
    qsizetype left = -1;
    qsizetype right = -1;
    bool operator==(const Row&) const = default;
};

// Views into the two texts compared: they must outlive it.
struct Comparison
{
    QList<Line> left;
    QList<Line> right;
    QList<Row> rows;
    qint64 added = 0;
    qint64 removed = 0;
    qint64 changed = 0;
    qint64 ignored = 0;
};

// Lines cut at "\n", one CR before it dropped; a last empty line does not count.
QList<QStringView> splitLines(QStringView text);
// "Building configuration…", "Current configuration : N bytes", "! Last configuration change…",
// "! NVRAM config last updated…", "! Time:…", "ntp clock-period", uptime lines.
bool isNoise(QStringView line);
// Same first word, and at least half of the longer line's characters found in the other.
bool similar(QStringView left, QStringView right);
// The matched index pairs of a minimal diff of two lists of lines, in order.
std::optional<QList<std::pair<qsizetype, qsizetype>>>
matchLines(const QList<QStringView>& left, const QList<QStringView>& right, const Stopped& stopped = {});
std::optional<Comparison> compare(QStringView before, QStringView after, bool ignoreNoise,
                                  const Stopped& stopped = {});

// The script's JSON answer for the comparison ({"rows":[…],"counts":{…},"ignored":N}, as
// JSON.stringify writes it), given the JSON text of each changed row's `lw` and `rw`, in the rows'
// order (two texts a changed row); nullopt when their number is not twice `changed`.
std::optional<QString> answer(const Comparison& comparison, const QStringList& pieces);
// The rows other than "same", with the counts: {"rows":[…],"counts":{…},"ignored":N}.
QString changesJson(const Comparison& comparison);

} // namespace LineDiff
