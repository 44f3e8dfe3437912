#include "core/app/AppModel.h"

#include "core/harness/ScreenshotMode.h"
#include "core/model/FormerProduct.h"
#include "core/model/JsonRead.h"
#include "core/model/NameOrder.h"
#include "core/model/SessionPasswords.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/themes/ThemeStore.h"

#include <QSet>

namespace {

const QString kRecentSessions = QStringLiteral("recentSessions");
const QString kFavoriteSessions = QStringLiteral("favoriteSessions");
const QString kDemoName = QStringLiteral("Demo switch");

bool isDemoHost(const Session& session)
{
    return session.host.toLower() == QLatin1String("demo");
}

CommandItem makeCommand(const QString& group, const QString& name, const QString& text,
                        bool inButtonBar = false)
{
    CommandItem command;
    command.name = name;
    command.group = group;
    command.text = text;
    command.inButtonBar = inButtonBar;
    return command;
}

struct NamedText
{
    const char* name;
    const char* text;
};

const NamedText kTemplates[] = {
    {"Interface description", "configure terminal\ninterface {port}\n description {text}\nend"},
    {"Add a VLAN", "configure terminal\nvlan {vlan}\n name {name}\nend"},
    {"Show one interface", "show interface {port}"},
};

const NamedText kDemoCommands[] = {
    {"Show version", "show version"},
    {"IP interfaces", "show ip interface brief"},
    {"Port status", "show interfaces status"},
    {"VLANs", "show vlan brief"},
    {"Running config", "show running-config"},
    {"One port", "show interface {port}"},
    {"Describe a port", "configure terminal\ninterface {port}\n description {text}\nend"},
    {"Add a VLAN", "configure terminal\nvlan {vlan}\n name {name}\nend"},
    {"Save config", "write memory"},
};

} // namespace

AppModel::AppModel(Defaults& defaults, const QString& dataFolder, const QString& formerSettingsPath,
                   QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_stores(dataFolder)
{
    connect(&m_stores, &DataStores::noticeRaised, this, &AppModel::addStoreNotice);
    start(formerSettingsPath);
}

AppModel::~AppModel() = default;

AppModel& AppModel::shared()
{
    static AppModel* instance = [] {
        auto* model = new AppModel(Defaults::shared(), Folders::dataFolder(),
                                   Defaults::standardFilePath(QStringLiteral("Pelzix")));
        model->setPasswordHooks({
            [](const QString& password, const QUuid& id) {
                SessionPasswords::shared().saveSessionPassword(password, id);
            },
            [](const QUuid& id) { SessionPasswords::shared().deleteSessionPassword(id); },
        });
        QObject::connect(&ThemeStore::shared(), &ThemeStore::themeReassigned, model,
                         &AppModel::reassignTheme);
        return model;
    }();
    return *instance;
}

void AppModel::start(const QString& formerSettingsPath)
{
    m_recentIDs = readIdentifiers(kRecentSessions);
    m_favoriteIDs = readIdentifiers(kFavoriteSessions);

    migrateFromFormerProduct(m_defaults, formerSettingsPath);

    // An existing user keeps the split panels; a new one starts with the combined panel.
    const QString panelLayout = QStringLiteral("panelLayout");
    if (!m_defaults.string(panelLayout) && !isScreenshotMode())
        m_defaults.set(panelLayout,
                       m_stores.exists(DataStores::sessionsFile) ? QStringLiteral("split")
                                                                 : QStringLiteral("combinedLeft"));

    // Read again: the takeover may have brought recents; saving rewrites them in canonical form.
    setRecentIDs(readIdentifiers(kRecentSessions));

    QList<Session> sessions = m_stores.readSessions(m_defaults).value_or(QList<Session>());
    if (std::none_of(sessions.begin(), sessions.end(), isDemoHost)) {
        Session demo(m_defaults);
        demo.name = kDemoName;
        demo.folder = QStringLiteral("Try it");
        demo.proto = ConnProtocol::telnet;
        demo.host = QStringLiteral("demo");
        demo.port = 23;
        sessions.prepend(std::move(demo));
    }
    setSessions(std::move(sessions));
    const QString sessionsManualOrder = QStringLiteral("sessionsManualOrder");
    if (!m_defaults.boolean(sessionsManualOrder)) {
        QList<Session> sorted = m_sessions;
        nameorder::stableSort(sorted, [](const Session& s) -> const QString& { return s.name; });
        setSessions(std::move(sorted));
        m_defaults.set(sessionsManualOrder, true);
        m_stores.saveSessionsFile(m_sessions);
    }

    setCommands(m_stores.readCommands().value_or(starterCommands()));
    const QString commandsManualOrder = QStringLiteral("commandsManualOrder");
    if (!m_defaults.boolean(commandsManualOrder)) {
        QList<CommandItem> sorted = m_commands;
        nameorder::stableSort(sorted, [](const CommandItem& c) { return c.title(); });
        setCommands(std::move(sorted));
        m_defaults.set(commandsManualOrder, true);
        m_stores.saveCommandsFile(m_commands);
    }

    setSavedGroupPaths(m_stores.readStringList(DataStores::commandGroupsFile).value_or(QStringList()));
    setSavedSessionFolders(m_stores.readStringList(DataStores::sessionFoldersFile).value_or(QStringList()));
    std::optional<QList<CommandBar>> bars = m_stores.readBars();
    setBars(bars ? std::move(*bars) : CommandBar::makeDefaultBars(m_commands));

    m_loaded = true;

    renameThemes(QStringLiteral("themeNamesMigrated1"),
                 {{QStringLiteral("Traditional"), QStringLiteral("Gray / Black")},
                  {QStringLiteral("Classic Green"), QStringLiteral("Traditional")},
                  {QStringLiteral("SecureCRT Classic"), QStringLiteral("Classic Light")}});
    renameThemes(QStringLiteral("themeNamesMigrated2"),
                 {{QStringLiteral("PZ Dark"), QStringLiteral("Vornhelm Dark")}});
    keepDefaultTheme();
    seedTemplates();
    seedDemoSet();

    m_stores.saveBarsFile(m_bars);
    // Stores the starter library on a start where nothing else wrote the commands.
    if (!m_stores.decodesAsCommands())
        m_stores.saveCommandsFile(m_commands);
}

QList<QUuid> AppModel::readIdentifiers(const QString& key) const
{
    QList<QUuid> ids;
    for (const QString& text : m_defaults.stringList(key).value_or(QStringList())) {
        // The 36-character form only, in either case.
        const QUuid id = QUuid::fromString(text);
        if (text.size() == 36 && !id.isNull())
            ids.append(id);
    }
    return ids;
}

void AppModel::writeIdentifiers(const QString& key, const QList<QUuid>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(json::uuidText(id));
    m_defaults.set(key, texts);
}

void AppModel::renameThemes(const QString& flag, const QList<std::pair<QString, QString>>& renames)
{
    if (m_defaults.boolean(flag))
        return;
    m_defaults.set(flag, true);
    QList<Session> sessions = m_sessions;
    for (Session& session : sessions) {
        for (const auto& [from, to] : renames) {
            if (session.themeName == from) {
                session.themeName = to;
                break;
            }
        }
    }
    setSessions(std::move(sessions));
    const QString defaultTheme = QStringLiteral("defaultTheme");
    if (const std::optional<QString> current = m_defaults.string(defaultTheme)) {
        for (const auto& [from, to] : renames) {
            if (*current == from) {
                m_defaults.set(defaultTheme, to);
                break;
            }
        }
    }
}

void AppModel::keepDefaultTheme()
{
    const QString defaultTheme = QStringLiteral("defaultTheme");
    const QString kept1 = QStringLiteral("defaultThemeKept1");
    if (!m_defaults.boolean(kept1)) {
        m_defaults.set(kept1, true);
        if (!m_sessions.isEmpty() && !m_defaults.string(defaultTheme))
            m_defaults.set(defaultTheme, QStringLiteral("Vornhelm Dark"));
    }
    const QString kept2 = QStringLiteral("defaultThemeKept2");
    if (!m_defaults.boolean(kept2)) {
        m_defaults.set(kept2, true);
        if (!m_sessions.isEmpty()) {
            if (!m_defaults.string(defaultTheme))
                m_defaults.set(defaultTheme, QStringLiteral("Traditional"));
            if (!m_defaults.contains(QStringLiteral("fontWeight")))
                m_defaults.set(QStringLiteral("fontWeight"), 400);
            if (!m_defaults.string(QStringLiteral("appearance")))
                m_defaults.set(QStringLiteral("appearance"), QStringLiteral("dark"));
        }
    }
}

void AppModel::seedTemplates()
{
    const QString flag = QStringLiteral("templatesSeeded");
    if (m_defaults.boolean(flag))
        return;
    QSet<QString> texts;
    for (const CommandItem& command : m_commands)
        texts.insert(command.text);
    QList<CommandItem> added;
    for (const NamedText& t : kTemplates) {
        const QString text = QString::fromUtf8(t.text);
        if (!texts.contains(text))
            added.append(makeCommand(QStringLiteral("Templates"), QString::fromUtf8(t.name), text));
    }
    if (!added.isEmpty())
        setCommands(m_commands + added);
    m_defaults.set(flag, true);
}

void AppModel::seedDemoSet()
{
    const QString flag = QStringLiteral("demoSetSeeded");
    if (m_defaults.boolean(flag))
        return;
    QList<CommandItem> demoList;
    for (const NamedText& entry : kDemoCommands) {
        const QString text = QString::fromUtf8(entry.text);
        auto found = std::find_if(m_commands.begin(), m_commands.end(), [&text](const CommandItem& c) {
            return c.group == kDemoName && c.text == text;
        });
        if (found != m_commands.end()) {
            demoList.append(*found);
            continue;
        }
        CommandItem command = makeCommand(kDemoName, QString::fromUtf8(entry.name), text);
        demoList.append(command);
        setCommands(m_commands + QList<CommandItem> {command});
    }

    QUuid demoBarID;
    auto bar
        = std::find_if(m_bars.begin(), m_bars.end(), [](const CommandBar& b) { return b.name == kDemoName; });
    if (bar != m_bars.end()) {
        demoBarID = bar->id;
    } else {
        CommandBar demoBar;
        demoBar.name = kDemoName;
        demoBar.visible = false;
        for (const CommandItem& command : demoList) {
            BarButton button;
            button.label = command.name;
            button.text = command.text;
            button.appendEnter = command.appendEnter;
            button.commandID = command.id;
            demoBar.buttons.append(std::move(button));
        }
        demoBarID = demoBar.id;
        setBars(m_bars + QList<CommandBar> {demoBar});
    }

    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (isDemoHost(m_sessions[i]) && !m_sessions[i].buttonBarID) {
            QList<Session> sessions = m_sessions;
            sessions[i].buttonBarID = demoBarID;
            setSessions(std::move(sessions));
        }
    }
    m_defaults.set(flag, true);
}

const QList<CommandItem>& AppModel::starterCommands()
{
    static const QList<CommandItem> starter = [] {
        const QString cisco = QStringLiteral("Cisco");
        const QString linux = QStringLiteral("Linux");
        return QList<CommandItem> {
            makeCommand(cisco, QStringLiteral("No paging"), QStringLiteral("terminal length 0")),
            makeCommand(cisco, QStringLiteral("Show run"), QStringLiteral("show running-config"), true),
            makeCommand(cisco, QStringLiteral("Interfaces brief"), QStringLiteral("show ip interface brief"),
                        true),
            makeCommand(cisco, QStringLiteral("Show version"), QStringLiteral("show version")),
            makeCommand(cisco, QStringLiteral("Save config"),
                        QStringLiteral("copy running-config startup-config\n")),
            makeCommand(linux, QStringLiteral("System info"), QStringLiteral("uname -a && uptime"), true),
            makeCommand(linux, QStringLiteral("Disk usage"), QStringLiteral("df -h")),
            makeCommand(linux, QStringLiteral("Top processes"),
                        QStringLiteral("ps aux --sort=-%cpu | head -15")),
            makeCommand(linux, QStringLiteral("Listening ports"), QStringLiteral("ss -tulpn")),
        };
    }();
    return starter;
}

namespace {

QStringList allPaths(const QStringList& entries)
{
    QSet<QString> paths;
    // Many sessions share a folder: each distinct text is split once.
    QSet<QString> seen;
    for (const QString& entry : entries) {
        if (seen.contains(entry))
            continue;
        seen.insert(entry);
        const QStringList parts = folderPathComponents(entry);
        QString path;
        for (const QString& part : parts) {
            path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
            paths.insert(path);
        }
    }
    QStringList sorted(paths.begin(), paths.end());
    nameorder::sort(sorted);
    return sorted;
}

} // namespace

QStringList AppModel::allSessionFolders() const
{
    QStringList entries;
    entries.reserve(m_sessions.size() + m_savedSessionFolders.size());
    for (const Session& session : m_sessions)
        entries.append(session.folder);
    entries += m_savedSessionFolders;
    if (entries.isEmpty())
        entries.append(QStringLiteral("Sessions"));
    return allPaths(entries);
}

QStringList AppModel::allCommandGroups() const
{
    QStringList entries;
    entries.reserve(m_commands.size() + m_savedGroupPaths.size());
    for (const CommandItem& command : m_commands)
        entries.append(command.group);
    entries += m_savedGroupPaths;
    return allPaths(entries);
}

void AppModel::setSessions(QList<Session> sessions)
{
    m_sessions = std::move(sessions);
    Q_EMIT sessionsChanged();
    if (m_loaded)
        m_stores.saveSessionsFile(m_sessions);
}

void AppModel::setSavedSessionFolders(QStringList folders)
{
    m_savedSessionFolders = std::move(folders);
    Q_EMIT savedSessionFoldersChanged();
    if (m_loaded)
        m_stores.writeStringListStore(m_savedSessionFolders, DataStores::sessionFoldersFile);
}

void AppModel::setCommands(QList<CommandItem> commands)
{
    m_commands = std::move(commands);
    Q_EMIT commandsChanged();
    if (m_loaded)
        m_stores.saveCommandsFileInBackground(m_commands);
}

void AppModel::setSavedGroupPaths(QStringList paths)
{
    m_savedGroupPaths = std::move(paths);
    Q_EMIT savedGroupPathsChanged();
    if (m_loaded)
        m_stores.writeStringListStore(m_savedGroupPaths, DataStores::commandGroupsFile);
}

void AppModel::setBars(QList<CommandBar> bars)
{
    m_bars = std::move(bars);
    Q_EMIT barsChanged();
    if (m_loaded)
        m_stores.saveBarsFile(m_bars);
}

void AppModel::setTabs(QList<std::shared_ptr<TerminalSession>> tabs)
{
    m_tabs = std::move(tabs);
    Q_EMIT tabsChanged();
}

void AppModel::setSelectedTabIDs(QHash<QUuid, QUuid> selection)
{
    if (m_selectedTabIDs == selection)
        return;
    m_selectedTabIDs = std::move(selection);
    Q_EMIT selectedTabIDsChanged();
}

namespace {

// Publishes only real changes.
template<typename T, typename Signal>
void publish(AppModel* model, T& field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(model->*signal)();
}

} // namespace

void AppModel::setActiveWindowID(const QUuid& id)
{
    publish(this, m_activeWindowID, id, &AppModel::activeWindowIDChanged);
}

void AppModel::setSendToAllTabs(bool on)
{
    publish(this, m_sendToAllTabs, on, &AppModel::sendToAllTabsChanged);
}

void AppModel::setShowCommandManager(bool on)
{
    publish(this, m_showCommandManager, on, &AppModel::showCommandManagerChanged);
}

void AppModel::setShowCommandWindow(bool on)
{
    publish(this, m_showCommandWindow, on, &AppModel::showCommandWindowChanged);
}

void AppModel::setShowQuickConnect(bool on)
{
    publish(this, m_showQuickConnect, on, &AppModel::showQuickConnectChanged);
}

void AppModel::setShowImport(bool on)
{
    publish(this, m_showImport, on, &AppModel::showImportChanged);
}

void AppModel::setShowExport(bool on)
{
    publish(this, m_showExport, on, &AppModel::showExportChanged);
}

void AppModel::setEditingButton(std::optional<ButtonEdit> edit)
{
    publish(this, m_editingButton, std::move(edit), &AppModel::editingButtonChanged);
}

void AppModel::setNamingBar(std::optional<BarNaming> naming)
{
    publish(this, m_namingBar, std::move(naming), &AppModel::namingBarChanged);
}

void AppModel::setEditingSession(std::optional<Session> session)
{
    publish(this, m_editingSession, std::move(session), &AppModel::editingSessionChanged);
}

void AppModel::setEditingCommand(std::optional<CommandItem> command)
{
    publish(this, m_editingCommand, std::move(command), &AppModel::editingCommandChanged);
}

void AppModel::setFillingTemplate(std::optional<TemplateRequest> request)
{
    publish(this, m_fillingTemplate, std::move(request), &AppModel::fillingTemplateChanged);
}

void AppModel::setShareLogRequest(std::optional<ShareLogRequest> request)
{
    publish(this, m_shareLogRequest, std::move(request), &AppModel::shareLogRequestChanged);
}

void AppModel::setRecentIDs(QList<QUuid> ids)
{
    m_recentIDs = std::move(ids);
    Q_EMIT recentIDsChanged();
    writeIdentifiers(kRecentSessions, m_recentIDs);
}

void AppModel::setFavoriteIDs(QList<QUuid> ids)
{
    m_favoriteIDs = std::move(ids);
    Q_EMIT favoriteIDsChanged();
    writeIdentifiers(kFavoriteSessions, m_favoriteIDs);
}

void AppModel::addStoreNotice(const QString& message)
{
    m_storeNotices.append(message);
    Q_EMIT storeNoticesChanged();
}

void AppModel::clearStoreNotices()
{
    if (m_storeNotices.isEmpty())
        return;
    m_storeNotices.clear();
    Q_EMIT storeNoticesChanged();
}
