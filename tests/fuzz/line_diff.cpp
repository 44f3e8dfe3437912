// The native line matching of two configurations, whatever their text: every line of each side comes
// out once and in order, the counts are the rows', equal rows hold equal lines, and the JSON answer it
// writes reads back as those rows.
//
// Input: a first byte of options (bit 0: ignore noise; bit 1: the rest is UTF-16, so lone surrogates
// come through), then the two texts split at the first byte 0x01.
#include "core/compare/LineDiff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QString decode(const QByteArray& bytes, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(bytes);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool ignoreNoise = data[0] & 1;
    const bool utf16 = data[0] & 2;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\x01');
    const QString before = decode(split < 0 ? rest : rest.left(split), utf16);
    const QString after = decode(split < 0 ? QByteArray() : rest.mid(split + 1), utf16);

    const auto comparison = LineDiff::compare(before, after, ignoreNoise);
    check(comparison.has_value());
    const LineDiff::Comparison& c = *comparison;
    check(c.left.size() + c.right.size() + c.ignored
          == LineDiff::splitLines(before).size() + LineDiff::splitLines(after).size());

    qsizetype nextLeft = 0, nextRight = 0;
    qint64 added = 0, removed = 0, changed = 0;
    for (const LineDiff::Row& row : c.rows) {
        check(row.left < 0 || row.left == nextLeft++);
        check(row.right < 0 || row.right == nextRight++);
        switch (row.kind) {
        case LineDiff::Kind::same:
            check(row.left >= 0 && row.right >= 0 && c.left[row.left].text == c.right[row.right].text);
            break;
        case LineDiff::Kind::added:
            check(row.left < 0 && row.right >= 0);
            ++added;
            break;
        case LineDiff::Kind::removed:
            check(row.left >= 0 && row.right < 0);
            ++removed;
            break;
        case LineDiff::Kind::changed:
            check(row.left >= 0 && row.right >= 0
                  && LineDiff::similar(c.left[row.left].text, c.right[row.right].text));
            ++changed;
            break;
        }
    }
    check(nextLeft == c.left.size() && nextRight == c.right.size());
    check(added == c.added && removed == c.removed && changed == c.changed);

    // The answer is JSON that reads back as the rows (texts that UTF-8 or the reader would change
    // aside).
    const QStringList pieces(2 * c.changed, QStringLiteral("[]"));
    const auto answer = LineDiff::answer(c, pieces);
    check(answer.has_value());
    check(!LineDiff::answer(c, pieces + QStringList {QStringLiteral("[]")}));
    const QJsonDocument document = QJsonDocument::fromJson(answer->toUtf8());
    check(document.isObject());
    const QJsonArray rows = document.object().value(QLatin1String("rows")).toArray();
    check(rows.size() == c.rows.size());
    const bool plain = !before.contains(QChar(0xfeff)) && !after.contains(QChar(0xfeff))
        && QString::fromUtf8(before.toUtf8()) == before && QString::fromUtf8(after.toUtf8()) == after;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const LineDiff::Row& made = c.rows[i];
        check(row.contains(QLatin1String("left")) == (made.left >= 0));
        check(row.contains(QLatin1String("right")) == (made.right >= 0));
        if (plain && made.left >= 0)
            check(row.value(QLatin1String("left")).toString() == c.left[made.left].text
                  && row.value(QLatin1String("ln")).toInteger() == c.left[made.left].number);
        if (plain && made.right >= 0)
            check(row.value(QLatin1String("right")).toString() == c.right[made.right].text
                  && row.value(QLatin1String("rn")).toInteger() == c.right[made.right].number);
    }
    return 0;
}
