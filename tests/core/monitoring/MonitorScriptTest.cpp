#include "MonitorRules.h"

#include "core/monitoring/MonitorConfig.h"
#include "core/monitoring/MonitorScript.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The compiled-in script with room for a heavily loaded machine: a call takes milliseconds, but a
// busy machine can stretch one past the shipped limit, which these tests are not about.
MonitorScript shippedScript()
{
    return MonitorScript(QString::fromLatin1(MonitorScript::resourcePath), std::chrono::seconds(30));
}

QJsonObject answer(MonitorScript& script, const QString& text, const QString& from,
                   const QList<MonitorRule>& rules)
{
    const auto json = script.syslogJSON(text, from, 1.7e12, rulesJSON(rules));
    if (!json)
        return {};
    return QJsonDocument::fromJson(json->toUtf8()).object();
}

TEST(MonitorScriptTest, ParsesSyslogForms)
{
    MonitorScript script = shippedScript();
    ASSERT_TRUE(script.isLoaded());
    struct Case
    {
        const char* text;
        const char* host; // nullptr: none given (the sender stands in)
        int severity; // -1: none given
        const char* message;
    };
    const Case cases[] = {
        // RFC 3164 as logger and BSD daemons send it
        {"<13>Dec 16 04:03:27 web1 root: disk almost full", "web1", 5, "root: disk almost full"},
        {"<11>Mar  1 09:15:02 fw-2.example.net sshd[411]: Failed password for root", "fw-2.example.net", 3,
         "sshd[411]: Failed password for root"},
        // no host after the time stamp: the tag is not taken for one
        {"<30>Mar  1 09:15:02 kernel: eth0 link up", nullptr, 6, "kernel: eth0 link up"},
        // network devices: sequence numbers, unsynchronised clocks, fractions, severity in the mnemonic
        {"<189>52: *Mar  1 00:01:02.345: %LINK-3-UPDOWN: Interface Gi0/1, changed state to down", nullptr, 5,
         "%LINK-3-UPDOWN: Interface Gi0/1, changed state to down"},
        {"<189>52: core-sw1: *Mar  1 00:01:02.345 UTC: %SYS-5-CONFIG_I: Configured from console", "core-sw1",
         5, "%SYS-5-CONFIG_I: Configured from console"},
        {"%LINK-3-UPDOWN: Interface Gi0/2, changed state to down", nullptr, 3,
         "%LINK-3-UPDOWN: Interface Gi0/2, changed state to down"},
        // RFC 5424 with and without structured data, nil fields and a BOM
        {"<165>1 2025-03-01T09:15:02.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 "
         "iut=\"3\" eventSource=\"App\\]lication\"] "
         "\xEF\xBB\xBF"
         "An application event",
         "mymachine.example.com", 5, "evntslog: An application event"},
        {"<34>1 2025-03-01T09:15:02Z host5 su 77 - - 'su root' failed", "host5", 2,
         "su[77]: 'su root' failed"},
        {"<14>1 - - - - - - bare", "", 6, "bare"},
        // ISO time stamps of newer daemons, a trailing line end, a PRI out of range
        {"<14>2025-03-01T09:15:02+01:00 nas1 backup: done\n", "nas1", 6, "backup: done"},
        {"<999>hello", nullptr, -1, "<999>hello"},
        {"plain text only", nullptr, -1, "plain text only"},
    };
    for (const Case& c : cases) {
        const QJsonObject object = answer(script, QString::fromUtf8(c.text), "192.0.2.9", {});
        ASSERT_TRUE(object.value("message").isObject()) << c.text;
        const QJsonObject message = object.value("message").toObject();
        if (c.host)
            EXPECT_EQ(message.value("host").toString(), QString::fromUtf8(c.host)) << c.text;
        else
            EXPECT_FALSE(message.contains("host")) << c.text;
        if (c.severity >= 0)
            EXPECT_EQ(message.value("severity").toInt(-1), c.severity) << c.text;
        else
            EXPECT_FALSE(message.contains("severity")) << c.text;
        EXPECT_EQ(message.value("message").toString(), QString::fromUtf8(c.message)) << c.text;
        EXPECT_FALSE(object.contains("alarm")) << c.text;
    }
}

TEST(MonitorScriptTest, RulesMatchInOrderWithSeverityHostAndPattern)
{
    MonitorScript script = shippedScript();
    const QList<MonitorRule> rules {
        rule("off", std::nullopt, std::nullopt, "critical"),
        rule("core links", QStringLiteral("/changed state to down/i"), std::nullopt, "critical",
             QStringLiteral("core-*")),
        rule("any link", QStringLiteral("link down"), std::nullopt, "major"),
        rule("severe", std::nullopt, 2, "critical"),
        rule("bad regex", QStringLiteral("/(/"), std::nullopt, "major"),
    };
    QList<MonitorRule> withOff = rules;
    withOff[0].on = false;

    struct Case
    {
        const char* text;
        const char* from;
        const char* level; // nullptr: no alarm
        const char* rule;
    };
    const Case cases[] = {
        {"<187>Mar  1 00:01:02 core-sw1 %LINK-3-UPDOWN: Interface Gi0/1, changed state to down", "10.0.0.1",
         "critical", "core links"},
        // host restriction also matches the sender's address
        {"<187>Mar  1 00:01:02 edge1 Interface Gi0/1, changed state to down", "core-7", "critical",
         "core links"},
        {"<187>Mar  1 00:01:02 edge1 Interface Gi0/1, changed state to down", "10.0.0.2", nullptr, nullptr},
        // words: all of them, any case, any order
        {"<190>Mar  1 00:01:02 edge1 port 3: LINK is DOWN", "10.0.0.2", "major", "any link"},
        {"<190>Mar  1 00:01:02 edge1 the link went away", "10.0.0.2", nullptr, nullptr},
        // severity bound
        {"<186>Mar  1 00:01:02 edge1 fan failure", "10.0.0.2", "critical", "severe"},
        {"<187>Mar  1 00:01:02 edge1 fan failure", "10.0.0.2", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QJsonObject object
            = answer(script, QString::fromUtf8(c.text), QString::fromUtf8(c.from), withOff);
        if (!c.level) {
            EXPECT_FALSE(object.contains("alarm")) << c.text;
            continue;
        }
        const QJsonObject alarm = object.value("alarm").toObject();
        EXPECT_EQ(alarm.value("level").toString(), QString::fromUtf8(c.level)) << c.text;
        EXPECT_EQ(alarm.value("rule").toString(), QString::fromUtf8(c.rule)) << c.text;
    }
    // The first rule in force wins: the same message under the list where "off" is on.
    const QJsonObject first = answer(script, "<190>Mar  1 00:01:02 edge1 link down", "10.0.0.2", rules);
    EXPECT_EQ(first.value("alarm").toObject().value("rule").toString(), "off");
    // No rules, no alarm.
    EXPECT_FALSE(answer(script, "<8>Mar  1 00:01:02 edge1 panic", "10.0.0.2", {}).contains("alarm"));
}

TEST(MonitorScriptTest, DefaultRulesAreValidAndClassifyCommonMessages)
{
    MonitorScript script = shippedScript();
    const QList<MonitorRule> defaults = script.defaultRules();
    ASSERT_FALSE(defaults.isEmpty());
    for (const MonitorRule& r : defaults) {
        EXPECT_FALSE(r.id.isEmpty());
        EXPECT_FALSE(r.host);
        if (r.pattern) {
            EXPECT_TRUE(script.isValidRegex(*r.pattern)) << r.name.toStdString();
        }
    }
    auto level = [&](const char* text) {
        return answer(script, QString::fromUtf8(text), "10.0.0.1", defaults)
            .value("alarm")
            .toObject()
            .value("level")
            .toString();
    };
    EXPECT_EQ(level("<186>Mar  1 00:01:02 sw1 power supply failed"), "critical");
    EXPECT_EQ(level("<189>Mar  1 00:01:02 sw1 %LINEPROTO-5-UPDOWN: Line protocol on Interface Gi0/1, changed "
                    "state to down"),
              "major");
    EXPECT_EQ(level("<38>Mar  1 00:01:02 srv sshd[1]: Failed password for invalid user admin"), "minor");
    EXPECT_EQ(level("<190>Mar  1 00:01:02 sw1 %LINEPROTO-5-UPDOWN: Line protocol on Interface Gi0/1, changed "
                    "state to up"),
              "");
}

TEST(MonitorScriptTest, CraftedLongMessagesCostNoMoreThanShortOnes)
{
    // Thousands of keywords without "down" made the default link rule backtrack for seconds per
    // message; now rules see the first 2 KiB only and the rule cannot backtrack. A short limit
    // must be enough.
    MonitorScript script(QString::fromLatin1(MonitorScript::resourcePath), std::chrono::milliseconds(300));
    const QList<MonitorRule> defaults = script.defaultRules();
    const QString prefix = "<189>Mar  1 00:01:02 sw1 ";
    const QString keywords = QString("interface link port ").repeated(3000);
    for (int i = 0; i < 3; ++i) {
        const auto json = script.syslogJSON(prefix + keywords, "10.0.0.1", 0, rulesJSON(defaults));
        ASSERT_TRUE(json) << i;
        EXPECT_FALSE(QJsonDocument::fromJson(json->toUtf8()).object().contains("alarm"));
    }
    // A "down" beyond the first 2 KiB is not seen; the same words near the start are.
    auto level = [&](const QString& text) {
        return answer(script, text, "10.0.0.1", defaults).value("alarm").toObject().value("level").toString();
    };
    EXPECT_EQ(level(prefix + keywords + " down"), "");
    EXPECT_EQ(level(prefix + "Interface Gi0/1 is down " + keywords), "major");
    EXPECT_EQ(level(prefix + "link\ndown"), "major");
    EXPECT_EQ(level(prefix + "download of the port list"), "");
}

TEST(MonitorScriptTest, PatternValidity)
{
    MonitorScript script = shippedScript();
    EXPECT_TRUE(script.isValidRegex("link down"));
    EXPECT_TRUE(script.isValidRegex("/^%LINK-\\d/i"));
    EXPECT_TRUE(script.isValidRegex(""));
    EXPECT_FALSE(script.isValidRegex("/(unclosed/"));
    EXPECT_FALSE(script.isValidRegex("/x/q"));
}

TEST(MonitorScriptTest, TargetsGoDownAfterFailuresAndReportTheDownTime)
{
    MonitorScript script = shippedScript();
    auto target = script.makeTarget(2);
    ASSERT_TRUE(target);
    auto outcome = script.result(*target, true, 1000, 3);
    EXPECT_EQ(outcome.state, "up");
    EXPECT_EQ(outcome.since, 1000);
    EXPECT_EQ(outcome.type, "");
    outcome = script.result(*target, false, 61000, 3000);
    EXPECT_EQ(outcome.state, "up"); // one failure is not enough
    EXPECT_EQ(outcome.type, "");
    outcome = script.result(*target, false, 121000, 3000);
    EXPECT_EQ(outcome.state, "down");
    EXPECT_EQ(outcome.since, 61000); // down since the first unanswered check
    EXPECT_EQ(outcome.type, "down");
    EXPECT_EQ(script.result(*target, false, 181000, 3000).type, "down");
    outcome = script.result(*target, true, 241000, 2);
    EXPECT_EQ(outcome.type, "up");
    EXPECT_EQ(outcome.downFor, 180000);
    EXPECT_EQ(script.duration(outcome.downFor), "3m 0s");
    EXPECT_EQ(script.duration(45000), "45s");
    EXPECT_EQ(script.duration(2 * 3600000 + 5 * 60000), "2h 5m");
    EXPECT_EQ(script.duration(26 * 3600000.0), "1d 2h");
}

TEST(MonitorScriptTest, WithoutTheScriptEverythingIsEmpty)
{
    MonitorScript script(QStringLiteral(":/no-such-monitor.js"));
    EXPECT_FALSE(script.isLoaded());
    EXPECT_TRUE(script.defaultRules().isEmpty());
    EXPECT_FALSE(script.makeTarget(2));
    EXPECT_FALSE(script.syslogJSON("<13>hello", "127.0.0.1", 0, "[]"));
    EXPECT_EQ(script.duration(1000), "");
    EXPECT_FALSE(script.isValidRegex("anything"));
}

TEST(MonitorScriptTest, MisbehavingScriptsGiveNoAnswer)
{
    // Default rules with a non-object element are no rules at all; a throwing or endless
    // classifier is "no match".
    MonitorScript script = MonitorScript::fromSource(QStringLiteral(R"(
        var VornhelmMonitor = {
            DEFAULT_RULES: [{ name: "a" }, 7],
            syslogJSON: function (text) { if (text === "loop") for (;;) {} throw new Error("x"); },
            regex: function () { return undefined; }
        };)"));
    ASSERT_TRUE(script.isLoaded());
    EXPECT_TRUE(script.defaultRules().isEmpty());
    EXPECT_FALSE(script.hasTargets());
    EXPECT_FALSE(script.makeTarget(2));
    EXPECT_FALSE(script.syslogJSON("x", "h", 0, "[]"));
    EXPECT_FALSE(script.syslogJSON("loop", "h", 0, "[]"));
    EXPECT_FALSE(script.isValidRegex("x"));
}

} // namespace

namespace {

TEST(MonitorScriptTest, RunawayUserPatternIsCutShort)
{
    MonitorScript script;
    const QList<MonitorRule> rules {rule("runaway", QStringLiteral("/^(a+)+$/"), std::nullopt, "major")};
    QElapsedTimer clock;
    clock.start();
    const auto json = script.syslogJSON(QString(40, 'a') + "!", "10.0.0.1", 0, rulesJSON(rules));
    EXPECT_LT(clock.elapsed(), 5000);
    if (json) {
        EXPECT_FALSE(QJsonDocument::fromJson(json->toUtf8()).object().contains("alarm"));
    }
    // The engine still answers afterwards.
    EXPECT_TRUE(script.syslogJSON("<13>ok", "10.0.0.1", 0, "[]"));
}

} // namespace
