/*
 * Watches devices and collects syslog messages, and turns both into one list of alarms. A periodic
 * pass probes the watched sessions that are due, hands each result to the script and raises or
 * resolves an alarm by what the script reports. Syslog batches arrive from the receiver already
 * classified, are worked off in short slices and end in the same raiseAlarm. Alarms are matched by
 * key, so a repeat can update the open entry and a recovery finds the one to close. start and stop
 * frame the work; stop cancels probes and writes out what was already received.
 */
#include "core/monitoring/MonitoringModel.h"

#include "core/model/HostAddress.h"
#include "core/model/JsonRead.h"
#include "core/model/SessionPaths.h"
#include "core/monitoring/DailyLog.h"
#include "core/monitoring/MonitorConfigStore.h"
#include "core/monitoring/TcpProbe.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/SoundEffects.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// A due check waits for the next pass: one that falls due 31 s after a pass starts at 35 s, unless
// another call of tick comes first.
constexpr int kTickMs = 5000;
constexpr int kFlushMs = 2000;
constexpr int kApplyDelayMs = 1500;
// Main-thread time given to received messages per turn of the event loop.
constexpr qint64 kSyslogSliceMs = 15;
// Received messages waiting for the main thread beyond this are dropped (memory bound).

const QString kDown = QStringLiteral("down");
const QString kSyslog = QStringLiteral("syslog");

QString symbolFor(const QString& level)
{
    if (level == QLatin1String("critical"))
        return QStringLiteral("🔴");
    if (level == QLatin1String("major"))
        return QStringLiteral("🟠");
    return QStringLiteral("🟡");
}

} // namespace

QString syslogSeverityName(int severity)
{
    static const std::array<QString, 8> names {
        QStringLiteral("Emergency"), QStringLiteral("Alert"),   QStringLiteral("Critical"),
        QStringLiteral("Error"),     QStringLiteral("Warning"), QStringLiteral("Notice"),
        QStringLiteral("Info"),      QStringLiteral("Debug"),
    };
    // Out-of-range numbers take the nearest name instead of reading past the array: -1 gives
    // "Emergency" and 9 gives "Debug".
    return names[std::size_t(std::clamp(severity, 0, 7))];
}

// m_env must be initialised before m_clock, and m_clock before the timers that refer to it; the
// declaration order in the class decides that. The timers only get their settings here and run
// from start on.
MonitoringModel::MonitoringModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_clock(m_env.clock ? m_env.clock : std::make_shared<SystemWaitScheduler>())
    , m_timer(std::make_unique<ClockTimer>(*m_clock, [this] { tick(); }))
    , m_logTimer(std::make_unique<ClockTimer>(*m_clock, [this] { flushPendingLog(); }))
    , m_applyTimer(std::make_unique<ClockTimer>(*m_clock, [this] { apply(); }))
{
    m_timer->setInterval(kTickMs);
    m_logTimer->setInterval(kFlushMs);
    // Deferred so that the window is up before the first pass; stop cancels it.
    m_applyTimer->setSingleShot(true);
    m_applyTimer->setInterval(kApplyDelayMs);
    Q_ASSERT(m_env.defaults);
    if (m_env.asideFolder.isEmpty())
        m_env.asideFolder = Folders::dataFolder();
    m_store = std::make_unique<MonitorConfigStore>(*m_env.defaults, m_env.asideFolder);
    m_config = m_store->load();
}

MonitoringModel::~MonitoringModel() = default;

MonitorScript& MonitoringModel::script() const
{
    // Built on first use, since loading runs the script. Later calls return the same object, which
    // matters because the targets in m_targets belong to its engine.
    if (!m_script)
        m_script.emplace(m_env.scriptResource, m_env.scriptTimeLimit);
    return *m_script;
}

void MonitoringModel::setSessionsProvider(std::function<QList<Session>()> sessions)
{
    m_env.sessions = std::move(sessions);
}

QString MonitoringModel::logFolder() const
{
    return m_env.logFolder ? m_env.logFolder() : logFolderURL(*m_env.defaults);
}

QDateTime MonitoringModel::now() const
{
    return m_clock->now().toLocalTime();
}

QList<Session> MonitoringModel::sessions() const
{
    return m_env.sessions ? m_env.sessions() : QList<Session>();
}

void MonitoringModel::setConfig(const MonitorConfig& config)
{
    m_config = config;
    // The cached text must go before the receiver is given its rules, or it would get the old
    // ones. This call does not restart the receiver; a changed port or TCP setting is taken up by
    // startSyslog.
    m_rulesJSON.reset();
    if (m_receiver)
        m_receiver->setRules(rulesJSON());
    save();
    emit configChanged();
}

void MonitoringModel::save()
{
    m_store->save(m_config);
}

int MonitoringModel::openAlarmCount() const
{
    return int(std::count_if(m_alarms.cbegin(), m_alarms.cend(),
                             [](const MonitorAlarm& alarm) { return alarm.active && !alarm.acked; }));
}

QString MonitoringModel::downKey(const QUuid& id)
{
    return QStringLiteral("down:") + json::uuidText(id);
}

// ---- Lifecycle ------------------------------------------------------------------------------

void MonitoringModel::start()
{
    if (m_started)
        return;
    m_started = true;
    m_timer->start();
    m_logTimer->start();
    m_applyTimer->start();
}

void MonitoringModel::stop()
{
    // Checks in flight end here: none of them may raise an alarm or play a sound afterwards.
    for (TcpProbe* probe : findChildren<TcpProbe*>(Qt::FindDirectChildrenOnly)) {
        // Cutting the connection first matters: deletion waits for the event loop, and a probe
        // could finish before then.
        probe->disconnect(this);
        probe->deleteLater();
    }
    // The cancelled probes will not report back to take their ids out, and tick would skip a
    // leftover id after a restart.
    m_busy.clear();
    if (!m_started)
        return;
    m_started = false;
    m_timer->stop();
    m_logTimer->stop();
    m_applyTimer->stop();

    // The receiver is stopped before the inbox is emptied. The loop then ends because every
    // processInbox call takes at least one message before it looks at the time, and the log is
    // flushed last to catch the lines this adds.
    if (m_receiver)
        m_receiver->stop();
    // Messages already received still count: handle them, then write their lines.
    while (m_inboxPos < m_inbox.size())
        processInbox();
    flushPendingLog();
    setSyslogListening(std::nullopt);
}

void MonitoringModel::apply()
{
    tick();
    if (m_config.syslogOn)
        startSyslog();
}

void MonitoringModel::setWatched(const QList<QUuid>& ids, bool watch)
{
    // Kept in the user's order: new ids go to the end, each once.
    QList<QUuid> watched = m_config.watched;
    for (const QUuid& id : ids) {
        if (watch) {
            if (!watched.contains(id))
                watched.append(id);
        } else {
            watched.removeAll(id);
        }
    }
    MonitorConfig config = m_config;
    config.watched = watched;
    setConfig(config);
    // A due time of 1970 makes the tick below probe these ids at once instead of after the rest of
    // their interval. An id with a check in flight is still skipped there.
    for (const QUuid& id : ids)
        m_next.insert(id, QDateTime::fromMSecsSinceEpoch(0));
    tick();
}

void MonitoringModel::tick()
{
    const QList<Session> list = sessions();
    bool statesChanged = false;

    // Drops the targets no longer in the watched list, with their state and alarm. A check still
    // in flight for such an id finds no target in handleProbeResult and raises nothing.
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (m_config.watched.contains(it.key())) {
            ++it;
            continue;
        }
        const QUuid id = it.key();
        it = m_targets.erase(it);
        statesChanged |= m_states.remove(id) > 0;
        resolveAlarm(downKey(id), QStringLiteral("No longer watched"));
    }

    const QDateTime current = now();
    QHash<QUuid, qsizetype> byId;
    byId.reserve(list.size());
    // Backwards, so that the first session with an id wins.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        byId.insert(list.at(i).id, i);

    for (const QUuid& id : std::as_const(m_config.watched)) {
        // A watched id whose session is gone is passed over but keeps its target, state and alarm,
        // as the loop above goes by the watched list alone.
        const auto found = byId.constFind(id);
        if (found == byId.cend())
            continue;
        const Session& session = list.at(*found);
        if (session.host.isEmpty() || session.proto == ConnProtocol::serial
            || session.proto == ConnProtocol::local)
            continue;
        if (m_busy.contains(id))
            continue;
        // Without a script makeTarget gives nothing and this branch is taken on every pass, so the
        // state is compared first to avoid a change signal every time.
        if (!m_targets.contains(id)) {
            if (auto target = script().makeTarget(m_config.failAfter))
                m_targets.insert(id, *target);
            const DeviceState fresh;
            if (m_states.value(id) != fresh || !m_states.contains(id)) {
                m_states.insert(id, fresh);
                statesChanged = true;
            }
        }
        const auto due = m_next.constFind(id);
        if (due != m_next.cend() && *due > current)
            continue;
        // Marked before the probe starts, so that a later pass does not start a second one while
        // this one waits; handleProbeResult takes the mark off.
        m_busy.insert(id);
        // A port that isn't set falls back to 22, and one above the range is capped: 0 gives 22,
        // 70000 gives 65535.
        ProbeTarget target {id, session.name, session.host,
                            session.port <= 0 ? 22 : std::min(session.port, 65535)};
        startProbe(target);
    }
    if (statesChanged)
        emit this->statesChanged();
}

void MonitoringModel::startProbe(const ProbeTarget& target)
{
    // The probe is a child of this object, which is how stop finds the ones in flight.
    TcpProbe* probe = m_env.demoProbes
        ? TcpProbe::demo(target.host, m_clock, this)
        : new TcpProbe(connectionHost(target.host), target.port, m_env.probeTimeout, m_clock, this);
    connect(probe, &TcpProbe::finished, this,
            [this, probe, target](bool answered, qint64 ms, const QString& text) {
                probe->deleteLater();
                handleProbeResult(target, {answered, ms, text});
            });
    probe->start();
}

void MonitoringModel::handleProbeResult(const ProbeTarget& target, const ProbeOutcome& outcome)
{
    // The mark and the next due time are handled before the target look-up, so an id whose target
    // is gone is not stuck as busy. The interval counts from the end of the check, not its start.
    m_busy.remove(target.id);
    const QDateTime current = now();
    m_next.insert(target.id, current.addSecs(m_config.interval));
    const auto found = m_targets.constFind(target.id);
    if (found == m_targets.cend())
        return;
    // A copy of the QJSValue still refers to the same script object, so what result changes there
    // is kept for the next check.
    const QJSValue jsTarget = *found;

    const MonitorScript::Outcome result
        = script().result(jsTarget, outcome.answered, double(current.toMSecsSinceEpoch()), outcome.ms);
    DeviceState state;
    state.state = result.state;
    if (result.since > 0)
        state.since = QDateTime::fromMSecsSinceEpoch(qint64(result.since));
    if (outcome.answered)
        state.ms = outcome.ms;
    state.error = outcome.text;
    m_states.insert(target.id, state);
    emit statesChanged();

    if (result.type == kDown) {
        raiseAlarm(QStringLiteral("critical"), kDown, target.name,
                   QStringLiteral("%1 (%2) is down — no answer on port %3.")
                       .arg(target.name, target.host)
                       .arg(target.port),
                   downKey(target.id));
    } else if (result.type == QLatin1String("up")) {
        reportRecovery(target.name, target.id, script().duration(result.downFor));
    }
}

// ---- Alarms ---------------------------------------------------------------------------------

void MonitoringModel::raiseAlarm(const QString& level, const QString& kind, const QString& device,
                                 const QString& text, const QString& key)
{
    const QDateTime current = now();
    // Looks for an open alarm with this key to count up instead of adding another. A down alarm
    // takes every repeat, another kind only within 60 s of the last one. Messages at 0, 50 and 100
    // s share one alarm, because last moves along; one at 160 s starts a new alarm. A counted
    // repeat returns before the log, the notification and the sound.
    for (MonitorAlarm& alarm : m_alarms) {
        if (!alarm.active || alarm.key != key)
            continue;
        if (kind != kDown && alarm.last.msecsTo(current) >= 60'000)
            continue;
        alarm.count += 1;
        alarm.last = current;
        alarm.text = text;
        emit alarmsChanged();
        refreshBadge();
        return;
    }

    MonitorAlarm alarm;
    alarm.time = current;
    alarm.last = current;
    alarm.level = level;
    alarm.kind = kind;
    alarm.device = device;
    alarm.text = text;
    alarm.key = key;
    m_alarms.prepend(alarm);
    if (m_alarms.size() > maxAlarms)
        m_alarms.resize(maxAlarms);
    emit alarmsChanged();

    DailyLog::append(logFolder(), QStringLiteral("Alarms"),
                     {DailyLog::line({DailyLog::timeText(current), level.toUpper(), device, text})}, current);
    if (m_config.notify)
        notify(symbolFor(level) + QLatin1Char(' ') + device, text);
    if (m_config.sound && level != QLatin1String("minor"))
        playSound(level == QLatin1String("critical") ? QStringLiteral("Sosumi") : QStringLiteral("Basso"));
    refreshBadge();
}

void MonitoringModel::reportRecovery(const QString& name, const QUuid& sessionId, const QString& downFor)
{
    // Closes the down alarm by the same key that raised it. The log line and the notification
    // follow even when no such alarm is open, for example after it was cleared by hand.
    resolveAlarm(downKey(sessionId), QStringLiteral("Back up after ") + downFor);
    const QDateTime current = now();
    DailyLog::append(logFolder(), QStringLiteral("Alarms"),
                     {DailyLog::line({DailyLog::timeText(current), QStringLiteral("CLEAR"), name,
                                      QStringLiteral("Back up after ") + downFor})},
                     current);
    if (m_config.notify)
        notify(QStringLiteral("🟢 ") + name + QStringLiteral(" is back up"),
               QStringLiteral("Down for ") + downFor + QLatin1Char('.'));
}

void MonitoringModel::resolveAlarm(const QString& key, const QString& note)
{
    const QDateTime current = now();
    bool changed = false;
    for (MonitorAlarm& alarm : m_alarms) {
        if (!alarm.active || alarm.key != key)
            continue;
        alarm.active = false;
        alarm.clearedAt = current;
        alarm.note = note;
        changed = true;
    }
    if (changed)
        emit alarmsChanged();
    refreshBadge();
}

void MonitoringModel::acknowledge(std::optional<QUuid> id)
{
    bool changed = false;
    for (MonitorAlarm& alarm : m_alarms) {
        // Without an id every open alarm is acknowledged. An acknowledged alarm stays active, so
        // raiseAlarm can still count repeats into it, and these do not bring it back to the badge.
        if (!alarm.active || alarm.acked || (id && alarm.id != *id))
            continue;
        alarm.acked = true;
        changed = true;
    }
    if (changed)
        emit alarmsChanged();
    refreshBadge();
}

void MonitoringModel::clearAlarm(const QUuid& id)
{
    const auto it
        = std::find_if(m_alarms.begin(), m_alarms.end(), [&](const MonitorAlarm& a) { return a.id == id; });
    if (it != m_alarms.end()) {
        it->active = false;
        it->clearedAt = now();
        it->note = QStringLiteral("cleared");
        emit alarmsChanged();
    }
    refreshBadge();
}

void MonitoringModel::clearAll()
{
    const QDateTime current = now();
    bool changed = false;
    for (MonitorAlarm& alarm : m_alarms) {
        // Down alarms are left open here: they end with a recovery, with the end of watching or
        // through clearAlarm.
        if (!alarm.active || alarm.kind == kDown)
            continue;
        alarm.active = false;
        alarm.clearedAt = current;
        alarm.note = QStringLiteral("cleared");
        changed = true;
    }
    if (changed)
        emit alarmsChanged();
    refreshBadge();
}

void MonitoringModel::refreshBadge()
{
    emit badgeChanged(openAlarmCount());
}

void MonitoringModel::notify(const QString& title, const QString& body)
{
    if (m_env.notify)
        m_env.notify(title, body);
}

void MonitoringModel::playSound(const QString& name)
{
    if (m_env.playSound) {
        m_env.playSound(name);
        return;
    }
    const bool critical = name == QLatin1String("Sosumi");
    // Effects are made on first use and kept, with this object as parent. Any name but "Sosumi"
    // shares the second slot.
    QObject*& effect = m_sounds[critical ? 0 : 1];
    if (!effect)
        effect = makeSoundEffect(QUrl(critical ? QStringLiteral("qrc:/sounds/alarm-critical.wav")
                                               : QStringLiteral("qrc:/sounds/alarm-major.wav")),
                                 this);
    playSoundEffect(effect);
}

void MonitoringModel::flushPendingLog()
{
    if (m_pendingLog.isEmpty())
        return;
    DailyLog::append(logFolder(), QStringLiteral("Syslog"), m_pendingLog, now());
    m_pendingLog.clear();
}

// ---- Syslog ---------------------------------------------------------------------------------

void MonitoringModel::setSyslogListening(std::optional<int> port)
{
    if (m_syslogListening == port)
        return;
    m_syslogListening = port;
    emit syslogListeningChanged();
}

void MonitoringModel::setSyslogError(const QString& error)
{
    if (m_syslogError == error)
        return;
    m_syslogError = error;
    emit syslogErrorChanged();
}

void MonitoringModel::startSyslog()
{
    // With syslog switched off, a call ends the listening: the old receiver run, listening state
    // and error are cleared before the setting is looked at.
    if (m_receiver)
        m_receiver->stop();
    setSyslogListening(std::nullopt);
    setSyslogError(QString());
    if (!m_config.syslogOn)
        return;

    const int port = std::clamp(m_config.syslogPort, 0, 65535);
    if (port == 0) {
        // Port 0 would listen on a port chosen by chance, which no device is sent to.
        setSyslogError(QStringLiteral("That port isn’t valid."));
        return;
    }
    // The receiver is kept across restarts, so its signals are connected once; connecting on each
    // start would handle every batch several times.
    if (!m_receiver) {
        m_receiver = std::make_unique<SyslogReceiver>(*m_clock, m_env.syslogAddress, m_env.scriptResource);
        connect(m_receiver.get(), &SyslogReceiver::received, this, &MonitoringModel::receiveBatch);
        connect(m_receiver.get(), &SyslogReceiver::dropped, this, [this](quint64 count) {
            setSyslogError(QStringLiteral("%1 UDP messages were dropped in the last second: they came "
                                          "faster than they could be read.")
                               .arg(count));
        });
    }
    m_receiver->setRules(rulesJSON());
    const SyslogReceiver::StartResult result = m_receiver->start(quint16(port), m_config.syslogTCP);
    // A UDP error ends the start with no listening port reported. A TCP error is only shown, and
    // the port still counts as listening.
    if (!result.udpError.isEmpty()) {
        setSyslogError(result.udpError);
        return;
    }
    setSyslogListening(port);
    if (!result.tcpError.isEmpty())
        setSyslogError(result.tcpError);
}

void MonitoringModel::receiveBatch(const QList<SyslogReceiver::Message>& batch)
{
    // The receiver sends the next batch only once this one is handled: its size is bounded there.
    m_inbox.append(batch);
    processInbox();
}

// Handles received messages for a bounded time, then yields to the event loop and goes on.
void MonitoringModel::processInbox()
{
    m_inboxScheduled = false;
    if (m_inboxPos >= m_inbox.size())
        return;
    QElapsedTimer slice;
    slice.start();
    const QList<Session> list = sessions();
    // One reading of the clock for the slice (15 ms at most): the local time costs a time-zone
    // look-up, which at thousands of messages a second was the main thread's largest cost.
    const QDateTime current = now();
    QString currentText;
    bool added = false;
    int sinceCheck = 0;
    while (m_inboxPos < m_inbox.size()) {
        const SyslogReceiver::Message& message = m_inbox.at(m_inboxPos++);
        if (message.classification) {
            handleClassified(message.from, *message.classification, list, current, currentText);
            added = true;
        }
        // The elapsed time is read once per 32 messages to keep its cost down, so a slice can run
        // past its limit by up to that many messages.
        if (++sinceCheck == 32) {
            sinceCheck = 0;
            if (slice.elapsed() >= kSyslogSliceMs)
                break;
        }
    }
    // acknowledge goes out only when the whole inbox is handled, as it lets the receiver send the
    // next batch. Otherwise a zero timer goes on from m_inboxPos after the event loop has had its
    // turn.
    if (m_inboxPos >= m_inbox.size()) {
        m_inbox.clear();
        m_inboxPos = 0;
        if (m_receiver)
            m_receiver->acknowledge();
    } else if (!m_inboxScheduled) {
        m_inboxScheduled = true;
        QTimer::singleShot(0, this, &MonitoringModel::processInbox);
    }
    if (added)
        emit syslogChanged();
}

QString MonitoringModel::rulesJSON()
{
    // The text is built once and kept until setConfig resets it.
    if (!m_rulesJSON) {
        QJsonArray array;
        for (const MonitorRule& rule : rulesInForce())
            array.append(rule.toJson());
        m_rulesJSON = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    return *m_rulesJSON;
}

QList<MonitorRule> MonitoringModel::defaultRules()
{
    return script().defaultRules();
}

QList<MonitorRule> MonitoringModel::rulesInForce()
{
    // An empty list in the configuration still counts as set and means no rules; only an unset one
    // brings in the script's defaults.
    return m_config.rules ? *m_config.rules : defaultRules();
}

void MonitoringModel::handleSyslog(const QString& text, const QString& from)
{
    if (handleOne(text, from, sessions(), rulesJSON()))
        emit syslogChanged();
}

bool MonitoringModel::handleOne(const QString& text, const QString& from, const QList<Session>& list,
                                const QString& rules)
{
    const auto classification = script().classify(text, from, double(now().toMSecsSinceEpoch()), rules);
    if (!classification)
        return false;
    QString currentText;
    handleClassified(from, *classification, list, now(), currentText);
    return true;
}

void MonitoringModel::handleClassified(const QString& from, const MonitorScript::Classification& parsed,
                                       const QList<Session>& list, const QDateTime& current,
                                       QString& currentText)
{
    const QString& host = parsed.host;

    // Device name: a session named or addressed as the message's host, else one at the sender's
    // address, else the host itself.
    const Session* match = nullptr;
    const bool claimed = !host.isEmpty() && host != from;
    for (const Session& session : list) {
        // A claimed host is compared with session names and addresses without regard to case; with
        // no claim, only the sender's address counts. The first hit in session order wins.
        const bool hit = claimed ? (session.name.compare(host, Qt::CaseInsensitive) == 0
                                    || session.host.compare(host, Qt::CaseInsensitive) == 0)
                                 : session.host == from;
        if (hit) {
            match = &session;
            break;
        }
    }
    QString device = match ? match->name : host;
    // A message can claim any host name: unless a session at the sender's address backs the
    // claim, the sender is shown too.
    if (claimed && !from.isEmpty() && !(match && match->host == from))
        device += QStringLiteral(" (") + from + QLatin1Char(')');

    SyslogLine line;
    line.time = current;
    line.from = from;
    line.device = device;
    line.severity = parsed.severity;
    line.message = parsed.message;
    line.raw = parsed.raw;
    m_syslog.prepend(line);
    if (m_syslog.size() > maxSyslogLines)
        m_syslog.resize(maxSyslogLines);

    if (m_config.syslogSave) {
        // Formatted at most once per slice: processInbox passes the same text variable for all its
        // messages, which share one time.
        if (currentText.isEmpty())
            currentText = DailyLog::timeText(current);
        m_pendingLog.append(
            DailyLog::line({currentText, from, syslogSeverityName(parsed.severity), parsed.raw}));
    }

    if (parsed.alarmLevel) {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        // Runs of digits become "#" so that messages that differ only in numbers share a key:
        // "Port 12 down" and "Port 7 down" both give "Port # down". Only the first 80 characters
        // count, and the device text in the key keeps differently named devices apart.
        QString folded = parsed.message;
        folded.replace(digits, QStringLiteral("#"));
        raiseAlarm(*parsed.alarmLevel, kSyslog, device, parsed.message,
                   QStringLiteral("sys:") + device + QLatin1Char(':') + folded.left(80));
    }
}

bool MonitoringModel::isValidRegex(const QString& pattern)
{
    return script().isValidRegex(pattern);
}
