/*
 * Opens sessions, as tabs or by handing them to an RDP, VNC or browser hook, and directs text and
 * commands to the open tabs. All windows share one flat tab list: each tab carries its window's
 * id, and a separate map names the selected tab of each window, so moves and closes have to keep
 * the two in step. openSession() may first take a detour through a network profile and then calls
 * itself again. Button presses and commands end in sendText(), run as steps, or wait as a request
 * for the template form. Saves and renames in the session library come back through signals and
 * update the open tabs.
 */
#include "core/app/TabsAndWindows.h"

#include "core/app/CommandLibrary.h"
#include "core/app/Publish.h"
#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/commands/Templates.h"
#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// Gives the position in the list passed in, which is the whole tab list for some callers and one
// window's tabs for others, so the two indexes must not be mixed. Null entries are skipped; a
// result of 0 or more therefore points at a real tab.
qsizetype indexOfTab(const QList<std::shared_ptr<TerminalSession>>& tabs, const QUuid& id)
{
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs[i] && tabs[i]->id() == id)
            return i;
    }
    return -1;
}

// Browsers and web tabs get web pages only, never whatever other handler a scheme has.
bool isWebPage(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// The address a web tab was opened for: its session's first web address.
std::optional<QUrl> webStartAddress(const TerminalSession& tab)
{
    const QList<QUrl> urls = webURLs(tab.session());
    if (urls.isEmpty())
        return std::nullopt;
    return urls.first();
}

} // namespace

TabsAndWindows::TabsAndWindows(Defaults& defaults, SessionLibrary& sessions, const CommandLibrary& commands,
                               SheetRequests& sheets, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_sessions(sessions)
    , m_commands(commands)
    , m_sheets(sheets)
{
    // These two connections are how open tabs follow the library, as each tab works on its own
    // copy of the session.
    connect(&m_sessions, &SessionLibrary::sessionSaved, this, &TabsAndWindows::applySavedSession);
    connect(&m_sessions, &SessionLibrary::sessionRenamed, this, &TabsAndWindows::retitleTabs);
}

TabsAndWindows::~TabsAndWindows() = default;

// Sends the signal without comparing. The list holds pointers, so it can look unchanged although a
// tab in it has moved to another window.
void TabsAndWindows::setTabs(QList<std::shared_ptr<TerminalSession>> tabs)
{
    m_tabs = std::move(tabs);
    Q_EMIT tabsChanged();
}

void TabsAndWindows::setSelectedTabIDs(QHash<QUuid, QUuid> selection)
{
    if (m_selectedTabIDs == selection)
        return;
    m_selectedTabIDs = std::move(selection);
    Q_EMIT selectedTabIDsChanged();
}

void TabsAndWindows::setActiveWindowID(const QUuid& id)
{
    publish(this, m_activeWindowID, id, &TabsAndWindows::activeWindowIDChanged);
}

void TabsAndWindows::setSendToAllTabs(bool on)
{
    publish(this, m_sendToAllTabs, on, &TabsAndWindows::sendToAllTabsChanged);
}

// ---- Opening sessions ---------------------------------------------------------------------

void TabsAndWindows::openSession(const Session& session, const std::optional<QUuid>& window,
                                 bool skipNetworkProfile)
{
    // The second pass comes with skipNetworkProfile on; without it the session would look up its
    // profile again and never get to open.
    if (!skipNetworkProfile && session.networkProfile) {
        // Without the hook the list is empty, and the session opens as if it had no profile.
        const QList<NetProfile> profiles
            = m_open.networkProfiles ? m_open.networkProfiles() : QList<NetProfile>();
        const auto profile = std::find_if(profiles.begin(), profiles.end(), [&](const NetProfile& p) {
            return p.id == *session.networkProfile;
        });
        // A profile that was deleted since is ignored.
        if (profile != profiles.end()) {
            applyProfileThenOpen(session, window, *profile);
            return;
        }
    }

    // Placed after the detour, so that opening through a profile records the session once, and
    // before the switch, so that RDP, VNC and web sessions count too.
    m_sessions.recordRecent(session.id);

    switch (session.proto) {
    case ConnProtocol::rdp:
        openRDP(session);
        return;
    case ConnProtocol::vnc:
        openVNC(session);
        return;
    case ConnProtocol::web: {
        const QList<QUrl> urls = webURLs(session);
        // A web session without an address, or whose first address is neither http nor https,
        // opens nothing and shows no alert.
        if (urls.isEmpty() || !isWebPage(urls.first()))
            return;
        const QUrl& address = urls.first();
        if (session.webInBrowser) {
            if (m_open.openURL)
                m_open.openURL(address);
            return;
        }
        // A page of the same origin that is open already is brought forward as it is.
        if (const std::optional<QString> key = webOriginKey(address)) {
            for (const auto& tab : m_tabs) {
                if (!tab || !(tab->isWeb() || tab->webPage()))
                    continue;
                // Compares the address the tab was opened for, not the page it may show by now.
                // The first match in list order wins, and it is selected in its own window even
                // when `window` names another.
                if (webOriginKey(webStartAddress(*tab)) == key) {
                    selectTab(tab->id(), tab->windowID());
                    return;
                }
            }
        }
        break;
    }
    default:
        break;
    }

    std::shared_ptr<TerminalSession> tab;
    // The makeTab hook takes the place of the normal construction entirely, so tabServices() is
    // not asked in that case.
    if (m_open.makeTab) {
        tab = m_open.makeTab(session);
    } else {
        tab = TerminalSession::create(session, tabServices());
    }
    if (!tab)
        return;
    // The order matters: the window id is set before the list is published, so that slots of
    // tabsChanged() find the tab in its window. Only a tab that is listed and selected starts to
    // connect.
    tab->setWindowID(window.value_or(m_activeWindowID));
    setTabs(m_tabs + QList<std::shared_ptr<TerminalSession>> {tab});
    selectTab(tab->id(), tab->windowID());
    tab->connect();
}

TabServices TabsAndWindows::tabServices() const
{
    TabServices services;
    // Handed over as a plain pointer, so the settings must outlive whatever keeps these services.
    services.defaults = &m_defaults;
    services.waitHistory = m_waitHistory;
    services.makeFileBrowser = m_open.makeFileBrowser;
    services.makeWebPage = m_open.makeWebPage;
    services.typing = m_open.typing;
    // Runs last, when the fields above are already filled in.
    if (m_open.completeTabServices)
        m_open.completeTabServices(services);
    return services;
}

void TabsAndWindows::openWebAddress(const Session& session, const std::optional<QUrl>& address,
                                    const std::optional<QUuid>& window)
{
    // Goes through openSession(), so a derived web session gets the same page check and the same
    // search for an open tab as a saved one.
    if (const std::optional<Session> target = SessionLibrary::webSessionFor(session, address))
        openSession(*target, window);
}

std::optional<Session> TabsAndWindows::sourceSession(const TerminalSession& tab) const
{
    return m_sessions.sourceSession(tab.session());
}

void TabsAndWindows::applyProfileThenOpen(const Session& session, const std::optional<QUuid>& window,
                                          const NetProfile& profile)
{
    // The hook and the alert may answer later, when this object is gone; the guarded pointer turns
    // such an answer into nothing. Session and window are captured by value because the caller's
    // references may have ended by then.
    QPointer<TabsAndWindows> self(this);
    auto open = [self, session, window] {
        if (self)
            self->openSession(session, window, true);
    };
    // No message means the profile was applied, and the session opens at once. With a message the
    // user sees it first and the session opens when the alert is dismissed, so a failed profile
    // delays the connection but does not stop it.
    auto applied = [self, open](std::optional<QString> message) {
        if (!self)
            return;
        if (!message) {
            open();
            return;
        }
        self->showAlert(QStringLiteral("Network not changed"),
                        *message + QStringLiteral("\n\nConnecting anyway."), open);
    };
    if (m_open.applyNetworkProfile)
        m_open.applyNetworkProfile(profile, this, std::move(applied));
    else
        applied(QStringLiteral("Network profiles cannot be applied on this computer."));
}

// With no alert hook `dismissed` runs at once. applyProfileThenOpen() relies on this: its session
// would otherwise never open.
void TabsAndWindows::showAlert(const QString& title, const QString& text, std::function<void()> dismissed)
{
    if (m_open.alert) {
        m_open.alert(title, text, std::move(dismissed));
    } else if (dismissed) {
        dismissed();
    }
}

void TabsAndWindows::openRDP(const Session& session)
{
    if (!m_open.openRDP)
        return;
    // The result is either success, which needs nothing more, or an error with the title and
    // message to show. No tab is made in either case.
    const auto handed = m_open.openRDP(session);
    if (!handed)
        showAlert(handed.error().title, handed.error().message);
}

void TabsAndWindows::openVNC(const Session& session)
{
    if (!m_open.openVNC)
        return;
    const auto handed = m_open.openVNC(session);
    if (!handed)
        showAlert(handed.error().title, handed.error().message);
}

// ---- Tabs and windows ---------------------------------------------------------------------

void TabsAndWindows::selectTab(const std::optional<QUuid>& tabID, const QUuid& window)
{
    // Works on a copy and assigns it once, so the change goes out as one signal, or none when the
    // tab was selected already. The focus step below is queued in both cases.
    QHash<QUuid, QUuid> selection = m_selectedTabIDs;
    if (tabID)
        selection.insert(window, *tabID);
    else
        selection.remove(window);
    setSelectedTabIDs(std::move(selection));

    // Focus goes to whatever is selected when the event loop comes round: the view of a new tab
    // exists by then.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            if (const auto tab = selectedTab(window))
                tab->focusTerminal(0);
        },
        Qt::QueuedConnection);
}

QList<std::shared_ptr<TerminalSession>> TabsAndWindows::tabsInWindow(const QUuid& window) const
{
    QList<std::shared_ptr<TerminalSession>> list;
    for (const auto& tab : m_tabs) {
        if (tab && tab->windowID() == window)
            list.append(tab);
    }
    return list;
}

std::shared_ptr<TerminalSession> TabsAndWindows::selectedTab(const QUuid& window) const
{
    const auto selected = m_selectedTabIDs.constFind(window);
    if (selected == m_selectedTabIDs.constEnd())
        return nullptr;
    const qsizetype i = indexOfTab(m_tabs, *selected);
    // The map can name a tab that has been closed or has moved to another window since. Both count
    // as no selection, so callers have to expect null.
    if (i < 0 || m_tabs[i]->windowID() != window)
        return nullptr;
    return m_tabs[i];
}

std::shared_ptr<TerminalSession> TabsAndWindows::tab(const QUuid& tabID) const
{
    const qsizetype i = indexOfTab(m_tabs, tabID);
    return i < 0 ? nullptr : m_tabs[i];
}

// Moves within a window and between windows alike: the tab takes the target's window and a place
// next to it, then becomes the selected tab there.
void TabsAndWindows::moveTab(const QUuid& tabID, const TerminalSession& target, bool after)
{
    if (tabID == target.id())
        return;
    const qsizetype from = indexOfTab(m_tabs, tabID);
    if (from < 0)
        return;
    QList<std::shared_ptr<TerminalSession>> tabs = m_tabs;
    const std::shared_ptr<TerminalSession> moved = tabs.takeAt(from);
    const QUuid oldWindow = moved->windowID();
    const QUuid newWindow = target.windowID();
    moved->setWindowID(newWindow);
    // Looked up only after the tab was taken out, as that shifts the places behind it. With A, B,
    // C and A dropped after C, the list is B, C by now, C is at 1 and A goes in at 2: B, C, A. A
    // target that is not in the list puts the tab at the end.
    const qsizetype at = indexOfTab(tabs, target.id());
    tabs.insert(at < 0 ? tabs.size() : at + (after ? 1 : 0), moved);
    setTabs(std::move(tabs));

    const auto oldSelected = m_selectedTabIDs.constFind(oldWindow);
    // The window left behind needs another selection only if it showed the moved tab. Its first
    // remaining tab is taken, and a window left empty loses its entry.
    if (oldWindow != newWindow && oldSelected != m_selectedTabIDs.constEnd() && *oldSelected == tabID) {
        QHash<QUuid, QUuid> selection = m_selectedTabIDs;
        const auto remaining = tabsInWindow(oldWindow);
        if (remaining.isEmpty())
            selection.remove(oldWindow);
        else
            selection.insert(oldWindow, remaining.first()->id());
        setSelectedTabIDs(std::move(selection));
    }
    selectTab(tabID, newWindow);
}

// Changes only the tab's window id and the selection; the returned id is what the caller needs to
// get a window shown for it.
QUuid TabsAndWindows::moveTabToNewWindow(TerminalSession& tab)
{
    const QUuid newWindow = QUuid::createUuid();
    const QUuid oldWindow = tab.windowID();
    // Collected before the tab gets its new window id, while the old window's tabs can still be
    // told by theirs.
    QList<std::shared_ptr<TerminalSession>> others = tabsInWindow(oldWindow);
    others.removeIf([&tab](const auto& other) { return other->id() == tab.id(); });
    const auto oldSelected = m_selectedTabIDs.constFind(oldWindow);
    const bool wasSelected = oldSelected != m_selectedTabIDs.constEnd() && *oldSelected == tab.id();

    tab.setWindowID(newWindow);
    QHash<QUuid, QUuid> selection = m_selectedTabIDs;
    if (wasSelected) {
        // Here the last remaining tab takes over, where moveTab() takes the first.
        if (others.isEmpty())
            selection.remove(oldWindow);
        else
            selection.insert(oldWindow, others.last()->id());
    }
    // The old and the new window's entries change in the same assignment, so no slot sees the tab
    // selected in both.
    selection.insert(newWindow, tab.id());
    setSelectedTabIDs(std::move(selection));
    // The list is the same, but a tab changed windows.
    Q_EMIT tabsChanged();
    return newWindow;
}

void TabsAndWindows::closeTab(TerminalSession& tab)
{
    // The list may hold the last reference; the tab must outlive this call.
    const std::shared_ptr<TerminalSession> keep = tab.weak_from_this().lock();
    const QUuid id = tab.id();
    // Logging stops and the connection ends before the list is looked at, so this happens even for
    // a tab that is not listed.
    tab.logs().stopLogging(true);
    tab.disconnect();

    const QUuid window = tab.windowID();
    QList<std::shared_ptr<TerminalSession>> inWindow = tabsInWindow(window);
    // The place among the tabs of its window, taken before the tab leaves the list, decides below
    // which neighbour is selected next.
    const qsizetype index = indexOfTab(inWindow, id);
    if (index < 0)
        return;
    QList<std::shared_ptr<TerminalSession>> tabs = m_tabs;
    tabs.removeIf([&id](const auto& t) { return t && t->id() == id; });
    setTabs(std::move(tabs));

    const auto selected = m_selectedTabIDs.constFind(window);
    // Closing a tab in the background leaves the window's selection as it is.
    if (selected == m_selectedTabIDs.constEnd() || *selected != id)
        return;
    inWindow.removeAt(index);
    // The tab that moves into the gap is selected, or the new last one. With A, B, C, closing B
    // (index 1) leaves A, C and selects C; closing C (index 2) is capped at 1 and selects B.
    if (inWindow.isEmpty())
        selectTab(std::nullopt, window);
    else
        selectTab(inWindow[std::min(index, inWindow.size() - 1)]->id(), window);
}

void TabsAndWindows::closeWindowTabs(const QUuid& window)
{
    // tabsInWindow() returns a list of its own, so closeTab() can replace the tab list during the
    // loop.
    for (const auto& tab : tabsInWindow(window))
        closeTab(*tab);
    // Removes an entry that closeTab() left because it named a tab no longer in this window.
    QHash<QUuid, QUuid> selection = m_selectedTabIDs;
    selection.remove(window);
    setSelectedTabIDs(std::move(selection));
}

void TabsAndWindows::selectAdjacentTab(int offset)
{
    const auto list = tabsInWindow(m_activeWindowID);
    if (list.isEmpty())
        return;
    qsizetype current = 0;
    const auto selected = m_selectedTabIDs.constFind(m_activeWindowID);
    // A selection that is missing or names no tab of this window counts as the first tab.
    if (selected != m_selectedTabIDs.constEnd())
        current = std::max<qsizetype>(indexOfTab(list, *selected), 0);
    const qsizetype count = list.size();
    // The remainder of a negative number is negative or zero in C++, hence the added count. With
    // three tabs, the first selected and an offset of -1: -1 % 3 is -1, plus 3 is 2, so the last
    // tab is next.
    const qsizetype next = ((current + offset) % count + count) % count;
    selectTab(list[next]->id(), m_activeWindowID);
}

void TabsAndWindows::selectTabNumber(int number)
{
    if (number < 1)
        return;
    const auto list = tabsInWindow(m_activeWindowID);
    // Number 9 means the last tab, however many there are: the fourth of four, the twelfth of
    // twelve. Other numbers count from 1, and one beyond the end selects nothing.
    if (number == 9 && !list.isEmpty())
        selectTab(list.last()->id(), m_activeWindowID);
    else if (list.size() >= number)
        selectTab(list[number - 1]->id(), m_activeWindowID);
}

void TabsAndWindows::setTabTheme(const QString& themeName, TerminalSession& tab)
{
    Session session = tab.session();
    session.themeName = themeName;
    // Applying the session re-styles the tab; its connection is not touched.
    tab.applySession(session);
    // The library ignores a session that is not saved, so the theme then lives in the tab only.
    m_sessions.setSessionTheme(session.id, themeName);
}

void TabsAndWindows::setTabFont(TerminalSession& tab, const std::optional<QString>& fontName,
                                const std::optional<double>& fontSize)
{
    tab.setFont(fontName, fontSize);
    // Reads the values back from the tab instead of passing the arguments on, since either of
    // those may be nullopt.
    m_sessions.setSessionFont(tab.session().id, tab.session().fontName, tab.session().fontSize);
}

void TabsAndWindows::adjustFontSize(double delta)
{
    if (const auto tab = selectedTab(m_activeWindowID))
        setTabFont(*tab, std::nullopt, tab->session().fontSize + delta);
}

bool TabsAndWindows::isSavedSession(const TerminalSession& tab) const
{
    return m_sessions.contains(tab.session().id);
}

// Saves nothing itself; it puts a copy of the tab's session, with its id, into the request for the
// session editor.
void TabsAndWindows::saveTabAsSession(const TerminalSession& tab)
{
    Session copy = tab.session();
    if (copy.folder.isEmpty())
        copy.folder = QStringLiteral("Sessions");
    m_sheets.setEditingSession(std::move(copy));
}

void TabsAndWindows::requestShareLog(const QString& sessionName, const std::optional<QString>& preselect)
{
    ShareLogRequest request;
    request.sessionName = sessionName;
    request.preselect = preselect;
    // Collects the log files still being written, from the tabs of all windows, so that the share
    // request can tell them from finished ones.
    for (const auto& tab : m_tabs) {
        if (!tab || !tab->logs().isLogging())
            continue;
        const QString path = tab->logs().logPath();
        // Paths are made absolute and cleaned so that different spellings of a file match as text:
        // /tmp/logs/../a.log goes in as /tmp/a.log. Symbolic links are not resolved.
        if (!path.isEmpty())
            request.recording.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
    m_sheets.setShareLogRequest(std::move(request));
}

void TabsAndWindows::logFileMoved(const QString& from, const QString& to)
{
    for (const auto& tab : std::as_const(m_tabs)) {
        if (tab)
            tab->logs().logFileMoved(from, to);
    }
}

// Covers the open tabs only; the saved sessions are changed by the library's function of the same
// name.
void TabsAndWindows::reassignTheme(const QString& oldName, const QString& newName)
{
    for (const auto& tab : m_tabs) {
        if (tab && tab->session().themeName == oldName) {
            Session session = tab->session();
            session.themeName = newName;
            tab->applySession(session);
        }
    }
}

void TabsAndWindows::retitleTabs(const QUuid& sessionID, const QString& name)
{
    // Tabs keep their own copy of the session; only the shown title follows. A tab opened under
    // another protocol ("Open SFTP") keeps its own name.
    const auto& saved = m_sessions.sessions();
    const auto session
        = std::find_if(saved.begin(), saved.end(), [&](const Session& s) { return s.id == sessionID; });
    for (const auto& tab : m_tabs) {
        // A title the user set stays. When the session is no longer in the library there is no
        // protocol to compare, and each tab with that id takes the name.
        if (tab && tab->session().id == sessionID && !tab->customTitle()
            && (session == saved.end() || tab->session().proto == session->proto))
            tab->setTitle(name);
    }
}

void TabsAndWindows::applySavedSession(const Session& session)
{
    // Several tabs can be open for one session, so the loop goes on after a match.
    for (const auto& tab : m_tabs) {
        if (tab && tab->session().id == session.id)
            tab->applySession(session);
    }
}

// ---- Sending text and running commands -------------------------------------------------------

QList<std::shared_ptr<TerminalSession>> TabsAndWindows::sendTargets(const std::optional<bool>& toAll) const
{
    QList<std::shared_ptr<TerminalSession>> targets;
    // An explicit `toAll` overrides the switch for this one call: false reaches only the selected
    // tab even while sending to all is on, and nullopt follows the switch.
    if (toAll.value_or(m_sendToAllTabs)) {
        // Connected tabs only; nothing falls back to the selected tab.
        for (const auto& tab : m_tabs) {
            if (tab && tab->status() == TerminalSession::Status::connected())
                targets.append(tab);
        }
    } else if (auto selected = selectedTab(m_activeWindowID)) {
        // The selected tab is taken whatever its connection status, unlike the tabs above.
        targets.append(std::move(selected));
    }
    // Applies to both ways of choosing, so web tabs and the like never get text. The result may be
    // empty, and callers then send nothing.
    targets.removeIf([](const auto& tab) { return !tab->isTerminalTab(); });
    return targets;
}

void TabsAndWindows::sendText(const QString& text, bool appendEnter, int lineDelayMs, int charDelayMs,
                              const std::optional<bool>& toAll, bool focus)
{
    // Each tab schedules its own pieces from now, so the targets are served side by side.
    for (const auto& tab : sendTargets(toAll))
        tab->sendText(text, appendEnter, lineDelayMs, charDelayMs);
    // Focus goes to the active window's selected tab, also when the text went to others.
    if (focus) {
        if (const auto selected = selectedTab(m_activeWindowID))
            selected->focusTerminal(0);
    }
}

void TabsAndWindows::runCommand(const CommandItem& command, const std::optional<bool>& toAll)
{
    // Steps come first: a command that uses them has its text and blanks ignored. One marked for
    // steps but without any goes on to its text.
    if (command.useSteps && !command.steps.isEmpty()) {
        for (const auto& tab : sendTargets(toAll))
            tab->steps().runSteps(command);
        if (const auto selected = selectedTab(m_activeWindowID))
            selected->focusTerminal(0);
        return;
    }

    if (!templateBlankNames(command.text).isEmpty()) {
        // The form needs a terminal to fill in for, even when the text will go to every tab.
        const auto selected = selectedTab(m_activeWindowID);
        if (!selected || !selected->isTerminalTab())
            return;
        // Nothing is sent yet. The request carries `toAll` along, so the choice made now is still
        // known once the blanks are filled in.
        TemplateRequest request;
        request.command = command;
        request.toAll = toAll;
        m_sheets.setFillingTemplate(std::move(request));
        return;
    }

    // A delay below 1 means the command sets none and the setting applies: 0 takes the setting, 50
    // stays 50. The two delays are decided separately.
    const int lineDelay = command.lineDelayMs >= 1
        ? command.lineDelayMs
        : int(m_defaults.integer(settingKeys::composeLineDelay.name));
    const int charDelay = command.charDelayMs >= 1 ? command.charDelayMs
                                                   : int(m_defaults.integer(settingKeys::charDelayMs.name));
    sendText(command.text, command.appendEnter, lineDelay, charDelay, toAll, true);
}

void TabsAndWindows::pressButton(const BarButton& button, const std::optional<bool>& toAll)
{
    // A linked button runs its command as it is now; its own copy serves once the command is gone.
    if (button.commandID) {
        const QList<CommandItem>& commands = m_commands.commands();
        auto command = std::find_if(commands.begin(), commands.end(),
                                    [&button](const CommandItem& c) { return c.id == *button.commandID; });
        if (command != commands.end()) {
            // A copy, because running the command sends signals, and a slot that changes the
            // library could leave a reference into its list dangling.
            const CommandItem current = *command;
            runCommand(current, toAll);
            return;
        }
    }
    // The button's own text goes out directly, without steps or a form for blanks. Its line delay
    // is used as it stands, with no fall back to the settings, and there is no delay between
    // characters.
    sendText(button.text, button.appendEnter, button.lineDelayMs, 0, toAll, true);
}
