#include "FixtureScriptSource.h"
#include "RandomEdits.h"

#include "core/compare/ConfigDiff.h"
#include "core/compare/LineDiff.h"
#include "core/platform/ScriptSource.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The compiled-in diff script with the native line matching hidden: the script matches by itself.
const FixtureScriptSource& scriptOnly()
{
    static const FixtureScriptSource scripts = [] {
        FixtureScriptSource s;
        s.set(QStringLiteral("configdiff"),
              QStringLiteral("var VornhelmLineDiff = null;\n")
                  + CompiledInScripts::read(QStringLiteral(":/configdiff.js")).value_or(QString()));
        return s;
    }();
    return scripts;
}

std::string show(const ConfigDiffResult& result)
{
    QString text = QStringLiteral("%1 added %2 removed %3 changed %4 ignored\n")
                       .arg(result.added)
                       .arg(result.removed)
                       .arg(result.changed)
                       .arg(result.ignored);
    for (const DiffRow& row : result.rows)
        text += QStringLiteral("%1 %2:%3 %4 | %5\n")
                    .arg(row.type)
                    .arg(row.ln ? QString::number(*row.ln) : "-")
                    .arg(row.rn ? QString::number(*row.rn) : "-")
                    .arg(row.left.value_or("-"), row.right.value_or("-"));
    return text.toStdString();
}

// The same comparison, matched natively and by the script alone: the same rows, pieces, counts and
// report.
void expectSameBothWays(const QString& before, const QString& after, const std::string& name)
{
    for (const bool noise : {false, true}) {
        const auto native = runConfigDiff(before, after, noise, CompiledInScripts());
        const auto script = runConfigDiff(before, after, noise, scriptOnly());
        ASSERT_TRUE(native) << name;
        ASSERT_TRUE(script) << name;
        EXPECT_EQ(*native, *script) << name << (noise ? " (ignoring noise)" : "") << "\nnative:\n"
                                    << show(*native) << "script:\n"
                                    << show(*script);
    }
}

TEST(LineDiffTest, NativeMatchingGivesTheScriptsResults)
{
    const QString config
        = "hostname sw1\n!\nvlan 10\n name users\n!\ninterface Gi1/0/1\n description to core-1\n"
          " switchport access vlan 10\n!\nip access-list extended EDGE\n permit tcp any any eq 22\n"
          " deny ip any any log\n!\nend\n";
    QString changedAll;
    for (const QString& line : config.split('\n', Qt::SkipEmptyParts))
        changedAll += line + " x\n";
    QString disjoint;
    for (int i = 0; i < 14; ++i)
        disjoint += QStringLiteral("line%1 only here\n").arg(i);
    QString bangs, bangsShifted;
    for (int i = 0; i < 40; ++i) {
        bangs += i % 3 ? "!\n" : " shutdown\n";
        bangsShifted += i % 4 ? "!\n" : " shutdown\n";
    }
    // Noise and near-noise, as the engine's expressions read them (only ASCII letters fold case,
    // its own whitespace).
    const QString noise
        = "Building configuration...\n  building CONFIGURATION\n\u0085Building configuration\n"
          "\u00a0\u3000Building configuration\nBuild configuration\n"
          "Current configuration : 1234 bytes\nCURRENT CONFIGURATION:12BYTES\nCurrent configuration : bytes\n"
          "Current configuration\u2003:\u20035\u2003bytes\nCurrent configuration : \u0661 bytes\n"
          "Current configuration : 5 byte\u017f\n! Last configuration change at 10:00\n!Last configuration "
          "change\n"
          "!! Last configuration change\n! NVRAM config last updated at 10:05\n! Time: 10:00\n!Time 10:00\n"
          "ntp clock-period 17179873\nntp clock-period\nntp clock-period_1\nntp clock-period\u00e9\n"
          "ntp cloc\u212a-period 1\nsw1 uptime is 3 weeks\nuptime: 5\nUptime   is\nxuptime is 1\nuptime "
          "isnt\n"
          "uptime\u00a0: 4\nuptime \u2028is 2\nsystem uptime\tis 1 day\nuptime\n";
    QString noiseAfter = noise;
    noiseAfter.replace("1234", "1240")
        .replace("10:0", "11:3")
        .replace("17179873", "17179880")
        .replace("3 weeks", "4 weeks");
    // Changed lines whose first word is cut by the engine's whitespace, and odd characters for the
    // JSON text.
    const QString spaces = "interface\u00a0Gi1\ninterface\u180eGi2\nvlan\ufeff10\nname\u0085x\nend\n";
    const QString spacesAfter
        = "interface\u00a0Gi1 x\ninterface\u180eGi2 y\nvlan\ufeff10 z\nname\u0085x w\nend\n";
    const QString odd = QStringLiteral("say \"hi\" \\ there\n\ttab\x01\x1f\x7f\n/ slash \u2028 \u2029\n")
        + QString::fromUtf8("emoji 😀 here\n") + QString(QChar(0xd800)) + " lone\n";
    const QString oddAfter = QStringLiteral("say \"hi\" \\ here\n\ttab\x01\x1f\x7f!\n/ slash \u2028 x\n")
        + QString::fromUtf8("emoji 😀 there\n") + QString(QChar(0xdc00)) + " lone\n";

    // Read back from the native answer rather than parsed, unless a lone surrogate or U+FEFF is
    // there (Qt's JSON reader drops U+FEFF at the start of a string).
    QString special = "a\n";
    special += QChar(0);
    special += " nul\nend ";
    special += QChar(0xffff);
    special += QChar(0xfffe);
    special += "\nhostname\n";
    QString specialAfter = special;
    specialAfter.replace(" nul", " nul 2").replace("end", "end x");
    const QString bom = "\ufeffhostname sw1\n\ufeff\ufeff\nvlan \ufeff10\n";
    const QString bomAfter = "\ufeffhostname sw2\n\ufeff\nvlan \ufeff10\n\ufeffend\n";

    const std::vector<std::tuple<std::string, QString, QString>> pairs = {
        {"both empty", "", ""},
        {"before empty", "", config},
        {"after empty", config, ""},
        {"identical", config, config},
        {"every line changed", config, changedAll},
        {"nothing in common", config, disjoint},
        {"repeated lines", bangs, bangsShifted},
        {"the similar line further on",
         "keep\nvlan 10 name users\nvlan 20 name voice\nip x\nvlan 30\nkeep 2\n",
         "keep\nvlan 99999999999999\nvlan 20 name voice x\nvlan 10 name users x\nip y\nvlan 30 z\nkeep 2\n"},
        {"repeated lines against one", bangs, "!\n"},
        {"CRLF against LF", QString(config).replace("\n", "\r\n"), config},
        {"lone CR and blank lines", "a\r\n\r\n\r\r\n\n\nb", "a\n\n\r\nb\r"},
        {"no last line end", "hostname sw1\nend", "hostname sw1\nend\n"},
        {"only line ends", "\n\n\n", "\n"},
        {"noise", noise, noiseAfter},
        {"engine whitespace", spaces, spacesAfter},
        {"JSON escapes, lone surrogates", odd, oddAfter},
        {"NUL, noncharacters", special, specialAfter},
        {"U+FEFF", bom, bomAfter},
    };
    for (const auto& [name, before, after] : pairs)
        expectSameBothWays(before, after, name);
}

TEST(LineDiffTest, NativeMatchingGivesTheScriptsResultsOnRandomPairs)
{
    const QStringList vocabulary = {"interface Gi0/1",
                                    " description uplink",
                                    " switchport mode access",
                                    "vlan 10",
                                    "!",
                                    " ip address 10.0.0.1 255.255.255.0",
                                    " shutdown",
                                    " no shutdown",
                                    "end",
                                    "Building configuration...",
                                    "sw1 uptime is 2 days"};
    QRandomGenerator random(108);
    auto line = [&] {
        QString l = vocabulary.at(random.bounded(vocabulary.size()));
        if (random.bounded(4) == 0)
            l += QStringLiteral(" x%1").arg(random.bounded(5));
        if (random.bounded(10) == 0)
            l += '\r';
        return l;
    };
    for (int pair = 0; pair < 60; ++pair) {
        QStringList before;
        for (int i = random.bounded(80); i > 0; --i)
            before.append(line());
        const QStringList after = randomlyEdited(before, random, 20, line);
        expectSameBothWays(before.join('\n'), after.join('\n') + '\n', "pair " + std::to_string(pair));
    }
}

TEST(LineDiffTest, TheScriptReachesTheNativeMatching)
{
    FixtureScriptSource scripts;
    scripts.set("configdiff",
                "var VornhelmDiff = { compareJSON: function (b, a, o) {"
                " return VornhelmLineDiff.compare(b, a, JSON.parse(o).ignoreNoise); },"
                " compare: function () {}, report: function () {}, lastOutput: function () {} };");
    const auto result = runConfigDiff("a\nb\nuptime: 1\n", "a\nc\n", true, scripts);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::tuple(result->added, result->removed, result->changed, result->ignored),
              std::tuple(1, 1, 0, 1));
    ASSERT_EQ(result->rows.size(), 2) << "only the rows that differ";
    EXPECT_EQ(result->rows[0].left, "b");
    EXPECT_EQ(result->rows[1].right, "c");
}

TEST(LineDiffTest, LongWorkStopsWhenAsked)
{
    // Two long listings of the same few lines in different orders: a long minimal diff, and long
    // runs of unmatched lines to pair.
    QString before, after;
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        before += random.bounded(2) ? "!\n" : " shutdown\n";
        after += random.bounded(2) ? "!\n" : " shutdown\n";
    }
    int asked = 0;
    EXPECT_FALSE(LineDiff::compare(before, after, false, [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);

    QString similarBefore, similarAfter;
    for (int i = 0; i < 1000; ++i) {
        // The same first word, too little else in common.
        similarBefore += QStringLiteral("vlan %1 %2\n").arg(QString(30, 'a')).arg(i);
        similarAfter += QStringLiteral("vlan %1 %2\n").arg(QString(30, 'z')).arg(i);
    }
    asked = 0;
    EXPECT_FALSE(LineDiff::compare(similarBefore, similarAfter, false, [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(LineDiff::compare(similarBefore, similarAfter, false, [] { return false; }));
}

} // namespace
