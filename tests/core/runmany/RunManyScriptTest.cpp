#include "core/platform/ResourceScript.h"
#include "core/platform/ScriptSource.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The compiled-in runmany.js, driven by hand: what one device types for what it is shown.
struct Script
{
    std::unique_ptr<ResourceScript> script = std::make_unique<ResourceScript>(
        *CompiledInScripts().script(QStringLiteral("runmany")), QStringLiteral("VornhelmRun"));
    QJSValue device;
    double now = 1714555800000.0; // 2024-05-01 09:30:00 UTC

    void make(const QStringList& commands, bool pagingOff = true, int timeoutSec = 30)
    {
        QJSValue options = script->engine().newObject();
        options.setProperty("commands", script->engine().toScriptValue(commands));
        options.setProperty("pagingOff", pagingOff);
        options.setProperty("timeoutSec", timeoutSec);
        options.setProperty("connectSec", 25);
        device = *script->construct("Device", {options});
        script->callOn(device, "start", {now});
    }
    static QStringList texts(const std::optional<QJSValue>& answer)
    {
        return answer ? answer->toVariant().toStringList() : QStringList {"<no answer>"};
    }
    QStringList feed(const QString& text) { return texts(script->callOn(device, "feed", {text, now})); }
    QStringList tick(double ms)
    {
        now += ms;
        return texts(script->callOn(device, "tick", {now}));
    }
    QString get(const char* name) const { return device.property(name).toString(); }
    // Long output comes as pieces, the transcript as texts; both are read joined.
    static QString joined(const QJSValue& parts) { return parts.toVariant().toStringList().join(QString()); }
    QString output(int i) const
    {
        return joined(device.property("outputs").property(quint32(i)).property("parts"));
    }
    QString report(const QString& name, const QString& host)
    {
        const std::optional<QJSValue> texts = script->callOn(device, "report", {name, host});
        return texts && texts->isArray() ? joined(*texts) : QStringLiteral("<no texts>");
    }
    int outputCount() const { return device.property("outputs").property("length").toInt(); }
    bool isShowOnly(const QStringList& commands)
    {
        return script->call("isShowOnly", {script->engine().toScriptValue(commands)})->toBool();
    }
};

TEST(RunManyScript, ShowOnlyVerbs)
{
    Script s;
    const QList<std::pair<QStringList, bool>> table = {
        {{"show ver"}, true},
        {{"SHOW RUN | inc x"}, true},
        {{"ping 10.0.0.1"}, true},
        {{"sh int status", "display version", "dir flash:", "traceroute 10.0.0.1"}, true},
        {{"conf t"}, false},
        {{"configure terminal"}, false},
        {{"write mem"}, false},
        {{"no shut"}, false},
        {{"show ver", "reload"}, false},
        {{"copy run start"}, false},
        {{"clear counters"}, false},
        {{"show run | redirect flash:x"}, false},
        {{"frobnicate"}, false},
        {{}, false},
    };
    for (const auto& [commands, showOnly] : table)
        EXPECT_EQ(s.isShowOnly(commands), showOnly) << commands.join(" / ").toStdString();
}

TEST(RunManyScript, LearnsThePromptTurnsPagingOffAndTypesEachCommandWhenItIsBack)
{
    Script s;
    s.make({"show version", "show clock"});
    // A login question is not a prompt, however quiet.
    EXPECT_EQ(s.feed("\r\nUser Access Verification\r\n\r\nUsername: "), QStringList());
    EXPECT_EQ(s.tick(2000), QStringList());
    EXPECT_EQ(s.feed("admin\r\nPassword: \r\n\x1b[1mcore-sw1\x1b[0m>"), QStringList());
    EXPECT_EQ(s.tick(250), QStringList()) << "not quiet long enough yet";
    EXPECT_EQ(s.tick(250), QStringList({"terminal length 0\r"}));
    // The answer to the paging command stays out of the outputs.
    s.feed("terminal length 0\r\ncore-sw1>");
    EXPECT_EQ(s.tick(250), QStringList({"show version\r"}));
    // Echo, paged output with the pager erased, the prompt (now in another mode) split over chunks.
    s.feed("show version\r\nVersion 15.2\r\nline 2\r\n --More-- ");
    EXPECT_EQ(s.feed("\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\bline 3\r\ncore-"), QStringList());
    EXPECT_EQ(s.tick(50), QStringList());
    s.feed("sw1#");
    EXPECT_EQ(s.tick(50), QStringList()) << "the prompt must stay the last output a moment";
    EXPECT_EQ(s.tick(250), QStringList({"show clock\r"}));
    EXPECT_EQ(s.output(0), "Version 15.2\nline 2\nline 3");
    s.feed("show clock\r\n\x1b]0;title\x07*09:30:00 UTC\r\ncore-sw1#");
    s.tick(250);
    EXPECT_TRUE(s.device.property("done").toBool());
    EXPECT_EQ(s.get("status"), "ok");
    EXPECT_EQ(s.outputCount(), 2);
    EXPECT_EQ(s.output(1), "*09:30:00 UTC");

    const QString report = s.report("core-sw1", "10.0.0.1");
    EXPECT_TRUE(
        report.startsWith("Device:   core-sw1\nHost:     10.0.0.1\nDate:     2024-05-01 09:30:00 UTC\n"
                          "Commands: show version ; show clock\nStatus:   ok\n"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("\n=== show version ===\nVersion 15.2\nline 2\nline 3\n"));
    EXPECT_FALSE(report.contains("More")) << report.toStdString();
    EXPECT_FALSE(report.contains("\x1b"));
}

TEST(RunManyScript, PagingCommandByFamilyAndTheSecondWayWhenTheFirstIsRefused)
{
    const QList<std::pair<QString, QStringList>> table = {
        {"Cisco IOS\r\nsw1#", {"terminal length 0"}},
        {"--- JUNOS 21.4R3 built\r\nadmin@mx1>", {"set cli screen-length 0"}},
        {"Huawei Versatile Routing Platform\r\n<HW-CE1>", {"screen-length 0 temporary"}},
        {"Cisco Adaptive Security Appliance\r\nfw1>", {"terminal pager 0"}},
        {"Linux box\r\nuser@host:~$ ", {}},
    };
    for (const auto& [greeting, typed] : table) {
        Script s;
        s.make({"show version"});
        s.feed(greeting);
        const QStringList first = s.tick(600);
        EXPECT_EQ(first, QStringList({(typed.isEmpty() ? "show version" : typed[0]) + "\r"}))
            << greeting.toStdString();
    }
    Script s;
    s.make({"show version"});
    s.feed("fw1>");
    EXPECT_EQ(s.tick(600), QStringList({"terminal length 0\r"}));
    s.feed(
        "terminal length 0\r\n                ^\r\nERROR: % Invalid input detected at '^' marker.\r\nfw1>");
    EXPECT_EQ(s.tick(250), QStringList({"terminal pager 0\r"}));
    s.feed("terminal pager 0\r\nfw1>");
    EXPECT_EQ(s.tick(250), QStringList({"show version\r"}));

    // Paging left on: the pager is answered, and nothing is typed to turn it off.
    Script on;
    on.make({"show run"}, false);
    on.feed("sw1#");
    EXPECT_EQ(on.tick(600), QStringList({"show run\r"}));
    EXPECT_EQ(on.feed("show run\r\nhostname sw1\r\n\x1b[7m--More--\x1b[m"), QStringList({" "}));
}

TEST(RunManyScript, TimeLimitsStopAndALostConnection)
{
    {
        // Nothing at all, then something that is never a prompt.
        Script s;
        s.make({"show version"});
        s.tick(25250);
        EXPECT_EQ(s.get("status"), "failed");
        EXPECT_EQ(s.get("error"), "No answer within 25 s.");
        Script t;
        t.make({"show version"});
        t.feed("Press any key to continue");
        t.tick(25250);
        EXPECT_EQ(t.get("error"), "Connected, but no prompt came within 25 s.");
    }
    {
        // A command past its time keeps what it said so far.
        Script s;
        s.make({"show tech", "show clock"}, false, 5);
        s.feed("sw1#");
        s.tick(600);
        s.feed("show tech\r\npart one\r\npart t");
        s.tick(4900);
        EXPECT_FALSE(s.device.property("done").toBool());
        s.tick(250);
        EXPECT_EQ(s.get("status"), "timeout");
        EXPECT_EQ(s.get("error"), "No prompt came back after “show tech” within 5 s.");
        EXPECT_EQ(s.output(0), "part one\npart t");
    }
    {
        Script s;
        s.make({"show version"});
        s.feed("sw1#");
        s.tick(600);
        s.script->callOn(s.device, "stop");
        EXPECT_EQ(s.get("status"), "stopped");
        EXPECT_TRUE(s.device.property("done").toBool());
    }
    for (const auto& [last, status] : {std::pair {"exit", "ok"}, {"show clock", "failed"}}) {
        Script s;
        s.make({"show version", last}, false);
        s.feed("sw1#");
        s.tick(600);
        s.feed("show version\r\nv1\r\nsw1#");
        EXPECT_EQ(s.tick(250), QStringList({QString(last) + "\r"}));
        s.script->callOn(s.device, "finish", {"failed", "Couldn’t connect (see the tab for the reason)."});
        EXPECT_EQ(s.get("status"), status) << last;
    }
}

TEST(RunManyScript, LongOutputIsKeptInPiecesWithoutTheEchoOrThePrompt)
{
    // The echo alone in the first chunk, output over many chunks, a line longer than the carry
    // holds, and a command whose first output line is long and no echo at all.
    QString body;
    for (int i = 0; i < 2000; ++i)
        body += QStringLiteral("Gi1/0/%1 is up\r\n").arg(i);
    const QString longLine(20000, QLatin1Char('x'));
    Script s;
    s.make({"show interfaces", "show blob"}, false);
    s.feed("sw1#");
    EXPECT_EQ(s.tick(600), QStringList({"show interfaces\r"}));
    s.feed("show interfaces\r\n");
    for (qsizetype at = 0; at < body.size(); at += 4096)
        s.feed(body.mid(at, 4096));
    for (qsizetype at = 0; at < longLine.size(); at += 4096)
        s.feed(longLine.mid(at, 4096));
    s.feed("\r\nsw1#");
    EXPECT_EQ(s.tick(250), QStringList({"show blob\r"}));
    EXPECT_GT(s.device.property("outputs").property(0).property("parts").property("length").toInt(), 1);
    EXPECT_EQ(s.output(0), QString(body).replace("\r\n", "\n") + longLine);

    s.feed(longLine + "\r\nend\r\nsw1#");
    s.tick(250);
    EXPECT_EQ(s.get("status"), "ok");
    EXPECT_EQ(s.output(1), longLine + "\nend");
    const QString report = s.report("sw1", "h");
    EXPECT_TRUE(report.contains("\n=== show interfaces ===\nGi1/0/0 is up\nGi1/0/1 is up\n"));
    EXPECT_TRUE(report.endsWith("\n=== show blob ===\n" + longLine + "\nend\n"));
}

TEST(RunManyScript, SafeNamesAndSummary)
{
    Script s;
    for (const auto& [name, safe] : {std::pair {"core/../sw", "core_.._sw"},
                                     {"a:b*c?", "a_b_c_"},
                                     {"..", "device"},
                                     {"  edge  1 ", "edge 1"}})
        EXPECT_EQ(s.script->call("safeName", {QString(name)})->toString(), safe) << name;

    const QJsonArray rows = QJsonDocument::fromJson(R"([
        {"device":"sw1","host":"10.0.0.1","status":"ok","seconds":3,"lines":12,"file":"sw1.txt","message":""},
        {"device":"a, \"b\"","host":"h","status":"failed","seconds":0,"lines":0,"file":"","message":"line\nbreak"}
    ])")
                                .array();
    QJSValue list = s.script->engine().toScriptValue(rows.toVariantList());
    EXPECT_EQ(s.script->call("summaryCSV", {list})->toString(),
              "device,host,status,seconds,lines,file,message\r\n"
              "sw1,10.0.0.1,ok,3,12,sw1.txt,\r\n"
              "\"a, \"\"b\"\"\",h,failed,0,0,,\"line\nbreak\"\r\n");
}

} // namespace
