#include "core/session/TabAutoLogin.h"

#include "core/commands/OutputText.h"
#include "core/model/TextTrim.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/TerminalSession.h"

#include <QRegularExpression>

namespace {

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

TabAutoLogin::TabAutoLogin(TerminalSession& tab, const TabServices& services,
                           std::function<void(const QString&)> send)
    : m_tab(tab)
    , m_services(services)
    , m_send(std::move(send))
    , m_connectedAt(tab.clock()->now())
{ }

const Session& TabAutoLogin::session() const
{
    return m_tab.session();
}

void TabAutoLogin::restart(const QDateTime& connectedAt)
{
    m_connectedAt = connectedAt;
    m_recentOutput.clear();
    m_passwordSent = 0;
    m_usernameSent = false;
    m_nextStep = 0;
    lookUpPassword();
    lookUpHiddenSteps();
}

bool TabAutoLogin::withinWindow() const
{
    return m_connectedAt.msecsTo(m_tab.clock()->now()) < qint64(windowSeconds) * 1000;
}

void TabAutoLogin::lookUpPassword()
{
    m_password.reset();
    m_passwordPending = false;
    const quint64 lookup = ++m_passwordLookup;
    if (!session().savePassword)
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
        m_services.passwordLookup(session().id, &m_tab, std::move(done));
    else
        done(std::nullopt);
}

void TabAutoLogin::lookUpHiddenSteps()
{
    m_stepTexts.clear();
    const quint64 lookup = m_passwordLookup;
    for (const ExpectSend& step : session().logonSteps) {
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
            m_services.stepLookup(session().id, step.id, &m_tab, std::move(done));
        else
            done(std::nullopt);
    }
}

void TabAutoLogin::lookUpSavedPassword(QObject* context,
                                       std::function<void(std::optional<QString>)> done) const
{
    if (!session().savePassword) {
        done(std::nullopt);
        return;
    }
    if (m_services.passwordLookup)
        m_services.passwordLookup(session().id, context, std::move(done));
    else
        done(std::nullopt);
}

bool TabAutoLogin::ownPasswordPrompt(const QString& tail) const
{
    if (session().proto != ConnProtocol::ssh)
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
    if (host.compare(bareHost(session().host), Qt::CaseInsensitive) != 0)
        return false;
    const QString wanted = session().username.trimmed();
    return wanted.isEmpty() || user == wanted;
}

bool TabAutoLogin::listening() const
{
    // While the keyring has not answered, the output is kept for the prompt check that its answer runs.
    const bool passwordDone = (!m_password && !m_passwordPending) || m_passwordSent != 0;
    if (!passwordDone)
        return true;
    const Session& current = session();
    if (m_nextStep < current.logonSteps.size())
        return true;
    const bool usernameDone = m_usernameSent || current.username.isEmpty()
        || current.proto == ConnProtocol::ssh || current.proto == ConnProtocol::local;
    return !usernameDone;
}

void TabAutoLogin::output(const QString& text)
{
    if (!listening())
        return;
    if (!withinWindow())
        return;

    m_recentOutput = lastCharacters(m_recentOutput, recentOutputLimit) + stripANSIEscapes(text);
    answerPrompts();
}

void TabAutoLogin::answerPrompts()
{
    if (!withinWindow())
        return;
    const bool usernameDone = m_usernameSent || session().username.isEmpty()
        || session().proto == ConnProtocol::ssh || session().proto == ConnProtocol::local;
    const bool passwordDone = !m_password || m_passwordSent != 0;
    const QString tail = text::trimHorizontal(m_recentOutput);

    if (!usernameDone && usernamePrompt().match(tail).hasMatch()) {
        m_usernameSent = true;
        m_recentOutput.clear();
        m_send(session().username + QLatin1Char('\r'));
        return;
    }
    if (!passwordDone && passwordPrompt().match(tail).hasMatch() && ownPasswordPrompt(tail)) {
        ++m_passwordSent;
        m_recentOutput.clear();
        m_send(*m_password + QLatin1Char('\r'));
        return;
    }
    if (m_nextStep < session().logonSteps.size()) {
        const ExpectSend& step = session().logonSteps[m_nextStep];
        // A hidden step's text comes from the keyring: the step waits for it.
        const bool fromKeyring = step.hidden && step.send.isEmpty();
        if (fromKeyring && !m_stepTexts.contains(step.id))
            return;
        if (step.expect.isEmpty() || m_recentOutput.contains(step.expect)) {
            ++m_nextStep;
            m_recentOutput.clear();
            m_send((fromKeyring ? m_stepTexts.value(step.id) : step.send) + QLatin1Char('\r'));
        }
    }
}
