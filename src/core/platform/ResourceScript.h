#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <ctime>

// A JavaScript file of our own, evaluated once in a QJSEngine of its own, that offers its members
// through one global object (`var VornhelmMonitor = {...}`).
//
// Lives on the thread that created it, and every call is made there. The script is read only from
// the compiled-in resources (a path beginning with ":/"), never from the file system, so nothing
// beside the program can change what runs.
//
// Calls never throw and never hang: a call that throws, a missing member, and a call that runs
// past the time limit (give or take a quarter of it) all give nullopt (a watchdog thread
// interrupts the engine), and the engine stays usable for the next call. The limit counts the
// calling thread's processor time, so that a busy machine does not cut calls short. A script that is missing,
// not UTF-8 or fails to evaluate leaves the object without a global (isLoaded() false); every call then gives
// nullopt. What the failed evaluation or call threw is kept as text (lastException()).
class ResourceScript
{
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit {500};

    // What one call in a fresh engine gave: the result's text, or what was thrown.
    struct Outcome
    {
        std::optional<QString> result;
        std::optional<QString> exception;
        bool operator==(const Outcome&) const = default;
    };
    // One call in an engine of its own, made on the calling thread and gone afterwards, so that no
    // state of the script survives it: evaluates `source`, calls globalName.method with the texts
    // as string arguments and takes the string form of what it returns (converted within the time
    // limit, as the call itself). A failed evaluation, a missing global or method, a throw or a call
    // past the limit give no result and the exception's text.
    static Outcome callOnce(const QString& source, const QString& globalName, const QString& method,
                            const QStringList& args, std::chrono::milliseconds timeLimit);

    // Reads the script from the resources; a path outside ":/" is refused.
    static std::unique_ptr<ResourceScript>
    fromResource(const QString& resourcePath, const QString& globalName,
                 std::chrono::milliseconds timeLimit = defaultTimeLimit);
    // Evaluates source text held by the program itself.
    ResourceScript(const QString& source, const QString& globalName,
                   std::chrono::milliseconds timeLimit = defaultTimeLimit);
    // The same, after `prepare` has given the engine what the script may use (globals of the program).
    ResourceScript(const QString& source, const QString& globalName, std::chrono::milliseconds timeLimit,
                   const std::function<void(QJSEngine&)>& prepare);
    ~ResourceScript();

    ResourceScript(const ResourceScript&) = delete;
    ResourceScript& operator=(const ResourceScript&) = delete;

    bool isLoaded() const { return m_loaded; }
    // The global object; undefined when not loaded.
    QJSValue global() const { return m_global; }
    // A member of the global object; nullopt when not loaded or absent.
    std::optional<QJSValue> member(const QString& name) const;

    // global.method(args...)
    std::optional<QJSValue> call(const QString& method, const QJSValueList& args = {});
    // object.method(args...) for an object the script handed out earlier.
    std::optional<QJSValue> callOn(const QJSValue& object, const QString& method,
                                   const QJSValueList& args = {});
    // new global.constructorName(args...)
    std::optional<QJSValue> construct(const QString& constructorName, const QJSValueList& args = {});

    // The text of what the latest evaluation or call threw (or why it could not run); nullopt
    // when it succeeded.
    std::optional<QString> lastException() const { return m_exception; }

    QJSEngine& engine() { return m_engine; }

private:
    ResourceScript(std::chrono::milliseconds timeLimit);
    void evaluate(const QString& source, const QString& fileName, const QString& globalName);
    template<typename F>
    std::optional<QJSValue> guarded(F&& run);
    void arm();
    bool disarm();
    QJSValue arrayOf(const QJSValueList& args);
    std::optional<QJSValue> unwrap(const std::optional<QJSValue>& wrapped);
    QString describe(const QJSValue& thrown);
    void watch();

    QJSEngine m_engine;
    QJSValue m_global;
    QJSValue m_invoke;
    QJSValue m_construct;
    QJSValue m_toText;
    QJSValue m_describe;
    std::optional<QString> m_exception;
    bool m_loaded = false;
    std::chrono::milliseconds m_timeLimit;

    // Watchdog: interrupts the engine when an armed call passes its deadline.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_quit = false;
    bool m_fired = false;
    // No call for a while: the watchdog sleeps until the next one.
    bool m_idle = true;
    // The calling thread's processor clock and its reading when the call began.
    clockid_t m_callerClock {};
    std::chrono::nanoseconds m_callerStart {};
    std::chrono::steady_clock::time_point m_lastArmed;
    std::thread m_watchdog;
};
