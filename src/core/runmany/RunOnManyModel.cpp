/*
 * Runs commands on many sessions, a few at a time, and writes a transcript per device, a summary
 * and the commands into a new folder. startRun() fills the queue and startNextDevice() opens a tab
 * for the next device; from then on output taps and clock ticks feed a script object, whose
 * answers are sent to the tab. A device leaves through deviceFailed() or endDevice(), which give
 * its place to the next. Once none is active and none may start, finishRun() writes the results.
 * Both ways out must lower m_active before the next start, or the run would not end.
 */
#include "core/runmany/RunOnManyModel.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Folders.h"
#include "core/platform/ScriptSource.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The name under which the script's source is looked up, then the global name handed to
// ResourceScript with it.
const QString scriptName = QStringLiteral("runmany");
const QString globalName = QStringLiteral("VornhelmRun");
const QString notOpened = QStringLiteral("Couldn’t open the session.");

// Only these open a terminal tab whose output the script can read; a local shell would get the
// commands typed into the user's own shell, and the others launch programs or pages.
bool runsCommands(ConnProtocol proto)
{
    switch (proto) {
    case ConnProtocol::ssh:
    case ConnProtocol::telnet:
    case ConnProtocol::raw:
    case ConnProtocol::serial:
        return true;
    default:
        return false;
    }
}

// A call without an answer, undefined and null all count as no value; an empty string, 0 and false
// are values.
bool hasValue(const std::optional<QJSValue>& value)
{
    return value && !value->isUndefined() && !value->isNull();
}

// A stretch of the device's transcript the script names by its byte marks ({from, to}).
std::optional<RunTranscript::Stretch> stretchOf(const QJSValue& value, const RunTranscript* transcript)
{
    if (!transcript || !value.isObject())
        return std::nullopt;
    const QJSValue from = value.property(QStringLiteral("from"));
    const QJSValue to = value.property(QStringLiteral("to"));
    // Both marks must be numbers. outputLines() relies on this to tell a stretch from an output
    // object that carries "text" or "parts" instead.
    if (!from.isNumber() || !to.isNumber())
        return std::nullopt;
    return transcript->stretch(from.toNumber(), to.toNumber());
}

// The transcript the script hands over, whole or as a list of texts and stretches of the device's
// transcript to be joined (long output comes in pieces: joining megabytes inside the script would
// run past its time limit), as UTF-8 pieces in order. A stretch is only named here: its bytes are
// read when the file is written.
std::optional<QList<RunReportPiece>> reportPieces(const QJSValue& value, const RunTranscript* transcript)
{
    // The list form keeps the script's order: "a", "b", a stretch, "c" become three pieces, the
    // bytes "ab", the stretch and the bytes "c". Anything in the list that is neither a text nor a
    // stretch gives nullopt for the whole, and endDevice() then falls back to the value's plain
    // text.
    if (value.isString())
        return QList<RunReportPiece> {{value.toString().toUtf8(), {}}};
    if (!value.isArray())
        return std::nullopt;
    const int length = value.property(QStringLiteral("length")).toInt();
    QList<RunReportPiece> pieces;
    // Neighbouring texts are encoded into one piece, through one encoder: a character may be split
    // between two of them.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QStringList texts;
    auto encodeTexts = [&] {
        if (texts.isEmpty())
            return;
        // requiredSpace() is an upper bound, so the buffer is allocated once for all waiting texts
        // and cut to the bytes really written afterwards.
        qsizetype space = 0;
        for (const QString& text : std::as_const(texts))
            space += encoder.requiredSpace(text.size());
        QByteArray out(space + 4, Qt::Uninitialized);
        char* end = out.data();
        for (const QString& text : std::as_const(texts))
            end = encoder.appendToBuffer(end, text);
        out.truncate(end - out.constData());
        pieces.append({std::move(out), {}});
        texts.clear();
    };
    for (int i = 0; i < length; ++i) {
        const QJSValue part = value.property(quint32(i));
        if (part.isString()) {
            texts.append(part.toString());
            continue;
        }
        const std::optional<RunTranscript::Stretch> stretch = stretchOf(part, transcript);
        if (!stretch)
            return std::nullopt;
        // The waiting texts must go out before the stretch is added, or the transcript would be
        // out of order.
        encodeTexts();
        // A half character left at the end of a text must not join with the text that follows the
        // stretch.
        encoder.resetState();
        pieces.append({{}, *stretch});
    }
    encodeTexts();
    return pieces;
}

QString textOf(const std::optional<QJSValue>& value)
{
    return hasValue(value) ? value->toString() : QString();
}

// Lines of command output: each output's text (or its parts, or its stretch of the transcript)
// counts its pieces between "\n".
int outputLines(const std::optional<QJSValue>& outputs, const RunTranscript* transcript)
{
    // Without a proper list there is nothing to count; an entry that is no object makes the whole
    // count 0 rather than a partial one.
    if (!outputs || !outputs->isArray())
        return 0;
    const int length = outputs->property(QStringLiteral("length")).toInt();
    qint64 lines = 0;
    for (int i = 0; i < length; ++i) {
        const QJSValue output = outputs->property(quint32(i));
        if (!output.isObject())
            return 0;
        if (const std::optional<RunTranscript::Stretch> stretch = stretchOf(output, transcript)) {
            // Two line breaks make three lines, so one is added per output. The transcript is not
            // null here, since stretchOf() gives nothing without one.
            lines += transcript->lineBreaks(*stretch) + 1;
            continue;
        }
        const QJSValue parts = output.property(QStringLiteral("parts"));
        if (parts.isArray()) {
            const int count = parts.property(QStringLiteral("length")).toInt();
            for (int p = 0; p < count; ++p)
                lines += int(parts.property(quint32(p)).toString().count(QLatin1Char('\n')));
            // One is added for the output as a whole, not per part, because a line may run across
            // parts: "a\nb" and "c\n" hold two breaks and count as three lines.
            lines += 1;
            continue;
        }
        const QJSValue text = output.property(QStringLiteral("text"));
        // An output with no text adds nothing, while an empty text still counts as one line.
        if (text.isUndefined() || text.isNull())
            continue;
        lines += int(text.toString().count(QLatin1Char('\n'))) + 1;
    }
    // Summed in 64 bits and capped, so that a huge count cannot turn negative in the row.
    return int(std::min<qint64>(lines, std::numeric_limits<int>::max()));
}

} // namespace

// --- Rows

void RunOnManyRows::setRows(QList<RunOnManyRow> rows)
{
    // Views hear of the old rows going and the new ones coming as two steps. Each is skipped for
    // an empty list, because 0 to -1 is no valid range to announce.
    if (!m_rows.isEmpty()) {
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    }
    if (!rows.isEmpty()) {
        beginInsertRows({}, 0, int(rows.size()) - 1);
        m_rows = std::move(rows);
        endInsertRows();
    }
}

// Finds the row by its id and announces one range of columns, from the first to the last that
// changed; columns between them are redrawn too. An unknown id changes nothing.
void RunOnManyRows::update(const RunOnManyRow& row)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        RunOnManyRow& old = m_rows[i];
        if (old.id != row.id)
            continue;
        // Time and lines show once the device has ended, so a status change touches them too.
        int first = columnCount_;
        // Starting from an empty range, first past the end and last at -1, lets min and max work
        // from the first change on; last stays -1 when nothing changed, and no signal is sent.
        int last = -1;
        auto touch = [&](bool changed, int from, int to) {
            if (!changed)
                return;
            first = std::min(first, from);
            last = std::max(last, to);
        };
        touch(old.status != row.status, statusColumn, linesColumn);
        touch(old.seconds != row.seconds, timeColumn, timeColumn);
        touch(old.lines != row.lines, linesColumn, linesColumn);
        touch(old.message != row.message, messageColumn, messageColumn);
        touch(old.name != row.name, deviceColumn, deviceColumn);
        touch(old.host != row.host, hostColumn, hostColumn);
        // Stored before the signal, since views read the new values back through data() when they
        // get it.
        old = row;
        if (last >= 0)
            Q_EMIT dataChanged(index(i, first), index(i, last));
        return;
    }
}

// Hands out a copy: a change to it shows only once it is passed to update().
std::optional<RunOnManyRow> RunOnManyRows::row(const QUuid& id) const
{
    for (const RunOnManyRow& row : m_rows)
        if (row.id == id)
            return row;
    return std::nullopt;
}

int RunOnManyRows::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below its rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RunOnManyRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant RunOnManyRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const RunOnManyRow& row = m_rows.at(index.row());
    // Any other status counts as ended, including one that the script made up, and only then do
    // time and lines hold final values.
    const bool ended = row.status != QLatin1String("waiting") && row.status != QLatin1String("connecting")
        && row.status != QLatin1String("running");
    switch (index.column()) {
    case deviceColumn:
        return row.name;
    case hostColumn:
        return row.host;
    case statusColumn:
        return row.status;
    case timeColumn:
        return ended ? QStringLiteral("%1 s").arg(row.seconds) : QString();
    case linesColumn:
        return ended ? QString::number(row.lines) : QString();
    case messageColumn:
        return row.message;
    default:
        return {};
    }
}

QVariant RunOnManyRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case deviceColumn:
        return QStringLiteral("Device");
    case hostColumn:
        return QStringLiteral("Host");
    case statusColumn:
        return QStringLiteral("Status");
    case timeColumn:
        return QStringLiteral("Time");
    case linesColumn:
        return QStringLiteral("Lines");
    case messageColumn:
        return QStringLiteral("Message");
    default:
        return {};
    }
}

// --- The model

RunOnManyModel::RunOnManyModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{ }

RunOnManyModel::~RunOnManyModel()
{
    // Devices still running have callbacks in the clock and in tabs that can outlive the model, so
    // each is taken back here. The tab is checked first because the user may have closed it.
    for (auto& [id, device] : m_devices) {
        m_services.clock.cancel(device->timer);
        m_services.clock.cancel(device->tabDeadline);
        QObject::disconnect(device->tabWatch);
        if (device->tab)
            device->tab->removeOutputTap(device->tapKey);
    }
}

ResourceScript* RunOnManyModel::script()
{
    // The script is loaded on first use and tried once: a failure is remembered, and later calls
    // return null without reading the source again.
    if (m_scriptTried)
        return m_script.get();
    m_scriptTried = true;
    const std::optional<QString> source = m_services.scripts.script(scriptName);
    if (!source)
        return nullptr;
    auto script = std::make_unique<ResourceScript>(*source, globalName, m_services.timeLimit);
    // A script that did not load is dropped, so a non-null m_script can be called.
    if (script->isLoaded())
        m_script = std::move(script);
    return m_script.get();
}

void RunOnManyModel::setPreselect(const QSet<QUuid>& ids)
{
    if (m_preselect == ids)
        return;
    m_preselect = ids;
    Q_EMIT preselectChanged();
}

// Only notes the request. startNextDevice() then starts no more devices, and the next tick of each
// running one tells its script to stop.
void RunOnManyModel::requestStop()
{
    m_stopRequested = true;
    // The first request sets the time: asking again must not extend the grace period that
    // tickDevice() measures from it.
    if (!m_stopAt)
        m_stopAt = m_services.clock.now();
}

void RunOnManyModel::clear()
{
    // While a run is going its rows and results are in use, so nothing is cleared.
    if (m_running)
        return;
    m_rows.setRows({});
    if (!m_folder.isEmpty()) {
        m_folder.clear();
        Q_EMIT folderChanged();
    }
    if (!m_writeError.isEmpty()) {
        m_writeError.clear();
        Q_EMIT writeErrorChanged();
    }
}

double RunOnManyModel::nowMs() const
{
    return double(m_services.clock.now().toMSecsSinceEpoch());
}

bool RunOnManyModel::isShowOnly(const QStringList& commands)
{
    if (!script())
        return false;
    const auto verdict
        = m_script->call(QStringLiteral("isShowOnly"), {m_script->engine().toScriptValue(commands)});
    // A missing script, a failed call or an answer that is not a boolean all give false, so
    // commands pass as show-only on a plain yes alone.
    return verdict && verdict->isBool() && verdict->toBool();
}

void RunOnManyModel::startRun(const QSet<QUuid>& picked, const QStringList& commandLines, bool pagingOff,
                              int atOnce, int timeoutSeconds, bool closeTabs)
{
    // A second run would overwrite the queue and the results of the one in progress.
    if (!script() || m_running)
        return;
    QList<Session> devices;
    // Walking the library rather than the picked set gives the devices the library's order, and
    // drops ids that no longer have a session.
    for (const Session& session : m_services.sessions.sessions())
        if (picked.contains(session.id))
            devices.append(session);

    QList<RunOnManyRow> rows;
    for (const Session& session : devices) {
        RunOnManyRow row;
        row.id = session.id;
        row.name = session.name;
        row.host = session.host;
        rows.append(row);
    }
    m_rows.setRows(rows);
    m_running = true;
    m_stopRequested = false;
    m_stopAt.reset();
    // The old folder and error are cleared now but announced further down, once all the state of
    // the new run is set, so that a listener never sees a mix of two runs.
    const bool hadFolder = !m_folder.isEmpty();
    m_folder.clear();
    const bool hadError = !m_writeError.isEmpty();
    m_writeError.clear();

    m_queue = devices;
    m_results.clear();
    m_writer.reset();
    m_writerTried = false;
    m_active = 0;
    m_commands = commandLines;
    m_pagingOff = pagingOff;
    m_timeout = timeoutSeconds;
    m_closeTabs = closeTabs;
    m_files.clear();
    // The names of the two common files are taken beforehand: a device whose base name is
    // "commands" gets "commands (2).txt".
    m_takenFiles = {QStringLiteral("summary.csv"), QStringLiteral("commands.txt")};

    Q_EMIT runningChanged();
    if (hadFolder)
        Q_EMIT folderChanged();
    if (hadError)
        Q_EMIT writeErrorChanged();

    // With 5 devices, atOnce 3 starts three and atOnce 0 starts one. With no devices the loop
    // still runs once, so that startNextDevice() finds nothing to do and finishes the run.
    const int count = devices.isEmpty() ? 1 : int(std::min<qsizetype>(devices.size(), std::max(atOnce, 1)));
    // The devices' transcripts share this store of memory blocks, which is sized by the number of
    // devices at once and capped.
    if (!devices.isEmpty())
        m_memory = std::make_shared<WarmBlocks>(std::min(2 * count, warmBlocksReady));
    for (int i = 0; i < count; ++i)
        startNextDevice();
}

void RunOnManyModel::setRowStatus(const QUuid& id, const QString& status, std::optional<QString> message)
{
    // Works on a copy and hands it back through update(), so the views are told. Without a message
    // the row keeps the one it has.
    std::optional<RunOnManyRow> row = m_rows.row(id);
    if (!row)
        return;
    row->status = status;
    if (message)
        row->message = *message;
    m_rows.update(*row);
}

void RunOnManyModel::startNextDevice()
{
    if (m_stopRequested || m_queue.isEmpty()) {
        // The last device to leave finishes the run. m_running is checked because devices can fail
        // at once, inside startRun()'s loop: the run may then be over before the loop is, and its
        // remaining rounds must not finish it again.
        if (m_active == 0 && m_running)
            finishRun();
        return;
    }
    const Session session = m_queue.takeFirst();
    // Counted before anything can go wrong, since deviceFailed() and deviceFinished() each take
    // one off.
    ++m_active;
    setRowStatus(session.id, QStringLiteral("connecting"));

    if (!runsCommands(session.proto)) {
        // No Device exists yet; deviceFailed() copes, as erasing an absent id does nothing. It
        // also starts the next device, so nothing may follow it here.
        deviceFailed(session.id, QStringLiteral("Not a terminal session."));
        return;
    }

    auto device = std::make_unique<Device>();
    device->session = session;
    device->started = m_services.clock.now();
    // Noted before the session is opened, so that newTab() can tell the tab it made from those
    // already there.
    for (const auto& tab : m_services.tabs.tabs())
        if (tab)
            device->tabsBefore.insert(tab->id());
    Device& d = *device;
    // Moving the pointer leaves the Device itself where it is, so d stays valid until the entry is
    // erased.
    m_devices[session.id] = std::move(device);

    m_services.tabs.openSession(session);

    // Only a tab that the open made: an older tab of the same session is the user's own.
    auto newTab = [this, &d]() -> TerminalSession* {
        const auto& tabs = m_services.tabs.tabs();
        for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
            if (*it && (*it)->session().id == d.session.id && !d.tabsBefore.contains((*it)->id()))
                return it->get();
        return nullptr;
    };
    if (TerminalSession* tab = newTab()) {
        attachTab(session.id, *tab);
        return;
    }
    // Without a network profile the tab must be there when openSession() returns, so its absence
    // is final.
    if (!session.networkProfile) {
        deviceFailed(session.id, notOpened);
        return;
    }
    // The profile is applied first; the tab comes once that is done (or refused).
    const QUuid id = session.id;
    // The callback keeps the id and looks the device up again, because the device may have gone by
    // the time the tabs change. It uses newTab, which refers to the Device, only after that
    // lookup.
    d.tabWatch = connect(&m_services.tabs, &TabsAndWindows::tabsChanged, this, [this, id, newTab] {
        const auto found = m_devices.find(id);
        if (found == m_devices.end())
            return;
        if (TerminalSession* tab = newTab()) {
            // Done before attaching, so that a later change of the tabs cannot attach the device a
            // second time.
            stopWaitingForTab(*found->second);
            attachTab(id, *tab);
        }
    });
    QPointer<RunOnManyModel> self(this);
    d.tabDeadline = m_services.clock.schedule(tabWaitMs, [self, id] {
        if (!self)
            return;
        const auto found = self->m_devices.find(id);
        if (found == self->m_devices.end())
            return;
        // The deadline has just fired, so its handle is cleared first and stopWaitingForTab() does
        // not cancel it.
        found->second->tabDeadline = 0;
        self->stopWaitingForTab(*found->second);
        self->deviceFailed(id, notOpened);
    });
}

// Ends both waits, for the tab and for the deadline, and clears their handles so that a second
// call is harmless. It must run before the device is erased, which would lose the handles.
void RunOnManyModel::stopWaitingForTab(Device& device)
{
    QObject::disconnect(device.tabWatch);
    device.tabWatch = {};
    if (device.tabDeadline)
        m_services.clock.cancel(device.tabDeadline);
    device.tabDeadline = 0;
}

void RunOnManyModel::attachTab(const QUuid& id, TerminalSession& tab)
{
    Device& device = *m_devices.at(id);
    device.tab = &tab;

    QJSValue options = m_script->engine().newObject();
    options.setProperty(QStringLiteral("commands"), m_script->engine().toScriptValue(m_commands));
    options.setProperty(QStringLiteral("pagingOff"), m_pagingOff);
    options.setProperty(QStringLiteral("timeoutSec"), m_timeout);
    options.setProperty(QStringLiteral("connectSec"), connectSeconds);
    // Where the script may keep the device's output instead of in its own heap. The device owns it;
    // once it is gone, the script's handle reads nothing.
    device.transcript = std::make_shared<RunTranscript>(m_memory);
    QJSEngine::setObjectOwnership(device.transcript.get(), QJSEngine::CppOwnership);
    options.setProperty(QStringLiteral("transcript"), m_script->engine().newQObject(device.transcript.get()));
    const std::optional<QJSValue> object = m_script->construct(QStringLiteral("Device"), {options});
    // Without a script object nothing could drive the device. No tap or tick exists yet, so it can
    // leave the short way.
    if (!object || !object->isObject()) {
        deviceFailed(id, notOpened);
        return;
    }
    device.object = *object;
    // A script without this method gets whole chunks through feed() instead.
    device.feedsAfterLines = object->property(QStringLiteral("feedAfterLines")).isCallable();
    // Comes before the tap is added, so the script knows its start time before any output reaches
    // it.
    m_script->callOn(device.object, QStringLiteral("start"), {nowMs()});

    // The key is kept because removing the tap later needs it.
    device.tapKey = QUuid::createUuid();
    QPointer<RunOnManyModel> self(this);
    // The tap belongs to the tab and may outlive both model and device, hence the guarded pointer
    // and the id in place of a reference.
    tab.addOutputTap(device.tapKey, [self, id](const QString& chunk) {
        if (self)
            self->deviceOutput(id, chunk);
    });
    scheduleTick(id);
}

// The way out for a device that never got as far as a working script object. It still takes a file
// name, so the summary can name a file, and leaves an empty report, which finishRun() writes as a
// file without text.
void RunOnManyModel::deviceFailed(const QUuid& id, const QString& message)
{
    setRowStatus(id, QStringLiteral("failed"), message);
    QString name;
    if (const std::optional<RunOnManyRow> row = m_rows.row(id))
        name = row->name;
    m_devices.erase(id);
    m_results.append({takeFileName(id, name), {}, {}});
    --m_active;
    startNextDevice();
}

void RunOnManyModel::deviceOutput(const QUuid& id, const QString& chunk)
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end())
        return;
    Device& device = *found->second;
    // A chunk's lines wait in the transcript: only the rest becomes a string of the script's heap.
    const qsizetype lines = device.feedsAfterLines ? chunk.lastIndexOf(QLatin1Char('\n')) + 1 : 0;
    std::optional<QJSValue> answer;
    // For "a\nb\nsw1#" lines is 4: the transcript holds the chunk with its first four characters
    // marked, and the script is given just "sw1#". A chunk without a line break goes to feed()
    // whole.
    if (lines > 0) {
        device.transcript->hold(chunk, lines);
        answer = m_script->callOn(device.object, QStringLiteral("feedAfterLines"),
                                  {chunk.sliced(lines), nowMs()});
        // The chunk is lent for the length of the call only, so it is let go before anything else
        // happens.
        device.transcript->hold({}, 0);
    } else {
        answer = m_script->callOn(device.object, QStringLiteral("feed"), {chunk, nowMs()});
    }
    sendDeviceTexts(device, answer);
    // The first output shows that the device has answered; later chunks find another status and
    // leave the row alone.
    if (const std::optional<RunOnManyRow> row = m_rows.row(id);
        row && row->status == QLatin1String("connecting"))
        setRowStatus(id, QStringLiteral("running"));
}

void RunOnManyModel::scheduleTick(const QUuid& id)
{
    QPointer<RunOnManyModel> self(this);
    // Each tick is scheduled singly and the handle kept, so that endDevice() and the destructor
    // can cancel the one outstanding.
    m_devices.at(id)->timer = m_services.clock.schedule(tickMs, [self, id] {
        if (self)
            self->tickDevice(id);
    });
}

void RunOnManyModel::tickDevice(const QUuid& id)
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end())
        return;
    Device& device = *found->second;
    // This timer has fired, so its handle no longer stands for anything to cancel.
    device.timer = 0;
    // Read afresh at each use, since the calls to the script in between can change it.
    auto isDone = [&] { return device.object.property(QStringLiteral("done")).toBool(); };

    // Repeated at each tick until the device ends; the script may use the time to finish in its
    // own way.
    if (m_stopRequested)
        m_script->callOn(device.object, QStringLiteral("stop"));
    const bool lost = !device.tab || device.tab->status().kind == TerminalSession::Status::Kind::disconnected;
    // The grace period counts from the device's start, not from the loss, so a connection still
    // being set up is not given up too early. A device lost after that time is finished at its
    // next tick.
    if (!isDone() && lost && device.started.msecsTo(m_services.clock.now()) > disconnectGraceMs)
        m_script->callOn(
            device.object, QStringLiteral("finish"),
            {QStringLiteral("failed"), QStringLiteral("Couldn’t connect (see the tab for the reason).")});
    // Called even if stop or finish has just ended the device, so texts the script still wants
    // sent go out before the device is closed.
    const std::optional<QJSValue> answer = m_script->callOn(device.object, QStringLiteral("tick"), {nowMs()});
    sendDeviceTexts(device, answer);
    // A device whose script keeps failing would never end, and the run with it.
    device.failedTicks = answer ? 0 : device.failedTicks + 1;

    // Checked first, so a result the script reached itself wins over a forced failure or stop in
    // the same tick.
    if (isDone()) {
        endDevice(id, std::nullopt);
        return;
    }
    // Only ticks without an answer in a row count; one that is answered sets the number back to 0.
    if (device.failedTicks >= failedTickLimit) {
        endDevice(id, QStringLiteral("failed"),
                  QStringLiteral("The run’s script failed: %1")
                      .arg(m_script->lastException().value_or(QStringLiteral("no answer"))));
        return;
    }
    // The script was told to stop but is still not done when the grace period is over, so the run
    // ends the device without it.
    if (m_stopAt && m_stopAt->msecsTo(m_services.clock.now()) >= stopGraceMs) {
        endDevice(id, QStringLiteral("stopped"));
        return;
    }
    scheduleTick(id);
}

void RunOnManyModel::endDevice(const QUuid& id, std::optional<QString> forcedStatus,
                               std::optional<QString> forcedMessage)
{
    // Closes a device that had a script object: the row gets its final values, the report is
    // fetched, and deviceFinished() takes over. A forced status or message goes before what the
    // script says.
    Device& device = *m_devices.at(id);
    m_services.clock.cancel(device.timer);
    device.timer = 0;
    // The tap goes before the results are read, so no more output can change them meanwhile.
    if (device.tab)
        device.tab->removeOutputTap(device.tapKey);

    const QJSValue& object = device.object;
    std::optional<RunOnManyRow> row = m_rows.row(id);
    if (row) {
        const QJSValue status = object.property(QStringLiteral("status"));
        // A script that ended without naming a status counts as failed.
        row->status = forcedStatus
            ? *forcedStatus
            : (status.isUndefined() || status.isNull() ? QStringLiteral("failed") : status.toString());
        row->message = forcedMessage ? *forcedMessage : textOf(object.property(QStringLiteral("error")));
        const qint64 ms = device.started.msecsTo(m_services.clock.now());
        // Rounded to the nearest second: 1499 ms show as 1 and 1500 ms as 2.
        row->seconds = int(std::lround(double(ms) / 1000.0));
        row->lines = outputLines(object.property(QStringLiteral("outputs")), device.transcript.get());
        m_rows.update(*row);
    }
    const std::optional<QJSValue> written
        = m_script->callOn(object, QStringLiteral("report"), {device.session.name, device.session.host});
    QList<RunReportPiece> report;
    if (hasValue(written)) {
        std::optional<QList<RunReportPiece>> pieces = reportPieces(*written, device.transcript.get());
        // A report in no known form is still kept, as its plain text, rather than lost.
        report = pieces ? std::move(*pieces) : QList<RunReportPiece> {{written->toString().toUtf8(), {}}};
    }
    if (m_closeTabs && device.tab)
        m_services.tabs.closeTab(*device.tab);
    // The transcript's pointer is passed by value, so it survives the erase in there while the
    // report's stretches still refer to it. device and object are gone afterwards.
    deviceFinished(id, std::move(report), device.transcript);
}

void RunOnManyModel::deviceFinished(const QUuid& id, QList<RunReportPiece> report,
                                    std::shared_ptr<const RunTranscript> kept)
{
    // Copied first, because the session goes with the device on the next line.
    const QString name = m_devices.at(id)->session.name;
    m_devices.erase(id);
    Result result {takeFileName(id, name), std::move(report), std::move(kept)};
    // Tried once per run, when the first device finishes. If the folder cannot be made there is no
    // writer, and the reports stay in memory until finishRun().
    if (!m_writerTried) {
        m_writerTried = true;
        const QString runs = logFolderURL(m_services.defaults) + QStringLiteral("/Runs");
        if (Folders::makePrivateFolder(runs))
            m_writer = std::make_unique<RunFileWriter>(runs);
    }
    if (m_writer) {
        // Written now, while the others still run: the run's end only names it.
        RunFileWriter::Content content;
        for (RunReportPiece& piece : result.report) {
            // Empty bytes mark a piece that is a stretch of the transcript.
            if (!piece.bytes.isEmpty()) {
                // The view is taken before the bytes move into own. Moving a QByteArray does not
                // move its heap data, so the view still points at the right place, and own keeps
                // it alive for the writing thread.
                content.pieces.append(piece.bytes);
                content.own.append(std::move(piece.bytes));
            } else if (result.kept) {
                content.pieces.append(result.kept->views(piece.stretch));
            }
        }
        // The views into the transcript are valid only while its memory is held, and the writer
        // needs it after the device has gone.
        if (result.kept)
            content.keep = result.kept->keeper();
        result.report.clear();
        result.kept.reset();
        // From here the result holds just a number, by which finishRun() asks the writer for the
        // file.
        result.ahead = m_writer->write(std::move(content));
    }
    m_results.append(std::move(result));
    --m_active;
    startNextDevice();
}

void RunOnManyModel::sendDeviceTexts(Device& device, const std::optional<QJSValue>& texts)
{
    // A call that failed or answered with something other than a list sends nothing.
    if (!texts || !texts->isArray())
        return;
    const int length = texts->property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        const QJSValue text = texts->property(quint32(i));
        if (!text.isString())
            continue;
        // The tab may have gone or dropped its connection while the script ran.
        if (!device.tab || device.tab->status().kind == TerminalSession::Status::Kind::disconnected)
            continue;
        if (Transport* transport = device.tab->transport())
            transport->send(text.toString().toUtf8());
    }
}

// Makes a session's name usable as one file name: it cannot name another folder, start with a dot
// or be empty.
QString RunOnManyModel::safeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f
            || c.category() == QChar::Other_Control)
            continue;
        safe.append(c);
    }
    qsizetype dots = 0;
    while (dots < safe.size() && safe.at(dots) == QLatin1Char('.'))
        ++dots;
    // Leading dots go after the separators, so "../x" first becomes "..x" and then "x", and ".."
    // ends up empty.
    safe.remove(0, dots);
    if (safe.size() > safeNameLimit) {
        safe.truncate(safeNameLimit);
        // The limit counts UTF-16 units, so the cut can fall inside a surrogate pair; the lone
        // half is dropped.
        if (safe.back().isHighSurrogate())
            safe.chop(1);
    }
    return safe.isEmpty() ? QStringLiteral("device") : safe;
}

QString RunOnManyModel::scriptSafeName(const QString& name)
{
    const std::optional<QJSValue> answer = m_script->call(QStringLiteral("safeName"), {name});
    // The script's answer passes through safeFileName() as well, so the rules there hold whatever
    // the script returns.
    return safeFileName(hasValue(answer) ? answer->toString() : name);
}

QString RunOnManyModel::takeFileName(const QUuid& id, const QString& sessionName)
{
    const QString base = scriptSafeName(sessionName);
    QString file = base + QStringLiteral(".txt");
    // Three devices with the base name "sw" get "sw.txt", "sw (2).txt" and "sw (3).txt".
    for (int n = 2; m_takenFiles.contains(file); ++n)
        file = QStringLiteral("%1 (%2).txt").arg(base).arg(n);
    m_takenFiles.insert(file);
    // Kept by id for the summary's file column. A device must come through here once, or it would
    // use up a second name.
    m_files.insert(id, file);
    return file;
}

void RunOnManyModel::finishRun()
{
    QJSValue summary = m_script->engine().newArray();
    quint32 index = 0;
    for (const RunOnManyRow& listed : m_rows.rows()) {
        RunOnManyRow row = listed;
        // After a stop, devices still in the queue never left this status; they are closed here so
        // that the summary has a line for them too.
        if (row.status == QLatin1String("waiting")) {
            row.status = QStringLiteral("stopped");
            row.message = QStringLiteral("Not started.");
            m_rows.update(row);
        }
        QJSValue entry = m_script->engine().newObject();
        entry.setProperty(QStringLiteral("device"), row.name);
        entry.setProperty(QStringLiteral("host"), row.host);
        entry.setProperty(QStringLiteral("status"), row.status);
        entry.setProperty(QStringLiteral("seconds"), row.seconds);
        entry.setProperty(QStringLiteral("lines"), row.lines);
        // A device that never started has no transcript.
        entry.setProperty(QStringLiteral("file"), m_files.value(row.id));
        entry.setProperty(QStringLiteral("message"), row.message);
        summary.setProperty(index++, entry);
    }
    // If the script gives no text, this is empty and summary.csv is still written, with nothing in
    // it.
    const QString csv = textOf(m_script->call(QStringLiteral("summaryCSV"), {summary}));

    // Named by the UTC time the run ended; a second run within the same second gets " (2)".
    const QString runs = logFolderURL(m_services.defaults) + QStringLiteral("/Runs");
    const QString stamp = m_services.clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString failure;
    QString folder = runs + QLatin1Char('/') + stamp;
    if (!Folders::makePrivateFolder(runs)) {
        failure = QStringLiteral("the folder “%1” could not be created.").arg(runs);
    } else {
        // Making a folder that exists might go unnoticed, and its files would mix with this run's,
        // so a free name is looked for first.
        for (int n = 2; QFileInfo::exists(folder); ++n)
            folder = QStringLiteral("%1/%2 (%3)").arg(runs, stamp).arg(n);
        if (!Folders::makePrivateFolder(folder))
            failure = QStringLiteral("the folder “%1” could not be created.").arg(folder);
    }

    // The transcripts are not needed once written, nor memory for more.
    m_memory.reset();
    QList<Result> files = std::exchange(m_results, {});
    // These two were not handed to the writer, so they take the ordinary path at the end of the
    // loop.
    files.append({QStringLiteral("summary.csv"), {{csv.toUtf8(), {}}}, {}});
    files.append({QStringLiteral("commands.txt"),
                  {{(m_commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), {}}},
                  {}});
    if (failure.isEmpty()) {
        const QString canonical = QDir(folder).canonicalPath();
        for (Result& file : files) {
            const QString path = folder + QLatin1Char('/') + file.file;
            // Names are made safe above; this keeps any slip from writing outside the run's folder.
            if (QFileInfo(path).absoluteDir().canonicalPath() != canonical) {
                // The first failure is the one shown; the loop goes on, so that one bad file does
                // not cost the others.
                if (failure.isEmpty())
                    failure = QStringLiteral("“%1” is not a file name.").arg(file.file);
                continue;
            }
            QString error;
            if (file.ahead >= 0) {
                // Waits if the file is still being written, then gives it its name in the run's
                // folder.
                const RunFileWriter::Placed placed = m_writer->place(file.ahead, path, &error);
                if (placed == RunFileWriter::Placed::failed && failure.isEmpty())
                    failure = error;
                // Placed and failed are both final for this file; only one that was not written
                // ahead still has its content to take back.
                if (placed != RunFileWriter::Placed::notWritten)
                    continue;
                // Not written ahead: written here, as any other.
                const RunFileWriter::Content content = m_writer->take(file.ahead);
                if (!writeFileAtomically(path, content.pieces, &error) && failure.isEmpty())
                    failure = error;
                continue;
            }
            // Reached by the two common files, by devices that failed early, and by all reports
            // when there was no writer. The pieces are views, so the text is not copied.
            QList<QByteArrayView> pieces;
            pieces.reserve(file.report.size());
            for (const RunReportPiece& piece : file.report) {
                if (!piece.bytes.isEmpty()) {
                    pieces.append(piece.bytes);
                    continue;
                }
                if (file.kept)
                    pieces.append(file.kept->views(piece.stretch));
            }
            if (!writeFileAtomically(path, pieces, &error) && failure.isEmpty())
                failure = error;
            // Let go once written: on a machine short of free memory, what it held can serve the
            // next file's page cache instead of other files' cache being reclaimed for it.
            pieces.clear();
            // Only after the views into these bytes have been cleared.
            file.report.clear();
            file.kept.reset();
        }
    }
    // Files written ahead but not placed (the folder could not be made) go with it.
    m_writer.reset();

    m_folder = folder;
    // Set before the signals, so that a listener may clear the results or start a new run. The
    // error is announced ahead of the end, so it is known by the time runningChanged arrives.
    m_running = false;
    if (!failure.isEmpty()) {
        m_writeError = QStringLiteral("Couldn’t write the results: ") + failure;
        Q_EMIT writeErrorChanged();
    }
    Q_EMIT folderChanged();
    Q_EMIT runningChanged();
}
