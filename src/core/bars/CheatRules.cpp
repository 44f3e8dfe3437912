/*
 * Turns sheet text into typed lines, narrows a list of sheets by a search and builds new sheets
 * from a file or a template. The functions keep no state: each works on its arguments and returns
 * a value, so storing an imported or new sheet is left to the caller.
 */
#include "core/bars/CheatRules.h"

#include "core/model/TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace cheat {

namespace {

// A sheet is read into memory whole; nothing of this size is a list of commands.
constexpr qint64 maxImportBytes = 20'000'000;

} // namespace

QList<Line> lines(const QString& text)
{
    QList<Line> result;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = text::trimHorizontal(line);
        if (trimmed.isEmpty()) {
            result.append({Line::Kind::gap, QString()});
        } else if (trimmed.startsWith(u'#')) {
            // "## Interfaces" counts 2 hashes and gives the heading "Interfaces"; a line of "#"s
            // alone gives an empty heading.
            qsizetype hashes = 0;
            while (hashes < trimmed.size() && trimmed[hashes] == u'#')
                ++hashes;
            result.append({Line::Kind::heading, text::trimHorizontal(QStringView(trimmed).sliced(hashes))});
        } else {
            result.append({Line::Kind::command, line});
        }
    }
    return result;
}

QList<CheatSheet> filtered(const QList<CheatSheet>& sheets, const QString& search)
{
    const QString query = text::trimHorizontal(search).toLower();
    if (query.isEmpty())
        return sheets;
    QList<CheatSheet> passed;
    for (const CheatSheet& sheet : sheets) {
        if (sheet.name.toLower().contains(query) || sheet.text.toLower().contains(query))
            passed.append(sheet);
    }
    return passed;
}

std::optional<CheatSheet> importFile(const QString& path)
{
    const QFileInfo info(path);
    // The size is checked before anything is read; a file of exactly 20,000,000 bytes is already
    // refused.
    if (!info.isFile() || info.size() >= maxImportBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding runs in this conversion to QString, so hasError() means something only after it.
    // Stateless mode also makes a sequence cut off at the end of the file an error.
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    CheatSheet sheet;
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "core.switch.txt" becomes "core.switch"; ".profile" has its only dot at 0 and keeps its
    // whole name.
    sheet.name = dot > 0 ? name.left(dot) : name;
    sheet.text = std::move(text);
    return sheet;
}

CheatSheet newSheet()
{
    CheatSheet sheet;
    sheet.name = QStringLiteral("New Cheat Sheet");
    sheet.text = QStringLiteral("# Heading\nshow version\n");
    return sheet;
}

} // namespace cheat
