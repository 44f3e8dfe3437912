/*
 * Turns single lines of an FTP listing into RemoteEntry values, keeping no state between calls.
 * parseListingLine picks the branch: MLSD lines are split into named facts, while LIST lines are
 * cut into positioned tokens and read as a DOS or Unix layout depending on their first character.
 * The small helpers above them return nothing or zero for text they can't read, so a bad time or
 * size still leaves a usable entry. Both branches build paths with remoteChildPath and pass times
 * through shifted, which adds the caller's offset and stores UTC.
 */
#include "core/files/clients/FTPListingParser.h"

#include <QHash>
#include <QList>

namespace {

// These are the file type bits of a Unix mode. unixModeString tests the same bits, so an entry's
// permissions must hold exactly one of these along with the rwx bits.
constexpr quint32 kFolder = 0040000;
constexpr quint32 kFile = 0100000;
constexpr quint32 kLink = 0120000;

// The text is a view into the line given to tokenize, so a token must not outlive that string.
struct Token
{
    QStringView text;
    qsizetype position = 0;
};

// Tokens split at the space character only, with their positions in the line, so that the name
// can be cut by position even when its text repeats an earlier token.
QList<Token> tokenize(const QString& line)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        // Trailing spaces end here without adding an empty token, so every token has at least one
        // character and callers may use front().
        if (i == n)
            break;
        const qsizetype start = i;
        while (i < n && line[i] != QLatin1Char(' '))
            ++i;
        tokens.append(Token {QStringView(line).mid(start, i - start), start});
    }
    return tokens;
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        // An explicit ASCII range is used because QChar::isDigit also accepts digits of other
        // scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A size that is missing, not numeric or too large for 64 bits becomes 0 rather than rejecting the
// entry.
quint64 unsignedOrZero(QStringView text)
{
    if (!allDigits(text))
        return 0;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? value : 0;
}

std::optional<int> number(QStringView text)
{
    // Nine digits at most keep the value at or below 999999999, which fits an int, so toInt can't
    // overflow. Signs are refused too, since only digits pass.
    if (!allDigits(text) || text.size() > 9)
        return std::nullopt;
    return text.toInt();
}

std::optional<quint32> octalMode(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            return std::nullopt;
        value = value * 8 + (c.unicode() - '0');
        // Checking after every digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit arithmetic can't wrap however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return quint32(value);
}

std::optional<int> monthNumber(QStringView token)
{
    // Built once on first use; C++ makes that initialization thread-safe, so the parser can run on
    // several threads.
    static const QHash<QString, int> months {
        {QStringLiteral("jan"), 1},  {QStringLiteral("feb"), 2},  {QStringLiteral("mar"), 3},
        {QStringLiteral("apr"), 4},  {QStringLiteral("may"), 5},  {QStringLiteral("jun"), 6},
        {QStringLiteral("jul"), 7},  {QStringLiteral("aug"), 8},  {QStringLiteral("sep"), 9},
        {QStringLiteral("oct"), 10}, {QStringLiteral("nov"), 11}, {QStringLiteral("dec"), 12},
    };
    if (token.size() != 3)
        return std::nullopt;
    const auto it = months.constFind(token.toString().toLower());
    if (it == months.constEnd())
        return std::nullopt;
    return *it;
}

// Gives nothing for an impossible date or time, such as 31 February or hour 24, so the caller
// leaves the entry without a modification time.
std::optional<QDateTime> makeTime(int year, int month, int day, int hour, int minute, int second,
                                  const QTimeZone& zone)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, zone);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QDateTime shifted(const QDateTime& time, double offsetSeconds)
{
    // The offset may have a fraction: 1.5 seconds becomes 1500 ms.
    return time.addMSecs(qRound64(offsetSeconds * 1000.0)).toUTC();
}

// "HH:mm", 24-hour.
std::optional<std::pair<int, int>> clockTime(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return std::nullopt;
    const auto hour = number(text.left(colon));
    const auto minute = number(text.mid(colon + 1));
    if (!hour || !minute || text.mid(colon + 1).size() != 2 || *hour > 23 || *minute > 59)
        return std::nullopt;
    return std::pair {*hour, *minute};
}

// A two-digit year falls into the hundred years that start 80 years before now.
int fullYear(int twoDigits, const QDateTime& now)
{
    const int first = now.date().year() - 80;
    // With now in 2025, first is 1945 and the base century 1900: 45 gives 1945, while 44 gives
    // 1944, which lies before first and becomes 2044.
    int year = first - first % 100 + twoDigits;
    if (year < first)
        year += 100;
    return year;
}

// "MM-dd-yy hh:mma" or "MM-dd-yyyy hh:mma".
std::optional<QDateTime> dosTime(QStringView date, QStringView time, const ListingClock& clock)
{
    const QList<QStringView> parts = date.split(QLatin1Char('-'));
    if (parts.size() != 3 || parts[0].size() != 2 || parts[1].size() != 2)
        return std::nullopt;
    const auto month = number(parts[0]);
    const auto day = number(parts[1]);
    auto year = number(parts[2]);
    if (!month || !day || !year)
        return std::nullopt;
    // "MM-dd-yy" has 8 characters and "MM-dd-yyyy" has 10, so the length tells which year form to
    // require.
    if (date.size() < 9) {
        if (parts[2].size() != 2)
            return std::nullopt;
        year = fullYear(*year, clock.now);
    } else if (parts[2].size() != 4) {
        return std::nullopt;
    }
    if (time.size() != 7)
        return std::nullopt;
    const QString marker = time.mid(5).toString().toUpper();
    const auto hour = number(time.left(2));
    const auto minute = number(time.mid(3, 2));
    if (time[2] != QLatin1Char(':') || !hour || !minute || *hour < 1 || *hour > 12 || *minute > 59)
        return std::nullopt;
    // The remainder maps 12 to 0 before PM adds 12: 12:05AM is 00:05, 12:05PM is 12:05 and 01:05PM
    // is 13:05.
    int hour24 = *hour % 12;
    if (marker == QLatin1String("PM"))
        hour24 += 12;
    else if (marker != QLatin1String("AM"))
        return std::nullopt;
    return makeTime(*year, *month, *day, hour24, *minute, 0, clock.zone);
}

} // namespace

ListingClock ListingClock::system()
{
    return ListingClock {QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()};
}

std::optional<RemoteEntry> parseListingLine(const QString& line, bool mlsd, const QString& folder,
                                            double offsetSeconds, const ListingClock& clock)
{
    return mlsd ? parseMLSDLine(line, folder, offsetSeconds)
                : parseLISTLine(line, folder, offsetSeconds, clock);
}

std::optional<RemoteEntry> parseMLSDLine(const QString& line, const QString& folder, double offsetSeconds)
{
    // Only the first space separates the facts from the name, so later spaces stay part of the
    // name.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space < 0)
        return std::nullopt;
    const QString name = line.mid(space + 1);

    QHash<QString, QString> facts;
    for (QStringView piece : QStringView(line).left(space).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Splitting at the first equals sign keeps later ones in the value:
        // "type=OS.unix=slink:/x" gives the fact "type" with the value "OS.unix=slink:/x".
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString factName = piece.left(equals).toString().toLower();
        const QString value = piece.mid(equals + 1).toString();
        if (factName.isEmpty() || value.isEmpty())
            continue;
        // Fact names are stored in lower case, so lookups ignore the server's spelling; when a
        // fact is repeated, the last one wins.
        facts.insert(factName, value);
    }

    const QString type = facts.value(QStringLiteral("type"), QStringLiteral("file")).toLower();
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir") || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return std::nullopt;

    const bool isDir = type == QLatin1String("dir");
    const std::optional<quint32> mode = octalMode(facts.value(QStringLiteral("unix.mode")));
    // Without a readable mode, folders get 0755 and everything else 0644.
    const quint32 bits = mode ? *mode : (isDir ? 0755 : 0644);
    quint32 kind = kFile;
    if (type.contains(QLatin1String("slink")) || type.contains(QLatin1String("symlink")))
        kind = kLink;
    else if (isDir)
        kind = kFolder;

    RemoteEntry entry;
    entry.name = name;
    entry.path = remoteChildPath(folder, name);
    // The mask drops any type bits the server put into the mode, because the type comes from the
    // "type" fact. A folder with mode 0755 ends up as 0040755.
    entry.permissions = kind | (bits & 07777);

    const QString modify = facts.value(QStringLiteral("modify"));
    // Only the first 14 digits, yyyyMMddHHmmss, are read. "20240131120500.123" becomes 12:05:00
    // UTC on 31 January 2024 and the fraction is dropped.
    if (modify.size() >= 14 && allDigits(QStringView(modify).left(14))) {
        const QStringView digits = QStringView(modify).left(14);
        const auto time = makeTime(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt(),
                                   digits.mid(8, 2).toInt(), digits.mid(10, 2).toInt(),
                                   digits.mid(12, 2).toInt(), QTimeZone::utc());
        if (time)
            entry.modified = shifted(*time, offsetSeconds);
    }
    entry.size = unsignedOrZero(facts.value(QStringLiteral("size")));
    // The numeric id stands in when the server sends no owner name.
    entry.owner = facts.value(QStringLiteral("unix.owner"), facts.value(QStringLiteral("unix.uid")));
    entry.group = facts.value(QStringLiteral("unix.group"), facts.value(QStringLiteral("unix.gid")));
    return entry;
}

std::optional<RemoteEntry> parseLISTLine(const QString& line, const QString& folder, double offsetSeconds,
                                         const ListingClock& clock)
{
    const QList<Token> tokens = tokenize(line);
    if (tokens.size() < 4)
        return std::nullopt;

    RemoteEntry entry;
    // A DOS line starts with its date, a Unix line with a file type character, so a leading digit
    // selects the layout. Four tokens are needed here: date, time, size or <DIR>, and name.
    if (tokens[0].text.front().isDigit()) {
        // Cutting the line by position keeps runs of spaces inside the name, which joining tokens
        // would lose.
        const QString name = line.mid(tokens[3].position);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return std::nullopt;
        entry.name = name;
        entry.path = remoteChildPath(folder, name);
        if (const auto time = dosTime(tokens[0].text, tokens[1].text, clock))
            entry.modified = shifted(*time, offsetSeconds);
        if (tokens[2].text == QLatin1String("<DIR>")) {
            entry.permissions = kFolder | 0755;
        } else {
            entry.permissions = kFile | 0644;
            entry.size = unsignedOrZero(tokens[2].text);
        }
        return entry;
    }

    const QStringView mode = tokens[0].text;
    // The mode column needs its type character and nine permission letters.
    if (mode.size() < 10)
        return std::nullopt;
    qsizetype m = -1;
    // The month name anchors the Unix layout, since servers differ in how many columns come before
    // it. The size is the token just before it; the day, the time or year, and the name follow.
    // The search starts at 3, past the mode and the next two columns.
    for (qsizetype i = 3; i < tokens.size(); ++i) {
        if (monthNumber(tokens[i].text)) {
            m = i;
            break;
        }
    }
    if (m < 0 || m + 2 >= tokens.size())
        return std::nullopt;

    QString name = m + 3 < tokens.size() ? line.mid(tokens[m + 3].position) : QString();
    // Only links show "name -> target", so an ordinary file with an arrow in its name keeps it
    // whole.
    if (mode.startsWith(QLatin1Char('l'))) {
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;

    quint32 bits = 0;
    for (int i = 0; i < 9 && 1 + i < mode.size(); ++i) {
        const QChar c = mode[1 + i];
        // Any other letter sets its bit, so lower-case "s" and "t" count as execute. Capital "S"
        // and "T" mean the special bit without execute, so they leave it clear. "rwxr-xr-x" gives
        // 0755.
        if (c != QLatin1Char('-') && c != QLatin1Char('S') && c != QLatin1Char('T'))
            bits |= 1u << (8 - i);
    }
    quint32 kind = kFile;
    if (mode.startsWith(QLatin1Char('d')))
        kind = kFolder;
    else if (mode.startsWith(QLatin1Char('l')))
        kind = kLink;

    entry.name = name;
    entry.path = remoteChildPath(folder, name);
    entry.permissions = kind | bits;
    entry.size = unsignedOrZero(tokens[m - 1].text);
    // With the month at index 4 there is one name column, taken as the owner; from index 5 on, the
    // group has a column too.
    if (m >= 4)
        entry.owner = tokens[2].text.toString();
    if (m >= 5)
        entry.group = tokens[3].text.toString();

    const int month = *monthNumber(tokens[m].text);
    const auto day = number(tokens[m + 1].text);
    const QStringView timeOrYear = tokens[m + 2].text;
    std::optional<QDateTime> time;
    if (day) {
        if (timeOrYear.contains(QLatin1Char(':'))) {
            if (const auto hm = clockTime(timeOrYear)) {
                // The year is taken in the clock's zone, because around New Year it can differ
                // from the UTC year.
                const int year = clock.now.toTimeZone(clock.zone).date().year();
                time = makeTime(year, month, *day, hm->first, hm->second, 0, clock.zone);
                // On 10 January 2025, "Dec 31 10:00" first reads as December 2025 and is moved
                // back to 2024. The one-day margin keeps a file from a server whose clock runs
                // slightly ahead in the current year.
                if (time && clock.now.secsTo(*time) > 86400)
                    time = makeTime(year - 1, month, *day, hm->first, hm->second, 0, clock.zone);
            }
        } else if (const auto year = number(timeOrYear)) {
            time = makeTime(*year, month, *day, 0, 0, 0, clock.zone);
        }
    }
    if (time)
        entry.modified = shifted(*time, offsetSeconds);
    return entry;
}
