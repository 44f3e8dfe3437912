#pragma once

#include "core/model/CommandBar.h"
#include "core/model/Session.h"
#include "core/network/NetProfile.h"
#include "core/session/SSHArguments.h"
#include "core/session/SerialTransport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class SSHAlgorithmCatalog;
class SessionLibrary;
class ThemeStore;
class TabsAndWindows;
class WaitScheduler;

// What the session editor needs besides the libraries; tests replace parts of it. Every hook runs
// on the main thread.
struct SessionEditorServices
{
    // Reads the session's stored password and answers while `context` lives; none is shown when empty.
    std::function<void(const QUuid& sessionID, QObject* context,
                       std::function<void(std::optional<QString>)> done)>
        passwordLookup;
    // The serial ports present now, first the one to pick; SerialTransport::availablePorts when empty.
    std::function<QList<SerialTransport::PortInfo>()> serialPorts;
    // Reads the text of a hidden logon step and answers while `context` lives; the step keeps its
    // empty text when empty.
    std::function<void(const QUuid& sessionID, const QUuid& stepID, QObject* context,
                       std::function<void(std::optional<QString>)> done)>
        logonStepLookup;
    // Hands over the installed client's algorithm catalogue on the main thread, once loaded, while
    // `context` lives; SSHAlgorithmCatalog::whenLoaded when empty.
    std::function<void(QObject* context, std::function<void(const SSHAlgorithmCatalog&)> done)>
        algorithmCatalog;
    // The same catalogue for the copied ssh command line, waited for when the session chooses
    // algorithms; the client's own defaults when empty.
    SSHAlgorithmSource algorithms;
    // The button bars a session can bring up; none when empty.
    std::function<QList<CommandBar>()> commandBars;
    // The saved colour schemes offered beside the built-in ones; the built-in ones only when null.
    ThemeStore* themes = nullptr;
    // Opens the settings window where colour schemes are made; the Terminal tab's link is disabled
    // when empty.
    std::function<void()> editTerminalColors;
    // Puts text on the clipboard (the editor's view installs it); nothing is copied when empty.
    std::function<void(const QString& text)> copyText;
    // The clock of the serial port list's refresh; a system clock of the editor's own when null.
    std::shared_ptr<WaitScheduler> clock;
};

// The state of one session editor sheet: a working copy of the session, the typed password and the
// selected tab. Every control edits the working copy only; the saved session, its open tabs and the
// keyring stay untouched until save(). A main-thread object; it writes nothing itself but through
// SessionLibrary::saveSession and opens through TabsAndWindows::openSession. Closing the sheet is
// the view's part: it follows `finished`.
class SessionEditorModel : public QObject
{
    Q_OBJECT
public:
    // Tab identifiers, in the order of the tab bar.
    static inline const QString generalTab = QStringLiteral("general");
    static inline const QString sshTab = QStringLiteral("ssh");
    static inline const QString ciphersTab = QStringLiteral("ciphers");
    static inline const QString forwardingTab = QStringLiteral("forwarding");
    static inline const QString ftpTab = QStringLiteral("ftp");
    static inline const QString foldersTab = QStringLiteral("folders");
    static inline const QString logonTab = QStringLiteral("logon");
    static inline const QString terminalTab = QStringLiteral("terminal");
    static inline const QString displayTab = QStringLiteral("rdp");

    SessionEditorModel(const Session& session, SessionLibrary& sessions, TabsAndWindows& tabs,
                       SessionEditorServices services = {}, QObject* parent = nullptr);

    const Session& session() const { return m_session; }
    // Replaces the working copy; a changed protocol then runs protocolChanged.
    void setSession(Session session);
    // Changes the working copy in place, as setSession would.
    void edit(const std::function<void(Session&)>& change);
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    const QString& tab() const { return m_tab; }
    void setTab(const QString& tab);

    // The tabs a protocol shows, in tab-bar order, and the label of a tab.
    static QStringList tabsFor(ConnProtocol protocol);
    static QString tabLabel(const QString& tab);
    QStringList tabs() const { return tabsFor(m_session.proto); }
    // Where the serial port picker and the protocol rule read the ports present.
    QList<SerialTransport::PortInfo> serialPorts() const;

    // Whether the working copy may be saved or opened: a web session needs a web address that
    // parses, a host protocol a valid host, a serial session a device; a local shell always may.
    bool canSave() const;
    // The label of the open-without-saving button; none where there is no such button (RDP, VNC).
    std::optional<QString> openLabel() const;
    QString saveAndOpenLabel() const;

    // An unnamed working copy (blank or "New Session") takes its suggested name.
    void fillDefaultName();
    // Stores the working copy with the password text and closes; with `open`, then opens it in the
    // active window.
    void save(bool open);
    // Opens the working copy without storing anything and closes. A session that was never saved
    // opens with savePassword off.
    void openWithoutSaving();
    // Runs after every change of the protocol: the port follows the protocol where it was the old
    // default or 0, a serial session gets the first serial port present, the General tab is selected.
    void protocolChanged(ConnProtocol oldProtocol, ConnProtocol newProtocol);
    // Fills the password text from the keyring when the session keeps its password (asynchronous).
    // A password typed meanwhile is kept.
    void loadSavedPassword();
    // Fills the hidden logon steps' texts, kept in the keyring, into the working copy when the sheet
    // opens (asynchronous); a step the user has typed into or removed meanwhile is left alone. Saving
    // hands them back to the keyring.
    void loadHiddenSteps();
    // The Logon Steps tab: a new empty step at the end; removing every step with that id.
    void addLogonStep();
    void removeLogonStep(const QUuid& stepID);
    // What the tab says of the login the tab does by itself, for the working copy's protocol.
    QString logonNote() const;
    // The SSH tab: a chosen key file is kept with "~" for the home folder (nothing for an empty
    // path); an automatic login method becomes public key, any other stays.
    void keyFileChosen(const QString& path);
    // The Forwarding tab: a new forward (local, 8080 to localhost:80) at the end; removing by id.
    void addForward();
    void removeForward(const QUuid& forwardID);
    // The warning under the extra options while they run commands on this computer; none otherwise.
    std::optional<QString> localCommandWarning() const;
    // The Ciphers tab's catalogue, handed over once loaded (never waited for).
    void whenCatalogLoaded(QObject* context, std::function<void(const SSHAlgorithmCatalog&)> done) const;
    // The FTP tab: a new encryption, with the port following it between 21 and 990 (a port the
    // user chose stays).
    void setFTPEncryption(FTPClientSettings::Encryption encryption);
    static int adjustFTPPort(int port, FTPClientSettings::Encryption encryption);
    // The Folders tab: a chosen local folder is kept with "~" for the home folder (nothing for an
    // empty path); the note under the section for the working copy's protocol.
    void localFolderChosen(const QString& path);
    QString foldersNote() const;
    // The Terminal tab: the bars to choose from, and the settings window's colours.
    QList<CommandBar> commandBars() const;
    bool canEditTerminalColors() const { return bool(m_services.editTerminalColors); }
    ThemeStore* themes() const { return m_services.themes; }
    const std::shared_ptr<WaitScheduler>& clock() const { return m_services.clock; }
    void editTerminalColors() const;
    // The SSH command line of the working copy as it stands, and handing it to the clipboard.
    QString sshCommandLine() const;
    void copySSHCommand() const;

    // For the General tab: every session folder, and the saved network profiles.
    QStringList allSessionFolders() const;
    QList<NetProfile> networkProfiles() const;
    // Texts of the General tab that follow the working copy.
    static QString folderMenuTitle(const QString& path);
    QString passwordLabel() const;
    std::optional<QString> externalAppNote() const;
    // The "Web pages" section of a session with a host, built on the host's own web page.
    QString webPagesFill() const;
    std::optional<QString> webPagesEmptyNote() const;
    QString webPagesHint() const;

Q_SIGNALS:
    void sessionChanged();
    void passwordChanged();
    void tabChanged();
    // The sheet is done (saved, opened or cancelled by the view) and must close.
    void finished();

private:
    // The host trimmed of spaces and tabs, in plain decimal when it is a zero-padded IPv4 address.
    void tidyHost();

    Session m_session;
    QString m_password;
    QString m_tab = generalTab;
    SessionLibrary& m_sessions;
    TabsAndWindows& m_tabs;
    SessionEditorServices m_services;
    // Counts password edits, so that a slow keyring read never overwrites typed text.
    quint64 m_passwordEdits = 0;
    // The hidden steps' texts as the keyring gave them: unchanged, they need not pass the store again.
    QHash<QUuid, QString> m_keptStepTexts;
};
