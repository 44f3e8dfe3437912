#include "core/app/AppModel.h"

#include "core/harness/ScreenshotMode.h"
#include "core/model/FormerProduct.h"
#include "core/model/JsonRead.h"
#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QSet>

namespace {

const QString kDemoName = QStringLiteral("Demo switch");

bool isDemoHost(const Session& session)
{
    return session.host.toLower() == QLatin1String("demo");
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
    , m_waitHistory(dataFolder)
    , m_sessionLibrary(defaults, m_stores)
    , m_commandLibrary(m_stores)
    , m_buttonBars(m_stores)
    , m_tabsAndWindows(defaults, m_sessionLibrary, m_commandLibrary, m_sheetRequests)
{
    connect(&m_stores, &DataStores::noticeRaised, &m_sheetRequests, &SheetRequests::addStoreNotice);
    takeStoreNotices(m_sheetRequests, defaults);
    m_tabsAndWindows.setWaitHistory(&m_waitHistory);
    start(formerSettingsPath);
}

AppModel::~AppModel() = default;

void AppModel::start(const QString& formerSettingsPath)
{
    // The migrations and seeds below change many settings: the file is written once, at the end.
    const Defaults::Batch batch(m_defaults);
    SessionLibrary& library = m_sessionLibrary;
    CommandLibrary& commands = m_commandLibrary;
    library.readMarks();

    migrateFromFormerProduct(m_defaults, formerSettingsPath);

    // An existing user keeps the split panels; a new one starts with the combined panel.
    const QString& panelLayout = settingKeys::panelLayout.name;
    if (!m_defaults.string(panelLayout) && !isScreenshotMode())
        m_defaults.set(panelLayout,
                       m_stores.exists(DataStores::sessionsFile) ? QStringLiteral("split")
                                                                 : QStringLiteral("combinedLeft"));

    // Read again: the takeover may have brought recents; saving rewrites them in canonical form.
    library.readMarks();
    library.setRecentIDs(library.recentIDs());

    QList<Session> sessions = m_stores.readSessions(m_defaults).value_or(QList<Session>());
    // Decided before the demo session is added, which every list then holds.
    const bool existingUser = !sessions.isEmpty();
    if (std::none_of(sessions.begin(), sessions.end(), isDemoHost)) {
        Session demo(m_defaults);
        demo.name = kDemoName;
        demo.folder = QStringLiteral("Try it");
        demo.proto = ConnProtocol::telnet;
        demo.host = QStringLiteral("demo");
        demo.port = 23;
        sessions.prepend(std::move(demo));
    }
    library.setSessions(std::move(sessions));
    const QString& sessionsManualOrder = settingKeys::sessionsManualOrder.name;
    if (!m_defaults.boolean(sessionsManualOrder)) {
        QList<Session> sorted = library.sessions();
        nameorder::stableSort(sorted, [](const Session& s) -> const QString& { return s.name; });
        library.setSessions(std::move(sorted));
        m_defaults.set(sessionsManualOrder, true);
        // On the writer thread: a large library would hold up the first window, and a later
        // change in this start replaces the queued write instead of encoding the list twice.
        m_stores.saveSessionsFileInBackground(library.sessions());
    }

    commands.setCommands(m_stores.readCommands().value_or(CommandLibrary::starterCommands()));
    const QString& commandsManualOrder = settingKeys::commandsManualOrder.name;
    if (!m_defaults.boolean(commandsManualOrder)) {
        QList<CommandItem> sorted = commands.commands();
        nameorder::stableSort(sorted, [](const CommandItem& c) { return c.title(); });
        commands.setCommands(std::move(sorted));
        m_defaults.set(commandsManualOrder, true);
        m_stores.saveCommandsFile(commands.commands());
    }

    commands.setSavedGroupPaths(
        m_stores.readStringList(DataStores::commandGroupsFile).value_or(QStringList()));
    library.setSavedSessionFolders(
        m_stores.readStringList(DataStores::sessionFoldersFile).value_or(QStringList()));
    std::optional<QList<CommandBar>> bars = m_stores.readBars();
    m_buttonBars.setBars(bars ? std::move(*bars) : CommandBar::makeDefaultBars(commands.commands()));

    library.startStoring();
    commands.startStoring();
    m_buttonBars.startStoring();
    m_loaded = true;

    renameThemes(settingKeys::themeNamesMigrated1.name,
                 {{QStringLiteral("Traditional"), QStringLiteral("Gray / Black")},
                  {QStringLiteral("Classic Green"), QStringLiteral("Traditional")},
                  {QStringLiteral("SecureCRT Classic"), QStringLiteral("Classic Light")}});
    renameThemes(settingKeys::themeNamesMigrated2.name,
                 {{QStringLiteral("PZ Dark"), QStringLiteral("Vornhelm Dark")}});
    keepDefaultTheme(existingUser);
    seedTemplates();
    seedDemoSet();

    m_stores.saveBarsFile(m_buttonBars.bars());
    // Stores the starter library on a start where nothing else wrote the commands.
    if (!m_stores.decodesAsCommands())
        m_stores.saveCommandsFile(commands.commands());
}

void AppModel::reassignTheme(const QString& oldName, const QString& newName)
{
    if (oldName == newName)
        return;
    m_sessionLibrary.reassignTheme(oldName, newName);
    // Tabs of sessions that are not saved (quick connections) follow too.
    m_tabsAndWindows.reassignTheme(oldName, newName);
}

void AppModel::renameThemes(const QString& flag, const QList<std::pair<QString, QString>>& renames)
{
    if (m_defaults.boolean(flag))
        return;
    m_defaults.set(flag, true);
    const auto renamed = [&renames](const QString& name) -> std::optional<QString> {
        for (const auto& [from, to] : renames)
            if (name == from)
                return to;
        return std::nullopt;
    };
    const QList<Session>& stored = m_sessionLibrary.sessions();
    // Most libraries hold none of the old names: copying and storing them would be wasted work.
    if (std::any_of(stored.begin(), stored.end(),
                    [&](const Session& session) { return renamed(session.themeName).has_value(); })) {
        // The flag reaches the disk before the renamed sessions do: renaming twice would carry a
        // session along the chain of renames.
        m_defaults.saveBatchNow();
        QList<Session> sessions = stored;
        for (Session& session : sessions)
            if (const std::optional<QString> to = renamed(session.themeName))
                session.themeName = *to;
        m_sessionLibrary.setSessions(std::move(sessions));
    }
    const QString& defaultTheme = settingKeys::defaultTheme.name;
    if (const std::optional<QString> current = m_defaults.string(defaultTheme))
        if (const std::optional<QString> to = renamed(*current))
            m_defaults.set(defaultTheme, *to);
}

void AppModel::keepDefaultTheme(bool existingUser)
{
    const QString& defaultTheme = settingKeys::defaultTheme.name;
    const QString& kept1 = settingKeys::defaultThemeKept1.name;
    if (!m_defaults.boolean(kept1)) {
        m_defaults.set(kept1, true);
        if (existingUser && !m_defaults.string(defaultTheme))
            m_defaults.set(defaultTheme, QStringLiteral("Vornhelm Dark"));
    }
    const QString& kept2 = settingKeys::defaultThemeKept2.name;
    if (!m_defaults.boolean(kept2)) {
        m_defaults.set(kept2, true);
        if (existingUser) {
            if (!m_defaults.string(defaultTheme))
                m_defaults.set(defaultTheme, QStringLiteral("Traditional"));
            if (!m_defaults.contains(settingKeys::fontWeight.name))
                m_defaults.set(settingKeys::fontWeight.name, 400);
            if (!m_defaults.string(settingKeys::appearance.name))
                m_defaults.set(settingKeys::appearance.name, QStringLiteral("dark"));
        }
    }
}

void AppModel::seedTemplates()
{
    const QString& flag = settingKeys::templatesSeeded.name;
    if (m_defaults.boolean(flag))
        return;
    QSet<QString> texts;
    for (const CommandItem& command : m_commandLibrary.commands())
        texts.insert(command.text);
    QList<CommandItem> added;
    for (const NamedText& t : kTemplates) {
        const QString text = QString::fromUtf8(t.text);
        if (!texts.contains(text))
            added.append(makeCommand(QStringLiteral("Templates"), QString::fromUtf8(t.name), text));
    }
    if (!added.isEmpty())
        m_commandLibrary.setCommands(m_commandLibrary.commands() + added);
    m_defaults.set(flag, true);
}

void AppModel::seedDemoSet()
{
    const QString& flag = settingKeys::demoSetSeeded.name;
    if (m_defaults.boolean(flag))
        return;
    QList<CommandItem> demoList;
    for (const NamedText& entry : kDemoCommands) {
        const QString text = QString::fromUtf8(entry.text);
        auto found
            = std::find_if(m_commandLibrary.commands().begin(), m_commandLibrary.commands().end(),
                           [&text](const CommandItem& c) { return c.group == kDemoName && c.text == text; });
        if (found != m_commandLibrary.commands().end()) {
            demoList.append(*found);
            continue;
        }
        CommandItem command = makeCommand(kDemoName, QString::fromUtf8(entry.name), text);
        demoList.append(command);
        m_commandLibrary.setCommands(m_commandLibrary.commands() + QList<CommandItem> {command});
    }

    QUuid demoBarID;
    auto bar = std::find_if(m_buttonBars.bars().begin(), m_buttonBars.bars().end(),
                            [](const CommandBar& b) { return b.name == kDemoName; });
    if (bar != m_buttonBars.bars().end()) {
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
        m_buttonBars.setBars(m_buttonBars.bars() + QList<CommandBar> {demoBar});
    }

    for (qsizetype i = 0; i < m_sessionLibrary.sessions().size(); ++i) {
        if (isDemoHost(m_sessionLibrary.sessions()[i]) && !m_sessionLibrary.sessions()[i].buttonBarID) {
            QList<Session> sessions = m_sessionLibrary.sessions();
            sessions[i].buttonBarID = demoBarID;
            m_sessionLibrary.setSessions(std::move(sessions));
        }
    }
    m_defaults.set(flag, true);
}
