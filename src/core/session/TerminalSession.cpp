#include "core/session/TerminalSession.h"

#include "core/commands/OutputText.h"
#include "core/model/CommandItem.h"
#include "core/model/HostAddress.h"
#include "core/model/SessionPasswords.h"
#include "core/model/SessionPaths.h"
#include "core/model/WindowIDs.h"
#include "core/platform/Defaults.h"
#include "core/platform/SoundEffects.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/DemoTransport.h"
#include "core/session/PTYTransport.h"
#include "core/session/SSHArguments.h"
#include "core/session/ScriptRunner.h"
#include "core/session/SerialTransport.h"
#include "core/session/TCPTransport.h"
#include "core/session/TerminalTyping.h"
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
#include <pwd.h>
#include <unistd.h>

TabFileBrowser::~TabFileBrowser() = default;
TabWebPage::~TabWebPage() = default;

namespace {

// The last `limit` user-perceived characters of a text.
QString lastCharacters(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // ASCII text, the usual device output, needs no segmenting: every character is one, except
    // that CR LF is one. Anything else, also just before the cut, goes to the full segmenter.
    {
        qsizetype at = text.size();
        int counted = 0;
        const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
        while (counted < limit && at > 0 && data[at - 1] < 0x80) {
            at -= (at >= 2 && data[at - 1] == u'\n' && data[at - 2] == u'\r') ? 2 : 1;
            ++counted;
        }
        if (counted == limit && (at == 0 || data[at - 1] < 0x80))
            return text.mid(at);
    }
    // Segmenting costs as much as the text is long: look at the end first, which holds the
    // answer unless its characters are unusually long.
    const qsizetype window = qsizetype(limit) * 4;
    const qsizetype from = text.size() > window ? text.size() - window : 0;
    const QString part = from > 0 ? text.mid(from) : text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    finder.toEnd();
    for (int i = 0; i < limit; ++i) {
        if (finder.toPreviousBoundary() <= 0) {
            if (from == 0)
                return text;
            QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
            whole.toEnd();
            for (int j = 0; j < limit; ++j) {
                if (whole.toPreviousBoundary() <= 0)
                    return text;
            }
            return text.mid(whole.position());
        }
    }
    return text.mid(from + finder.position());
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimHorizontal(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

int scrollbackLines(const Session& session)
{
    return session.scrollback >= 101 ? session.scrollback : 100;
}

const QRegularExpression& usernamePrompt()
{
    static const QRegularExpression re(QStringLiteral("(login|username|user name|user)\\s*:$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& passwordPrompt()
{
    static const QRegularExpression re(QStringLiteral("(password|passphrase[^\\n]*|passcode)\\s*:$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The SSH client's password prompts, which name the account and host they log in to: its own
// ("admin@sw1's password:") and a keyboard-interactive one ("(admin@sw1) Password:").
const QRegularExpression& sshPasswordPrompt()
{
    static const QRegularExpression re(
        QStringLiteral("(?:([^\\s@'()]+)@([^\\s@'()]+)'s password|\\(([^\\s@()]+)@([^\\s@()]+)\\) "
                       "(?:password|passcode))\\s*:$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& passphrasePrompt()
{
    static const QRegularExpression re(QStringLiteral("passphrase[^\\n]*:$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString bareHost(QString host)
{
    host = host.trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host;
}

} // namespace

TerminalSession::TerminalSession(const Session& session, Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_defaults(m_services.defaults ? *m_services.defaults : Defaults::shared())
    , m_session(session)
    , m_title(session.name)
    , m_windowID(mainWindowID)
    , m_log(m_defaults)
    , m_commandLog(m_defaults)
{
    m_connectedAt = now();
    if (m_services.now) {
        m_log.setClock(m_services.now);
        m_commandLog.setClock(m_services.now);
    }
    m_screen = new TerminalScreen(80, 24, this);
    m_screen->setScrollbackLimit(scrollbackLines(m_session));
    m_screen->setOptionAsMeta(m_session.optionAsMeta);
    Theme::applyToTerminalView(Theme::named(m_session.themeName), *m_screen);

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
    m_waitClock = new WaitClock(m_defaults,
                                m_services.waitHistory ? *m_services.waitHistory : WaitHistoryStore::shared(),
                                std::make_shared<SystemWaitScheduler>(), this);
    m_waitClock->setSessionID(m_session.id);
    m_waitClock->onFinish = [this](const WaitRecord& record) { waitFinished(record); };

    QObject::connect(&ThemeStore::shared(), &ThemeStore::themesChanged, this, &TerminalSession::reapplyTheme);

    m_sendClock.start();
    m_sendTimer = new QTimer(this);
    m_sendTimer->setSingleShot(true);
    m_sendTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_sendTimer, &QTimer::timeout, this, &TerminalSession::sendDue);
}

TerminalSession::~TerminalSession()
{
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

TerminalSession::ConnectPlan TerminalSession::connectPlan(const Session& session)
{
    ConnectPlan plan;
    const auto dimmedConnecting = [&](const QString& kind) {
        return QStringLiteral("Connecting to %1:%2 (%3)…").arg(session.host).arg(session.port).arg(kind);
    };
    if (session.host.compare(QLatin1String("demo"), Qt::CaseInsensitive) == 0) {
        plan.banner = QStringLiteral("Connected to the demo switch");
        plan.transport = makeTransport<DemoTransport>();
        plan.connectedAtOnce = true;
        return plan;
    }
    switch (session.proto) {
    case ConnProtocol::ssh:
        plan.banner = QStringLiteral("Connecting: ") + sshCommandText(session);
        plan.transport = makeTransport<PTYTransport>(QStringLiteral("/usr/bin/ssh"), sshArguments(session));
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
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

void TerminalSession::writeNotice(const QString& text)
{
    m_screen->feed(SessionLog::noticeLine(text));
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

    m_recentOutput.clear();
    m_typedLine.clear();
    m_passwordSent = 0;
    m_usernameSent = false;
    m_nextStep = 0;
    m_connectedAt = now();
    m_commandLog.reset(m_session.name, m_connectedAt);
    lookUpPassword();
    lookUpHiddenSteps();

    ConnectPlan plan = m_services.planner ? m_services.planner(m_session) : connectPlan(m_session);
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

    if (!isLogging() && shouldAutoLog(m_session, m_defaults))
        startLogging();

    m_transport->start(m_screen->columns(), m_screen->rows());
    // A transport that failed inside start is gone already: it must not turn the tab connected.
    if (plan.connectedAtOnce && m_transport.get() == current)
        setStatus(Status::connected());
}

void TerminalSession::lookUpPassword()
{
    m_password.reset();
    m_passwordPending = false;
    const quint64 lookup = ++m_passwordLookup;
    if (!m_session.savePassword)
        return;
    m_passwordPending = true;
    auto done = [this, lookup](std::optional<QString> password) {
        // Only the answer to the latest connect counts.
        if (lookup != m_passwordLookup || !m_passwordPending)
            return;
        m_passwordPending = false;
        m_password = std::move(password);
        // A prompt that came before the keyring answered is answered now.
        if (m_password && m_passwordSent == 0 && !m_recentOutput.isEmpty())
            answerPrompts();
    };
    if (m_services.passwordLookup)
        m_services.passwordLookup(m_session.id, this, std::move(done));
    else
        SessionPasswords::shared().sessionPassword(m_session.id, this, std::move(done));
}

void TerminalSession::lookUpHiddenSteps()
{
    m_stepTexts.clear();
    const quint64 lookup = m_passwordLookup;
    for (const ExpectSend& step : m_session.logonSteps) {
        if (!step.hidden || !step.send.isEmpty())
            continue;
        auto done = [this, lookup, id = step.id](std::optional<QString> text) {
            if (lookup != m_passwordLookup)
                return;
            // A text the keyring does not have plays as stored: empty.
            m_stepTexts.insert(id, text.value_or(QString()));
            if (!m_recentOutput.isEmpty())
                answerPrompts();
        };
        if (m_services.stepLookup)
            m_services.stepLookup(m_session.id, step.id, this, std::move(done));
        else
            SessionPasswords::shared().logonStep(m_session.id, step.id, this, std::move(done));
    }
}

void TerminalSession::lookUpSavedPassword(QObject* context,
                                          std::function<void(std::optional<QString>)> done) const
{
    if (!m_session.savePassword) {
        done(std::nullopt);
        return;
    }
    if (m_services.passwordLookup)
        m_services.passwordLookup(m_session.id, context, std::move(done));
    else
        SessionPasswords::shared().sessionPassword(m_session.id, context, std::move(done));
}

void TerminalSession::disconnect()
{
    if (m_files) {
        m_files->disconnectClient();
        return;
    }
    if (m_web) {
        m_web->stopLoading();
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
    m_screen->feed(QByteArray("\r\n\x1b[0;33m[") + message.toUtf8()
                   + QStringLiteral(" — press Enter to reconnect]").toUtf8() + QByteArray("\x1b[0m\r\n"));
}

// ---- Settings -----------------------------------------------------------------------------

void TerminalSession::applyScrollback()
{
    m_screen->setScrollbackLimit(scrollbackLines(m_session));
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
    m_screen->setOptionAsMeta(m_session.optionAsMeta);
    applyScrollback();
    Theme::applyToTerminalView(Theme::named(m_session.themeName), *m_screen);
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

void TerminalSession::reapplyTheme()
{
    Theme::applyToTerminalView(Theme::named(m_session.themeName), *m_screen);
    Q_EMIT changed();
}

void TerminalSession::focusTerminal(int attempt)
{
    Q_EMIT focusRequested(attempt);
}

QString TerminalSession::outputText() const
{
    // Trailing blank lines are cut in place: the text can be tens of megabytes.
    QString text = m_screen->primaryString();
    qsizetype end = text.size();
    qsizetype kept = 0;
    for (qsizetype at = end; at > 0; --at) {
        const QChar c = text[at - 1];
        if (c != QLatin1Char('\n') && !isHorizontalSpace(c)) {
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
    if (m_status != Status::connected())
        setStatus(Status::connected());
    m_screen->feed(highlightKeywords(bytes, m_defaults));

    const QString text = QString::fromUtf8(bytes);
    if (m_log.isLogging())
        m_log.logOutput(text);
    autoLogin(text);
    // Small chunks are appended and the tail is cut back only once it holds several times its
    // limit: one byte at a time must not pay for a full cut each; `rawTail()` cuts exactly.
    if (text.size() > rawTailLimit) {
        m_rawTail = lastCharacters(m_rawTail + lastCharacters(text, rawTailLimit), rawTailLimit);
    } else {
        m_rawTail += text;
        if (m_rawTail.size() > 4 * rawTailLimit)
            m_rawTail = lastCharacters(m_rawTail, rawTailLimit);
    }
    if (m_stepsReceiver)
        m_stepsReceiver(text);
    // Held for the call: a tap or the runner itself may replace the tab's run.
    if (const std::shared_ptr<ScriptRunner> script = m_script)
        script->receive(text);
    // A tap may remove itself (or another) while it runs.
    const auto taps = m_outputTaps;
    for (const auto& tap : taps)
        tap(text);
    QPointer<TerminalSession> self(this);
    m_waitClock->outputArrived([self] { return self ? self->waitClockLastLine() : QString(); });
}

QString TerminalSession::waitClockLastLine() const
{
    return lastOutputLine(stripANSIEscapes(rawTail()));
}

QString TerminalSession::rawTail() const
{
    return lastCharacters(m_rawTail, rawTailLimit);
}

void TerminalSession::addOutputTap(const QUuid& key, std::function<void(const QString&)> tap)
{
    m_outputTaps.insert(key, std::move(tap));
}

void TerminalSession::removeOutputTap(const QUuid& key)
{
    m_outputTaps.remove(key);
}

void TerminalSession::setStepsReceiver(std::function<void(const QString&)> receiver)
{
    m_stepsReceiver = std::move(receiver);
}

void TerminalSession::runSteps(const CommandItem& command)
{
    startSteps(command.title(), command.steps);
}

void TerminalSession::startSteps(const QString& name, const QList<CommandStep>& steps)
{
    if (m_script)
        m_script->stop();
    m_script = std::make_shared<ScriptRunner>(name, steps, this);
    Q_EMIT scriptChanged();
    // Held for the call: nothing the first step does may drop the runner under it.
    const std::shared_ptr<ScriptRunner> script = m_script;
    script->advance();
}

void TerminalSession::clearScript()
{
    if (!m_script)
        return;
    m_script->stop();
    m_script.reset();
    Q_EMIT scriptChanged();
}

bool TerminalSession::ownPasswordPrompt(const QString& tail) const
{
    if (m_session.proto != ConnProtocol::ssh)
        return true;
    // A key's passphrase is asked for locally, whichever host the key is for.
    if (passphrasePrompt().match(tail).hasMatch())
        return true;
    // Any other host on the way (a ProxyJump from the options or ~/.ssh/config) asks for its own
    // password: the target's must not go there, and a prompt that names no host is left alone.
    const QRegularExpressionMatch match = sshPasswordPrompt().match(tail);
    if (!match.hasMatch())
        return false;
    const bool kbd = match.capturedLength(1) == 0;
    const QString user = match.captured(kbd ? 3 : 1);
    const QString host = match.captured(kbd ? 4 : 2);
    if (host.compare(bareHost(m_session.host), Qt::CaseInsensitive) != 0)
        return false;
    const QString wanted = m_session.username.trimmed();
    return wanted.isEmpty() || user == wanted;
}

void TerminalSession::autoLogin(const QString& text)
{
    const bool usernameDone = m_usernameSent || m_session.username.isEmpty()
        || m_session.proto == ConnProtocol::ssh || m_session.proto == ConnProtocol::local;
    // While the keyring has not answered, the output is kept for the prompt check that its answer runs.
    const bool passwordDone = (!m_password && !m_passwordPending) || m_passwordSent != 0;
    if (passwordDone && m_nextStep >= m_session.logonSteps.size() && usernameDone)
        return;
    if (m_connectedAt.msecsTo(now()) >= qint64(autoLoginWindowSeconds) * 1000)
        return;

    m_recentOutput = lastCharacters(m_recentOutput, recentOutputLimit) + stripANSIEscapes(text);
    answerPrompts();
}

void TerminalSession::answerPrompts()
{
    if (m_connectedAt.msecsTo(now()) >= qint64(autoLoginWindowSeconds) * 1000)
        return;
    const bool usernameDone = m_usernameSent || m_session.username.isEmpty()
        || m_session.proto == ConnProtocol::ssh || m_session.proto == ConnProtocol::local;
    const bool passwordDone = !m_password || m_passwordSent != 0;
    const QString tail = trimHorizontal(m_recentOutput);

    if (!usernameDone && usernamePrompt().match(tail).hasMatch()) {
        m_usernameSent = true;
        m_recentOutput.clear();
        sendToTransport(m_session.username + QLatin1Char('\r'));
        return;
    }
    if (!passwordDone && passwordPrompt().match(tail).hasMatch() && ownPasswordPrompt(tail)) {
        ++m_passwordSent;
        m_recentOutput.clear();
        sendToTransport(*m_password + QLatin1Char('\r'));
        return;
    }
    if (m_nextStep < m_session.logonSteps.size()) {
        const ExpectSend& step = m_session.logonSteps[m_nextStep];
        // A hidden step's text comes from the keyring: the step waits for it.
        const bool fromKeyring = step.hidden && step.send.isEmpty();
        if (fromKeyring && !m_stepTexts.contains(step.id))
            return;
        if (step.expect.isEmpty() || m_recentOutput.contains(step.expect)) {
            ++m_nextStep;
            m_recentOutput.clear();
            sendToTransport((fromKeyring ? m_stepTexts.value(step.id) : step.send) + QLatin1Char('\r'));
        }
    }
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
    if (!escape)
        notifyTerminalTyped();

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
        startWaitClock(secret ? WaitClock::commandFromLine(m_screen->currentInputLine())
                              : m_typedLine.commandAtEnter(m_screen->currentInputLine()));
    } else if (secret) {
        const QString text = QString::fromUtf8(bytes);
        const qsizetype end = text.indexOf(lineBreak);
        startWaitClock(end < 0 ? QString() : text.mid(end + 1));
    } else {
        startWaitClock(QString::fromUtf8(bytes));
    }
    if (hasCR)
        m_typedLine.clear();

    if (hasCR && m_defaults.boolean(QStringLiteral("commandLog"))) {
        if (bytes.size() == 1) {
            if (!secret)
                logTypedCommands({m_screen->currentInputLine()});
        } else {
            QStringList lines = QString::fromUtf8(bytes).split(lineBreak);
            if (secret)
                lines.removeFirst();
            logTypedCommands(lines);
        }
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
    return !m_screen->isAlternateScreen() && prompt.match(m_screen->currentInputLine()).hasMatch();
}

void TerminalSession::startWaitClock(const QString& command)
{
    if (m_status == Status::connected() && !m_screen->isAlternateScreen())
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
    if (m_defaults.boolean(QStringLiteral("waitClockSound")))
        playSound(QStringLiteral("Glass"));
    // The desktop's notification service has no permission step: the notice is always allowed.
    if (WaitClock::notifyEnabled(m_defaults))
        WaitClock::postDoneNotification(true, m_title, record);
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
    // At a password question the first line is the answer: never timed as a command, never logged.
    const bool secret = terminal && (pressEnter || lines.size() >= 2) && inputIsSecret();
    const QStringList commands = secret ? lines.mid(1) : lines;

    if (terminal && (pressEnter || lines.size() >= 2)) {
        QString command;
        for (auto it = commands.crbegin(); it != commands.crend(); ++it) {
            if (!trimHorizontal(*it).isEmpty()) {
                command = *it;
                break;
            }
        }
        startWaitClock(command);
    }
    logTypedCommands(commands);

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

    const qint64 base = sendClockMs();
    qint64 t = 0;
    for (const QString& piece : pieces) {
        if (charDelayMs < 1) {
            scheduleSend(base + t, piece.toUtf8());
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
            qsizetype start = 0;
            while (finder.toNextBoundary() != -1) {
                const qsizetype end = finder.position();
                scheduleSend(base + t, piece.mid(start, end - start).toUtf8());
                start = end;
                t += charDelayMs;
            }
        }
        t += std::max(lineDelayMs, 0);
    }
    armSendTimer();
}

void TerminalSession::sendIfConnected(const QByteArray& bytes)
{
    if (m_status.kind != Status::Kind::disconnected && m_transport)
        m_transport->send(bytes);
}

qint64 TerminalSession::sendClockMs() const
{
    return m_services.manualSendTimer ? m_manualMs : m_sendClock.elapsed();
}

void TerminalSession::scheduleSend(qint64 atMs, QByteArray bytes)
{
    // Pieces of a later send that fall due earlier still go in time order; equal times keep order.
    auto at = std::upper_bound(m_sendQueue.begin(), m_sendQueue.end(), atMs,
                               [](qint64 ms, const PendingSend& p) { return ms < p.atMs; });
    m_sendQueue.insert(at, PendingSend {atMs, std::move(bytes)});
}

void TerminalSession::sendDue()
{
    const qint64 nowMs = sendClockMs();
    while (!m_sendQueue.empty() && m_sendQueue.front().atMs <= nowMs) {
        const QByteArray bytes = std::move(m_sendQueue.front().bytes);
        m_sendQueue.pop_front();
        sendIfConnected(bytes);
    }
    armSendTimer();
}

void TerminalSession::armSendTimer()
{
    if (m_services.manualSendTimer)
        return;
    if (m_sendQueue.empty()) {
        m_sendTimer->stop();
        return;
    }
    m_sendTimer->start(int(std::max<qint64>(0, m_sendQueue.front().atMs - sendClockMs())));
}

void TerminalSession::runDueSends(qint64 elapsedMs)
{
    m_manualMs = elapsedMs;
    sendDue();
}

// ---- Logs ---------------------------------------------------------------------------------

bool TerminalSession::isLogging() const
{
    return m_log.isLogging();
}

QString TerminalSession::logPath() const
{
    return m_log.logPath();
}

void TerminalSession::startLogging()
{
    m_log.setSessionTimestamps(m_session.logTimestamps);
    writeNotice(m_log.start(m_session));
    Q_EMIT loggingChanged();
}

void TerminalSession::startLoggingTo(const QString& path, bool explicit_)
{
    m_log.setSessionTimestamps(m_session.logTimestamps);
    writeNotice(m_log.startTo(path, explicit_, m_session));
    Q_EMIT loggingChanged();
}

void TerminalSession::stopLogging(bool quiet)
{
    const std::optional<QString> notice = m_log.stop();
    if (notice && !quiet)
        writeNotice(*notice);
    Q_EMIT loggingChanged();
}

void TerminalSession::toggleLogging()
{
    if (isLogging())
        stopLogging(false);
    else
        startLogging();
}

QString TerminalSession::proposedLogFile() const
{
    return QDir(SessionLog::folderFor(m_session, m_defaults))
        .filePath(SessionLog::proposedFileName(m_session, now(), QStringLiteral(".log")));
}

QString TerminalSession::proposedOutputFile() const
{
    return QDir(logFolderURL(m_defaults))
        .filePath(SessionLog::proposedFileName(m_session, now(), QStringLiteral(".txt")));
}

std::expected<void, QString> TerminalSession::saveOutputTo(const QString& path) const
{
    return SessionLog::saveOutput(path, outputText());
}

void TerminalSession::logTypedCommands(const QStringList& lines)
{
    // Only what reaches a live terminal connection is a typed command.
    if (m_status != Status::connected() || m_files || m_web || isFileTransfer() || isWeb())
        return;
    m_commandLog.append(lines);
}
