/*
 * Finds characters in a text that a rule lists, or that are not ASCII, and counts or replaces
 * them. issues() and fixed() both walk the text with forEachCharacter() and ask ruleFor() about
 * each piece, so what is counted as fixable is what gets replaced. The rule table and its index
 * are built once, on first use, and shared as constants; the index and ruleFor() hand out pointers
 * into the table.
 */
#include "core/compose/CharacterChecks.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <functional>

namespace CharacterChecks {

namespace {

// Calls `each` with every user-perceived character of the text.
void forEachCharacter(const QString& text, const std::function<void(QStringView)>& each)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary. Taking the rest of the text then
        // keeps the loop moving to its end.
        if (end <= start)
            end = text.size();
        each(QStringView(text).mid(start, end - start));
        start = end;
    }
}

const QHash<char32_t, const Rule*>& ruleIndex()
{
    // The pointers stay valid because rules() returns a constant static list that is neither
    // copied nor resized. A code point put into two rules would go to the later one.
    static const QHash<char32_t, const Rule*> index = [] {
        QHash<char32_t, const Rule*> out;
        for (const Rule& rule : rules())
            for (char32_t c : rule.characters)
                out.insert(c, &rule);
        return out;
    }();
    return index;
}

// The single code point the character is, or 0 when it is several.
char32_t singleCodePoint(QStringView character)
{
    // Counted in code points, not UTF-16 units: a surrogate pair is one, while "e" with a
    // combining accent is two and gives 0.
    const QList<uint> points = character.toUcs4();
    return points.size() == 1 ? char32_t(points.first()) : 0;
}

} // namespace

// The order here is the order of the issues.
const QList<Rule>& rules()
{
    static const QList<Rule> table {
        {QStringLiteral("smart quote"),
         QStringLiteral("smart quotes"),
         {0x201C, 0x201D, 0x201E, 0x2033, 0x00AB, 0x00BB},
         QStringLiteral("\"")},
        {QStringLiteral("smart apostrophe"),
         QStringLiteral("smart apostrophes"),
         {0x2018, 0x2019, 0x201A, 0x2032},
         QStringLiteral("'")},
        {QStringLiteral("long dash"),
         QStringLiteral("long dashes"),
         {0x2013, 0x2014, 0x2212, 0x2010, 0x2011},
         QStringLiteral("-")},
        {QStringLiteral("odd space"),
         QStringLiteral("odd spaces"),
         {0x00A0, 0x2002, 0x2003, 0x2007, 0x2009, 0x200A, 0x202F},
         QStringLiteral(" ")},
        {QStringLiteral("hidden character"),
         QStringLiteral("hidden characters"),
         {0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x00AD},
         QString()},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipses"), {0x2026}, QStringLiteral("...")},
        {QStringLiteral("tab (can trigger auto-complete)"),
         QStringLiteral("tabs (can trigger auto-complete)"),
         {0x0009},
         QStringLiteral(" ")},
    };
    return table;
}

const Rule* ruleFor(QStringView character)
{
    const char32_t c = singleCodePoint(character);
    return c ? ruleIndex().value(c, nullptr) : nullptr;
}

bool isFlagged(QStringView character)
{
    // Comes before the ASCII test because the tab is ASCII and still has a rule.
    if (ruleFor(character))
        return true;
    // CR LF is one character of two code points, so the test below would flag it.
    if (character == u"\r\n")
        return false;
    const char32_t c = singleCodePoint(character);
    return c == 0 || c >= 0x80;
}

QList<Issue> issues(const QString& text)
{
    const QList<Rule>& table = rules();
    // Parentheses matter: braces would make a list of two numbers instead of one zero per rule.
    QList<int> counts(table.size(), 0);
    int other = 0;
    forEachCharacter(text, [&](QStringView character) {
        // The distance from the table's start is the rule's index. This needs `table` to be the
        // very list that ruleFor() points into.
        if (const Rule* rule = ruleFor(character))
            ++counts[rule - table.data()];
        else if (isFlagged(character))
            ++other;
    });
    QList<Issue> out;
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (counts[i] == 0)
            continue;
        // 1 gives "1 smart quote", 3 give "3 smart quotes"; the id keeps the singular whatever the
        // count.
        const QString name = counts[i] == 1 ? table[i].label : table[i].plural;
        out.append({table[i].label, QStringLiteral("%1 %2").arg(counts[i]).arg(name), counts[i], true});
    }
    if (other > 0)
        out.append({QStringLiteral("other"), QStringLiteral("%1 other non-ASCII").arg(other), other, false});
    return out;
}

QString fixed(const QString& text)
{
    QString out;
    // A starting size only: an ellipsis grows from one character to three.
    out.reserve(text.size());
    forEachCharacter(text, [&](QStringView character) {
        if (const Rule* rule = ruleFor(character))
            out += rule->replacement;
        else
            out += character;
    });
    return out;
}

} // namespace CharacterChecks
