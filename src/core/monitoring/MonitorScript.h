#pragma once

#include "core/monitoring/MonitorRule.h"
#include "core/platform/ResourceScript.h"

#include <QJSValue>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The bridge to the monitor script (resource ":/monitor.js", global `VornhelmMonitor`), which
// decides up/down states and parses and classifies syslog messages.
//
// Main thread only. Without the script (missing, not UTF-8, broken) every answer is the empty
// one: no default rules, no targets, no syslog answer, empty durations, every pattern invalid.
// A call that throws or runs past the time limit gives the empty answer as well (so does loading
// the script, which runs under the same limit).
class MonitorScript
{
public:
    static constexpr const char* resourcePath = ":/monitor.js";
    static constexpr const char* globalName = "VornhelmMonitor";

    // The compiled-in script.
    MonitorScript();
    // Another compiled-in resource (tests: a path that does not exist), and how long one call may
    // run (tests on a busy machine give more).
    explicit MonitorScript(const QString& resource,
                           std::chrono::milliseconds timeLimit = ResourceScript::defaultTimeLimit);
    // A script given as source text (tests).
    static MonitorScript fromSource(const QString& source,
                                    std::chrono::milliseconds timeLimit = ResourceScript::defaultTimeLimit);
    ~MonitorScript();
    MonitorScript(MonitorScript&&) noexcept;
    MonitorScript& operator=(MonitorScript&&) noexcept;

    bool isLoaded() const;
    bool hasTargets() const;

    // DEFAULT_RULES; empty when any element is not an object.
    QList<MonitorRule> defaultRules();

    // A new up/down target; nullopt without the script or its Target.
    std::optional<QJSValue> makeTarget(int failAfter);

    struct Outcome
    {
        QString state = QStringLiteral("unknown");
        // Milliseconds since 1970; 0 or less: none.
        double since = 0;
        // "down", "up" or empty.
        QString type;
        double downFor = 0;
    };
    // Hands one check's result to a target and reads back its state and what happened.
    Outcome result(const QJSValue& target, bool answered, double nowMs, qint64 ms);

    // The down time as display text ("3m 12s").
    QString duration(double ms);

    // The script's JSON answer for one message; nullopt when it gave none.
    std::optional<QString> syslogJSON(const QString& text, const QString& from, double nowMs,
                                      const QString& rulesJSON);

    // The script's answer for one message, read: the members of its `message` (each falling back
    // to the sender, the received text, 5 and the received text) and the level of its `alarm`.
    // nullopt when the message is to be dropped (no script, no answer, no `message` object).
    struct Classification
    {
        QString host;
        QString message;
        int severity = 5;
        QString raw;
        std::optional<QString> alarmLevel;
        bool operator==(const Classification&) const = default;
    };
    std::optional<Classification> classify(const QString& text, const QString& from, double nowMs,
                                           const QString& rulesJSON);
    // What classify gives for each of texts[i] from froms[i] (the lists are as long), read in few
    // script calls: the script's syslogAnswers hands back the answers as objects, with no JSON in
    // between; without that member, classify is called for each. The time limit holds for every
    // message on its own: a message that was being read when a call ran out is read again in a
    // call of its own, and one that runs out there is dropped (nullopt), as with classify.
    QList<std::optional<Classification>> classifyAll(const QStringList& texts, const QStringList& froms,
                                                     double nowMs, const QString& rulesJSON);

    bool isValidRegex(const QString& pattern);

private:
    explicit MonitorScript(std::unique_ptr<ResourceScript> script);
    std::unique_ptr<ResourceScript> m_script;
};
