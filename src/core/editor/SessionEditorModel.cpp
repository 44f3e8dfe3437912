/*
 * Holds a working copy of one session and its password while they are edited, and saves or opens
 * the result. Changes from the form go through edit or setSession, which compare, adjust the
 * session after a protocol change and then signal. Stored passwords and hidden logon texts arrive
 * later through lookups, and must not overwrite what was typed meanwhile. Both ways out, save and
 * openWithoutSaving, tidy the host and the name first and emit finished before a tab opens.
 * Optional services have a fallback or do nothing when unset.
 */
#include "core/editor/SessionEditorModel.h"
#include "core/waitclock/WaitScheduler.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/HostAddress.h"
#include "core/model/QuickConnectRules.h"
#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"

#include <QPointer>

SessionEditorModel::SessionEditorModel(const Session& session, SessionLibrary& sessions, TabsAndWindows& tabs,
                                       SessionEditorServices services, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_sessions(sessions)
    , m_tabs(tabs)
    , m_services(std::move(services))
{
    // From here on the clock is never null, whether or not the caller supplied one.
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemWaitScheduler>();
}

void SessionEditorModel::setSession(Session session)
{
    if (session == m_session)
        return;
    // Remembered before the assignment, because the rules for a protocol change need both the old
    // and the new one. They adjust m_session before sessionChanged goes out, so listeners of that
    // signal see the finished result.
    const ConnProtocol oldProtocol = m_session.proto;
    m_session = std::move(session);
    if (m_session.proto != oldProtocol)
        protocolChanged(oldProtocol, m_session.proto);
    Q_EMIT sessionChanged();
}

// The change works on a copy, so setSession can still compare old with new. Several fields changed
// in one call give one sessionChanged, and a change without effect gives none.
void SessionEditorModel::edit(const std::function<void(Session&)>& change)
{
    Session session = m_session;
    change(session);
    setSession(std::move(session));
}

void SessionEditorModel::setPassword(const QString& password)
{
    // Counted even when the password stays the same: loadSavedPassword compares this number to
    // learn whether anything was set while its lookup ran.
    ++m_passwordEdits;
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void SessionEditorModel::setTab(const QString& tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

// Each list starts with the general tab, which is why protocolChanged can switch to it for any
// protocol.
QStringList SessionEditorModel::tabsFor(ConnProtocol protocol)
{
    switch (protocol) {
    case ConnProtocol::ssh:
        return {generalTab, sshTab, ciphersTab, forwardingTab, logonTab, terminalTab};
    case ConnProtocol::sftp:
        return {generalTab, sshTab, ciphersTab, foldersTab};
    case ConnProtocol::ftp:
        return {generalTab, ftpTab, foldersTab};
    case ConnProtocol::telnet:
    case ConnProtocol::raw:
    case ConnProtocol::serial:
        return {generalTab, logonTab, terminalTab};
    case ConnProtocol::local:
        return {generalTab, terminalTab};
    case ConnProtocol::rdp:
        return {generalTab, displayTab};
    case ConnProtocol::vnc:
    case ConnProtocol::web:
        break;
    }
    return {generalTab};
}

QString SessionEditorModel::tabLabel(const QString& tab)
{
    static const QHash<QString, QString> labels {
        {generalTab, QStringLiteral("General")},   {sshTab, QStringLiteral("SSH")},
        {ciphersTab, QStringLiteral("Ciphers")},   {forwardingTab, QStringLiteral("Forwarding")},
        {ftpTab, QStringLiteral("FTP")},           {foldersTab, QStringLiteral("Folders")},
        {logonTab, QStringLiteral("Logon Steps")}, {terminalTab, QStringLiteral("Terminal")},
        {displayTab, QStringLiteral("Display")},
    };
    // An unknown tab gets an empty label.
    return labels.value(tab);
}

// The required field depends on the protocol: web needs at least one page, serial a device, and
// local nothing. The rest need a host that is not blank and draws no warning.
bool SessionEditorModel::canSave() const
{
    switch (m_session.proto) {
    case ConnProtocol::web:
        return !webURLs(m_session).isEmpty();
    case ConnProtocol::serial:
        return !m_session.serial.device.isEmpty();
    case ConnProtocol::local:
        return true;
    default:
        return !text::trimHorizontal(m_session.host).isEmpty() && !hostAddressWarning(m_session.host);
    }
}

// Nothing is returned for protocols that open in an external app; saveAndOpenLabel has a text for
// those too.
std::optional<QString> SessionEditorModel::openLabel() const
{
    if (isExternalApp(m_session.proto))
        return std::nullopt;
    return m_session.proto == ConnProtocol::web ? QStringLiteral("Open") : QStringLiteral("Connect");
}

QString SessionEditorModel::saveAndOpenLabel() const
{
    const bool opensElsewhere = m_session.proto == ConnProtocol::web || isExternalApp(m_session.proto);
    return opensElsewhere ? QStringLiteral("Save & Open") : QStringLiteral("Save & Connect");
}

void SessionEditorModel::fillDefaultName()
{
    const QString name = text::trimHorizontal(m_session.name);
    // The placeholder name counts as no name, also with blanks around it, because the trimmed text
    // is compared. Any other name stays exactly as typed.
    if (name.isEmpty() || name == QLatin1String("New Session"))
        m_session.name = suggestedName(m_session);
}

void SessionEditorModel::tidyHost()
{
    // Writes to m_session directly, so no sessionChanged follows; the same goes for the name and
    // the folder set while saving.
    m_session.host = plainDecimalIPv4(text::trimHorizontal(m_session.host));
}

void SessionEditorModel::save(bool open)
{
    // The host is tidied before the name is filled in, so that suggestedName works from the tidied
    // host.
    tidyHost();
    fillDefaultName();
    m_session.folder = normalizedFolderPath(m_session.folder);
    if (m_session.folder.isEmpty())
        m_session.folder = QStringLiteral("Sessions");
    // Texts are cleared in this copy only; the edited session keeps them.
    Session saved = m_session;
    // A hidden text the keyring holds already stays out of sessions.json; a new one goes to the
    // keyring as the library saves it.
    for (ExpectSend& step : saved.logonSteps) {
        // Cleared only if the text still equals the one the lookup delivered. With "abc" kept, a
        // step holding "abc" is emptied, while one changed to "abd" goes to the library in full.
        if (step.hidden && m_keptStepTexts.contains(step.id) && m_keptStepTexts.value(step.id) == step.send)
            step.send.clear();
    }
    // The password goes along whatever savePassword says: the library keeps it only when it is on
    // and not empty, and removes a stored one when it is off.
    m_sessions.saveSession(saved, m_password);
    // The editor is told it is done before the tab opens. The model must still exist when the
    // signal returns, because m_tabs is read next.
    Q_EMIT finished();
    if (open)
        m_tabs.openSession(saved, std::nullopt, false);
}

void SessionEditorModel::openWithoutSaving()
{
    tidyHost();
    fillDefaultName();
    // The flag is switched off in a copy, so the session being edited keeps its own setting.
    Session copy = m_session;
    // A session that was never saved has no stored password to look for.
    if (!m_sessions.contains(copy.id))
        copy.savePassword = false;
    Q_EMIT finished();
    m_tabs.openSession(copy, std::nullopt, false);
}

QList<SerialTransport::PortInfo> SessionEditorModel::serialPorts() const
{
    return m_services.serialPorts ? m_services.serialPorts() : SerialTransport::availablePorts();
}

void SessionEditorModel::protocolChanged(ConnProtocol oldProtocol, ConnProtocol newProtocol)
{
    // The ports are passed as a function, so the system is asked for them only if the rules call
    // it.
    QuickConnectRules::protocolChanged(m_session, oldProtocol, newProtocol, [this] {
        QStringList paths;
        for (const SerialTransport::PortInfo& port : serialPorts())
            paths.append(port.path);
        return paths;
    });
    // The tab shown so far may not exist for the new protocol.
    setTab(generalTab);
}

void SessionEditorModel::loadSavedPassword()
{
    if (!m_session.savePassword || !m_services.passwordLookup)
        return;
    // The count is taken before the lookup starts. If it is 0 here and the user types one
    // character, it is 1 when the answer comes, and the stored password is dropped in favour of
    // the typed one.
    const quint64 edits = m_passwordEdits;
    // The answer may come after the editor has closed; the guarded pointer is then null and the
    // callback returns.
    QPointer<SessionEditorModel> self(this);
    auto done = [self, edits](std::optional<QString> password) {
        if (!self || self->m_passwordEdits != edits)
            return;
        // No stored password is treated as an empty one.
        self->setPassword(password.value_or(QString()));
    };
    m_services.passwordLookup(m_session.id, this, std::move(done));
}

void SessionEditorModel::loadHiddenSteps()
{
    if (!m_services.logonStepLookup)
        return;
    for (const ExpectSend& step : m_session.logonSteps) {
        // Looks up only hidden steps without a text; one that already has a text keeps it.
        if (!step.hidden || !step.send.isEmpty())
            continue;
        QPointer<SessionEditorModel> self(this);
        auto done = [self, stepID = step.id](std::optional<QString> text) {
            if (!self || !text || text->isEmpty())
                return;
            // Remembered even if the step has been filled in meanwhile, since save compares
            // against this text to decide what is new.
            self->m_keptStepTexts.insert(stepID, *text);
            self->edit([&](Session& s) {
                for (ExpectSend& step : s.logonSteps)
                    if (step.id == stepID && step.send.isEmpty())
                        step.send = *text;
            });
        };
        m_services.logonStepLookup(m_session.id, step.id, this, std::move(done));
    }
}

void SessionEditorModel::addLogonStep()
{
    edit([](Session& s) { s.logonSteps.append(ExpectSend {}); });
}

// An id that matches no step leaves the session equal, so nothing is signalled.
void SessionEditorModel::removeLogonStep(const QUuid& stepID)
{
    edit([&](Session& s) {
        s.logonSteps.removeIf([&](const ExpectSend& step) { return step.id == stepID; });
    });
}

QString SessionEditorModel::logonNote() const
{
    if (m_session.proto == ConnProtocol::ssh)
        return QStringLiteral(
            "When a saved password is set, Vornhelm answers the password prompt automatically. "
            "Add expect/send steps to run after login, such as \"enable\".");
    return QStringLiteral("Vornhelm answers login/username and password prompts with the saved credentials. "
                          "Add expect/send steps for anything else.");
}

void SessionEditorModel::keyFileChosen(const QString& path)
{
    // An empty path means that no file was picked, and the current key file stays.
    if (path.isEmpty())
        return;
    edit([&](Session& s) {
        s.identityFile = abbreviateTilde(path);
        // Picking a key file implies key login only while the method is automatic; a method chosen
        // explicitly is kept.
        if (s.auth == SSHAuthMethod::auto_)
            s.auth = SSHAuthMethod::publicKey;
    });
}

void SessionEditorModel::addForward()
{
    edit([](Session& s) { s.forwards.append(PortForward {}); });
}

void SessionEditorModel::removeForward(const QUuid& forwardID)
{
    edit([&](Session& s) { s.forwards.removeIf([&](const PortForward& f) { return f.id == forwardID; }); });
}

std::optional<QString> SessionEditorModel::localCommandWarning() const
{
    QStringList options = localCommandOptions(m_session.extraOptions);
    // An option given twice is named once in the warning.
    options.removeDuplicates();
    if (options.isEmpty())
        return std::nullopt;
    return QStringLiteral("These options run commands on this computer: %1. Keep them only if you wrote "
                          "them or trust where they came from.")
        .arg(options.join(QStringLiteral(", ")));
}

void SessionEditorModel::whenCatalogLoaded(QObject* context,
                                           std::function<void(const SSHAlgorithmCatalog&)> done) const
{
    // The supplied catalogue source takes the place of the shared one. Either way `done` is moved
    // into exactly one call.
    if (m_services.algorithmCatalog)
        m_services.algorithmCatalog(context, std::move(done));
    else
        SSHAlgorithmCatalog::whenLoaded(context, std::move(done));
}

// Swaps the two standard ports with the encryption and leaves a custom one alone: 21 becomes 990
// for implicit, 990 becomes 21 for the others, and 2121 stays.
int SessionEditorModel::adjustFTPPort(int port, FTPClientSettings::Encryption encryption)
{
    const bool implicit = encryption == FTPClientSettings::Encryption::implicit;
    if (implicit && port == 21)
        return 990;
    if (!implicit && port == 990)
        return 21;
    return port;
}

void SessionEditorModel::setFTPEncryption(FTPClientSettings::Encryption encryption)
{
    // Encryption and port change in one edit, so listeners never see the new encryption with the
    // old port.
    edit([&](Session& s) {
        s.ftp.encryption = encryption;
        s.port = adjustFTPPort(s.port, encryption);
    });
}

void SessionEditorModel::localFolderChosen(const QString& path)
{
    if (!path.isEmpty())
        edit([&](Session& s) { s.sftpLocalPath = abbreviateTilde(path); });
}

QString SessionEditorModel::foldersNote() const
{
    return m_session.proto == ConnProtocol::ftp
        ? QStringLiteral("The folders the file browser starts in.")
        : QStringLiteral(
            "SFTP uses the SSH and Ciphers settings for login, keys, jump host, and algorithms.");
}

QList<CommandBar> SessionEditorModel::commandBars() const
{
    return m_services.commandBars ? m_services.commandBars() : QList<CommandBar>();
}

void SessionEditorModel::editTerminalColors() const
{
    if (m_services.editTerminalColors)
        m_services.editTerminalColors();
}

QString SessionEditorModel::sshCommandLine() const
{
    return sshCommandText(m_session, m_services.algorithms);
}

void SessionEditorModel::copySSHCommand() const
{
    if (m_services.copyText)
        m_services.copyText(sshCommandLine());
}

QStringList SessionEditorModel::allSessionFolders() const
{
    return m_sessions.allSessionFolders();
}

QList<NetProfile> SessionEditorModel::networkProfiles() const
{
    // The hook is read on each call, so one that is set later is picked up; until then the list is
    // empty.
    const auto& lookup = m_tabs.openHooks().networkProfiles;
    return lookup ? lookup() : QList<NetProfile>();
}

QString SessionEditorModel::folderMenuTitle(const QString& path)
{
    // replace works in place, hence the copy. "Work/Lab" becomes "Work ▸ Lab".
    QString title = path;
    return title.replace(u'/', QStringLiteral(" \u25B8 "));
}

QString SessionEditorModel::passwordLabel() const
{
    // For key login the same password field holds the key's passphrase, so just its label changes.
    return m_session.auth == SSHAuthMethod::publicKey ? QStringLiteral("Key passphrase")
                                                      : QStringLiteral("Password");
}

std::optional<QString> SessionEditorModel::externalAppNote() const
{
    const QString copied
        = QStringLiteral(" A saved password is copied to the clipboard for one minute so you can paste it.");
    if (m_session.proto == ConnProtocol::rdp)
        return QStringLiteral("Opens in an RDP client.") + copied;
    if (m_session.proto == ConnProtocol::vnc)
        return QStringLiteral("Opens in your VNC viewer.") + copied;
    return std::nullopt;
}

// Without an address from the host, the bare scheme is a start for typing one.
QString SessionEditorModel::webPagesFill() const
{
    const QString page = hostWebAddress(m_session);
    return page.isEmpty() ? QStringLiteral("https://") : page;
}

std::optional<QString> SessionEditorModel::webPagesEmptyNote() const
{
    const QString page = hostWebAddress(m_session);
    if (page.isEmpty())
        return std::nullopt;
    return QStringLiteral("None listed: Open Web Page uses ") + page + u'.';
}

QString SessionEditorModel::webPagesHint() const
{
    const QString page = hostWebAddress(m_session);
    // The port is appended to the session's own address when it has one, else to a sample; the
    // final dot ends the sentence and is not part of the address.
    return QStringLiteral("Right-click the session \u25B8 Open Web Page. Add more for other ports, e.g. ")
        + (page.isEmpty() ? QStringLiteral("https://10.0.0.5") : page) + QStringLiteral(":8443.");
}
