/*
 * Reads command files into groups and commands, and converts the export document to and from JSON.
 * The file suffix picks the path: CSV text is cut into characters, then into rows, and the usable
 * rows become commands; other content is parsed as JSON and tried as an export document first,
 * then as a bare list. The CSV path gives whatever it can use and reports no error, while the JSON
 * path gives everything or an error message.
 */
#include "core/model/CommandExport.h"

#include "core/model/JsonRead.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

QJsonObject CommandExport::toJson() const
{
    return QJsonObject {
        {QStringLiteral("groups"), QJsonArray::fromStringList(groups)},
        {QStringLiteral("commands"), json::array(commands, [](const CommandItem& c) { return c.toJson(); })},
    };
}

std::optional<CommandExport> CommandExport::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto groups = json::textList(o.value(QLatin1StringView("groups")));
    auto commands = json::list<CommandItem>(o.value(QLatin1StringView("commands")), &CommandItem::fromJson);
    if (!groups || !commands)
        return std::nullopt;
    return CommandExport {std::move(*groups), std::move(*commands)};
}

namespace {

// Reads the text as user-perceived characters, so that CR LF is one character and a quote carrying
// a combining mark is not a quote. Between two ASCII characters other than CR LF there is always a
// boundary, so the boundary finder is asked only next to other characters.
class Characters
{
public:
    explicit Characters(const QString& text)
        : m_text(text)
    { }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The next character; empty at the end.
    QStringView next()
    {
        const qsizetype start = m_pos;
        if (start >= m_text.size())
            return {};
        const char16_t c = m_text[start].unicode();
        const qsizetype following = start + 1;
        if (c == u'\r' && following < m_text.size() && m_text[following] == QLatin1Char('\n')) {
            m_pos = start + 2;
        } else if (c < 0x80 && (following >= m_text.size() || m_text[following].unicode() < 0x80)) {
            m_pos = following;
        } else {
            // Built at first need and then reused, so plain ASCII text does without a finder.
            if (!m_finder)
                m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text);
            m_finder->setPosition(start);
            const qsizetype end = m_finder->toNextBoundary();
            // Moves on by at least one unit even if the finder reports no further boundary (-1),
            // so a loop that runs until atEnd() comes to an end.
            m_pos = end > start ? end : following;
        }
        return QStringView(m_text).sliced(start, m_pos - start);
    }

private:
    // Held by reference, and next() returns views into it: the text must outlive this object and
    // the views.
    const QString& m_text;
    qsizetype m_pos = 0;
    std::optional<QTextBoundaryFinder> m_finder;
};

bool isQuote(QStringView c)
{
    return c == u"\"";
}
bool isComma(QStringView c)
{
    return c == u",";
}
bool isRowEnd(QStringView c)
{
    return c == u"\n" || c == u"\r\n";
}

QList<QStringList> csvRows(const QString& text)
{
    Characters chars(text);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;

    // Empty fields are appended too, so `a,,b` gives three cells and a blank line gives a row of
    // one empty cell.
    auto endField = [&] {
        row.append(field);
        field.clear();
    };
    auto endRow = [&] {
        endField();
        rows.append(row);
        row.clear();
    };

    while (!chars.atEnd()) {
        const QStringView c = chars.next();
        // A quote opens quoting wherever it stands in a field and is itself dropped, as is a lone
        // CR: `ab"c,d"` becomes the single cell `abc,d`.
        if (!inQuotes) {
            if (isQuote(c))
                inQuotes = true;
            else if (isComma(c))
                endField();
            else if (isRowEnd(c))
                endRow();
            else if (c != u"\r")
                field.append(c);
            continue;
        }
        if (!isQuote(c)) {
            field.append(c);
            continue;
        }
        // A quote as the last character closes the field; the row is completed after the loop.
        if (chars.atEnd())
            break;
        // The character after a quote decides what the quote meant. In `"a""b",` the second quote
        // of the pair makes one literal quote, and the comma after the last quote ends the cell
        // `a"b`.
        const QStringView next = chars.next();
        if (isQuote(next)) {
            field.append(QLatin1Char('"'));
        } else if (isComma(next)) {
            inQuotes = false;
            endField();
        } else if (isRowEnd(next)) {
            inQuotes = false;
            endRow();
        } else {
            // Text after a closing quote still belongs to the field and is read unquoted: `"a"b`
            // gives `ab`.
            field.append(next);
            inQuotes = false;
        }
    }
    // Completes a last row that has no line break. After a final line break both are empty, so no
    // extra row appears.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

} // namespace

QList<CommandItem> parseCommandCSV(const QString& text)
{
    QList<QStringList> rows = csvRows(text);
    if (!rows.isEmpty() && !rows.first().isEmpty() && rows.first().first().toLower() == QLatin1String("name"))
        rows.removeFirst();

    QList<CommandItem> commands;
    for (const QStringList& row : rows) {
        // The size test must come first, as it guards row[2]. Cells after the third are ignored.
        if (row.size() < 3 || row[2].isEmpty())
            continue;
        CommandItem command;
        // An unnamed row is named after the first 30 UTF-16 units of its text. An empty group cell
        // replaces the default "General" with an empty group.
        command.name = row[0].isEmpty() ? row[2].left(30) : row[0];
        command.group = row[1];
        command.text = row[2];
        commands.append(std::move(command));
    }
    return commands;
}

std::expected<CommandFileContents, CommandFileError> readCommandFile(const QByteArray& bytes,
                                                                     const QString& fileName)
{
    // The suffix is what follows the last dot, so `list.json.CSV` is read as CSV.
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("csv"))
        return CommandFileContents {{}, parseCommandCSV(QString::fromUtf8(bytes))};

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(
            CommandFileError {QStringLiteral("The file is not valid JSON (%1 at offset %2).")
                                  .arg(parseError.errorString())
                                  .arg(parseError.offset)});

    // For an array document object() returns an empty object, which lacks both keys, so control
    // goes on to the list attempt below.
    if (auto exported = CommandExport::fromJson(document.object()); document.isObject() && exported)
        return CommandFileContents {std::move(exported->groups), std::move(exported->commands)};

    if (!document.isArray())
        return std::unexpected(CommandFileError {
            QStringLiteral("The file holds neither a command export nor a list of commands.")});
    // An entry that is not an object rejects the whole list; an object with missing or ill-typed
    // fields passes with defaults in their place.
    auto commands = json::list<CommandItem>(document.array(), &CommandItem::fromJson);
    if (!commands)
        return std::unexpected(
            CommandFileError {QStringLiteral("The list of commands holds an entry that is not a command.")});
    return CommandFileContents {{}, std::move(*commands)};
}
