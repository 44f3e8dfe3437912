#include "core/platform/ResourceScript.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const char* kScript = R"(
var Probe = {
    twice: function (x) { return x * 2; },
    fail: function () { throw new Error("broken"); },
    failPlain: function () { throw 5; },
    spin: function () { for (;;) {} },
    Counter: function (start) { this.value = start; },
    nothing: function () { return undefined; }
};
Probe.Counter.prototype.add = function (n) { this.value += n; return this.value; };
)";

TEST(ResourceScriptTest, CallsConstructsAndKeepsObjects)
{
    ResourceScript script(QString::fromLatin1(kScript), QStringLiteral("Probe"));
    ASSERT_TRUE(script.isLoaded());
    const auto twice = script.call(QStringLiteral("twice"), {QJSValue(21)});
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->toInt(), 42);

    const auto counter = script.construct(QStringLiteral("Counter"), {QJSValue(10)});
    ASSERT_TRUE(counter && counter->isObject());
    EXPECT_EQ(script.callOn(*counter, QStringLiteral("add"), {QJSValue(5)})->toInt(), 15);
    EXPECT_EQ(counter->property(QStringLiteral("value")).toInt(), 15);

    // undefined is an answer, not a failure
    const auto nothing = script.call(QStringLiteral("nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->isUndefined());
}

TEST(ResourceScriptTest, ThrowsMissingMembersAndEndlessCallsGiveNothingAndTheEngineGoesOn)
{
    ResourceScript script(QString::fromLatin1(kScript), QStringLiteral("Probe"), 200ms);
    EXPECT_FALSE(script.call(QStringLiteral("fail")));
    EXPECT_FALSE(script.call(QStringLiteral("failPlain")));
    EXPECT_FALSE(script.call(QStringLiteral("absent")));
    EXPECT_FALSE(script.construct(QStringLiteral("twice_absent")));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(script.call(QStringLiteral("spin")));
    EXPECT_LT(clock.elapsed(), 5000);

    // The next call is not interrupted by what happened before.
    const auto after = script.call(QStringLiteral("twice"), {QJSValue(2)});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->toInt(), 4);
}

TEST(ResourceScriptTest, EndlessTopLevelOrMissingGlobalLeavesItUnloaded)
{
    ResourceScript endless(QStringLiteral("for (;;) {}"), QStringLiteral("Probe"), 200ms);
    EXPECT_FALSE(endless.isLoaded());
    ResourceScript broken(QStringLiteral("var Probe = {"), QStringLiteral("Probe"));
    EXPECT_FALSE(broken.isLoaded());
    ResourceScript wrongName(QString::fromLatin1(kScript), QStringLiteral("Other"));
    EXPECT_FALSE(wrongName.isLoaded());
    EXPECT_FALSE(wrongName.call(QStringLiteral("twice"), {QJSValue(1)}));
}

TEST(ResourceScriptTest, LoadsOnlyCompiledInResources)
{
    EXPECT_TRUE(
        ResourceScript::fromResource(QStringLiteral(":/monitor.js"), QStringLiteral("VornhelmMonitor"))
            ->isLoaded());
    EXPECT_FALSE(
        ResourceScript::fromResource(QStringLiteral(":/no-such.js"), QStringLiteral("VornhelmMonitor"))
            ->isLoaded());
    // A file-system path is refused even when the file exists.
    const QString onDisk = QStringLiteral(VORNHELM_SOURCE_DIR "/resources/monitor.js");
    EXPECT_FALSE(ResourceScript::fromResource(onDisk, QStringLiteral("VornhelmMonitor"))->isLoaded());
}

} // namespace
