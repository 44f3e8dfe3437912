// AppModel: opening sessions, the open tabs of every main window, recents and favourites.
#include "core/app/AppModel.h"

#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"
#include "core/session/TerminalSession.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// Null entries are passed over, so an index of 0 or more names a real tab that callers dereference
// without a further check; -1 means no tab has that id.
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

// ---- Opening sessions ---------------------------------------------------------------------

void AppModel::openSession(const Session& session, const std::optional<QUuid>& window,
                           bool skipNetworkProfile)
{
    // A session with a known profile takes two passes. This one hands over to applyProfileThenOpen
    // and returns; that method calls back with skipNetworkProfile set, so the second pass skips
    // this block and does the rest. Without the flag the two would call each other without end,
    // and the recents are touched only on the second pass.
    if (!skipNetworkProfile && session.networkProfile) {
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

    // Only saved sessions are recorded; one already among the recents keeps its place.
    if (indexOfSession(session.id) >= 0 && !m_recentIDs.contains(session.id)) {
        QList<QUuid> ids = m_recentIDs;
        // The newest goes in front, so the cut to recentLimit drops the entry at the far end.
        ids.prepend(session.id);
        if (ids.size() > recentLimit)
            ids.resize(recentLimit);
        setRecentIDs(std::move(ids));
    }

    // RDP and VNC sessions are handed off and return from here, as do web sessions shown in the
    // browser; only what leaves the switch by break gets a tab of its own below.
    switch (session.proto) {
    case ConnProtocol::rdp:
        openRDP(session);
        return;
    case ConnProtocol::vnc:
        openVNC(session);
        return;
    case ConnProtocol::web: {
        const QList<QUrl> urls = webURLs(session);
        if (urls.isEmpty() || !isWebPage(urls.first()))
            return;
        const QUrl& address = urls.first();
        if (session.webInBrowser) {
            if (m_open.openURL)
                m_open.openURL(address);
            else
                QDesktopServices::openUrl(address);
            return;
        }
        // A page of the same origin that is open already is brought forward as it is.
        if (const std::optional<QString> key = webOriginKey(address)) {
            // The tabs of all windows are searched, and a match is selected in the window it is
            // already in, so the requested window plays no part.
            for (const auto& tab : m_tabs) {
                if (!tab || !(tab->isWeb() || tab->webPage()))
                    continue;
                // The comparison uses the address the tab was opened for, not the page it may have
                // moved on to. The key on the right holds a value here, so a tab that yields no
                // key cannot match.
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
    // A makeTab function in m_open replaces the normal construction entirely. Either way a null
    // result ends the call before any list or selection has changed.
    if (m_open.makeTab) {
        tab = m_open.makeTab(session);
    } else {
        TabServices services;
        services.defaults = &m_defaults;
        tab = TerminalSession::create(session, std::move(services));
    }
    if (!tab)
        return;
    // The window is set before the tab joins the list, because tabsInWindow and selectedTab find
    // tabs by it. Without a requested window the tab goes to the active one. Connecting comes
    // last, when the tab is already listed and selected.
    tab->setWindowID(window.value_or(m_activeWindowID));
    setTabs(m_tabs + QList<std::shared_ptr<TerminalSession>> {tab});
    selectTab(tab->id(), tab->windowID());
    tab->connect();
}

void AppModel::openWebAddress(const Session& session, const std::optional<QUrl>& address,
                              const std::optional<QUuid>& window)
{
    // The derived session goes through openSession like any other; when none can be derived,
    // nothing opens.
    if (const std::optional<Session> target = webSessionFor(session, address))
        openSession(*target, window);
}

std::optional<Session> AppModel::sourceSession(const TerminalSession& tab) const
{
    return sourceSession(tab.session());
}

void AppModel::applyProfileThenOpen(const Session& session, const std::optional<QUuid>& window,
                                    const NetProfile& profile)
{
    // The profile may be applied, or the alert dismissed, after this call has returned. The
    // callbacks therefore check a guarded pointer to the model and keep their own copies of the
    // session and window instead of the caller's references.
    QPointer<AppModel> self(this);
    auto open = [self, session, window] {
        if (self)
            self->openSession(session, window, true);
    };
    auto applied = [self, open](std::optional<QString> message) {
        if (!self)
            return;
        // An empty message means the profile was applied, and the session opens at once. Otherwise
        // opening becomes the alert's dismissal callback, so a failed profile delays the session
        // but does not stop it.
        if (!message) {
            open();
            return;
        }
        self->showAlert(QStringLiteral("Network not changed"),
                        *message + QStringLiteral("\n\nConnecting anyway."), open);
    };
    // Without a function to apply profiles, the same callback is run directly with a message,
    // which leads to the alert and then to the session.
    if (m_open.applyNetworkProfile)
        m_open.applyNetworkProfile(profile, this, std::move(applied));
    else
        applied(QStringLiteral("Network profiles cannot be applied on this computer."));
}

void AppModel::showAlert(const QString& title, const QString& text, std::function<void()> dismissed)
{
    // With no alert function the dismissal callback runs at once. It must not be dropped, since
    // applyProfileThenOpen relies on it to go on and open the session.
    if (m_open.alert) {
        m_open.alert(title, text, std::move(dismissed));
    } else if (dismissed) {
        dismissed();
    }
}

void AppModel::openRDP(const Session& session)
{
    // A function in m_open takes precedence over the shared hand-off. Both give a result that
    // carries a title and message on failure, and no tab is created in either case.
    const auto handed
        = m_open.openRDP ? m_open.openRDP(session) : RemoteDesktopHandOff::shared().openRDP(session);
    if (!handed)
        showAlert(handed.error().title, handed.error().message);
}

void AppModel::openVNC(const Session& session)
{
    const auto handed
        = m_open.openVNC ? m_open.openVNC(session) : RemoteDesktopHandOff::shared().openVNC(session);
    if (!handed)
        showAlert(handed.error().title, handed.error().message);
}

// ---- Recents and favourites ---------------------------------------------------------------

void AppModel::toggleFavorites(const QList<QUuid>& ids)
{
    QList<QUuid> favorites = m_favoriteIDs;
    // A mixed selection is completed first and removed only on the next toggle. With A a
    // favourite, toggling A and B appends B; toggling both again finds nothing missing and removes
    // the two.
    const bool anyMissing = std::any_of(ids.begin(), ids.end(),
                                        [this](const QUuid& id) { return !m_favoriteIDs.contains(id); });
    if (anyMissing) {
        for (const QUuid& id : ids) {
            if (!m_favoriteIDs.contains(id))
                favorites.append(id);
        }
    } else {
        favorites.removeIf([&ids](const QUuid& id) { return ids.contains(id); });
    }
    setFavoriteIDs(std::move(favorites));
}

void AppModel::removeRecent(const QUuid& id)
{
    QList<QUuid> recents = m_recentIDs;
    recents.removeAll(id);
    setRecentIDs(std::move(recents));
}

void AppModel::moveRecent(const QUuid& id, const QUuid& target, bool after)
{
    if (id == target || !m_recentIDs.contains(id))
        return;
    QList<QUuid> recents = m_recentIDs;
    // The id is taken out before the target is looked up, so the index fits the shortened list.
    // Moving A after B in A, B, C leaves B, C with B at 0, and inserting at 1 gives B, A, C. A
    // target that is not in the list sends the id to the end.
    recents.removeAll(id);
    const qsizetype at = recents.indexOf(target);
    recents.insert(at < 0 ? recents.size() : at + (after ? 1 : 0), id);
    setRecentIDs(std::move(recents));
}

QList<Session> AppModel::recentSessions() const
{
    QList<Session> list;
    // Ids without a saved session are skipped here but stay in m_recentIDs, so the result can be
    // shorter than that list; the order is the same.
    for (const QUuid& id : m_recentIDs) {
        const qsizetype i = indexOfSession(id);
        if (i >= 0)
            list.append(m_sessions[i]);
    }
    return list;
}

// ---- Tabs and windows ---------------------------------------------------------------------

void AppModel::selectTab(const std::optional<QUuid>& tabID, const QUuid& window)
{
    // The whole map is copied, changed and assigned back through the setter; no tab id means the
    // window loses its entry.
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
            // The selection is read again at this point, so after several calls in a row the focus
            // follows the last one. A tab closed in the meantime simply gives null. Passing this
            // as the context object drops the call if the model is destroyed first.
            if (const auto tab = selectedTab(window))
                tab->focusTerminal(0);
        },
        Qt::QueuedConnection);
}

// The result follows the order of m_tabs and has no null entries. It holds shared references, so a
// caller can close tabs while going through it.
QList<std::shared_ptr<TerminalSession>> AppModel::tabsInWindow(const QUuid& window) const
{
    QList<std::shared_ptr<TerminalSession>> list;
    for (const auto& tab : m_tabs) {
        if (tab && tab->windowID() == window)
            list.append(tab);
    }
    return list;
}

// A selection entry alone is not enough: the tab must still be in the list and still belong to
// that window. An entry left behind by a closed or moved tab therefore gives null.
std::shared_ptr<TerminalSession> AppModel::selectedTab(const QUuid& window) const
{
    const auto selected = m_selectedTabIDs.constFind(window);
    if (selected == m_selectedTabIDs.constEnd())
        return nullptr;
    const qsizetype i = indexOfTab(m_tabs, *selected);
    if (i < 0 || m_tabs[i]->windowID() != window)
        return nullptr;
    return m_tabs[i];
}

std::shared_ptr<TerminalSession> AppModel::tab(const QUuid& tabID) const
{
    const qsizetype i = indexOfTab(m_tabs, tabID);
    return i < 0 ? nullptr : m_tabs[i];
}

void AppModel::moveTab(const QUuid& tabID, const TerminalSession& target, bool after)
{
    if (tabID == target.id())
        return;
    const qsizetype from = indexOfTab(m_tabs, tabID);
    if (from < 0)
        return;
    QList<std::shared_ptr<TerminalSession>> tabs = m_tabs;
    // The tab is removed before the target's position is looked up, so the index needs no
    // correction for the gap. In A, B, C, moving C in front of A leaves A, B, finds A at 0 and
    // gives C, A, B.
    const std::shared_ptr<TerminalSession> moved = tabs.takeAt(from);
    const QUuid oldWindow = moved->windowID();
    const QUuid newWindow = target.windowID();
    moved->setWindowID(newWindow);
    const qsizetype at = indexOfTab(tabs, target.id());
    tabs.insert(at < 0 ? tabs.size() : at + (after ? 1 : 0), moved);
    setTabs(std::move(tabs));

    // If the tab was the selected one of the window it left, that window falls back to its first
    // remaining tab, or loses its entry when none remain. This runs after setTabs and the window
    // change, so tabsInWindow no longer counts the moved tab there.
    const auto oldSelected = m_selectedTabIDs.constFind(oldWindow);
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

QUuid AppModel::moveTabToNewWindow(TerminalSession& tab)
{
    const QUuid newWindow = QUuid::createUuid();
    const QUuid oldWindow = tab.windowID();
    // The tabs staying behind are collected while the moved one still has its old window. If it
    // was selected there, the last of them takes over, whereas moveTab picks the first.
    QList<std::shared_ptr<TerminalSession>> others = tabsInWindow(oldWindow);
    others.removeIf([&tab](const auto& other) { return other->id() == tab.id(); });
    const auto oldSelected = m_selectedTabIDs.constFind(oldWindow);
    const bool wasSelected = oldSelected != m_selectedTabIDs.constEnd() && *oldSelected == tab.id();

    tab.setWindowID(newWindow);
    QHash<QUuid, QUuid> selection = m_selectedTabIDs;
    if (wasSelected) {
        if (others.isEmpty())
            selection.remove(oldWindow);
        else
            selection.insert(oldWindow, others.last()->id());
    }
    // Both windows' entries go out in one assignment. The new window has no tabs but this one, so
    // it is selected there at once, and the returned id is what ties a window to it.
    selection.insert(newWindow, tab.id());
    setSelectedTabIDs(std::move(selection));
    // The list is the same, but a tab changed windows.
    Q_EMIT tabsChanged();
    return newWindow;
}

void AppModel::closeTab(TerminalSession& tab)
{
    // The list may hold the last reference; the tab must outlive this call.
    const std::shared_ptr<TerminalSession> keep = tab.weak_from_this().lock();
    const QUuid id = tab.id();
    // Logging and the connection are ended first, even for a tab that turns out not to be listed;
    // in that case the call stops at the index check and the lists stay as they are.
    tab.stopLogging(true);
    tab.disconnect();

    const QUuid window = tab.windowID();
    // The window's tabs are captured before the removal, because the position of the closed tab
    // decides which neighbour follows it.
    QList<std::shared_ptr<TerminalSession>> inWindow = tabsInWindow(window);
    const qsizetype index = indexOfTab(inWindow, id);
    if (index < 0)
        return;
    QList<std::shared_ptr<TerminalSession>> tabs = m_tabs;
    tabs.removeIf([&id](const auto& t) { return t && t->id() == id; });
    setTabs(std::move(tabs));

    const auto selected = m_selectedTabIDs.constFind(window);
    if (selected == m_selectedTabIDs.constEnd() || *selected != id)
        return;
    // The tab that moves up into the gap is selected, or the new last one. In A, B, C, closing B
    // (index 1) leaves A, C and selects C; closing C (index 2) is limited to index 1 and selects
    // B. Closing a tab that was not selected never gets here.
    inWindow.removeAt(index);
    if (inWindow.isEmpty())
        selectTab(std::nullopt, window);
    else
        selectTab(inWindow[std::min(index, inWindow.size() - 1)]->id(), window);
}

void AppModel::closeWindowTabs(const QUuid& window)
{
    // The loop runs over a copy, since closeTab replaces m_tabs each time. It may also select
    // neighbours on the way, so the window's entry is removed once more at the end.
    for (const auto& tab : tabsInWindow(window))
        closeTab(*tab);
    QHash<QUuid, QUuid> selection = m_selectedTabIDs;
    selection.remove(window);
    setSelectedTabIDs(std::move(selection));
}

void AppModel::selectAdjacentTab(int offset)
{
    const auto list = tabsInWindow(m_activeWindowID);
    if (list.isEmpty())
        return;
    qsizetype current = 0;
    const auto selected = m_selectedTabIDs.constFind(m_activeWindowID);
    // A selected id that is not among the window's tabs gives -1, which is raised to 0, so
    // stepping then starts from the first tab.
    if (selected != m_selectedTabIDs.constEnd())
        current = std::max<qsizetype>(indexOfTab(list, *selected), 0);
    const qsizetype count = list.size();
    // The remainder of a negative number is negative in C++, hence the added count. With three
    // tabs, current 0 and offset -1, it goes from -1 to 2, the last tab; offset 1 from tab 2 wraps
    // to 0.
    const qsizetype next = ((current + offset) % count + count) % count;
    selectTab(list[next]->id(), m_activeWindowID);
}

void AppModel::selectTabNumber(int number)
{
    if (number < 1)
        return;
    const auto list = tabsInWindow(m_activeWindowID);
    // Number 9 stands for the last tab, however many there are: with four tabs it selects the
    // fourth, with twelve the twelfth. Other numbers beyond the end do nothing.
    if (number == 9 && !list.isEmpty())
        selectTab(list.last()->id(), m_activeWindowID);
    else if (list.size() >= number)
        selectTab(list[number - 1]->id(), m_activeWindowID);
}

void AppModel::setTabTheme(const QString& themeName, TerminalSession& tab)
{
    Session session = tab.session();
    session.themeName = themeName;
    // Applying the session re-styles the tab; its connection is not touched.
    tab.applySession(session);

    const qsizetype i = indexOfSession(session.id);
    if (i < 0)
        return;
    // Only the theme name is carried over to the saved session, so other differences between the
    // tab's own copy and the saved one are not written.
    QList<Session> sessions = m_sessions;
    sessions[i].themeName = themeName;
    setSessions(std::move(sessions));
}

void AppModel::setTabFont(TerminalSession& tab, const std::optional<QString>& fontName,
                          const std::optional<double>& fontSize)
{
    tab.setFont(fontName, fontSize);
    const qsizetype i = indexOfSession(tab.session().id);
    if (i < 0)
        return;
    QList<Session> sessions = m_sessions;
    // The values are read back from the tab rather than from the arguments, which may be empty:
    // adjustFontSize passes no font name.
    sessions[i].fontName = tab.session().fontName;
    sessions[i].fontSize = tab.session().fontSize;
    setSessions(std::move(sessions));
}

void AppModel::adjustFontSize(double delta)
{
    if (const auto tab = selectedTab(m_activeWindowID))
        setTabFont(*tab, std::nullopt, tab->session().fontSize + delta);
}

bool AppModel::isSavedSession(const TerminalSession& tab) const
{
    return indexOfSession(tab.session().id) >= 0;
}

void AppModel::saveTabAsSession(const TerminalSession& tab)
{
    // Nothing is added to the saved sessions here: a copy, with a default folder if it had none,
    // is passed on for editing and keeps the id of the tab's session.
    Session copy = tab.session();
    if (copy.folder.isEmpty())
        copy.folder = QStringLiteral("Sessions");
    setEditingSession(std::move(copy));
}

void AppModel::requestShareLog(const QString& sessionName, const std::optional<QString>& preselect)
{
    ShareLogRequest request;
    request.sessionName = sessionName;
    request.preselect = preselect;
    for (const auto& tab : m_tabs) {
        if (!tab || !tab->isLogging())
            continue;
        // Paths are made absolute and cleaned so that one file has one spelling in the set; a path
        // such as /logs/x/../a.log is entered as /logs/a.log.
        const QString path = tab->logPath();
        if (!path.isEmpty())
            request.recording.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
    setShareLogRequest(std::move(request));
}
