/*
 * Holds the state of the NetBox import page and runs a read in two stages: a client fetches the
 * records, then the importer script maps them to sessions on a worker thread. The address, user
 * name and switches go straight to the settings, while the token, status and open certificate
 * question stay in the object. `m_busy` spans both stages and bars a second read until a failure,
 * a certificate question or the mapped result clears it. A read works on values taken at its
 * start, so later edits don't alter it.
 */
#include "core/import/NetBoxForm.h"

#include "core/import/ImportEngine.h"
#include "core/model/Session.h"
#include "core/platform/Defaults.h"
#include "core/platform/MainThread.h"
#include "core/platform/SettingKeys.h"
#include "core/platform/TrimBlanks.h"

#include <QtConcurrent/QtConcurrentRun>

NetBoxForm::NetBoxForm(Services services, std::function<void()> onBack,
                       std::function<void(const ImportResult&)> onResult, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_onBack(std::move(onBack))
    , m_onResult(std::move(onResult))
{
    // The settings may already hold an address, so its token is looked up at once. `setAddress`
    // does no lookup: whoever changes the address has to ask for one.
    lookUpToken();
}

NetBoxForm::~NetBoxForm() = default;

QString NetBoxForm::address() const
{
    return m_services.defaults.string(urlKey).value_or(QString());
}

void NetBoxForm::setAddress(const QString& address)
{
    m_services.defaults.set(urlKey, address);
    Q_EMIT changed();
}

QString NetBoxForm::username() const
{
    return m_services.defaults.string(usernameKey).value_or(QString());
}

void NetBoxForm::setUsername(const QString& username)
{
    m_services.defaults.set(usernameKey, username);
    Q_EMIT changed();
}

bool NetBoxForm::vms() const
{
    return setting(m_services.defaults, settingKeys::netboxVMs);
}

void NetBoxForm::setVMs(bool on)
{
    m_services.defaults.set(vmsKey, on);
    Q_EMIT changed();
}

bool NetBoxForm::activeOnly() const
{
    return setting(m_services.defaults, settingKeys::netboxActiveOnly);
}

void NetBoxForm::setActiveOnly(bool on)
{
    m_services.defaults.set(activeOnlyKey, on);
    Q_EMIT changed();
}

bool NetBoxForm::insecure() const
{
    return m_services.defaults.boolean(insecureKey);
}

void NetBoxForm::setInsecure(bool on)
{
    m_services.defaults.set(insecureKey, on);
    Q_EMIT changed();
}

void NetBoxForm::setToken(const QString& token)
{
    m_token = token;
    Q_EMIT changed();
}

QString NetBoxForm::trimmedAddress() const
{
    return trimBlanks(address());
}

// The normalised base is the key for both the stored token and the plain HTTP consent, so an
// address typed with or without a trailing slash finds the same entries.
std::optional<QString> NetBoxForm::baseAddress() const
{
    const auto normalised = NetBoxClient::normalise(trimmedAddress());
    return normalised ? std::optional<QString>(normalised->base) : std::nullopt;
}

bool NetBoxForm::needsPlainHTTPConsent() const
{
    const auto normalised = NetBoxClient::normalise(trimmedAddress());
    return normalised && normalised->plainHTTP() && !normalised->loopback;
}

bool NetBoxForm::plainHTTPAllowed() const
{
    const auto base = baseAddress();
    return base && m_services.defaults.stringList(plainHTTPKey).value_or(QStringList()).contains(*base);
}

void NetBoxForm::setPlainHTTPAllowed(bool on)
{
    const auto base = baseAddress();
    if (!base)
        return;
    QStringList allowed = m_services.defaults.stringList(plainHTTPKey).value_or(QStringList());
    // Removing first keeps the list free of duplicates: agreeing twice to one address leaves one
    // entry.
    allowed.removeAll(*base);
    if (on)
        allowed.append(*base);
    m_services.defaults.set(plainHTTPKey, allowed);
    Q_EMIT changed();
}

bool NetBoxForm::canRead() const
{
    if (m_busy || trimmedAddress().isEmpty() || trimBlanks(m_token).isEmpty())
        return false;
    return !needsPlainHTTPConsent() || plainHTTPAllowed();
}

void NetBoxForm::lookUpToken()
{
    const auto base = baseAddress();
    // Without a valid base there is no account to ask for, and calling an empty `read` would
    // throw.
    if (!base || !m_token.isEmpty() || !m_services.tokens.read)
        return;
    const QString wanted = *base;
    m_services.tokens.read(NetBoxClient::tokenAccount(wanted), this,
                           [this, wanted](std::optional<QString> token) {
                               // Only while the form still shows that address and no token was typed
                               // meanwhile.
                               if (token && !token->isEmpty() && m_token.isEmpty() && baseAddress() == wanted)
                                   setToken(*token);
                           });
}

void NetBoxForm::setStatus(const QString& status)
{
    m_status = status;
    Q_EMIT changed();
}

void NetBoxForm::readDevices()
{
    if (m_busy)
        return;
    // Checked here as well as in `canRead`, because `trustCertificate` starts a read without
    // asking `canRead`.
    if (needsPlainHTTPConsent() && !plainHTTPAllowed()) {
        setStatus(unencryptedText);
        return;
    }
    m_busy = true;
    m_question.reset();
    m_status = readingText;
    Q_EMIT changed();
    const QString username = trimBlanks(this->username());
    const bool onlyActive = activeOnly();
    // Kept apart from `m_token`, which can be edited while the read runs: the token saved at the
    // end must be the one that was used.
    m_readToken = trimBlanks(m_token);
    // An earlier client may still await its deferred deletion. If it is already gone, the guarded
    // pointer is null and the delete does nothing.
    delete m_client;
    m_client = new NetBoxClient(m_services.defaults, m_services.client, this);
    const QPointer<NetBoxClient> client = m_client;
    m_client->fetch({trimmedAddress(), m_readToken, vms(), insecure()},
                    [this, client, username, onlyActive](const NetBoxClient::Outcome& outcome) {
                        if (client)
                            client->deleteLater();
                        handleFetchResult(outcome, username, onlyActive);
                    });
}

// A failure or a certificate question ends the read here; success leaves `m_busy` set, as the
// mapping still has to run. The flag is cleared before `setStatus`, so that listeners to its
// signal find the form free again.
void NetBoxForm::handleFetchResult(const NetBoxClient::Outcome& outcome, const QString& username,
                                   bool activeOnly)
{
    if (const auto* failure = std::get_if<NetBoxClient::Failure>(&outcome)) {
        m_busy = false;
        setStatus(failure->message);
        return;
    }
    if (const auto* certificate = std::get_if<NetBoxClient::UntrustedCertificate>(&outcome)) {
        m_busy = false;
        m_question = *certificate;
        setStatus(
            certificate->changed
                ? changedText
                : QStringLiteral("NetBox’s certificate isn’t signed by an authority this computer trusts."));
        return;
    }
    mapDevices(std::get<NetBoxClient::Success>(outcome), username, activeOnly);
}

void NetBoxForm::mapDevices(const NetBoxClient::Success& success, const QString& username, bool activeOnly)
{
    // The mapping runs the importer script, which takes a while for thousands of devices: off the
    // main thread, as a file import does. The form stays busy until it is back.
    ImportServices services(m_services.scripts, Session(m_services.defaults));
    // The worker gets copies and doesn't touch the form, which may be destroyed while the script
    // runs; the guarded pointer is only handed on to the main thread.
    QPointer<NetBoxForm> self(this);
    const QString base = success.base;
    const QString token = m_readToken;
    QtConcurrent::run([services, devices = success.devices, base, username, activeOnly] {
        return importNetBoxDevices(services, devices, base, username, activeOnly);
    }).then([self, base, token](const ImportResult& result) {
        postToMainThread(self,
                         [result, base, token](NetBoxForm* form) { form->takeMapping(result, base, token); });
    });
}

// One session is enough for success, even if other devices were skipped; only then is the token
// saved and wiped from the form. Otherwise it stays for another try: with 0 sessions and 3 skipped
// the status names the 3, with 0 and 0 it says nothing was returned.
void NetBoxForm::takeMapping(const ImportResult& result, const QString& base, const QString& token)
{
    m_busy = false;
    if (!result.sessions.isEmpty()) {
        if (m_services.tokens.save && !token.isEmpty())
            m_services.tokens.save(token, NetBoxClient::tokenAccount(base));
        m_token.clear();
        m_readToken.clear();
        Q_EMIT changed();
        if (m_onResult)
            m_onResult(result);
        return;
    }
    if (!result.skipped.isEmpty())
        setStatus(QStringLiteral("None of NetBox’s devices can be imported (%1 skipped — e.g. not Active).")
                      .arg(result.skipped.size()));
    else
        setStatus(QStringLiteral("NetBox returned no devices."));
}

void NetBoxForm::back()
{
    if (m_onBack)
        m_onBack();
}

void NetBoxForm::trustCertificate()
{
    if (!m_question)
        return;
    // Stored before the new read, whose certificate check looks for this fingerprint, and before
    // the reset, which destroys the values passed here.
    NetBoxClient::trust(m_services.defaults, m_question->hostPort, m_question->fingerprint);
    m_question.reset();
    Q_EMIT changed();
    readDevices();
}

void NetBoxForm::declineCertificate()
{
    if (!m_question)
        return;
    const bool changedBefore = m_question->changed;
    m_question.reset();
    setStatus(changedBefore ? changedText
                            : QStringLiteral("The certificate wasn’t trusted: nothing was read."));
}
