/*
 * Turns the text being composed into sends to terminal tabs, and keeps its draft and history on
 * disk. Edits come in through editText or setText, which change the text and put off the draft
 * write. A send passes canSend, linesToSend and prepare, which delivers it, asks for confirmation
 * or queues it; deliver then hands the text to the tabs and records it. History lists cross to a
 * writer thread under that writer's lock. The history is loaded before the writer exists, and
 * timers that call back into the model are cancelled before it goes.
 */
#include "core/compose/ComposeState.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/MainThread.h"
#include "core/platform/SettingKeys.h"
#include "core/platform/StoreFile.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString& draftKey = settingKeys::composeDraft.name;

// An empty line counts as blank, since the loop then finds nothing to object to.
bool isBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    return true;
}

// White space and line breaks at both ends, as a send trims them.
bool isSendSpace(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Separator_Space || u == u'\t' || (u >= 0x0A && u <= 0x0D) || u == 0x85
        || u == 0x2028 || u == 0x2029;
}

// Counted in 16-bit runs, a loop the compiler turns into vector code: a megabyte in a fraction of
// a millisecond, where QString::count goes one character at a time.
qsizetype countLineFeeds(QStringView text)
{
    const char16_t* units = text.utf16();
    qsizetype lines = 0;
    for (qsizetype at = 0; at < text.size();) {
        // A 16-bit counter holds at most 65535, so a run covers no more units than that and cannot
        // overflow even when each one is a line feed. 70000 line feeds give runs of 65535 and
        // 4465, added up in the wide total.
        const qsizetype end = std::min(text.size(), at + 0xFFFF);
        quint16 run = 0;
        for (; at < end; ++at)
            run += units[at] == u'\n';
        lines += run;
    }
    return lines;
}

// Unlike isBlankLine this also accepts line breaks, so a text of several blank lines counts as
// empty.
bool isEmptyToSend(const QString& text)
{
    for (QChar c : text)
        if (!isSendSpace(c))
            return false;
    return true;
}

} // namespace

// Writes the newest history list on a thread of its own; a list still waiting is replaced.
class ComposeState::HistoryWriter
{
public:
    explicit HistoryWriter(QString path, QPointer<ComposeState> owner)
        : m_path(std::move(path))
        , m_owner(std::move(owner))
        , m_thread([this] { loop(); })
    { }

    // Joining lets the thread finish first: a list still waiting is written before the loop looks
    // at the stop flag.
    ~HistoryWriter()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void write(QList<ComposeHistoryEntry> entries)
    {
        {
            std::lock_guard lock(m_lock);
            m_pending = std::move(entries);
        }
        m_wake.notify_all();
    }

    // Blocks until nothing is waiting or being written.
    void wait()
    {
        std::unique_lock lock(m_lock);
        // Both conditions are needed: the loop empties m_pending before it starts the file write,
        // and m_busy covers the time from there to the end of the write.
        m_idle.wait(lock, [this] { return !m_pending && !m_busy; });
    }

private:
    void loop()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            // The wait ended with nothing pending, so it was the stop flag. Testing the list first
            // means a stop never discards one.
            if (!m_pending)
                return;
            QList<ComposeHistoryEntry> entries = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
            // The file is written without the lock, so write() on the main thread does not wait
            // for the disk and can already leave the next list.
            lock.unlock();
            QString error;
            const bool ok = saveStoreFile(m_path, ComposeHistoryEntry::encodeList(entries), &error);
            // Releases this thread's share of the list before the lock is taken again, so that
            // freeing a long history holds nobody up.
            entries.clear();
            // One notice per writer: later failures stay silent, though each new list is still
            // tried. Only this thread touches m_failed, so it needs no lock.
            if (!ok && !m_failed) {
                m_failed = true;
                postToMainThread(m_owner, [path = m_path, error](ComposeState* owner) {
                    if (owner->m_services.sheets)
                        owner->m_services.sheets->addStoreNotice(saveFailedNotice(path, error));
                });
            }
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    const QString m_path;
    QPointer<ComposeState> m_owner;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QList<ComposeHistoryEntry>> m_pending;
    bool m_busy = false;
    bool m_stop = false;
    bool m_failed = false;
    // Declared last so that the lock, the conditions and the flags are constructed before loop()
    // starts using them.
    std::thread m_thread;
};

namespace {

// Called from the initializer list, because m_defaults is a reference and must be bound before the
// constructor body could check the pointer.
Defaults& requiredDefaults(const ComposeState::Services& services)
{
    if (!services.defaults)
        qFatal("Compose is built without its settings");
    return *services.defaults;
}

} // namespace

ComposeState::ComposeState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_defaults(requiredDefaults(m_services))
{
    m_text = m_defaults.string(draftKey).value_or(QString());
    // Loading may move an unreadable file aside, so it comes before the writer that could write to
    // the same path.
    loadHistory();
    m_writer = std::make_unique<HistoryWriter>(historyPath(), QPointer<ComposeState>(this));
}

ComposeState::~ComposeState()
{
    // The focus tasks capture this and must not fire once the model is gone. The draft's task is
    // cancelled by flush, which saves the text in its place.
    for (quint64 task : std::as_const(m_focusTasks))
        m_services.clock->cancel(task);
    flush();
}

QString ComposeState::historyPath() const
{
    return QDir(m_services.dataFolder).filePath(QString::fromLatin1(historyFileName));
}

void ComposeState::loadHistory()
{
    const QString path = historyPath();
    const auto read = readStoreFile(path);
    QString reason;
    if (!read) {
        // Three outcomes of the read matter here: an error gives the reason for the notice, an
        // empty optional leaves the history empty without one, and bytes go on to the decoder.
        reason = read.error();
    } else if (!*read) {
        return;
    } else if (auto entries = ComposeHistoryEntry::decodeList(**read)) {
        m_history = std::move(*entries);
        return;
    } else {
        reason = tr("it is not a Compose history");
    }
    // Out of the way before anything is written over it; the history starts empty.
    const QString notice = setAsideWithNotice(path, reason);
    if (m_services.sheets && !notice.isEmpty())
        m_services.sheets->addStoreNotice(notice);
}

QString ComposeState::text() const
{
    settleTyping();
    return m_text;
}

// Const because the text seen from outside stays the same: no revision step and no signal. With
// "ab" in m_text and "xy" typed at 1, m_text becomes "axyb" and the run is closed by setting
// m_typedAt to -1.
void ComposeState::settleTyping() const
{
    if (m_typedAt < 0)
        return;
    m_text.insert(m_typedAt, m_typed);
    m_typed.resize(0);
    m_typedAt = -1;
}

void ComposeState::setText(const QString& text)
{
    // Settled first so that the comparison sees the whole text, and so that a leftover run is not
    // inserted into the new text later.
    settleTyping();
    if (text == m_text)
        return;
    m_text = text;
    // The old count says nothing about a wholly new text; lineCount counts again when next asked.
    m_lineFeeds = -1;
    ++m_revision;
    textWasChanged();
}

void ComposeState::editText(qsizetype position, qsizetype removed, QStringView inserted)
{
    // Both values are clamped against the size including the typed run, the text as the editor
    // sees it. The signal below carries the clamped numbers.
    position = std::clamp<qsizetype>(position, 0, textSize());
    removed = std::clamp<qsizetype>(removed, 0, textSize() - position);
    // A pure insertion either opens a run or continues one exactly at its end. After "a" at 4, a
    // "b" at 5 joins the run (4 + 1), while an insertion at 3 or any removal takes the other
    // branch and settles the run first.
    if (removed == 0 && !inserted.isEmpty() && (m_typedAt < 0 || position == m_typedAt + m_typed.size())) {
        if (m_typedAt < 0)
            m_typedAt = position;
        m_typed.append(inserted);
        if (m_lineFeeds >= 0)
            m_lineFeeds += countLineFeeds(inserted);
    } else {
        settleTyping();
        const QStringView gone = QStringView(m_text).mid(position, removed);
        // An edit that changes nothing ends here, before the revision, the signals and the draft
        // timer.
        if (gone == inserted)
            return;
        // Keeps the count by difference while one exists: with 3 line feeds, replacing "a\nb" by
        // "c" leaves 2. It must run before the replace, because `gone` is a view into m_text.
        if (m_lineFeeds >= 0)
            m_lineFeeds += countLineFeeds(inserted) - countLineFeeds(gone);
        m_text.replace(position, removed, inserted.constData(), inserted.size());
    }
    ++m_revision;
    Q_EMIT textEdited(position, removed, inserted.toString());
    textWasChanged();
}

void ComposeState::textWasChanged()
{
    scheduleDraft();
    // A notice about the last send stands until the text is edited.
    setNotice({});
    Q_EMIT textChanged();
}

void ComposeState::scheduleDraft()
{
    // Typing moves the write on: the settings file is rewritten once the text rests.
    if (m_draftTask)
        m_services.clock->cancel(*m_draftTask);
    m_draftTask = m_services.clock->schedule(draftDelayMs, [this] {
        // Forgotten before saving, so that a later flush or edit does not cancel a task that has
        // already run.
        m_draftTask.reset();
        saveDraft();
    });
}

void ComposeState::saveDraft()
{
    settleTyping();
    // A missing key reads as an empty text, so the comparison alone would never store an empty
    // draft the first time. An unchanged draft costs no settings write.
    if (m_defaults.string(draftKey).value_or(QString()) != m_text || !m_defaults.contains(draftKey))
        m_defaults.set(draftKey, m_text);
}

// There is no check for an equal list: each call queues a write and emits historyChanged. The
// writer must exist, so loadHistory assigns m_history directly.
void ComposeState::setHistory(QList<ComposeHistoryEntry> history)
{
    m_history = std::move(history);
    m_writer->write(m_history);
    Q_EMIT historyChanged();
}

void ComposeState::setTab(PaneTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void ComposeState::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
}

void ComposeState::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void ComposeState::setEditor(std::weak_ptr<ComposeEditorLink> editor)
{
    m_editor = std::move(editor);
}

void ComposeState::editorShown()
{
    focusAttempt();
}

QList<std::shared_ptr<TerminalSession>> ComposeState::targets() const
{
    return m_services.tabs->sendTargets(std::nullopt);
}

QString ComposeState::targetText() const
{
    if (m_services.tabs->sendToAllTabs()) {
        // In this mode the text carries the count at the moment of the call; otherwise it is the
        // title of the active window's selected tab.
        const qsizetype n = targets().size();
        return n == 1 ? tr("All 1 connected tab") : tr("All %1 connected tabs").arg(n);
    }
    const auto selected = m_services.tabs->selectedTab(m_services.tabs->activeWindowID());
    return selected ? selected->title() : tr("No tab");
}

// A line of spaces and tabs alone is no comment, and neither is "ls # x", whose first other
// character is "l".
bool ComposeState::isCommentLine(QStringView line)
{
    for (QChar c : line) {
        if (c == u' ' || c == u'\t')
            continue;
        return c == u'#' || c == u'%';
    }
    return false;
}

QStringList ComposeState::linesToSend(const QString& text) const
{
    QString normalized = text;
    // CRLF goes first; the other way round each pair would become two line feeds and add an empty
    // line.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    QStringList lines = normalized.split(u'\n');
    // The ends are trimmed down to one line at the least, so the list is not empty at this point.
    // "\nls\r\n\r\n" splits into "", "ls", "", "" and leaves "ls". Blank lines in the middle stay
    // unless the option below drops them.
    while (lines.size() >= 2 && isBlankLine(lines.last()))
        lines.removeLast();
    while (lines.size() >= 2 && isBlankLine(lines.first()))
        lines.removeFirst();
    // These two filters can remove the last remaining line, so callers may get an empty list.
    if (m_defaults.boolean(settingKeys::composeSkipBlank.name))
        lines.removeIf([](const QString& line) { return isBlankLine(line); });
    if (m_defaults.boolean(settingKeys::composeSkipComments.name))
        lines.removeIf([](const QString& line) { return isCommentLine(line); });
    return lines;
}

int ComposeState::lineCount() const
{
    if (textSize() == 0)
        return 0;
    if (m_lineFeeds < 0) {
        // countLineFeeds reads m_text alone, so the typed run has to be in it first. The result is
        // one more than the line feeds: "a\nb\n" gives 3.
        settleTyping();
        m_lineFeeds = countLineFeeds(m_text);
    }
    return int(m_lineFeeds) + 1;
}

// One tab that is not disconnected is enough. It also changes the notice, so it is a step of a
// send and no mere query.
bool ComposeState::canSend(const QList<std::shared_ptr<TerminalSession>>& tabs)
{
    if (tabs.isEmpty())
        return false;
    const bool live = std::any_of(tabs.begin(), tabs.end(), [](const auto& tab) {
        return tab->status().kind != TerminalSession::Status::Kind::disconnected;
    });
    if (!live) {
        // The tab would drop the text: it stays here and nothing is recorded.
        setNotice(tr("Not sent: “%1” is not connected").arg(tabs.first()->title()));
        return false;
    }
    setNotice({});
    return true;
}

void ComposeState::send()
{
    if (!canSend(targets()))
        return;
    const std::shared_ptr<ComposeEditorLink> editor = m_editor.lock();
    // The attached editor's own text has precedence over the model's copy.
    const QString text = editor ? editor->editorText() : this->text();
    // Blank text bypasses the line filter, the confirmation and the history.
    if (isEmptyToSend(text)) {
        m_services.tabs->sendText(QString(), true, 0, 0, std::nullopt, false);
        clearEditor();
        return;
    }
    const QStringList lines = linesToSend(text);
    // The filters left nothing, for example with comments skipped and a text of comments only: the
    // editor is cleared, and neither a send nor a history entry follows.
    if (lines.isEmpty()) {
        clearEditor();
        return;
    }
    PendingSend pending;
    pending.text = lines.join(u'\n');
    pending.lines = int(lines.size());
    pending.tabs = int(targets().size());
    prepare(std::move(pending));
}

// With fewer than two target tabs there is nothing to confirm. The queue holds sends only while
// m_confirm is set, a rule that deliver and cancelConfirm keep as well.
void ComposeState::prepare(PendingSend pending)
{
    if (pending.tabs < 2) {
        deliver(pending);
    } else if (!m_confirm) {
        m_confirm = std::move(pending);
        Q_EMIT confirmChanged();
    } else {
        // One confirmation at a time; the others wait their turn, oldest first.
        m_queued.push_back(std::move(pending));
    }
}

void ComposeState::cancelConfirm()
{
    if (!m_confirm && m_queued.empty())
        return;
    m_confirm.reset();
    m_queued.clear();
    Q_EMIT confirmChanged();
}

void ComposeState::deliver(const PendingSend& prepared)
{
    // A copy: the caller may pass the very send that `confirm` holds, which is replaced below.
    const PendingSend pending = prepared;
    if (m_delivered.contains(pending.id))
        return;
    // Marked before any signal or send, so a listener that calls deliver again with the same id
    // returns at the check above.
    m_delivered.insert(pending.id);
    // The confirmation is answered before anything is sent, so a second answer finds none.
    if (m_confirm && m_confirm->id == pending.id) {
        m_confirm.reset();
        // The oldest queued send moves up to be confirmed next: with A waiting and B, C queued,
        // delivering A leaves B waiting and C queued.
        if (!m_queued.empty()) {
            m_confirm = m_queued.front();
            m_queued.pop_front();
        }
        Q_EMIT confirmChanged();
    } else {
        std::erase_if(m_queued, [&](const PendingSend& queued) { return queued.id == pending.id; });
    }
    // Negative settings count as no delay.
    const int lineDelay = int(std::max<qint64>(0, m_defaults.integer(settingKeys::composeLineDelay.name)));
    const int charDelay = int(std::max<qint64>(0, m_defaults.integer(settingKeys::charDelayMs.name)));
    m_services.tabs->sendText(pending.text, true, lineDelay, charDelay, std::nullopt, false);
    recordHistory(pending.text);
    // A send from the history did not come from the editor, so whatever is being composed there
    // stays.
    if (!pending.fromHistory)
        clearEditor();
    requestFocus();
}

void ComposeState::recordHistory(const QString& text)
{
    ComposeHistoryEntry entry;
    entry.date = m_services.clock->now();
    entry.text = text;
    // Worked out at delivery, so a send that waited for confirmation records the target as it is
    // now.
    entry.target = targetText();
    // Inserted and trimmed in one assignment: one write.
    QList<ComposeHistoryEntry> history;
    history.reserve(std::min(m_history.size() + 1, historyLimit));
    history.append(std::move(entry));
    // Leaves room for the new entry: a full history of 1000 keeps its newest 999 and drops the
    // oldest.
    history.append(m_history.mid(0, historyLimit - 1));
    setHistory(std::move(history));
}

void ComposeState::sendAgain(const ComposeHistoryEntry& entry)
{
    const auto tabs = targets();
    if (!canSend(tabs))
        return;
    // The stored text goes through the filters again, so the skip options in force now apply and
    // may differ from those of the first send.
    const QStringList lines = linesToSend(entry.text);
    PendingSend pending;
    pending.text = lines.join(u'\n');
    pending.lines = int(lines.size());
    pending.tabs = int(tabs.size());
    pending.fromHistory = true;
    prepare(std::move(pending));
}

void ComposeState::load(const ComposeHistoryEntry& entry, bool append)
{
    QString text = entry.text;
    const QString current = this->text();
    // A line break is added only where the current text does not end in one: "ls" and "pwd" give
    // "ls\npwd", and so do "ls\n" and "pwd". With no current text, appending is the same as
    // replacing.
    if (append && !current.isEmpty())
        text = current + (current.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + entry.text;
    replaceText(text);
    setTab(PaneTab::compose);
    requestFocus();
}

void ComposeState::replaceText(const QString& text)
{
    // Through the editor, so that Undo brings the old text back; the editor's change reaches `text`.
    if (const auto editor = m_editor.lock())
        editor->replaceAllText(text);
    // If the editor's change has already reached the model, the texts are equal and this does
    // nothing. It does the work when there is no editor, and also when the editor refused.
    setText(text);
}

void ComposeState::clearEditor()
{
    if (const auto editor = m_editor.lock()) {
        // Unlike replaceText, a refusal here leaves the model's text as it is, so both still hold
        // the same text.
        if (editor->replaceAllText(QString()))
            setText(QString());
        return;
    }
    setText(QString());
}

void ComposeState::requestFocus()
{
    // The flag outlives the timers: if every attempt fails it stays set, and editorShown tries
    // again. After a success the remaining timers find it cleared and do nothing.
    m_pendingFocus = true;
    for (quint64 task : std::as_const(m_focusTasks))
        m_services.clock->cancel(task);
    m_focusTasks.clear();
    for (qint64 ms : focusAttemptsMs)
        m_focusTasks.append(m_services.clock->schedule(ms, [this] { focusAttempt(); }));
}

void ComposeState::openComposeWindow()
{
    const QString mode = m_defaults.string(settingKeys::composeMode.name).value_or(QString());
    if (mode == QLatin1String("floating")) {
        if (m_services.sheets)
            m_services.sheets->openWindow(QStringLiteral("compose"));
    } else if (mode != QLatin1String("docked")) {
        setExpanded(true);
    }
    requestFocus();
}

void ComposeState::focusAttempt()
{
    if (!m_pendingFocus)
        return;
    if (const auto editor = m_editor.lock(); editor && editor->takeFocus())
        m_pendingFocus = false;
}

void ComposeState::flush()
{
    // The draft is saved only if its timer is still running; otherwise the last edit has been
    // stored already. Then the calling thread blocks until the writer is idle.
    if (m_draftTask) {
        m_services.clock->cancel(*m_draftTask);
        m_draftTask.reset();
        saveDraft();
    }
    m_writer->wait();
}

QList<ComposeState::Issue> ComposeState::issues() const
{
    return CharacterChecks::issues(text());
}

void ComposeState::fixAll()
{
    replaceText(CharacterChecks::fixed(text()));
}
