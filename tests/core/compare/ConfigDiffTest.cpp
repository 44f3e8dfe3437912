#include "FixtureScriptSource.h"
#include "RandomEdits.h"

#include "core/compare/ConfigDiff.h"
#include "core/platform/ScriptSource.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A diff script whose compareJSON answers `answer` (a JavaScript expression of `b`, `a`, `o`) and
// whose report answers `report`.
FixtureScriptSource stub(const QString& answer, const QString& report = QStringLiteral("'R'"))
{
    FixtureScriptSource scripts;
    scripts.set(QStringLiteral("configdiff"),
                QStringLiteral("var VornhelmDiff = {"
                               " compareJSON: function (b, a, o) { return %1; },"
                               " compare: function (b, a, o) { return { b: b, a: a, o: o }; },"
                               " report: function (v, l, r) { return %2; },"
                               " lastOutput: function (t) { return t; } };")
                    .arg(answer, report));
    return scripts;
}

std::optional<ConfigDiffResult> answering(const QString& answer)
{
    return runConfigDiff(QStringLiteral("x"), QStringLiteral("y"), false, stub(answer));
}

DiffRow row(qint64 id, const QString& type = QStringLiteral("same"))
{
    DiffRow r;
    r.id = id;
    r.type = type;
    return r;
}

TEST(ConfigDiffTest, DecodesTheAnswerKeyByKey)
{
    auto result
        = answering(R"('{"rows":[{}, {"type":"chg","left":null,"right":"b","ln":3,"rn":2.5,)"
                    R"("lw":[],"rw":[{"t":"x","d":true},"s"]}, {"type":"odd","lw":[{"d":1},{"t":"y"}]}],)"
                    R"("counts":{"added":2,"removed":1},"ignored":4}')");
    ASSERT_TRUE(result);
    DiffRow chg = row(1, "chg");
    chg.right = "b";
    chg.ln = 3;
    chg.lw = QList<DiffPiece>();
    DiffRow odd = row(2, "odd");
    odd.lw = QList<DiffPiece>({{"", false}, {"y", false}});
    EXPECT_EQ(result->rows, QList<DiffRow>({row(0), chg, odd}));
    EXPECT_EQ(result->added, 2);
    EXPECT_EQ(result->removed, 1);
    EXPECT_EQ(result->changed, 0);
    EXPECT_EQ(result->ignored, 4);
    EXPECT_EQ(result->report, "R");

    // Counts all or nothing; rows only as a list of objects.
    result = answering(R"('{"rows":[{},1],"counts":{"added":2,"removed":1.5,"changed":1},"ignored":"3"}')");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->rows.isEmpty());
    EXPECT_EQ(std::tuple(result->added, result->removed, result->changed, result->ignored),
              std::tuple(0, 0, 0, 0));
    result = answering(R"('{"counts":{"added":2.0,"removed":1e2,"changed":9223372036854775807}}')");
    ASSERT_TRUE(result);
    EXPECT_EQ(std::tuple(result->added, result->removed, result->changed), std::tuple(0, 0, 0))
        << "2^63 is no int64";
    result = answering(R"('{"counts":{"added":2.0,"removed":1e2}}')");
    ASSERT_TRUE(result);
    EXPECT_EQ(std::tuple(result->added, result->removed, result->changed), std::tuple(2, 100, 0));
    result = answering("'{}'");
    ASSERT_TRUE(result);
    ConfigDiffResult empty;
    empty.report = "R";
    EXPECT_EQ(*result, empty);

    // No result at all.
    for (const char* answer : {"'[{}]'", "({rows: []})", "'{'", "undefined", "(function () { throw 1; })()"})
        EXPECT_FALSE(answering(QString::fromUtf8(answer))) << answer;
    EXPECT_FALSE(runConfigDiff("x", "y", false, FixtureScriptSource()));
    // A report without value still gives the rows, with an empty report.
    result = runConfigDiff("x", "y", false, stub(R"('{"rows":[{}]}')", "undefined"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows.size(), 1);
    EXPECT_EQ(result->report, "");
    EXPECT_TRUE(runConfigDiff("x", "y", false, stub("'{}'", "(function () { throw 1; })()")));
}

TEST(ConfigDiffTest, HandsTheTextsAndOptionsOverUnchanged)
{
    const QString before
        = QStringLiteral("a \"q\" \\ \t\r\n/ \u2028 \u2029 '); x('") + QString::fromUtf8("😀\n");
    const QString after = before + QStringLiteral("end\n");
    for (const bool noise : {true, false}) {
        const auto result = runConfigDiff(before, after, noise,
                                          stub("JSON.stringify({rows: [{left: b, right: a, type: o}]})",
                                               "[v.b, v.a, JSON.stringify(v.o), l, r].join('|')"));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->rows.size(), 1);
        EXPECT_EQ(result->rows[0].left, before);
        EXPECT_EQ(result->rows[0].right, after);
        EXPECT_EQ(result->rows[0].type, noise ? R"({"ignoreNoise":true})" : R"({"ignoreNoise":false})");
        EXPECT_EQ(result->report,
                  before + "|" + after + "|" + ConfigDiff::optionsText(noise) + "|Before|After");
    }
    EXPECT_EQ(lastConfigBlock(before, stub("''")), before);
    EXPECT_EQ(lastConfigBlock(before, FixtureScriptSource()), "");
}

TEST(ConfigDiffTest, CallsShareNoScriptState)
{
    FixtureScriptSource scripts;
    scripts.set("configdiff",
                "var n = 0; var VornhelmDiff = { compareJSON: function () { n++; return "
                "JSON.stringify({ignored: n}); }, compare: function () { return n; }, "
                "report: function (v) { return String(v); }, lastOutput: function () { n++; return "
                "String(n); } };");
    for (int i = 0; i < 2; ++i) {
        const auto result = runConfigDiff("a", "b", false, scripts);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ignored, 1);
        EXPECT_EQ(result->report, "1");
        EXPECT_EQ(lastConfigBlock("x", scripts), "1");
    }
}

// --- The compiled-in script

std::optional<ConfigDiffResult> compare(const QString& before, const QString& after, bool noise = false)
{
    return runConfigDiff(before, after, noise, CompiledInScripts());
}

QStringList changes(const ConfigDiffResult& result)
{
    QStringList list;
    for (const DiffRow& row : result.rows)
        if (row.type != "same")
            list.append(QStringLiteral("%1 %2:%3 %4 | %5")
                            .arg(row.type)
                            .arg(row.ln ? QString::number(*row.ln) : "-")
                            .arg(row.rn ? QString::number(*row.rn) : "-")
                            .arg(row.left.value_or("-"), row.right.value_or("-")));
    return list;
}

TEST(ConfigDiffTest, RealScriptGoldenPairs)
{
    const QString base
        = "hostname sw1\n!\nvlan 10\n name users\n!\ninterface Gi1/0/1\n description to core-1\n"
          " switchport access vlan 10\n!\nip access-list extended EDGE\n permit tcp any any eq 22\n"
          " deny ip any any log\n!\nend\n";
    QString vlan = base;
    vlan.replace("vlan 10\n name users\n", "vlan 10\n name users\nvlan 20\n name voice\n");
    QString description = base;
    description.replace("to core-1", "to core-2 uplink");
    QString acl = base;
    acl.remove(" deny ip any any log\n");

    auto result = compare(base, vlan);
    ASSERT_TRUE(result);
    EXPECT_EQ(changes(*result), QStringList({"add -:5 - | vlan 20", "add -:6 - |  name voice"}));
    EXPECT_EQ(std::tuple(result->added, result->removed, result->changed), std::tuple(2, 0, 0));
    EXPECT_EQ(result->rows.size(), 16);

    result = compare(base, description);
    ASSERT_TRUE(result);
    EXPECT_EQ(changes(*result),
              QStringList({"chg 7:7  description to core-1 |  description to core-2 uplink"}));
    const DiffRow& chg = result->rows[6];
    EXPECT_EQ(chg.lw, QList<DiffPiece>({{" description to ", false}, {"core-1", true}}));
    EXPECT_EQ(chg.rw, QList<DiffPiece>({{" description to ", false}, {"core-2 uplink", true}}));
    EXPECT_TRUE(result->report.contains("0 added, 0 removed, 1 changed")) << result->report.toStdString();
    EXPECT_TRUE(result->report.contains("Before line 7, After line 7")) << result->report.toStdString();

    result = compare(base, acl);
    ASSERT_TRUE(result);
    EXPECT_EQ(changes(*result), QStringList({"del 12:-  deny ip any any log | -"}));
    EXPECT_EQ(std::tuple(result->added, result->removed, result->changed), std::tuple(0, 1, 0));
    EXPECT_TRUE(result->report.contains("- Before line 12:  deny ip any any log"))
        << result->report.toStdString();

    result = compare(base, base);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->report.contains("No differences."));
}

TEST(ConfigDiffTest, RealScriptCountsMatchDiffMinimal)
{
    const QStringList vocabulary = {"interface Gi0/1",
                                    " description uplink",
                                    " switchport mode access",
                                    "vlan 10",
                                    "!",
                                    " ip address 10.0.0.1 255.255.255.0",
                                    " shutdown",
                                    " no shutdown",
                                    " spanning-tree portfast",
                                    "end",
                                    "ntp server 10.1.1.1"};
    QTemporaryDir dir;
    QRandomGenerator random(105);
    auto line = [&] {
        QString l = vocabulary.at(random.bounded(vocabulary.size()));
        if (random.bounded(4) == 0)
            l += QStringLiteral(" x%1").arg(random.bounded(5));
        return l;
    };
    for (int pair = 0; pair < 200; ++pair) {
        QStringList before;
        for (int i = random.bounded(60); i > 0; --i)
            before.append(line());
        const QStringList after = randomlyEdited(before, random, 12, line);
        const QString a = before.isEmpty() ? QString() : before.join('\n') + '\n';
        const QString b = after.isEmpty() ? QString() : after.join('\n') + '\n';
        QFile fa(dir.filePath("a")), fb(dir.filePath("b"));
        ASSERT_TRUE(fa.open(QIODevice::WriteOnly) && fb.open(QIODevice::WriteOnly));
        fa.write(a.toUtf8());
        fb.write(b.toUtf8());
        fa.close();
        fb.close();
        QProcess diff;
        diff.start("diff", {"--minimal", fa.fileName(), fb.fileName()});
        ASSERT_TRUE(diff.waitForFinished());
        const QStringList out = QString::fromUtf8(diff.readAllStandardOutput()).split('\n');
        const qint64 removed = out.filter(QRegularExpression("^<")).size();
        const qint64 added = out.filter(QRegularExpression("^>")).size();

        const auto result = compare(a, b);
        ASSERT_TRUE(result) << pair;
        EXPECT_EQ(result->removed + result->changed, removed) << pair;
        EXPECT_EQ(result->added + result->changed, added) << pair;
        // Every line of each side appears once, in order.
        QStringList left, right;
        for (const DiffRow& row : result->rows) {
            if (row.left)
                left.append(*row.left);
            if (row.right)
                right.append(*row.right);
        }
        EXPECT_EQ(left, before) << pair;
        EXPECT_EQ(right, after) << pair;
    }
}

TEST(ConfigDiffTest, RealScriptNoiseAndLastListing)
{
    const QString before = "Building configuration...\nCurrent configuration : 1234 bytes\n"
                           "! Last configuration change at 10:00:01 UTC Mon May 6 2024\n"
                           "! NVRAM config last updated at 10:00:05 UTC Mon May 6 2024\nhostname sw1\n"
                           "ntp clock-period 17179873\nend\n";
    QString after = before;
    after.replace("1234", "1240").replace("10:00:0", "11:30:0").replace("17179873", "17179880");
    const auto plain = compare(before, after, false);
    const auto quiet = compare(before, after, true);
    ASSERT_TRUE(plain && quiet);
    EXPECT_EQ(plain->ignored, 0);
    EXPECT_EQ(changes(*plain).size(), 4);
    EXPECT_EQ(quiet->ignored, 10);
    EXPECT_EQ(changes(*quiet), QStringList());
    EXPECT_EQ(quiet->rows.size(), 2);
    EXPECT_EQ(quiet->rows[1].ln, 7) << "lines keep their numbers";
    EXPECT_TRUE(quiet->report.contains("(10 noise lines ignored)")) << quiet->report.toStdString();

    const QString terminal
        = "sw1# show running-config\nBuilding configuration...\nhostname sw1\nvlan 10\nend\n"
          "sw1# show clock\n10:00\nsw1# sh run\r\nhostname sw1\r\nvlan 20\r\nend\r\nsw1# ";
    EXPECT_EQ(lastConfigBlock(terminal, CompiledInScripts()), "hostname sw1\nvlan 20\nend\n");
    EXPECT_EQ(lastConfigBlock("sw1# show clock\n10:00\nsw1# ", CompiledInScripts()), "");
    EXPECT_EQ(lastConfigBlock("", CompiledInScripts()), "");
}

TEST(ConfigDiffTest, SavesTheReportWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config compare.txt");
    ASSERT_TRUE(saveCompareReport(path, "old text that is longer"));
    ASSERT_TRUE(saveCompareReport(path, "Config compare: é\n"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Config compare: \xc3\xa9\n"));
    EXPECT_FALSE(saveCompareReport(dir.filePath("missing/Config compare.txt"), "x"));
}

} // namespace
