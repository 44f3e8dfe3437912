#pragma once

#include "core/model/Session.h"
#include "core/monitoring/DeviceState.h"
#include "core/monitoring/MonitorAlarm.h"
#include "core/monitoring/MonitorConfig.h"
#include "core/monitoring/MonitorScript.h"
#include "core/monitoring/SyslogLine.h"
#include "core/monitoring/SyslogReceiver.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class MonitorConfigStore;
class ClockTimer;
class TcpProbe;
class WaitScheduler;

// The eight syslog severity names, "Emergency" (0) to "Debug" (7); other numbers read as the
// nearest end.
QString syslogSeverityName(int severity);

// The one model of monitoring: the stored configuration, up/down checks of watched sessions,
// the syslog receiver and its message list, the alarms, and the daily files.
//
// Lives on the main thread and is used only there; probes and the syslog receiver hand their
// results to it through queued calls. It never shows a failure as an alert: a failed check
// becomes the session's state text, a listener failure `syslogError`, and file or notification
// failures are ignored. The saved sessions come from a provider (the application model's list,
// in the user's order), read anew at every pass and message.
class MonitoringModel : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        // The store of "monitorConfig"; required.
        Defaults* defaults = nullptr;
        // The saved sessions in the user's order; null: none.
        std::function<QList<Session>()> sessions;
        // The user's log folder; null: logFolderURL() of `defaults`.
        std::function<QString()> logFolder;
        // Where an unreadable stored configuration is copied; empty: the data folder.
        QString asideFolder;
        // The clock of the checks' timers, the periodic passes and file writes and the deferred
        // start, and the time of alarms, due times, lines and file names; a system clock of the
        // model's own when null.
        std::shared_ptr<WaitScheduler> clock;
        // The monitor script's resource.
        QString scriptResource = QString::fromLatin1(MonitorScript::resourcePath);
        // How long one call of the script may run; tests on a busy machine give more.
        std::chrono::milliseconds scriptTimeLimit = ResourceScript::defaultTimeLimit;
        // Where the syslog receiver listens: every local address, or loopback for tests.
        QHostAddress syslogAddress = QHostAddress::Any;
        // How long a check waits for an answer.
        std::chrono::milliseconds probeTimeout {3000};
        // Screenshot mode: checks make no connection and report fixed demo outcomes.
        bool demoProbes = false;
        // Desktop notification (title, body), each one a notification of its own; null: none.
        std::function<void(const QString&, const QString&)> notify;
        // Plays the alarm sound "Sosumi" (critical) or "Basso"; null: the built-in sounds.
        std::function<void(const QString&)> playSound;
    };

    explicit MonitoringModel(Environment environment, QObject* parent = nullptr);
    ~MonitoringModel() override;

    // The saved sessions (the application model installs its list here).
    void setSessionsProvider(std::function<QList<Session>()> sessions);

    // ---- Published state ----
    const MonitorConfig& config() const { return m_config; }
    // Every change is saved at once, as a whole.
    void setConfig(const MonitorConfig& config);
    const QList<MonitorAlarm>& alarms() const { return m_alarms; }
    const QList<SyslogLine>& syslog() const { return m_syslog; }
    const QHash<QUuid, DeviceState>& states() const { return m_states; }
    std::optional<int> syslogListening() const { return m_syslogListening; }
    QString syslogError() const { return m_syslogError; }
    // Open alarms not acknowledged: what the badge shows.
    int openAlarmCount() const;
    bool isStarted() const { return m_started; }
    // A check of this session is in flight.
    bool isChecking(const QUuid& id) const { return m_busy.contains(id); }
    bool hasScript() const { return script().isLoaded(); }
    // Lines waiting for the next write of the daily "Syslog" file.
    const QStringList& pendingLog() const { return m_pendingLog; }
    QString logFolder() const;

    // ---- Lifecycle and checks ----
    // Starts the 5 s check timer and the 2 s file writes, and applies the configuration 1.5 s later.
    void start();
    // Stops the timers, writes waiting syslog lines, closes the listeners. States and alarms stay.
    void stop();
    // Watches (true) or stops watching the sessions; watched ones are checked at once.
    void setWatched(const QList<QUuid>& ids, bool watch);
    // One pass over the watched sessions.
    void tick();
    // A pass, then the syslog receiver when it is on.
    void apply();
    // The rules in force: the configuration's, else the script's defaults.
    QList<MonitorRule> rulesInForce();
    QList<MonitorRule> defaultRules();

    // ---- Alarms ----
    void raiseAlarm(const QString& level, const QString& kind, const QString& device, const QString& text,
                    const QString& key);
    void reportRecovery(const QString& name, const QUuid& sessionId, const QString& downFor);
    void resolveAlarm(const QString& key, const QString& note);
    // Every open alarm without an id.
    void acknowledge(std::optional<QUuid> id = std::nullopt);
    void clearAlarm(const QUuid& id);
    // Every open syslog alarm; down alarms close only by recovery or unwatching.
    void clearAll();
    void flushPendingLog();
    // Plays the major alarm's sound once, whatever the sound switch says.
    void testSound() { playSound(QStringLiteral("Basso")); }

    // ---- Syslog ----
    // Cancels the listeners and, when syslog is on, listens again with the current settings.
    void startSyslog();
    // One received message: list entry, file line, and an alarm when a rule matches.
    void handleSyslog(const QString& text, const QString& from);
    bool isValidRegex(const QString& pattern);

    // ---- Window ----
    // Asks an open monitoring window to show a page ("alarms", "devices", "syslog", "settings");
    // the screenshot harness drives the window this way.
    void requestPage(const QString& page) { Q_EMIT pageRequested(page); }

    static constexpr int maxAlarms = 1000;
    static constexpr int maxSyslogLines = 2000;
    static QString downKey(const QUuid& id);

Q_SIGNALS:
    void configChanged();
    void alarmsChanged();
    void syslogChanged();
    void statesChanged();
    void syslogListeningChanged();
    void syslogErrorChanged();
    // The badge number changed (or was refreshed): the application shows it where the desktop can.
    void badgeChanged(int openAlarms);
    void pageRequested(const QString& page);

private:
    struct ProbeOutcome
    {
        bool answered = false;
        qint64 ms = 0;
        QString text;
    };
    struct ProbeTarget
    {
        QUuid id;
        QString name;
        QString host;
        int port = 22;
    };

    QDateTime now() const;
    QList<Session> sessions() const;
    void save();
    MonitorScript& script() const;
    void startProbe(const ProbeTarget& target);
    void handleProbeResult(const ProbeTarget& target, const ProbeOutcome& outcome);
    void refreshBadge();
    void notify(const QString& title, const QString& body);
    void playSound(const QString& name);
    void receiveBatch(const QList<SyslogReceiver::Message>& batch);
    void processInbox();
    bool handleOne(const QString& text, const QString& from, const QList<Session>& sessions,
                   const QString& rulesJSON);
    // `current` is when the message is handled, `currentText` its text for the daily file (made
    // once for many messages: empty until needed).
    void handleClassified(const QString& from, const MonitorScript::Classification& parsed,
                          const QList<Session>& sessions, const QDateTime& current, QString& currentText);
    QString rulesJSON();
    void setSyslogListening(std::optional<int> port);
    void setSyslogError(const QString& error);

    Environment m_env;
    std::shared_ptr<WaitScheduler> m_clock;
    std::unique_ptr<MonitorConfigStore> m_store;
    MonitorConfig m_config;
    QList<MonitorAlarm> m_alarms;
    QList<SyslogLine> m_syslog;
    QHash<QUuid, DeviceState> m_states;
    std::optional<int> m_syslogListening;
    QString m_syslogError;
    // Made on first use: the script engine is not needed until the first check or syslog line.
    mutable std::optional<MonitorScript> m_script;
    QHash<QUuid, QJSValue> m_targets;
    QHash<QUuid, QDateTime> m_next;
    QSet<QUuid> m_busy;
    QStringList m_pendingLog;
    bool m_started = false;

    std::unique_ptr<ClockTimer> m_timer;
    std::unique_ptr<ClockTimer> m_logTimer;
    std::unique_ptr<ClockTimer> m_applyTimer;
    std::unique_ptr<SyslogReceiver> m_receiver;
    QList<SyslogReceiver::Message> m_inbox;
    qsizetype m_inboxPos = 0;
    bool m_inboxScheduled = false;
    std::optional<QString> m_rulesJSON;
    std::array<QObject*, 2> m_sounds {};
};
