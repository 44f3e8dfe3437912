#pragma once
// One open tab: the saved session it was opened for, its connection state, the terminal screen it
// owns and the byte transport under it, its auto-login, logs and wait clock.
//
// Thread: main thread only. The transport's callbacks, timers and delayed sends all run there.
//
// Ownership: the application model's tab list holds tabs by shared_ptr; views, runners and the
// transport's callbacks refer to a tab weakly (or through its QObject lifetime) and do nothing once
// it is gone. A tab owns its screen, transport, wait clock, logs and, for file-transfer and web
// tabs, the model that the file browser or the web page attaches to it.
//
// Failures: nothing is returned to callers. A connection that fails or ends becomes the status
// `disconnected` with the transport's text, and a yellow notice line in the terminal.
#include "core/model/CommandStep.h"
#include "core/model/Session.h"
#include "core/session/SSHArguments.h"
#include "core/session/SendQueue.h"
#include "core/session/TabAutoLogin.h"
#include "core/session/TabLogs.h"
#include "core/session/TabSteps.h"
#include "core/session/Transport.h"
#include "core/waitclock/TypedLine.h"

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QUuid>

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Defaults;
class Notifications;
class QTimer;
class ScreenBacklog;
class TerminalScreen;
struct TerminalHighlight;
class TerminalSession;
class TerminalTyping;
struct Theme;
class ThemeStore;
class WaitClock;
class WaitHistoryStore;
class WaitScheduler;
struct WaitRecord;

// The model behind a file-transfer (SFTP, FTP) tab. The file browser makes one for the tab's session
// and attaches it with `TerminalSession::setFileBrowser`; the tab only asks it to connect and to end
// its client's connection.
class TabFileBrowser
{
public:
    virtual ~TabFileBrowser();
    virtual void connect() = 0;
    virtual void disconnectClient() = 0;
};

// The model behind a web tab, made with the tab by `TabServices::makeWebPage`. The tab asks it to
// load its start address (connect) and to stop (disconnect); it sets the tab's status itself.
class TabWebPage
{
public:
    virtual ~TabWebPage();
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
};

class TerminalSession;

// What a connect opens: the dimmed line announcing it and the transport (none for protocols
// that have no terminal transport).
struct TabConnectPlan
{
    std::optional<QString> banner;
    TransportPtr transport;
    // The status turns connected right after start (SSH, local shell, demo); the others wait
    // for their first bytes.
    bool connectedAtOnce = false;
};

// What a tab uses from the rest of the program; tests replace parts of it.
struct TabServices
{
    // The settings; required.
    Defaults* defaults = nullptr;
    // Looks up the session's saved password and answers on the main thread while `context`
    // lives; no saved password when empty.
    std::function<void(const QUuid& sessionID, QObject* context,
                       std::function<void(std::optional<QString>)> done)>
        passwordLookup;
    // Looks up the text of a hidden logon step, kept in the keyring beside the password, and
    // answers on the main thread while `context` lives; no text when empty.
    std::function<void(const QUuid& sessionID, const QUuid& stepID, QObject* context,
                       std::function<void(std::optional<QString>)> done)>
        stepLookup;
    // Chooses the transport; `connectPlan` when empty.
    std::function<TabConnectPlan(const Session&)> planner;
    // The installed client's algorithms, for SSH sessions that choose theirs; the client's own
    // defaults when empty.
    SSHAlgorithmSource algorithms;
    // Plays a named sound ("Glass" when a wait finishes out of sight); a bundled sound when empty.
    std::function<void(const QString& name)> playSound;
    // Where the wait clock records its waits; when null, a history of the tab's own, kept in
    // memory while the tab lives.
    WaitHistoryStore* waitHistory = nullptr;
    // The saved colour schemes, followed as they change; the built-in ones only when null.
    ThemeStore* themes = nullptr;
    // Posts the notice of a wait that finished out of sight; none is posted when null.
    Notifications* notifications = nullptr;
    // Makes the model of an SFTP or FTP tab, given the tab being built; such tabs have none (and
    // connect to nothing) when empty.
    std::function<std::unique_ptr<TabFileBrowser>(TerminalSession&)> makeFileBrowser;
    // Makes the page model of a web tab, during the tab's construction (the tab is not fully
    // built yet: the model may keep it, not call it); a web tab has no page when empty.
    std::function<std::unique_ptr<TabWebPage>(TerminalSession& tab)> makeWebPage;
    // Told of the user's typing (not of escape sequences); nobody is told when null.
    QPointer<TerminalTyping> typing;
    // The clock of the tab's wait clock, steps, delayed sends, auto-login's window and logs; a
    // system clock of the tab's own when null.
    std::shared_ptr<WaitScheduler> clock;
};

class TerminalSession
    : public QObject
    , public std::enable_shared_from_this<TerminalSession>
{
    Q_OBJECT
public:
    struct Status
    {
        enum class Kind {
            disconnected,
            connecting,
            connected
        };
        Kind kind = Kind::connecting;
        // Why the connection ended (disconnected only).
        QString message;

        bool operator==(const Status&) const = default;
        static Status disconnected(const QString& message) { return {Kind::disconnected, message}; }
        static Status connecting() { return {Kind::connecting, {}}; }
        static Status connected() { return {Kind::connected, {}}; }
    };

    using ConnectPlan = TabConnectPlan;
    using Services = TabServices;

    static constexpr int rawTailLimit = 2000;
    // ASCII bytes that hold the tail's characters whole: a byte each, CR LF two.
    static constexpr qsizetype rawTailBytes = 2 * qsizetype(rawTailLimit) + 2;
    // One frame: the host's title changes reach `remoteTitle` at most this often.
    static constexpr int titleFrameMs = 16;

    explicit TerminalSession(const Session& session, Services services, QObject* parent = nullptr);
    ~TerminalSession() override;
    static std::shared_ptr<TerminalSession> create(const Session& session, Services services);

    // The transport and the announcement for a session (first match: the host "demo", then by
    // protocol). The demo switch runs on `clock` (a system clock of its own when null).
    static ConnectPlan connectPlan(const Session& session, const SSHAlgorithmSource& algorithms,
                                   std::shared_ptr<WaitScheduler> clock = {});
    // The local shell: SHELL, else the account's login shell, else /bin/sh.
    static QString localShell();

    // --- State
    QUuid id() const { return m_id; }
    const Session& session() const { return m_session; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    std::optional<QString> customTitle() const { return m_customTitle; }
    void setCustomTitle(const std::optional<QString>& title);
    Status status() const { return m_status; }
    QString remoteTitle() const { return m_remoteTitle; }
    std::optional<QDateTime> lastCopied() const { return m_lastCopied; }
    void noteCopied();
    QUuid windowID() const { return m_windowID; }
    void setWindowID(const QUuid& id);
    bool isFileTransfer() const;
    bool isWeb() const { return m_session.proto == ConnProtocol::web; }
    // Neither a file-transfer nor a web tab: the tab that logs, sends text and shows a terminal.
    bool isTerminalTab() const { return !m_files && !m_web && !isFileTransfer() && !isWeb(); }
    TabFileBrowser* fileBrowser() const { return m_files.get(); }
    void setFileBrowser(std::unique_ptr<TabFileBrowser> files);
    TabWebPage* webPage() const { return m_web.get(); }
    void setWebPage(std::unique_ptr<TabWebPage> web);

    // Up to date: output held back while no view showed it is parsed first.
    TerminalScreen& screen() const;
    // Whether a view shows the screen now. While none does, plain text waits, and text that
    // later output pushes out of the scrollback before anyone looks is never parsed
    // (ScreenBacklog). Off until a view says otherwise.
    void setScreenWatched(bool watched);
    WaitClock& waitClock() const { return *m_waitClock; }
    // The clock of the tab's timers.
    const std::shared_ptr<WaitScheduler>& clock() const { return m_clock; }
    // The saved colour schemes the tab follows; null when it has the built-in ones only.
    ThemeStore* themeStore() const { return m_services.themes; }
    Transport* transport() const { return m_transport.get(); }
    // The last 2000 characters of decoded output, escape sequences included.
    QString rawTail() const;

    // The parts a tab is made of.
    TabLogs& logs() const { return *m_logs; }
    TabSteps& steps() const { return *m_steps; }
    TabAutoLogin& autoLogin() const { return *m_autoLogin; }
    SendQueue& sendQueue() const { return *m_sendQueue; }

    // The terminal font of the tab's session (needs a QGuiApplication).
    QFont font() const;

    // --- Connection
    void connect();
    void disconnect();
    // The connection ended: the tab turns disconnected with `message` and says so in the terminal.
    void transportClosed(const QString& message);

    // --- Settings
    // The edited saved session; the connection is not touched. A tab opened under another protocol
    // than the session's keeps its protocol and name.
    void applySession(const Session& session);
    void setFont(const std::optional<QString>& name, const std::optional<double>& size);
    // The session's colour scheme again, after the scheme itself changed.
    void reapplyTheme();
    // The session's colour scheme among the built-in and the saved ones.
    Theme theme() const;
    // Asks the view to take the keyboard focus (the view retries until it is in a window).
    void focusTerminal(int attempt = 0);

    // The primary buffer's text, trailing blank lines dropped, ending in one "\n".
    QString outputText() const;

    // --- Output path
    void receive(const QByteArray& bytes);
    QString waitClockLastLine() const;
    // Observers of every decoded output chunk, under keys of their own.
    void addOutputTap(const QUuid& key, std::function<void(const QString&)> tap);
    void removeOutputTap(const QUuid& key);

    // --- Input side
    void sendUserInput(const QByteArray& bytes);
    void waitFinished(const WaitRecord& record);
    void sendText(const QString& text, bool pressEnter, int lineDelayMs, int charDelayMs);
    // The view answers whether the user is looking at this tab (a finished wait is then not
    // announced); false when no view says.
    std::function<bool()> isUserLooking;

    // A dimmed notice line in the terminal (never sent to the host).
    void writeNotice(const QString& text);
    // The status of a tab whose model (file browser, web page) drives it.
    void setStatus(const Status& status);

Q_SIGNALS:
    void statusChanged();
    void titleChanged();
    void sessionChanged();
    void remoteTitleChanged();
    void lastCopiedChanged();
    void windowChanged();
    // Font or colour scheme changed; the view re-reads both.
    void changed();
    void focusRequested(int attempt);
    // Typing went to a connection (holiday decorations listen, rate-limited).
    void typed();

private:
    void applyScrollback();
    QDateTime now() const;
    void sendToTransport(const QString& text);
    // One chunk of output to the screen, keyword colours laid over it.
    // True where the keyword colours found the bytes ASCII without ESC (false says nothing).
    bool feedScreen(const QByteArray& bytes);
    // The read decoded onto the raw tail, handed to the log and to whoever listens.
    void decodeOutput(const QByteArray& bytes, bool ascii, bool listened);
    void keepAsciiTail(const QByteArray& bytes);
    void decodeRawTail() const;
    void trimRawTail() const;
    // The tab's own notice, written into the screen after any output held back.
    void feedNotice(const QByteArray& bytes);
    void sendIfConnected(const QByteArray& bytes);
    void startWaitClock(const QString& command);
    // Input now answers a password question: the far end has echo off, or the cursor's line asks
    // for a password.
    bool inputIsSecret() const;
    void playSound(const QString& name);
    Services m_services;
    Defaults& m_defaults;
    std::shared_ptr<WaitScheduler> m_clock;
    QUuid m_id = QUuid::createUuid();
    Session m_session;
    QString m_title;
    std::optional<QString> m_customTitle;
    Status m_status = Status::connecting();
    QString m_remoteTitle;
    std::optional<QDateTime> m_lastCopied;
    QUuid m_windowID;
    TerminalScreen* m_screen = nullptr;
    std::unique_ptr<ScreenBacklog> m_backlog;
    std::vector<TerminalHighlight> m_highlights; // room reused from chunk to chunk
    bool m_screenWatched = false;
    WaitClock* m_waitClock = nullptr;
    // What the user typed on the current line, for the wait clock's command.
    TypedLine m_typedLine;
    std::unique_ptr<TabFileBrowser> m_files;
    std::unique_ptr<TabWebPage> m_web;
    TransportPtr m_transport;
    // Decoded output, at least its last `rawTailLimit` characters. ASCII read after it that
    // nobody needed as text waits in m_asciiTail until someone asks; once more has come than the
    // ring holds, its bytes replace m_rawTail. The ring is small and written in place, so that
    // it stays in the cache: the whole output passes through it.
    static constexpr uint64_t asciiTailRing = 4096; // a power of two, at least rawTailBytes
    static_assert(asciiTailRing >= uint64_t(rawTailBytes) && std::has_single_bit(asciiTailRing));
    mutable QString m_rawTail;
    mutable std::array<char, asciiTailRing> m_asciiTail;
    mutable uint64_t m_asciiTailEnd = 0; // bytes ever written to the ring
    mutable uint64_t m_asciiTailFrom = 0; // m_asciiTailEnd when m_rawTail last took them
    QStringDecoder m_outputDecoder {QStringDecoder::Utf8};
    // The decoder has read past a first byte and its last byte was ASCII: it holds no part of a
    // character and no longer looks for a byte order mark, so ASCII output needs no decoding.
    bool m_decoderAtBoundary = false;
    QHash<QUuid, std::function<void(const QString&)>> m_outputTaps;
    QObject* m_finishSound = nullptr;
    TabLogs* m_logs = nullptr;
    TabSteps* m_steps = nullptr;
    std::unique_ptr<TabAutoLogin> m_autoLogin;
    std::unique_ptr<SendQueue> m_sendQueue;

    QTimer* m_titleTimer = nullptr;
};
