// Reading many syslog messages in few script calls must give what reading them one by one gives.
#include "MonitorRules.h"

#include "core/monitoring/MonitorScript.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Turns an answer into one line for failure messages, with the message cut to 60 characters
// because some test texts run to thousands.
std::string describe(const std::optional<MonitorScript::Classification>& c)
{
    if (!c)
        return "dropped";
    // Level and message go in through one arg call, so a place marker inside the level is not
    // filled with the message.
    return QStringLiteral("host=%1 severity=%2 level=%3 message=%4")
        .arg(c->host)
        .arg(c->severity)
        .arg(c->alarmLevel.value_or(QStringLiteral("-")), c->message.left(60))
        .toStdString();
}

// Runs the same texts through classifyAll and then singly through classify, with the same time and
// rules, and compares them by position. The two lists must be equally long, since both are indexed
// together.
void expectSameAsOneByOne(MonitorScript& script, const QStringList& texts, const QStringList& froms,
                          const QString& rules)
{
    const auto all = script.classifyAll(texts, froms, 1.7e12, rules);
    // Checked before the loop, which would otherwise index past a short result.
    ASSERT_EQ(all.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto one = script.classify(texts.at(i), froms.at(i), 1.7e12, rules);
        EXPECT_EQ(all.at(i), one) << i << ": " << texts.at(i).left(80).toStdString()
                                  << "\n  all: " << describe(all.at(i)) << "\n  one: " << describe(one);
    }
}

TEST(MonitorScriptBatchTest, TheShippedScriptReadsABatchAsItReadsEachMessage)
{
    // The generous limit keeps a loaded machine from losing an answer to time, which would look
    // like a difference between the two ways.
    MonitorScript script(QString::fromLatin1(MonitorScript::resourcePath), std::chrono::seconds(30));
    ASSERT_TRUE(script.isLoaded());
    // Besides the usual layouts there are a priority out of range, an empty text, bare line ends,
    // IPv6 hosts, characters beyond the basic plane and two texts of about 10000 and 9000
    // characters.
    const QStringList forms {
        "<13>Dec 16 04:03:27 web1 root: disk almost full",
        "<11>Mar  1 09:15:02 fw-2.example.net sshd[411]: Failed password for root",
        "<30>Mar  1 09:15:02 kernel: eth0 link up",
        "<189>52: *Mar  1 00:01:02.345: %LINK-3-UPDOWN: Interface Gi0/1, changed state to down",
        "<189>52: core-sw1: *Mar  1 00:01:02.345 UTC: %SYS-5-CONFIG_I: Configured from console",
        "%LINK-3-UPDOWN: Interface Gi0/2, changed state to down",
        "<165>1 2025-03-01T09:15:02.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 "
        "iut=\"3\" eventSource=\"App\\]lication\"] \xEF\xBB\xBF"
        "An application event",
        "<34>1 2025-03-01T09:15:02Z host5 su 77 - - 'su root' failed",
        "<14>1 - - - - - - bare",
        "<14>2025-03-01T09:15:02+01:00 nas1 backup: done\n",
        "<999>hello",
        "plain text only",
        "",
        "\r\n\0",
        "<187>Mar  1 00:01:02 core-sw1 %LINK-3-UPDOWN: Interface Gi0/1, changed state to down",
        "<187>Mar  1 00:01:02 edge1 Interface Gi0/1, changed state to down",
        "<190>Mar  1 00:01:02 edge1 port 3: LINK is DOWN",
        "<186>Mar  1 00:01:02 edge1 fan failure",
        "<38>Mar  1 00:01:02 srv sshd[1]: Failed password for invalid user admin",
        "<190>Mar  1 00:01:02 sw1 %LINEPROTO-5-UPDOWN: Line protocol on Interface Gi0/1, changed state to up",
        "<189>Mar  1 00:01:02 sw1 " + QString("interface link port ").repeated(500) + "down",
        "<189>Mar  1 00:01:02 sw1 download of the port list",
        "<14>[fe80::1]: Mar  1 00:01:02 x",
        "<14>Mar  1 00:01:02 [2001:db8::1] neighbor 10.0.0.2 Down",
        QString::fromUtf8("<14>Mar  1 00:01:02 r\u00e9seau \u2603 link \U0001F600 down"),
        "<14>Mar  1 00:01:02 sw1 " + QString("x").repeated(9000) + " link down",
    };
    // The sender counts for host-bound rules and stands in for a missing host.
    const QStringList senders {"10.0.0.1", "core-7", "", "::1"};
    QStringList texts;
    QStringList froms;
    // More than one call's worth, so that the batches' seams are crossed.
    for (int round = 0; texts.size() < 700; ++round) {
        // The size is tested between rounds only, so the 26 forms are added whole: 27 rounds give
        // 702 texts.
        for (const QString& form : forms) {
            // The round number makes later copies differ from the first, which stays unaltered.
            texts.append(round == 0 ? form : form + QStringLiteral(" #%1").arg(round));
            // The size already counts the text just added. Adding the round makes a form meet all
            // four senders: the first form gets index 1, then 28 % 4 = 0, 55 % 4 = 3 and 82 % 4 =
            // 2. Without it, 26 texts a round would let a form alternate between two senders.
            froms.append(senders.at((round + texts.size()) % senders.size()));
        }
    }
    // Order matters, as the first matching rule wins. The list mixes regex and word patterns, a
    // severity bound, host limits and a pattern that does not compile, which both ways must treat
    // alike.
    const QList<MonitorRule> custom {
        rule("core links", QStringLiteral("/changed state to down/i"), std::nullopt, "critical",
             QStringLiteral("core-*")),
        rule("any link", QStringLiteral("link down"), std::nullopt, "major"),
        rule("severe", std::nullopt, 2, "critical"),
        rule("bad regex", QStringLiteral("/(/"), std::nullopt, "major"),
        rule("v6 sender", std::nullopt, std::nullopt, "minor", QStringLiteral("::1")),
        rule("words", QStringLiteral("backup DONE"), std::nullopt, "minor"),
    };
    // No rules, the shipped ones, the custom ones and text that is not JSON at all. For the last,
    // the test asks only that both ways agree.
    for (const QString& rules : {QStringLiteral("[]"), rulesJSON(script.defaultRules()), rulesJSON(custom),
                                 QStringLiteral("not json")}) {
        // The helper's failures point at its own lines, so the trace tells which rules were in
        // use.
        SCOPED_TRACE(rules.left(60).toStdString());
        expectSameAsOneByOne(script, texts, froms, rules);
    }
}

TEST(MonitorScriptBatchTest, AnswersAreReadWithTheTypesAndFallbacksOfTheJsonAnswer)
{
    // The same answers as objects and as JSON text: both readings must agree on every type.
    MonitorScript script = MonitorScript::fromSource(QStringLiteral(R"(
        var VornhelmMonitor = (function () {
            var answers = {
                full: { message: { host: "h", message: "m", severity: 2, raw: "r" }, alarm: { level: "minor" } },
                empty: { message: {} },
                typed: { message: { host: 7, message: null, severity: "3", raw: ["x"] }, alarm: { level: 3 } },
                fraction: { message: { severity: 2.5 }, alarm: [] },
                huge: { message: { severity: 1e12 }, alarm: { level: "" } },
                negative: { message: { severity: -1 }, alarm: "major" },
                noMessage: { alarm: { level: "major" } },
                messageArray: { message: [1] },
                number: 5,
                none: null
            };
            function answer(text) { return answers[text]; }
            return {
                syslogJSON: function (text) { return JSON.stringify(answer(text)); },
                syslogAnswers: function (texts, froms, now, rules, out) {
                    for (var i = out.length; i < texts.length; i++)
                        out.push(answer(texts[i]));
                }
            };
        })();)"));
    ASSERT_TRUE(script.isLoaded());
    // "unknown" has no entry in the script's table, so its answer is undefined, next to the null
    // of "none" and the bare number of "number".
    const QStringList texts {"full",      "empty",        "typed",  "fraction", "huge",   "negative",
                             "noMessage", "messageArray", "number", "none",     "unknown"};
    expectSameAsOneByOne(script, texts, QStringList(texts.size(), QStringLiteral("10.0.0.9")), "[]");
    const auto all
        = script.classifyAll(texts, QStringList(texts.size(), QStringLiteral("10.0.0.9")), 0, "[]");
    ASSERT_TRUE(all.at(0) && all.at(1) && all.at(2));
    EXPECT_EQ(all.at(0)->alarmLevel, QStringLiteral("minor"));
    // An empty message object still counts as a message, and the sender fills in the host.
    EXPECT_EQ(all.at(1)->host, QStringLiteral("10.0.0.9"));
    // The severity was the text "3", which is not converted; 5 is the fallback.
    EXPECT_EQ(all.at(2)->severity, 5);
    // An alarm without a message is dropped.
    EXPECT_FALSE(all.at(6));
}

// Guards against one limit being shared by a whole batch, and against one bad message taking its
// neighbours' answers with it.
TEST(MonitorScriptBatchTest, EveryMessageOfABatchHasTheWholeTimeLimit)
{
    // "slow" spins for 60 % of the limit in wall-clock time, never more in processor time: alone it
    // is always answered, and so it must be in a batch, where three of them pass the limit together.
    // "loop" never ends and "throw" throws out of the batch: only they are lost.
    MonitorScript script = MonitorScript::fromSource(QStringLiteral(R"(
        var VornhelmMonitor = (function () {
            function answer(text) {
                if (text === "loop")
                    for (;;) {}
                if (text === "throw")
                    throw new Error("no");
                if (text === "slow") {
                    var end = Date.now() + 120;
                    while (Date.now() < end) {}
                }
                return { message: { message: text + "!" } };
            }
            return {
                syslogJSON: function (text) { return JSON.stringify(answer(text)); },
                syslogAnswers: function (texts, froms, now, rules, out) {
                    for (var i = out.length; i < texts.length; i++)
                        out.push(answer(texts[i]));
                }
            };
        })();)"),
                                                     std::chrono::milliseconds(200));
    ASSERT_TRUE(script.isLoaded());
    // Each "slow" takes 120 ms of the 200 ms limit, so the second would already end at 240 ms if
    // the batch had a single limit. Good texts follow the first "loop" and the "throw", so reading
    // has to go on after a loss, and the closing "loop" tests a loss with nothing behind it.
    const QStringList texts {"a", "slow", "slow", "loop", "slow", "throw", "b", "slow", "loop"};
    const auto all = script.classifyAll(texts, QStringList(texts.size(), QStringLiteral("h")), 0, "[]");
    ASSERT_EQ(all.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool lost = texts.at(i) == "loop" || texts.at(i) == "throw";
        EXPECT_EQ(bool(all.at(i)), !lost) << i << " " << texts.at(i).toStdString();
        if (all.at(i)) {
            // The answer carries its own text, so one that slipped into a neighbour's place would
            // be noticed.
            EXPECT_EQ(all.at(i)->message, texts.at(i) + "!");
        }
    }
    // The engine answers afterwards.
    EXPECT_TRUE(script.classify("a", "h", 0, "[]"));
}

// The script offers syslogJSON but no syslogAnswers, so classifyAll has to fall back to single
// calls and still return one entry per text.
TEST(MonitorScriptBatchTest, AScriptWithoutBatchesIsAskedMessageByMessage)
{
    MonitorScript script = MonitorScript::fromSource(QStringLiteral(R"(
        var VornhelmMonitor = {
            syslogJSON: function (text, from) {
                return text === "drop" ? undefined : JSON.stringify({ message: { host: from, message: text } });
            }
        };)"));
    const auto all = script.classifyAll({"a", "drop", "c"}, {"1", "2", "3"}, 0, "[]");
    ASSERT_EQ(all.size(), 3);
    ASSERT_TRUE(all.at(0) && all.at(2));
    // An undefined answer leaves an empty entry in the middle, not a shorter list.
    EXPECT_FALSE(all.at(1));
    // The sender still belongs to its own text after the dropped one.
    EXPECT_EQ(all.at(2)->host, QStringLiteral("3"));
    EXPECT_EQ(all.at(2)->message, QStringLiteral("c"));
    // Without the script nothing is read.
    MonitorScript missing(QStringLiteral(":/no-such-script.js"));
    // The expected value is a list of one empty entry, not an empty list, so results can be
    // indexed by message even without a script.
    EXPECT_EQ(missing.classifyAll({"a"}, {"1"}, 0, "[]"),
              (QList<std::optional<MonitorScript::Classification>>(1)));
}

} // namespace
