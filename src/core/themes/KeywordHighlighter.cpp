#include "core/themes/KeywordHighlighter.h"

#include "core/platform/Defaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <map>

namespace {

struct Category
{
    const char* name;
    const char* colorKey; // nullptr: no user list
    const char* sgr;
};

// Also the order of the word rules.
constexpr Category kCategories[] = {
    {"critical", "red", "91"},
    {"major", nullptr, "38;5;208"},
    {"minor", "yellow", "93"},
    {"good", "green", "1;92"},
};

// Message tags "%FACILITY-SEVERITY-MNEMONIC"; the facility may have several parts joined by "-".
// Segments cannot hold "-", so backtracking is bounded by the number of segments of one tag.
constexpr const char* kSeverityRules[][2] = {
    {"%[A-Z0-9_]+(-[A-Z0-9_]+)*-[0-2]-[A-Z0-9_]+", "91"},
    {"%[A-Z0-9_]+(-[A-Z0-9_]+)*-3-[A-Z0-9_]+", "38;5;208"},
    {"%[A-Z0-9_]+(-[A-Z0-9_]+)*-4-[A-Z0-9_]+", "93"},
};

const QByteArray kReset = QByteArrayLiteral("\x1b[22;39m");

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

struct RuleCache
{
    std::optional<QString> key;
    QList<HighlightRule> rules;
};

RuleCache& ruleCache()
{
    static RuleCache cache;
    return cache;
}

QString setting(const Defaults& defaults, const QString& key)
{
    return defaults.string(key).value_or(QString());
}

QList<HighlightRule> buildRules(const Defaults& defaults)
{
    QList<HighlightRule> rules;
    const QMap<QString, QStringList> defaultWords = loadDefaultKeywords();

    for (const auto& rule : kSeverityRules) {
        QRegularExpression re(QString::fromLatin1(rule[0]));
        if (re.isValid()) {
            re.optimize();
            rules.append({re, QString::fromLatin1(rule[1])});
        }
    }

    for (const Category& category : kCategories) {
        QStringList words;
        if (category.colorKey)
            words = splitKeywordList(
                setting(defaults, highlightColorKey(QString::fromLatin1(category.colorKey))));
        words += defaultWords.value(QString::fromLatin1(category.name));
        if (words.isEmpty())
            continue;
        // Longest first, so that of two words starting at one place the longer is taken.
        std::stable_sort(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        QStringList escaped;
        escaped.reserve(words.size());
        for (const QString& w : std::as_const(words))
            escaped.append(QRegularExpression::escape(w));
        QRegularExpression re(
            QStringLiteral("(?<![\\w-])(") + escaped.join(QLatin1Char('|')) + QStringLiteral(")(?![\\w-])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (!re.isValid())
            continue;
        re.optimize();
        rules.append({re, QString::fromLatin1(category.sgr)});
    }
    return rules;
}

bool isLowSurrogateAt(const QString& text, qsizetype i)
{
    return i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate();
}

} // namespace

QString highlightColorKey(const QString& colorKey)
{
    if (colorKey == QLatin1String("red"))
        return QStringLiteral("highlightRed");
    if (colorKey == QLatin1String("yellow"))
        return QStringLiteral("highlightYellow");
    if (colorKey == QLatin1String("green"))
        return QStringLiteral("highlightGreen");
    return QString();
}

QStringList splitKeywordList(const QString& text)
{
    QStringList words;
    for (const QStringView piece : QStringView(text).split(QLatin1Char(','))) {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && isBlank(piece.at(begin)))
            ++begin;
        while (end > begin && isBlank(piece.at(end - 1)))
            --end;
        if (end > begin)
            words.append(piece.sliced(begin, end - begin).toString());
    }
    return words;
}

QMap<QString, QStringList> parseDefaultKeywords(const QByteArray& json)
{
    QMap<QString, QStringList> map;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return map;
    const QJsonObject object = doc.object();
    for (const Category& category : kCategories) {
        const QString name = QString::fromLatin1(category.name);
        QStringList words;
        const QJsonValue value = object.value(name);
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            bool allText = true;
            for (const QJsonValue& item : array)
                allText = allText && item.isString();
            if (allText)
                for (const QJsonValue& item : array)
                    words.append(item.toString());
        }
        map.insert(name, words);
    }
    return map;
}

QMap<QString, QStringList> loadDefaultKeywords()
{
    // Only the compiled-in resource: never a file of the working folder.
    QFile file(QStringLiteral(":/keywords-default.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseDefaultKeywords(file.readAll());
}

bool keywordHighlightingEnabled(const Defaults& defaults)
{
    const QVariant value = defaults.object(QStringLiteral("highlightKeywords"));
    if (value.typeId() != QMetaType::Bool)
        return true;
    return value.toBool();
}

const QList<HighlightRule>& highlightRules(const Defaults& defaults)
{
    // Keys in name order: green, red, yellow.
    const QString key = setting(defaults, QStringLiteral("highlightGreen")) + QLatin1Char('|')
        + setting(defaults, QStringLiteral("highlightRed")) + QLatin1Char('|')
        + setting(defaults, QStringLiteral("highlightYellow"));
    RuleCache& cache = ruleCache();
    if (cache.key != key) {
        cache.rules = buildRules(defaults);
        cache.key = key;
    }
    return cache.rules;
}

QByteArray highlightKeywords(const QByteArray& chunk)
{
    return highlightKeywords(chunk, Defaults::shared());
}

QByteArray highlightKeywords(const QByteArray& chunk, const Defaults& defaults)
{
    if (!keywordHighlightingEnabled(defaults))
        return chunk;
    // Escape sequences of the device (colours, cursor moves) must reach the screen untouched.
    if (chunk.contains('\x1b'))
        return chunk;

    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return chunk;

    const QList<HighlightRule>& rules = highlightRules(defaults);
    // Kept ranges by start: end and rule index. They never overlap one another.
    std::map<qsizetype, std::pair<qsizetype, qsizetype>> kept;
    for (qsizetype r = 0; r < rules.size(); ++r) {
        QRegularExpressionMatchIterator it = rules[r].expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            const qsizetype end = m.capturedEnd();
            if (end <= start)
                continue;
            // The kept range that starts last before `end` is the only one that can overlap.
            auto next = kept.lower_bound(end);
            if (next != kept.begin() && std::prev(next)->second.first > start)
                continue;
            kept.emplace(start, std::pair {end, r});
        }
    }
    if (kept.empty())
        return chunk;

    QByteArray out;
    out.reserve(chunk.size() + qsizetype(kept.size()) * 16);
    qsizetype at = 0;
    for (const auto& [start, value] : kept) {
        const auto [end, r] = value;
        if (isLowSurrogateAt(text, start) || isLowSurrogateAt(text, end))
            continue;
        out += QStringView(text).sliced(at, start - at).toUtf8();
        out += "\x1b[";
        out += rules[r].sgr.toLatin1();
        out += 'm';
        out += QStringView(text).sliced(start, end - start).toUtf8();
        out += kReset;
        at = end;
    }
    out += QStringView(text).sliced(at).toUtf8();
    return out;
}
