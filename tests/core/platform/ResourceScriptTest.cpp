/*
 * Exercises JavaScript run under a time limit. A script is loaded once and must define the named
 * global object; its members are then called or constructed, and whatever throws or runs too long
 * gives an empty result and a text that says why. Most tests keep calling the same object after a
 * failure, to show that its engine is still usable, while callOnce is held to starting afresh each
 * time. The last test covers where scripts may be loaded from.
 */
#include "core/platform/ResourceScript.h"
#include "core/platform/ScriptSource.h"

#include "QtPrinters.h"

#include <QElapsedTimer>

#include <atomic>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The members cover the ways a call can end: a value, undefined, a thrown Error, a thrown plain
// number and no end at all. Counter adds an object that keeps state between calls.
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
    // The method runs with the counter as its this: 10 + 5 = 15. Reading the property afterwards
    // shows that the object itself changed, not a copy.
    EXPECT_EQ(script.callOn(*counter, QStringLiteral("add"), {QJSValue(5)})->toInt(), 15);
    EXPECT_EQ(counter->property(QStringLiteral("value")).toInt(), 15);

    // undefined is an answer, not a failure
    const auto nothing = script.call(QStringLiteral("nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->isUndefined());
}

TEST(ResourceScriptTest, ThrowsMissingMembersAndEndlessCallsGiveNothingAndTheEngineGoesOn)
{
    // The short limit keeps the endless call from holding up the test.
    ResourceScript script(QString::fromLatin1(kScript), QStringLiteral("Probe"), 200ms);
    EXPECT_FALSE(script.call(QStringLiteral("fail")));
    EXPECT_FALSE(script.call(QStringLiteral("failPlain")));
    EXPECT_FALSE(script.call(QStringLiteral("absent")));
    EXPECT_FALSE(script.construct(QStringLiteral("twice_absent")));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(script.call(QStringLiteral("spin")));
    // Far above the 200 ms limit, so a slow machine passes while a call that is never stopped does
    // not.
    EXPECT_LT(clock.elapsed(), 5000);

    // The next call is not interrupted by what happened before.
    const auto after = script.call(QStringLiteral("twice"), {QJSValue(2)});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->toInt(), 4);
}

// Processor time used by the calling thread alone, in seconds; time spent waiting for a processor
// is not in it. The calibration below relies on the script running on the thread that calls it.
double threadSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// First finds an amount of work worth about 150 ms, then repeats it while seven threads share one
// processor. The call then gets roughly a seventh of the time and takes about a second, well past
// the 400 ms limit, though it still works for only 150 ms. A limit on elapsed time would stop it.
TEST(ResourceScriptTest, TheLimitCountsProcessorTimeNotWaiting)
{
    ResourceScript script(QStringLiteral("var Probe = { work: function (n) { var x = 0; "
                                         "for (var i = 0; i < n; i++) x += i % 7; return x; } };"),
                          QStringLiteral("Probe"), 400ms);
    ASSERT_TRUE(script.isLoaded());
    // How much work takes about 150 ms of processor time here.
    double n = 200000;
    // Grows the work fourfold until a run is long enough to measure. A run below 30 ms becomes
    // about 120 ms at most in the next round, so the calibration itself stays under the limit.
    for (int i = 0; i < 8; ++i) {
        const double before = threadSeconds();
        ASSERT_TRUE(script.call(QStringLiteral("work"), {QJSValue(n)}));
        const double spent = threadSeconds() - before;
        if (spent > 0.03) {
            // Work grows linearly with n: 0.05 s measured at 800000 gives the factor 3 and thus
            // 2400000.
            n *= 0.15 / spent;
            break;
        }
        n *= 4;
    }
    // This thread shares one processor with six busy ones: the call waits far longer than the
    // limit but works for less than it, so it must finish.
    cpu_set_t one;
    // A cpu_set_t starts with undefined content, so it must be cleared before one processor is
    // added.
    CPU_ZERO(&one);
    cpu_set_t all;
    // The mask read here also serves to give the thread its full set of processors back after the
    // call.
    ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof all, &all), 0);
    // Takes the first processor this thread may use; number 0 can be outside the allowed set, for
    // example in a container.
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    }
    // Written by this thread and read by the busy ones, hence atomic.
    std::atomic<bool> stop {false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 6; ++i) {
        busy.emplace_back([&] {
            ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
            // Volatile keeps the compiler from dropping the counting, so the thread really
            // occupies the processor.
            volatile quint64 x = 0;
            while (!stop)
                x = x + 1;
        });
    }
    // Comes after the calibration, which has to run undisturbed, and after the busy threads were
    // started.
    ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
    QElapsedTimer clock;
    clock.start();
    const auto result = script.call(QStringLiteral("work"), {QJSValue(n)});
    // Read before the affinity is restored, so that only the call is timed.
    const qint64 waited = clock.elapsed();
    ::pthread_setaffinity_np(::pthread_self(), sizeof all, &all);
    // Must precede the joins, because the busy threads loop until they see it.
    stop = true;
    for (auto& t : busy)
        t.join();
    EXPECT_TRUE(result) << "waited " << waited << " ms";
    // Below 500 ms the call was hardly held past the limit, so the run proves nothing about
    // waiting and counts as skipped instead of passed.
    if (waited < 500)
        GTEST_SKIP() << "the busy threads did not slow the call down";
}

TEST(ResourceScriptTest, EndlessTopLevelOrMissingGlobalLeavesItUnloaded)
{
    // The top level runs inside the constructor, so the limit has to apply there too or the
    // constructor would never return.
    ResourceScript endless(QStringLiteral("for (;;) {}"), QStringLiteral("Probe"), 200ms);
    EXPECT_FALSE(endless.isLoaded());
    ResourceScript broken(QStringLiteral("var Probe = {"), QStringLiteral("Probe"));
    EXPECT_FALSE(broken.isLoaded());
    // The script itself is sound but defines Probe, not Other. A call on such an unloaded object
    // gives nothing.
    ResourceScript wrongName(QString::fromLatin1(kScript), QStringLiteral("Other"));
    EXPECT_FALSE(wrongName.isLoaded());
    EXPECT_FALSE(wrongName.call(QStringLiteral("twice"), {QJSValue(1)}));
}

// Each failure replaces the text of the one before, and a call that succeeds clears it. A thrown
// value that is no Error is kept in its string form, here 5, and the 200 ms limit is reported as
// 0.2 seconds.
TEST(ResourceScriptTest, KeepsTheTextOfWhatWasThrown)
{
    ResourceScript script(QString::fromLatin1(kScript), QStringLiteral("Probe"), 200ms);
    EXPECT_FALSE(script.call(QStringLiteral("fail")));
    EXPECT_EQ(script.lastException(), QStringLiteral("Error: broken"));
    EXPECT_FALSE(script.call(QStringLiteral("failPlain")));
    EXPECT_EQ(script.lastException(), QStringLiteral("5"));
    EXPECT_FALSE(script.call(QStringLiteral("absent")));
    EXPECT_EQ(script.lastException(), QStringLiteral("TypeError: absent is not a function"));
    EXPECT_FALSE(script.call(QStringLiteral("spin")));
    EXPECT_EQ(script.lastException(),
              QStringLiteral("The script ran longer than 0.2 seconds and was stopped."));
    EXPECT_TRUE(script.call(QStringLiteral("twice"), {QJSValue(1)}));
    EXPECT_EQ(script.lastException(), std::nullopt);

    // A failure while loading leaves its text as well, without any call having been made.
    ResourceScript broken(QStringLiteral("var Probe = {"), QStringLiteral("Probe"));
    EXPECT_TRUE(broken.lastException().value_or(QString()).startsWith(QLatin1String("SyntaxError")))
        << broken.lastException().value_or(QStringLiteral("(none)")).toStdString();
}

TEST(ResourceScriptTest, OneCallInAFreshEngine)
{
    using Outcome = ResourceScript::Outcome;
    // Turning a result or a thrown value into text runs script code again. The two sly members
    // loop in that step, after the function itself has ended, so the limit must cover the
    // conversion too.
    const QString script = QStringLiteral(R"(
var counter = 0;
var Probe = {
    join: function (a, b) { counter++; return a + "|" + b + "|" + counter; },
    object: function () { return { a: 1 }; },
    sly: function () { return { toString: function () { for (;;) {} } }; },
    slyThrow: function () { throw { toString: function () { for (;;) {} } }; },
    fail: function () { throw new TypeError("no"); }
};)");
    struct Case
    {
        QString source;
        QString method;
        Outcome expected;
    };
    // Exactly one half of each expected outcome is set: the result or the exception. join answers
    // both arguments and the counter, so with a shared engine the second, identical row would give
    // x|y|2.
    const QList<Case> cases {
        // The counter starts again: nothing survives a call.
        {script, QStringLiteral("join"), {QStringLiteral("x|y|1"), std::nullopt}},
        {script, QStringLiteral("join"), {QStringLiteral("x|y|1"), std::nullopt}},
        {script, QStringLiteral("object"), {QStringLiteral("[object Object]"), std::nullopt}},
        {script, QStringLiteral("fail"), {std::nullopt, QStringLiteral("TypeError: no")}},
        {script,
         QStringLiteral("missing"),
         {std::nullopt, QStringLiteral("TypeError: missing is not a function")}},
        {script,
         QStringLiteral("sly"),
         {std::nullopt, QStringLiteral("The script ran longer than 0.2 seconds and was stopped.")}},
        {script,
         QStringLiteral("slyThrow"),
         {std::nullopt, QStringLiteral("The script ran longer than 0.2 seconds and was stopped.")}},
        {QStringLiteral("var Other = {};"),
         QStringLiteral("join"),
         {std::nullopt, QStringLiteral("ReferenceError: Probe is not defined")}},
        {QStringLiteral("throw new Error('at the top');"),
         QStringLiteral("join"),
         {std::nullopt, QStringLiteral("Error: at the top")}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = ResourceScript::callOnce(c.source, QStringLiteral("Probe"), c.method,
                                                         {QStringLiteral("x"), QStringLiteral("y")}, 200ms);
        EXPECT_EQ(outcome.result, c.expected.result) << c.method.toStdString();
        EXPECT_EQ(outcome.exception, c.expected.exception)
            << c.method.toStdString() << ": "
            << outcome.exception.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(ResourceScriptTest, LoadsOnlyCompiledInResources)
{
    // A refused or absent resource still gives an object to ask; the refusal shows in isLoaded.
    EXPECT_TRUE(
        ResourceScript::fromResource(QStringLiteral(":/monitor.js"), QStringLiteral("VornhelmMonitor"))
            ->isLoaded());
    EXPECT_FALSE(
        ResourceScript::fromResource(QStringLiteral(":/no-such.js"), QStringLiteral("VornhelmMonitor"))
            ->isLoaded());
    // A file-system path is refused even when the file exists.
    const QString onDisk = QStringLiteral(VORNHELM_SOURCE_DIR "/resources/monitor.js");
    EXPECT_FALSE(ResourceScript::fromResource(onDisk, QStringLiteral("VornhelmMonitor"))->isLoaded());

    // By name: only a plain name, only the compiled-in script.
    const CompiledInScripts scripts;
    EXPECT_TRUE(scripts.script(QStringLiteral("monitor")));
    EXPECT_FALSE(scripts.script(QStringLiteral("no-such")));
    // Names with path parts give nothing, even the absolute one below that leads into the source
    // tree.
    EXPECT_FALSE(scripts.script(QStringLiteral("../resources/monitor")));
    EXPECT_FALSE(scripts.script(QStringLiteral(VORNHELM_SOURCE_DIR "/resources/monitor")));
}

} // namespace
