#pragma once

#include <QList>
#include <QString>

// Characters that pasted text brings along and a device's command line misreads: curly quotes,
// long dashes, odd spaces, hidden characters, ellipses and tabs. Seven rules, each a set of code
// points and an ASCII replacement; everything else that is not ASCII is counted as "other".
//
// The text is read per user-perceived character (grapheme cluster): a listed code point that joins
// the character before it forms another character, which no rule covers. CR LF counts as ASCII.
// Pure functions, any thread.
namespace CharacterChecks {

struct Rule
{
    QString label;
    // The label for a count other than 1.
    QString plural;
    QList<char32_t> characters;
    QString replacement;
};

struct Issue
{
    QString id;
    QString label;
    int count = 0;
    bool fixable = false;
    bool operator==(const Issue&) const = default;
};

const QList<Rule>& rules();
// The rule covering one user-perceived character, or null.
const Rule* ruleFor(QStringView character);
// A rule covers the character, or it is not ASCII.
bool isFlagged(QStringView character);
// One issue per rule that occurs, in rule order, then "other" non-ASCII characters.
QList<Issue> issues(const QString& text);
// Every covered character replaced by its rule's replacement; the rest unchanged.
QString fixed(const QString& text);

} // namespace CharacterChecks
