#include "core/themes/KeywordHighlighter.h"

#include "core/platform/Defaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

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

constexpr size_t kMaxRules = std::size(kSeverityRules) + std::size(kCategories);

// "%A-0-A": the shortest text a severity rule matches.
constexpr qsizetype kShortestTag = 6;

// What a chunk is scanned with before any decoding.
struct HighlighterScan
{
    // For every rule, the bytes at which one of its matches can begin: ASCII ones, and whether
    // any byte of a multi-byte character can.
    struct Starts
    {
        QByteArray ascii;
        bool nonAscii = false;
    };
    QList<Starts> ruleStarts;
    // No match is shorter than this many characters, so a chunk of fewer bytes holds none.
    qsizetype shortestMatch = 0;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString setting(const Defaults& defaults, const QString& key)
{
    return defaults.string(key).value_or(QString());
}

// Marks the bytes at which `word` can begin a match of a case-insensitive rule.
void markWordStart(const QString& word, HighlighterScan::Starts& starts)
{
    const char16_t first = word.front().unicode();
    // Case-insensitive "k" also matches the Kelvin sign and "s" the long s: both are not ASCII.
    if (first >= 0x80 || first == u'k' || first == u'K' || first == u's' || first == u'S')
        starts.nonAscii = true;
    if (first < 0x80)
        for (const char16_t c : {first, char16_t(QChar::toLower(first)), char16_t(QChar::toUpper(first))})
            if (!starts.ascii.contains(char(c)))
                starts.ascii.append(char(c));
}

qsizetype codePoints(const QString& word)
{
    return word.size() - std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// The rules, and in `scan` the bytes a match can begin at and the length of the shortest match.
QList<HighlightRule> buildRules(const Defaults& defaults, HighlighterScan& scan)
{
    QList<HighlightRule> rules;
    scan = HighlighterScan();
    scan.shortestMatch = std::numeric_limits<qsizetype>::max();
    const QMap<QString, QStringList> defaultWords = loadDefaultKeywords();

    for (const auto& rule : kSeverityRules) {
        QRegularExpression re(QString::fromLatin1(rule[0]));
        if (re.isValid()) {
            re.optimize();
            rules.append({re, QString::fromLatin1(rule[1])});
            scan.ruleStarts.append(HighlighterScan::Starts {QByteArrayLiteral("%"), false});
            scan.shortestMatch = std::min(scan.shortestMatch, kShortestTag);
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
        scan.ruleStarts.append(HighlighterScan::Starts());
        // An empty word only ever matches empty text, which is never coloured.
        for (const QString& w : std::as_const(words)) {
            if (w.isEmpty())
                continue;
            markWordStart(w, scan.ruleStarts.last());
            scan.shortestMatch = std::min(scan.shortestMatch, codePoints(w));
        }
    }
    return rules;
}

// Bytes of the UTF-8 encoding of valid UTF-16 text.
qsizetype utf8Length(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return n;
}

bool isLowSurrogateAt(const QString& text, qsizetype i)
{
    return i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate();
}

// The switch, the rules and what a chunk is scanned with, kept for one settings object until one
// of the four settings changes. Main thread only, like the settings object it follows.
class HighlighterState
{
public:
    using Scan = HighlighterScan;

    void follow(const Defaults& defaults)
    {
        if (m_defaults == &defaults)
            return;
        QObject::disconnect(m_changed);
        QObject::disconnect(m_destroyed);
        m_defaults = &defaults;
        m_enabled.reset();
        m_rules.reset();
        m_changed = QObject::connect(&defaults, &Defaults::changed, &defaults, [this](const QString& key) {
            if (key == QLatin1String("highlightKeywords"))
                m_enabled.reset();
            else if (key == QLatin1String("highlightRed") || key == QLatin1String("highlightYellow")
                     || key == QLatin1String("highlightGreen"))
                m_rules.reset();
        });
        // Another settings object may later be made at the same address.
        m_destroyed = QObject::connect(&defaults, &QObject::destroyed, &defaults, [this] {
            m_defaults = nullptr;
            m_enabled.reset();
            m_rules.reset();
        });
    }

    bool enabled()
    {
        if (!m_enabled)
            m_enabled = keywordHighlightingEnabled(*m_defaults);
        return *m_enabled;
    }
    const QList<HighlightRule>& rules() { return built().rules; }
    const Scan& scan() { return built().scan; }
    const QByteArray& colourStart(qsizetype rule) { return built().colourStarts[rule]; }

private:
    struct Built
    {
        QList<HighlightRule> rules;
        QList<QByteArray> colourStarts;
        Scan scan;
    };

    const Built& built()
    {
        if (!m_rules) {
            m_rules.emplace();
            m_rules->rules = buildRules(*m_defaults, m_rules->scan);
            for (const HighlightRule& rule : std::as_const(m_rules->rules))
                m_rules->colourStarts.append("\x1b[" + rule.sgr.toLatin1() + 'm');
        }
        return *m_rules;
    }

    const Defaults* m_defaults = nullptr;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
    std::optional<bool> m_enabled;
    std::optional<Built> m_rules;
};

HighlighterState& highlighterState(const Defaults& defaults)
{
    // Never destroyed: the shared settings object may outlive static destruction and still signal.
    static HighlighterState& state = *new HighlighterState;
    state.follow(defaults);
    return state;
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
    return highlighterState(defaults).rules();
}

QByteArray highlightKeywords(const QByteArray& chunk, const Defaults& defaults)
{
    HighlighterState& state = highlighterState(defaults);
    if (!state.enabled())
        return chunk;
    // One look at every byte: a chunk holding ESC passes as it came (the device's colours and
    // cursor moves must reach the screen untouched), and so does one in which no byte can begin a
    // match, which is most small chunks. Rules that cannot match are not run.
    const HighlighterState::Scan& scan = state.scan();
    if (chunk.size() < scan.shortestMatch)
        return chunk;
    std::array<bool, 256> seen {};
    for (const char c : chunk)
        seen[uint8_t(c)] = true;
    if (seen[0x1B])
        return chunk;
    const bool seenNonAscii = std::find(seen.begin() + 0x80, seen.end(), true) != seen.end();
    std::array<bool, kMaxRules> runRule {};
    bool canMatch = false;
    for (qsizetype r = 0; r < scan.ruleStarts.size(); ++r) {
        const HighlighterScan::Starts& starts = scan.ruleStarts[r];
        bool run = starts.nonAscii && seenNonAscii;
        for (qsizetype i = 0; i < starts.ascii.size() && !run; ++i)
            run = seen[uint8_t(starts.ascii[i])];
        runRule[size_t(r)] = run;
        canMatch = canMatch || run;
    }
    if (!canMatch)
        return chunk;

    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return chunk;

    const QList<HighlightRule>& rules = state.rules();
    // Kept ranges by start: end and rule index. They never overlap one another.
    std::map<qsizetype, std::pair<qsizetype, qsizetype>> kept;
    for (qsizetype r = 0; r < rules.size(); ++r) {
        if (!runRule[size_t(r)])
            continue;
        // The text came out of a strict decoder: checking it again for every rule is wasted.
        QRegularExpressionMatchIterator it = rules[r].expression.globalMatch(
            text, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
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

    // The chunk is valid UTF-8, so its own bytes are the encoding of any part of the text.
    QByteArray out;
    out.reserve(chunk.size() + qsizetype(kept.size()) * 16);
    qsizetype at = 0;
    qsizetype atByte = 0;
    for (const auto& [start, value] : kept) {
        const auto [end, r] = value;
        if (isLowSurrogateAt(text, start) || isLowSurrogateAt(text, end))
            continue;
        const qsizetype startByte = atByte + utf8Length(QStringView(text).sliced(at, start - at));
        const qsizetype endByte = startByte + utf8Length(QStringView(text).sliced(start, end - start));
        out.append(chunk.constData() + atByte, startByte - atByte);
        out += state.colourStart(r);
        out.append(chunk.constData() + startByte, endByte - startByte);
        out += kReset;
        at = end;
        atByte = endByte;
    }
    out.append(chunk.constData() + atByte, chunk.size() - atByte);
    return out;
}
