/*
 * Loads a script into its own JavaScript engine and calls functions of one global object under a
 * limit on processor time. evaluate builds wrapper functions, runs the source and keeps the named
 * global; call, callOn and construct then go through those wrappers. guarded arms a watchdog
 * thread before a run and disarms it afterwards, and unwrap turns the wrapper's answer into a
 * value or a text in m_exception. The caller and the watchdog share the timing state under
 * m_mutex, and the watchdog touches the engine only to set its interrupt flag.
 */
#include "core/platform/ResourceScript.h"

#include "core/platform/ScriptSource.h"

#include <algorithm>
#include <pthread.h>
#include <utility>

std::unique_ptr<ResourceScript> ResourceScript::fromResource(const QString& resourcePath,
                                                             const QString& globalName,
                                                             std::chrono::milliseconds timeLimit)
{
    std::unique_ptr<ResourceScript> script(new ResourceScript(timeLimit));
    const auto source = CompiledInScripts::read(resourcePath);
    // A failed read still yields an object, with the reason in m_exception, rather than a null
    // pointer.
    if (!source) {
        script->m_exception = QStringLiteral("The script %1 couldn’t be read.").arg(resourcePath);
        return script;
    }
    script->evaluate(*source, QStringLiteral("qrc") + resourcePath, globalName);
    return script;
}

ResourceScript::Outcome ResourceScript::callOnce(const QString& source, const QString& globalName,
                                                 const QString& method, const QStringList& args,
                                                 std::chrono::milliseconds timeLimit)
{
    ResourceScript script(source, globalName, timeLimit);
    if (!script.isLoaded())
        return {std::nullopt, script.lastException()};
    QJSValueList values;
    values.reserve(args.size());
    for (const QString& arg : args)
        values.append(QJSValue(arg));
    const auto returned = script.call(method, values);
    values.clear();
    if (!returned)
        return {std::nullopt, script.lastException()};
    // String(value) runs script code (a toString of its own), so it runs under the limit too.
    const auto text = script.unwrap(script.guarded([&] {
        // Going through m_invoke turns a throwing toString into an error text, like any other
        // failed call.
        return script.m_invoke.call({script.m_toText, QJSValue(), script.arrayOf({*returned})});
    }));
    if (!text)
        return {std::nullopt, script.lastException()};
    return {text->toString(), std::nullopt};
}

// The thread starts inside the initialiser list and watch uses the limit, the mutex and the flags
// at once, so those members must be declared before m_watchdog.
ResourceScript::ResourceScript(std::chrono::milliseconds timeLimit)
    : m_timeLimit(timeLimit)
    , m_watchdog([this] { watch(); })
{ }

ResourceScript::ResourceScript(const QString& source, const QString& globalName,
                               std::chrono::milliseconds timeLimit)
    : ResourceScript(timeLimit)
{
    evaluate(source, QStringLiteral("script.js"), globalName);
}

ResourceScript::ResourceScript(const QString& source, const QString& globalName,
                               std::chrono::milliseconds timeLimit,
                               const std::function<void(QJSEngine&)>& prepare)
    : ResourceScript(timeLimit)
{
    // Runs before evaluate, so the script finds whatever prepare put into the engine. The wrappers
    // take String after this point too, so prepare must leave it intact.
    if (prepare)
        prepare(m_engine);
    evaluate(source, QStringLiteral("script.js"), globalName);
}

ResourceScript::~ResourceScript()
{
    {
        // Setting the flag under the lock keeps watch from testing it too early and then missing
        // the wake-up, which would leave join waiting on an idle thread.
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_wake.notify_all();
    }
    // The thread uses this object's members, so it must end before they go. The lock is released
    // by now, because watch needs it to return from its wait.
    m_watchdog.join();
}

void ResourceScript::evaluate(const QString& source, const QString& fileName, const QString& globalName)
{
    // Calls go through these wrappers so that a throw of any value (not only an Error) is told
    // apart from a returned value, and its text is taken. They and String are taken before the
    // script runs, so that it cannot replace them.
    m_toText = m_engine.evaluate(
        QStringLiteral("(function (S) { return function (v) { return S(v); }; })(String)"));
    // The inner catch supplies a fixed text when converting the thrown value throws in turn.
    m_describe = m_engine.evaluate(QStringLiteral("(function (S) { return function (e) { try { return S(e); "
                                                  "} catch (x) { return 'an exception'; } }; })"
                                                  "(String)"));
    const QString caught = QStringLiteral(" catch (e) { return { ok: false, error: describe(e) }; } }; })");
    // The answer is an object: ok true with value, or ok false with error. A function that returns
    // an Error without throwing it therefore counts as a success.
    m_invoke = m_engine
                   .evaluate(QStringLiteral("(function (describe) { return function (f, self, args) {"
                                            " try { return { ok: true, value: f.apply(self, args) }; }")
                             + caught)
                   .call({m_describe});
    m_construct
        = m_engine
              .evaluate(QStringLiteral("(function (describe) { return function (f, self, args) {"
                                       " try { return { ok: true, value: Reflect.construct(f, args) }; }")
                        + caught)
              .call({m_describe});
    QStringList trace;
    const auto result = guarded([&] { return m_engine.evaluate(source, fileName, 1, &trace); });
    // guarded has already put the reason in m_exception.
    if (!result)
        return;
    // A script can throw a plain value such as a string, which isError does not recognise; the
    // trace is filled for a throw of any kind.
    if (result->isError() || !trace.isEmpty()) {
        m_exception = describe(*result);
        return;
    }
    QJSValue global = m_engine.globalObject().property(globalName);
    // A global that holds a number or a string is refused just like an absent one.
    if (!global.isObject()) {
        m_exception = QStringLiteral("ReferenceError: %1 is not defined").arg(globalName);
        return;
    }
    m_global = global;
    m_loaded = true;
}

std::optional<QJSValue> ResourceScript::member(const QString& name) const
{
    if (!m_loaded || !m_global.hasProperty(name))
        return std::nullopt;
    return m_global.property(name);
}

std::optional<QJSValue> ResourceScript::call(const QString& method, const QJSValueList& args)
{
    if (!m_loaded)
        return std::nullopt;
    return callOn(m_global, method, args);
}

std::optional<QJSValue> ResourceScript::callOn(const QJSValue& object, const QString& method,
                                               const QJSValueList& args)
{
    if (!m_loaded || !object.isObject())
        return std::nullopt;
    QJSValue function = object.property(method);
    if (!function.isCallable()) {
        m_exception = QStringLiteral("TypeError: %1 is not a function").arg(method);
        return std::nullopt;
    }
    // guarded gives nullopt when the run was stopped, unwrap when the function threw; either way
    // m_exception holds the reason.
    return unwrap(guarded([&] { return m_invoke.call({function, object, arrayOf(args)}); }));
}

std::optional<QJSValue> ResourceScript::construct(const QString& constructorName, const QJSValueList& args)
{
    // A script that did not load and an unknown name both give nullopt here and end in the same
    // TypeError.
    const auto constructor = member(constructorName);
    if (!constructor || !constructor->isCallable()) {
        m_exception = QStringLiteral("TypeError: %1 is not a constructor").arg(constructorName);
        return std::nullopt;
    }
    return unwrap(guarded([&] { return m_construct.call({*constructor, QJSValue(), arrayOf(args)}); }));
}

QJSValue ResourceScript::arrayOf(const QJSValueList& args)
{
    // apply and Reflect.construct take the arguments as a single array, so the list is copied by
    // index.
    QJSValue array = m_engine.newArray(uint(args.size()));
    for (int i = 0; i < args.size(); ++i)
        array.setProperty(quint32(i), args.at(i));
    return array;
}

std::optional<QJSValue> ResourceScript::unwrap(const std::optional<QJSValue>& wrapped)
{
    if (!wrapped)
        return std::nullopt;
    // After a throw of 'x' the wrapper holds ok false and error 'x', so m_exception becomes x.
    if (!wrapped->isObject() || !wrapped->property(QStringLiteral("ok")).toBool()) {
        m_exception = wrapped->property(QStringLiteral("error")).toString();
        return std::nullopt;
    }
    return wrapped->property(QStringLiteral("value"));
}

template<typename F>
std::optional<QJSValue> ResourceScript::guarded(F&& run)
{
    // Clearing first means that a text found after the run belongs to this run.
    m_exception.reset();
    arm();
    QJSValue value = run();
    const bool interrupted = disarm();
    const bool threw = m_engine.hasError();
    // The error is taken out even when the run was interrupted, or it would still be pending in
    // the next call.
    const QJSValue error = threw ? m_engine.catchError() : QJSValue();
    // Tested before threw, so the time-limit text wins when the engine reports an error as well.
    if (interrupted) {
        m_exception = QStringLiteral("The script ran longer than %1 seconds and was stopped.")
                          .arg(double(m_timeLimit.count()) / 1000);
        return std::nullopt;
    }
    if (threw) {
        m_exception = describe(error);
        return std::nullopt;
    }
    return value;
}

// String(thrown) may run a toString of the script's own: under the limit, like every call.
QString ResourceScript::describe(const QJSValue& thrown)
{
    // Arms by itself because guarded calls describe, and using it here could recurse. The earlier
    // run is disarmed by now, so the conversion gets a fresh limit.
    arm();
    const QJSValue text = m_describe.call({thrown});
    const bool interrupted = disarm();
    if (m_engine.hasError())
        m_engine.catchError();
    if (interrupted || !text.isString())
        return QStringLiteral("an exception");
    return text.toString();
}

namespace {

// Processor time advances only while the thread runs, so sleeping or waiting for a core does not
// use up the limit.
std::chrono::nanoseconds processorTime(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

void ResourceScript::arm()
{
    std::lock_guard lock(m_mutex);
    m_engine.setInterrupted(false);
    m_armed = true;
    m_fired = false;
    m_lastArmed = std::chrono::steady_clock::now();
    // This clock belongs to the calling thread, which lets the watchdog read the caller's
    // processor time instead of its own.
    if (::pthread_getcpuclockid(::pthread_self(), &m_callerClock) != 0)
        m_callerClock = CLOCK_THREAD_CPUTIME_ID; // never: the calling thread exists
    m_callerStart = processorTime(m_callerClock);
    // While calls keep coming the watchdog polls by itself; waking it for every call would cost
    // two thread switches per call.
    if (m_idle) {
        m_idle = false;
        m_wake.notify_all();
    }
}

bool ResourceScript::disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    // An interrupt that was set stays set until cleared, and would stop later script code too.
    m_engine.setInterrupted(false);
    return std::exchange(m_fired, false);
}

void ResourceScript::watch()
{
    using namespace std::chrono;
    // A quarter of the limit, held between 5 and 50 ms: a limit of 100 ms polls every 25 ms, one
    // of 2 s every 50 ms. A run can pass its limit by about one such step before it is noticed.
    const auto poll = std::clamp<milliseconds>(m_timeLimit / 4, 5ms, 50ms);
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_idle) {
            // The wait releases the lock so that arm can take it. The loop then tests both flags
            // again, so a spurious wake-up does no harm.
            m_wake.wait(lock);
            continue;
        }
        const auto now = steady_clock::now();
        if (m_armed && processorTime(m_callerClock) - m_callerStart >= m_timeLimit) {
            // Only the call that is armed now can be interrupted: arm and disarm take the lock.
            m_engine.setInterrupted(true);
            // Disarming here makes it fire once per run; m_fired carries the news to disarm.
            m_armed = false;
            m_fired = true;
        } else if (!m_armed && now - m_lastArmed > 1s) {
            // More than a second after the last arm, with no run in progress, polling stops until
            // arm or the destructor wakes the thread.
            m_idle = true;
            continue;
        }
        m_wake.wait_for(lock, poll);
    }
}
