#include "core/session/TerminalSession.h"

#include "core/commands/OutputText.h"
#include "core/model/CommandItem.h"
#include "core/model/HostAddress.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/model/WindowIDs.h"
#include "core/platform/CpuFeatures.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/platform/SoundEffects.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/DemoTransport.h"
#include "core/session/PTYTransport.h"
#include "core/session/SSHArguments.h"
#include "core/session/ScriptRunner.h"
#include "core/session/SerialTransport.h"
#include "core/session/SessionLog.h"
#include "core/session/TCPTransport.h"
#include "core/session/TerminalTyping.h"
#include "core/terminal/ScreenBacklog.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"
#include "core/themes/TerminalFont.h"
#include "core/themes/Theme.h"
#include "core/themes/ThemeStore.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

TabFileBrowser::~TabFileBrowser() = default;
TabWebPage::~TabWebPage() = default;

namespace {

#if defined(__x86_64__)
// At least 32 bytes, 32 a load and the last load overlapping the one before: no byte-by-byte end,
// whose branches a read of any length would pay for.
[[gnu::target("avx2")]] bool isAsciiAvx2(const char* p, qsizetype size)
{
    const auto* v = reinterpret_cast<const __m256i_u*>(p);
    __m256i any = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(p + size - 32));
    qsizetype i = 0;
    for (; i + 4 <= size / 32; i += 4)
        any = _mm256_or_si256(
            any,
            _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v + i), _mm256_loadu_si256(v + i + 1)),
                            _mm256_or_si256(_mm256_loadu_si256(v + i + 2), _mm256_loadu_si256(v + i + 3))));
    for (; i < size / 32; ++i)
        any = _mm256_or_si256(any, _mm256_loadu_si256(v + i));
    return _mm256_movemask_epi8(any) == 0;
}

const bool hasAvx2 = cpuHasAvx2();
#endif

bool isAscii(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const qsizetype size = bytes.size();
#if defined(__x86_64__)
    if (size >= 32 && hasAvx2)
        return isAsciiAvx2(p, size);
#endif
    const auto word = [p](qsizetype i) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        return w;
    };
    if (size >= 8) {
        // Eight bytes a word, the last word overlapping the one before.
        uint64_t any = word(size - 8);
        for (qsizetype i = 0; i + 8 <= size; i += 8)
            any |= word(i);
        return (any & 0x8080808080808080u) == 0;
    }
    uint8_t any = 0;
    for (const char c : bytes)
        any |= uint8_t(c);
    return any < 0x80;
}

int scrollbackLines(const Session& session)
{
    return session.scrollback >= 101 ? session.scrollback : 100;
}

Defaults& requiredDefaults(const TabServices& services)
{
    if (!services.defaults)
        qFatal("A tab is built without its settings");
    return *services.defaults;
}

} // namespace

TerminalSession::TerminalSession(const Session& session, Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_defaults(requiredDefaults(m_services))
    , m_clock(m_services.clock ? m_services.clock : std::make_shared<SystemWaitScheduler>())
    , m_session(session)
    , m_title(session.name)
    , m_windowID(mainWindowID)
{
    m_logs = new TabLogs(*this, m_defaults, m_services);
    m_steps = new TabSteps(*this);
    m_autoLogin = std::make_unique<TabAutoLogin>(*this, m_services,
                                                 [this](const QString& text) { sendToTransport(text); });
    m_sendQueue
        = std::make_unique<SendQueue>(*m_clock, [this](const QByteArray& bytes) { sendIfConnected(bytes); });
    m_screen = new TerminalScreen(80, 24, this);
    m_screen->setScrollbackLimit(scrollbackLines(m_session));
    m_screen->setOptionAsMeta(m_session.optionAsMeta);
    m_backlog = std::make_unique<ScreenBacklog>(
        *m_screen, [this](const QByteArray& bytes, std::span<const uint16_t> chunkEnds) {
            const bool ascii = keywordHighlights(bytes, chunkEnds, m_defaults, m_highlights);
            m_screen->feedHighlighted(bytes, m_highlights, ascii);
        });
    Theme::applyToTerminalView(theme(), *m_screen);

    // Answers the screen owes the host (cursor reports, device attributes) go to the connection.
    QObject::connect(m_screen, &TerminalScreen::hostReply, this, [this](const QByteArray& bytes) {
        if (m_transport)
            m_transport->send(bytes);
    });
    QObject::connect(m_screen, &TerminalScreen::sizeChanged, this, [this](int columns, int rows) {
        if (m_transport)
            m_transport->resize(columns, rows);
    });
    // The host's title is applied at most once per frame, however often it is set.
    m_titleTimer = new QTimer(this);
    m_titleTimer->setSingleShot(true);
    m_titleTimer->setInterval(titleFrameMs);
    QObject::connect(m_titleTimer, &QTimer::timeout, this, [this] {
        if (m_remoteTitle == m_screen->title())
            return;
        m_remoteTitle = m_screen->title();
        Q_EMIT remoteTitleChanged();
    });
    QObject::connect(m_screen, &TerminalScreen::titleChanged, this, [this] {
        if (!m_titleTimer->isActive())
            m_titleTimer->start();
    });

    // The tab's own settings and history: a tab built on other settings times its waits by them.
    WaitHistoryStore* history = m_services.waitHistory;
    if (!history)
        history = new WaitHistoryStore(this);
    m_waitClock = new WaitClock(m_defaults, *history, m_clock, this);
    m_waitClock->setSessionID(m_session.id);
    m_waitClock->onFinish = [this](const WaitRecord& record) { waitFinished(record); };

    if (m_services.themes)
        QObject::connect(m_services.themes, &ThemeStore::themesChanged, this, &TerminalSession::reapplyTheme);

    // A file-transfer tab has its model before anyone asks it to connect.
    if (isFileTransfer() && m_services.makeFileBrowser)
        m_files = m_services.makeFileBrowser(*this);
    if (isWeb() && m_services.makeWebPage)
        m_web = m_services.makeWebPage(*this);
}

TerminalSession::~TerminalSession()
{
    // The page model goes first, while the tab it reports to is still whole.
    m_web.reset();
    // Ending the tab ends its connection without any report back into a half-destroyed tab.
    if (m_transport) {
        m_transport->onData = {};
        m_transport->onClose = {};
        m_transport->close();
        m_transport.reset();
    }
}

std::shared_ptr<TerminalSession> TerminalSession::create(const Session& session, Services services)
{
    return std::make_shared<TerminalSession>(session, std::move(services));
}

QString TerminalSession::localShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty())
        return shell;
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_shell && *account->pw_shell)
        return QString::fromLocal8Bit(account->pw_shell);
    return QStringLiteral("/bin/sh");
}

TerminalSession::ConnectPlan TerminalSession::connectPlan(const Session& session,
                                                          const SSHAlgorithmSource& algorithms,
                                                          std::shared_ptr<WaitScheduler> clock)
{
    ConnectPlan plan;
    const auto dimmedConnecting = [&](const QString& kind) {
        return QStringLiteral("Connecting to %1:%2 (%3)…").arg(session.host).arg(session.port).arg(kind);
    };
    if (session.host.compare(QLatin1String("demo"), Qt::CaseInsensitive) == 0) {
        plan.banner = QStringLiteral("Connected to the demo switch");
        plan.transport = makeTransport<DemoTransport>(std::move(clock));
        plan.connectedAtOnce = true;
        return plan;
    }
    switch (session.proto) {
    case ConnProtocol::ssh:
        plan.banner = QStringLiteral("Connecting: ") + sshCommandText(session, algorithms);
        plan.transport
            = makeTransport<PTYTransport>(QStringLiteral("/usr/bin/ssh"), sshArguments(session, algorithms));
        plan.connectedAtOnce = true;
        break;
    case ConnProtocol::telnet:
        plan.banner = dimmedConnecting(displayName(ConnProtocol::telnet));
        plan.transport = makeTransport<TCPTransport>(connectionHost(session.host), session.port, true,
                                                     session.connectTimeout);
        break;
    case ConnProtocol::raw:
        plan.banner = dimmedConnecting(displayName(ConnProtocol::raw));
        plan.transport = makeTransport<TCPTransport>(connectionHost(session.host), session.port, false,
                                                     session.connectTimeout);
        break;
    case ConnProtocol::serial:
        plan.transport = makeTransport<SerialTransport>(session.serial);
        break;
    case ConnProtocol::local: {
        const QString shell = localShell();
        plan.transport = makeTransport<PTYTransport>(shell, QStringList {},
                                                     QStringLiteral("-") + QFileInfo(shell).fileName());
        plan.connectedAtOnce = true;
        break;
    }
    default:
        break;
    }
    return plan;
}

// ---- State --------------------------------------------------------------------------------

void TerminalSession::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void TerminalSession::setCustomTitle(const std::optional<QString>& title)
{
    m_customTitle = title;
    setTitle(title.value_or(m_session.name));
}

void TerminalSession::noteCopied()
{
    m_lastCopied = now();
    Q_EMIT lastCopiedChanged();
}

void TerminalSession::setWindowID(const QUuid& id)
{
    if (m_windowID == id)
        return;
    m_windowID = id;
    Q_EMIT windowChanged();
}

bool TerminalSession::isFileTransfer() const
{
    return m_session.proto == ConnProtocol::sftp || m_session.proto == ConnProtocol::ftp;
}

void TerminalSession::setFileBrowser(std::unique_ptr<TabFileBrowser> files)
{
    m_files = std::move(files);
}

void TerminalSession::setWebPage(std::unique_ptr<TabWebPage> web)
{
    m_web = std::move(web);
}

QFont TerminalSession::font() const
{
    return terminalFont(m_session.fontName, m_session.fontSize, m_defaults);
}

void TerminalSession::setStatus(const Status& status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

QDateTime TerminalSession::now() const
{
    return m_clock->now();
}

void TerminalSession::writeNotice(const QString& text)
{
    feedNotice(SessionLog::noticeLine(text));
}

void TerminalSession::feedNotice(const QByteArray& bytes)
{
    // Behind held output it waits too: a tab closed after a flood never parses either.
    if (m_screenWatched || !m_backlog->holdNotice(bytes))
        screen().feed(bytes);
}

// ---- Connection ---------------------------------------------------------------------------

void TerminalSession::connect()
{
    // File-transfer and web tabs are driven by their own models; a tab whose model is not attached
    // yet has nothing to connect.
    if (isFileTransfer() || m_files) {
        if (m_files)
            m_files->connect();
        return;
    }
    if (isWeb() || m_web) {
        if (m_web)
            m_web->reload();
        return;
    }

    if (m_transport) {
        // Replaced without a closing notice and without touching the status.
        TransportPtr old = std::move(m_transport);
        old->onClose = {};
        old->onData = {};
        old->close();
    }

    m_typedLine.clear();
    // A new connection does not finish a character the last one cut off.
    m_outputDecoder.resetState();
    m_decoderAtBoundary = false;
    const QDateTime connectedAt = now();
    m_logs->newConnection(connectedAt);
    m_autoLogin->restart(connectedAt);

    ConnectPlan plan = m_services.planner ? m_services.planner(m_session)
                                          : connectPlan(m_session, m_services.algorithms, m_clock);
    if (plan.banner)
        writeNotice(*plan.banner);
    if (!plan.transport)
        return;

    Transport* current = plan.transport.get();
    // Reports of a transport that is no longer the current one are late and ignored.
    plan.transport->onData = [this, current](const QByteArray& bytes) {
        if (m_transport.get() == current)
            receive(bytes);
    };
    plan.transport->onClose = [this, current](const QString& message) {
        if (m_transport.get() == current)
            transportClosed(message);
    };
    m_transport = std::move(plan.transport);
    setStatus(Status::connecting());

    if (!m_logs->isLogging() && shouldAutoLog(m_session, m_defaults))
        m_logs->startLogging();

    m_transport->start(screen().columns(), screen().rows());
    // A transport that failed inside start is gone already: it must not turn the tab connected.
    if (plan.connectedAtOnce && m_transport.get() == current)
        setStatus(Status::connected());
}

void TerminalSession::disconnect()
{
    if (m_files) {
        m_files->disconnectClient();
        return;
    }
    if (m_web) {
        m_web->stopLoading();
        setStatus(Status::disconnected(QStringLiteral("Disconnected")));
        return;
    }
    if (m_transport)
        m_transport->close();
}

void TerminalSession::transportClosed(const QString& message)
{
    m_transport.reset();
    setStatus(Status::disconnected(message));
    m_waitClock->cancel();
    feedNotice(QByteArray("\r\n\x1b[0;33m[") + message.toUtf8()
               + QStringLiteral(" — press Enter to reconnect]").toUtf8() + QByteArray("\x1b[0m\r\n"));
}

// ---- Settings -----------------------------------------------------------------------------

void TerminalSession::applyScrollback()
{
    screen().setScrollbackLimit(scrollbackLines(m_session));
}

void TerminalSession::applySession(const Session& session)
{
    // A tab's kind is fixed when it is made: a file tab opened on an SSH session ("Open SFTP", same
    // id) stays a file tab under its own name when that session is saved.
    const ConnProtocol proto = m_session.proto;
    const QString name = m_session.name;
    m_session = session;
    if (session.proto != proto) {
        m_session.proto = proto;
        m_session.name = name;
    }
    Q_EMIT sessionChanged();
    setTitle(m_customTitle.value_or(m_session.name));
    screen().setOptionAsMeta(m_session.optionAsMeta);
    applyScrollback();
    Theme::applyToTerminalView(theme(), *m_screen);
    m_waitClock->setSessionID(m_session.id);
    Q_EMIT changed();
}

void TerminalSession::setFont(const std::optional<QString>& name, const std::optional<double>& size)
{
    if (name)
        m_session.fontName = *name;
    if (size)
        m_session.fontSize = std::clamp(*size, Session::minFontSize, Session::maxFontSize);
    Q_EMIT sessionChanged();
    Q_EMIT changed();
}

Theme TerminalSession::theme() const
{
    return Theme::named(m_session.themeName,
                        m_services.themes ? m_services.themes->custom() : QList<Theme>());
}

void TerminalSession::reapplyTheme()
{
    Theme::applyToTerminalView(theme(), *m_screen);
    Q_EMIT changed();
}

void TerminalSession::focusTerminal(int attempt)
{
    Q_EMIT focusRequested(attempt);
}

QString TerminalSession::outputText() const
{
    // Trailing blank lines are cut in place: the text can be tens of megabytes.
    QString text = screen().primaryString();
    qsizetype end = text.size();
    qsizetype kept = 0;
    for (qsizetype at = end; at > 0; --at) {
        const QChar c = text[at - 1];
        if (c != QLatin1Char('\n') && c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            kept = at;
            break;
        }
    }
    // Keep the last line's own trailing blanks: only whole blank lines go.
    if (kept > 0) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), kept);
        end = lineEnd < 0 ? text.size() : lineEnd;
    } else {
        end = 0;
    }
    text.truncate(end);
    text += QLatin1Char('\n');
    return text;
}

// ---- Output path --------------------------------------------------------------------------

void TerminalSession::receive(const QByteArray& bytes)
{
    if (m_status.kind != Status::Kind::connected)
        setStatus(Status::connected());
    bool seenAscii = false;
    if (m_screenWatched || !m_backlog->offer(bytes)) {
        m_backlog->flush();
        seenAscii = feedScreen(bytes);
    }

    const bool listened = !m_outputTaps.isEmpty() || m_steps->script() || m_autoLogin->listening();
    // The keyword colours may already have looked at every byte.
    const bool ascii = m_decoderAtBoundary && !bytes.isEmpty()
        && (seenAscii || (bytes.size() == 1 ? uint8_t(bytes[0]) < 0x80 : isAscii(bytes)));
    // ASCII nobody reads as text goes to the log as bytes and to the tail undecoded: most reads of
    // a flood are never looked at.
    if (ascii && !listened) {
        m_logs->logOutput(bytes);
        // A slow link's byte without a call.
        if (bytes.size() == 1)
            m_asciiTail[m_asciiTailEnd++ & (asciiTailRing - 1)] = bytes.front();
        else
            keepAsciiTail(bytes);
    } else {
        decodeOutput(bytes, ascii, listened);
    }
    // Only a running clock looks at output.
    if (m_waitClock->isRunning()) {
        QPointer<TerminalSession> self(this);
        m_waitClock->outputArrived([self] { return self ? self->waitClockLastLine() : QString(); });
    }
}

void TerminalSession::decodeOutput(const QByteArray& bytes, bool ascii, bool listened)
{
    decodeRawTail();
    // Decoded once, straight onto the raw tail: a character split across two reads is decoded
    // once it is whole. A large read of ASCII is not decoded at all: the log takes its bytes, and
    // the tail only its end, which holds the tail's characters whole (a byte each, CR LF two).
    const qsizetype from = m_rawTail.size();
    constexpr qsizetype largeRead = 8 << 10;
    const bool largeAscii = ascii && bytes.size() >= largeRead;
    if (largeAscii) {
        m_rawTail.resize(0);
        m_rawTail.append(QLatin1StringView(bytes).last(rawTailBytes));
        m_logs->logOutput(bytes);
    } else if (ascii && bytes.size() == 1) {
        m_rawTail.append(QChar(char16_t(bytes[0])));
    } else if (ascii) {
        m_rawTail.append(QLatin1StringView(bytes));
    } else if (!bytes.isEmpty()) {
        m_rawTail.resize(from + m_outputDecoder.requiredSpace(bytes.size()));
        const QChar* end = m_outputDecoder.appendToBuffer(m_rawTail.data() + from, bytes);
        m_rawTail.resize(end - m_rawTail.constData());
        m_decoderAtBoundary = uint8_t(bytes.back()) < 0x80;
    }
    const QStringView decoded = largeAscii ? QStringView() : QStringView(m_rawTail).sliced(from);
    if (!largeAscii)
        m_logs->logOutput(decoded);
    // Those below may send, and a transport may answer at once: they get a copy of their own.
    const QString text = !listened ? QString() : largeAscii ? QString::fromLatin1(bytes) : decoded.toString();
    trimRawTail();
    if (listened) {
        m_autoLogin->output(text);
        m_steps->receive(text);
        // A tap may remove itself (or another) while it runs.
        const auto taps = m_outputTaps;
        for (const auto& tap : taps)
            tap(text);
    }
}

void TerminalSession::keepAsciiTail(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    uint64_t size = uint64_t(bytes.size());
    m_asciiTailEnd += size;
    // Only the ring's worth at the end can be kept.
    if (size > asciiTailRing) {
        data += size - asciiTailRing;
        size = asciiTailRing;
    }
    const uint64_t at = (m_asciiTailEnd - size) & (asciiTailRing - 1);
    const uint64_t first = std::min(size, asciiTailRing - at);
    std::memcpy(m_asciiTail.data() + at, data, first);
    std::memcpy(m_asciiTail.data(), data + first, size - first);
}

void TerminalSession::decodeRawTail() const
{
    const uint64_t pending = m_asciiTailEnd - m_asciiTailFrom;
    if (pending == 0)
        return;
    // More than the ring holds: its bytes alone hold the tail's characters whole.
    if (pending > asciiTailRing)
        m_rawTail.resize(0);
    const uint64_t size = std::min(pending, asciiTailRing);
    const uint64_t at = (m_asciiTailEnd - size) & (asciiTailRing - 1);
    const uint64_t first = std::min(size, asciiTailRing - at);
    m_rawTail.append(QLatin1StringView(m_asciiTail.data() + at, qsizetype(first)));
    m_rawTail.append(QLatin1StringView(m_asciiTail.data(), qsizetype(size - first)));
    m_asciiTailFrom = m_asciiTailEnd;
    trimRawTail();
}

void TerminalSession::trimRawTail() const
{
    // Cut back only once the tail holds many times its limit: one byte at a time must not pay
    // for a full cut each; `rawTail()` cuts exactly.
    if (m_rawTail.size() > 16 * rawTailLimit)
        m_rawTail.remove(0, m_rawTail.size() - lastCharacters(m_rawTail, rawTailLimit).size());
}

bool TerminalSession::feedScreen(const QByteArray& bytes)
{
    const bool ascii = keywordHighlights(bytes, m_defaults, m_highlights);
    m_screen->feedHighlighted(bytes, m_highlights, ascii);
    return ascii;
}

QString TerminalSession::waitClockLastLine() const
{
    return lastOutputLine(stripANSIEscapes(rawTail()));
}

QString TerminalSession::rawTail() const
{
    decodeRawTail();
    return lastCharacters(m_rawTail, rawTailLimit);
}

TerminalScreen& TerminalSession::screen() const
{
    m_backlog->flush();
    return *m_screen;
}

void TerminalSession::setScreenWatched(bool watched)
{
    m_screenWatched = watched;
    if (watched)
        m_backlog->flush();
}

void TerminalSession::addOutputTap(const QUuid& key, std::function<void(const QString&)> tap)
{
    m_outputTaps.insert(key, std::move(tap));
}

void TerminalSession::removeOutputTap(const QUuid& key)
{
    m_outputTaps.remove(key);
}

void TerminalSession::sendToTransport(const QString& text)
{
    if (m_transport)
        m_transport->send(text.toUtf8());
}

// ---- Input side ---------------------------------------------------------------------------

void TerminalSession::sendUserInput(const QByteArray& bytes)
{
    if (m_status.kind == Status::Kind::disconnected) {
        if (bytes.contains('\r'))
            connect();
        return;
    }
    const bool escape = !bytes.isEmpty() && bytes.front() == '\x1b';
    if (!escape && m_services.typing)
        m_services.typing->typed();

    const bool hasCR = bytes.contains('\r');
    // What answers a password question is neither a command to time nor a line to log.
    const bool secret = hasCR && inputIsSecret();
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    if (!hasCR) {
        m_typedLine.feed(bytes);
        if (!escape)
            m_waitClock->cancel();
    } else if (bytes.size() == 1) {
        // At a password question only the screen's line counts: what was typed there is the answer.
        startWaitClock(secret ? WaitClock::commandFromLine(screen().currentInputLine())
                              : m_typedLine.commandAtEnter(screen().currentInputLine()));
    } else if (secret) {
        const QString text = QString::fromUtf8(bytes);
        const qsizetype end = text.indexOf(lineBreak);
        startWaitClock(end < 0 ? QString() : text.mid(end + 1));
    } else {
        startWaitClock(QString::fromUtf8(bytes));
    }
    if (hasCR)
        m_typedLine.clear();

    // Nothing of what is sent at a password question is logged: a paste there may hold the answer
    // twice (a new password and its confirmation), or the answers to the questions that follow.
    if (hasCR && !secret && m_defaults.boolean(settingKeys::commandLog.name)) {
        if (bytes.size() == 1)
            m_logs->logTypedCommands({screen().currentInputLine()});
        else
            m_logs->logTypedCommands(QString::fromUtf8(bytes).split(lineBreak));
    }

    if (m_transport)
        m_transport->send(bytes);
}

bool TerminalSession::inputIsSecret() const
{
    if (m_transport && m_transport->isEchoHidden())
        return true;
    // The line that input goes to ends in a password question.
    static const QRegularExpression prompt(QStringLiteral("(password|passphrase|passcode)[^:\\n]*:\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return !screen().isAlternateScreen() && prompt.match(screen().currentInputLine()).hasMatch();
}

void TerminalSession::startWaitClock(const QString& command)
{
    if (m_status == Status::connected() && !screen().isAlternateScreen())
        m_waitClock->start(command);
    else
        m_waitClock->cancel();
}

void TerminalSession::waitFinished(const WaitRecord& record)
{
    if (isUserLooking && isUserLooking())
        return;
    if (WaitClock::isHidden(m_session.id, m_defaults))
        return;
    if (m_defaults.boolean(settingKeys::waitClockSound.name))
        playSound(QStringLiteral("Glass"));
    // The desktop's notification service has no permission step: the notice is always allowed.
    if (WaitClock::notifyEnabled(m_defaults) && m_services.notifications)
        WaitClock::postDoneNotification(true, m_title, record, *m_services.notifications);
}

void TerminalSession::playSound(const QString& name)
{
    if (m_services.playSound) {
        m_services.playSound(name);
        return;
    }
    // "Glass" is the only sound a tab plays.
    if (!m_finishSound)
        m_finishSound = makeSoundEffect(QUrl(QStringLiteral("qrc:/sounds/glass.wav")), this);
    playSoundEffect(m_finishSound);
}

void TerminalSession::sendText(const QString& text, bool pressEnter, int lineDelayMs, int charDelayMs)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    const bool terminal = !m_files && !m_web && !isFileTransfer() && !isWeb();
    // At a password question the first line is the answer, never timed as a command; nothing of the
    // text is logged (the lines after it may answer further questions).
    const bool secret = terminal && (pressEnter || lines.size() >= 2) && inputIsSecret();
    const QStringList commands = secret ? lines.mid(1) : lines;

    if (terminal && (pressEnter || lines.size() >= 2)) {
        QString command;
        for (auto it = commands.crbegin(); it != commands.crend(); ++it) {
            if (!text::trimHorizontal(*it).isEmpty()) {
                command = *it;
                break;
            }
        }
        startWaitClock(command);
    }
    if (!secret)
        m_logs->logTypedCommands(commands);

    QStringList pieces;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        const QString piece = (last && !pressEnter) ? lines[i] : lines[i] + QLatin1Char('\r');
        if (!piece.isEmpty())
            pieces.append(piece);
    }

    if (lineDelayMs < 1 && charDelayMs < 1) {
        if (m_status.kind != Status::Kind::disconnected && m_transport)
            m_transport->send(pieces.join(QString()).toUtf8());
        return;
    }

    const qint64 base = m_sendQueue->clockMs();
    qint64 t = 0;
    for (const QString& piece : pieces) {
        if (charDelayMs < 1) {
            m_sendQueue->schedule(base + t, piece.toUtf8());
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
            qsizetype start = 0;
            while (finder.toNextBoundary() != -1) {
                const qsizetype end = finder.position();
                m_sendQueue->schedule(base + t, piece.mid(start, end - start).toUtf8());
                start = end;
                t += charDelayMs;
            }
        }
        t += std::max(lineDelayMs, 0);
    }
    m_sendQueue->arm();
}

void TerminalSession::sendIfConnected(const QByteArray& bytes)
{
    if (m_status.kind != Status::Kind::disconnected && m_transport)
        m_transport->send(bytes);
}
