#pragma once

#include "core/compose/CharacterChecks.h"
#include "core/compose/ComposeHistoryEntry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>

class Defaults;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;
class WaitScheduler;

// The editor that shows the Compose text, as the model sees it. Implemented by the editor widget;
// the model holds it weakly and works on its own text while there is none.
class ComposeEditorLink
{
public:
    virtual ~ComposeEditorLink() = default;
    virtual QString editorText() const = 0;
    // Replaces the whole text as one undoable edit; false when the editor refuses the change.
    virtual bool replaceAllText(const QString& text) = 0;
    // Takes the keyboard focus (its window brought forward); false while it cannot (not in a window).
    virtual bool takeFocus() = 0;
};

// The one Compose model: the text (kept as a draft across launches), the history of sent blocks,
// the pane's tab and open state, a send that waits for confirmation, and the send pipeline from
// the editor's text through the line filter to the tabs.
//
// Main thread only; one per process, built by the application object with its services. The draft
// goes to the settings a second after the last change (a settings write rewrites the whole file),
// the history to "compose-history.json" on a writer thread of this model, the newest list replacing
// one still waiting; `flush` (at quit, and in the destructor) writes both at once and waits. A
// history file that cannot be read is moved aside (one notice) and the history starts empty.
class ComposeState : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* historyFileName = "compose-history.json";
    static constexpr qsizetype historyLimit = 1000;
    static constexpr qint64 draftDelayMs = 1000;
    // When the focus requests try again, in milliseconds from the request.
    static constexpr qint64 focusAttemptsMs[] = {0, 50, 150, 300};

    enum class PaneTab {
        compose,
        history
    };

    struct PendingSend
    {
        QUuid id = QUuid::createUuid();
        QString text;
        int lines = 0;
        int tabs = 0;
        bool fromHistory = false;
        bool operator==(const PendingSend&) const = default;
    };

    struct Services
    {
        // The settings (the draft, the options); required.
        Defaults* defaults = nullptr;
        // The data folder that holds the history file.
        QString dataFolder;
        // Time and timers (the draft's delay, the focus attempts).
        std::shared_ptr<WaitScheduler> clock;
        TabsAndWindows* tabs = nullptr;
        // Where notices about the history file go; none when null.
        SheetRequests* sheets = nullptr;
    };

    explicit ComposeState(Services services, QObject* parent = nullptr);
    ~ComposeState() override;

    // The clock Compose runs on; what hands it text after a delay runs on it too.
    WaitScheduler& clock() const { return *m_services.clock; }

    QString text() const;
    qsizetype textSize() const { return m_text.size() + m_typed.size(); }
    void setText(const QString& text);
    // An edit made in an editor: `removed` characters at `position` replaced by `inserted`. The
    // text changes in place, so a key in a large text neither copies nor compares it; the other
    // editors follow the same edit (`textEdited`, then `textChanged`).
    void editText(qsizetype position, qsizetype removed, QStringView inserted);
    // Counts the text's changes: an editor that saw every one since holds the same text.
    quint64 revision() const { return m_revision; }
    const QList<ComposeHistoryEntry>& history() const { return m_history; }
    void setHistory(QList<ComposeHistoryEntry> history);
    PaneTab tab() const { return m_tab; }
    void setTab(PaneTab tab);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    const std::optional<PendingSend>& confirm() const { return m_confirm; }
    // The confirmation was declined: the waiting send and every send queued behind it are dropped.
    void cancelConfirm();
    // Why the latest send went nowhere; empty after a send that went out.
    QString notice() const { return m_notice; }

    // Stores the text as the draft now (edits store it a moment after the last one).
    void saveDraft();

    void setEditor(std::weak_ptr<ComposeEditorLink> editor);
    std::shared_ptr<ComposeEditorLink> editor() const { return m_editor.lock(); }
    bool pendingFocus() const { return m_pendingFocus; }
    // An editor that just entered a window takes a focus still asked for.
    void editorShown();

    // --- The pipeline
    QList<std::shared_ptr<TerminalSession>> targets() const;
    QString targetText() const;
    QStringList linesToSend(const QString& text) const;
    // A line whose first character after spaces and tabs is "#" or "%".
    static bool isCommentLine(QStringView line);
    int lineCount() const;
    void send();
    // Carries out a prepared send once; a send already delivered is not sent again.
    void deliver(const PendingSend& pending);
    void recordHistory(const QString& text);
    void sendAgain(const ComposeHistoryEntry& entry);
    void load(const ComposeHistoryEntry& entry, bool append);
    void clearEditor();
    void requestFocus();
    // Open Compose: the docked form is already open; the floating form opens (or raises) its window
    // "compose"; otherwise the collapsible form opens. Then the editor takes the focus.
    void openComposeWindow();
    // Writes a draft and a history still waiting, and waits for the history's writer.
    void flush();

    // --- Character checks
    using Issue = CharacterChecks::Issue;
    QList<Issue> issues() const;
    // Every covered character replaced, through the editor as one undoable edit when it takes it.
    void fixAll();

    QString historyPath() const;

Q_SIGNALS:
    // Comes before `textChanged` when the change was one edit.
    void textEdited(qsizetype position, qsizetype removed, const QString& inserted);
    void textChanged();
    void historyChanged();
    void tabChanged();
    void expandedChanged();
    void confirmChanged();
    void noticeChanged();

private:
    class HistoryWriter;

    void loadHistory();
    void scheduleDraft();
    // Sends, asks for confirmation or queues the prepared send; false when no target can take it.
    void prepare(PendingSend pending);
    void setNotice(const QString& notice);
    void textWasChanged();
    // Puts the characters typed one after the other into the text.
    void settleTyping() const;
    // Some target is connected or connecting; otherwise says why nothing goes out.
    bool canSend(const QList<std::shared_ptr<TerminalSession>>& tabs);
    // Replaces the text through the editor (one undoable edit), else sets it.
    void replaceText(const QString& text);
    void focusAttempt();

    Services m_services;
    Defaults& m_defaults;
    mutable QString m_text;
    // Characters typed one after the other at `m_typedAt`, not yet in `m_text`: each key would
    // otherwise move the text's whole tail. They go in when the text is next read.
    mutable QString m_typed;
    mutable qsizetype m_typedAt = -1;
    quint64 m_revision = 0;
    // Line feeds in the text, counted once and then kept up to date edit by edit: the pane and the
    // collapsed bar both show the line count after every key. Negative until counted.
    mutable qsizetype m_lineFeeds = -1;
    QList<ComposeHistoryEntry> m_history;
    PaneTab m_tab = PaneTab::compose;
    bool m_expanded = false;
    std::optional<PendingSend> m_confirm;
    // Prepared sends behind the one waiting for confirmation, oldest first.
    std::deque<PendingSend> m_queued;
    QSet<QUuid> m_delivered;
    QString m_notice;
    std::weak_ptr<ComposeEditorLink> m_editor;
    bool m_pendingFocus = false;
    std::optional<quint64> m_draftTask;
    QList<quint64> m_focusTasks;
    std::unique_ptr<HistoryWriter> m_writer;
};
