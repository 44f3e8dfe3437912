/*
 * Puts the application together: it obtains the models, connects them to sheets, menus and
 * windows, and takes them down again. model() does most of this on its first call, and accessors
 * such as games() or imports() call it before they return a member it filled. ensureWindows() does
 * the same for the window side and relies on the model. launch() sets the order of the start, and
 * onMainWindowAppear() starts the services that wait for a window. What belongs to the process
 * comes in through Services, so a test can supply its own or leave some out.
 */
#include "gui/app/VornhelmApp.h"

#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/app/NetworkProfileHooks.h"
#include "core/app/PanelRules.h"
#include "core/bars/CheatStore.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"
#include "core/breaktime/BreakTimeMenu.h"
#include "core/compose/ComposeState.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/harness/ScreenshotMode.h"
#include "core/holiday/HolidayShow.h"
#include "core/import/AnsibleHelpers.h"
#include "core/import/ImportApplier.h"
#include "core/import/ImportEngine.h"
#include "core/model/SessionPasswords.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/ScriptSource.h"
#include "core/platform/SettingKeys.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/servers/ServersModel.h"
#include "core/session/TerminalTyping.h"
#include "core/sidebar/SidebarMenu.h"
#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"
#include "core/themes/ThemeStore.h"
#include "core/update/Updater.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/app/AppCommands.h"
#include "gui/app/AppDelegate.h"
#include "gui/app/AppStyle.h"
#include "gui/app/FunSettings.h"
#include "gui/app/ModelAlerts.h"
#include "gui/app/ProcessModels.h"
#include "gui/app/QuickConnectDialog.h"
#include "gui/app/SettingsWindow.h"
#include "gui/app/ShareLogSheet.h"
#include "gui/bars/BarNamingDialog.h"
#include "gui/bars/ButtonEditorSheet.h"
#include "gui/bars/CheatSheetsWindow.h"
#include "gui/breaktime/BreakKeyGuard.h"
#include "gui/breaktime/BreakTimeOverlay.h"
#include "gui/breaktime/BreakTimeSettingsSection.h"
#include "gui/commands/CommandEditor.h"
#include "gui/commands/ScriptStatusChip.h"
#include "gui/commands/TemplateSheet.h"
#include "gui/compare/CompareConfigsWindow.h"
#include "gui/compose/ComposeConfirmation.h"
#include "gui/compose/ComposeForms.h"
#include "gui/compose/FloatingComposeWindow.h"
#include "gui/editor/SessionEditor.h"
#include "gui/files/FileBrowserView.h"
#include "gui/games/GamesWindow.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/holiday/HolidayOverlay.h"
#include "gui/holiday/HolidaySettingsSection.h"
#include "gui/import/ExportView.h"
#include "gui/import/FailedHostsDialog.h"
#include "gui/import/FilePicker.h"
#include "gui/import/ImportView.h"
#include "gui/monitoring/MonitorChip.h"
#include "gui/monitoring/MonitoringWindow.h"
#include "gui/network/NetworkAdaptersView.h"
#include "gui/platform/EmptyPasteGuard.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/LauncherBadge.h"
#include "gui/platform/RemoteDesktopHandOff.h"
#include "gui/runmany/RunOnManyWindow.h"
#include "gui/servers/ServersToolbarButton.h"
#include "gui/servers/ServersView.h"
#include "gui/sidebar/SessionSidebar.h"
#include "gui/tabs/StatusBar.h"
#include "gui/tabs/TabMenu.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/themes/AppChrome.h"
#include "gui/themes/ThemeBuilderWindow.h"
#include "gui/update/UpdateSheet.h"
#include "gui/waitclock/WaitClockChip.h"
#include "gui/waitclock/WaitClockSettingsView.h"
#include "gui/waitclock/WaitHistoryMenu.h"
#include "gui/waitclock/WaitHistoryWindow.h"
#include "gui/web/WebTabView.h"
#include "gui/web/WebViewModule.h"
#include "gui/window/ContentView.h"
#include "gui/window/FloatingCommandsWindow.h"
#include "gui/window/ShareLogToolbarButton.h"
#include "gui/window/WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// The one updater of the process, on the process's settings and the event loop's timers.
Updater& processUpdater()
{
    // Created on the first call and not deleted, so no destructor of it runs during static
    // destruction, when the application object may already be gone.
    static auto* updater = [] {
        Updater::Services services {Defaults::shared(), *processClock()};
        services.reveal = [](const QStringList& paths) { revealInFileManager(paths); };
        return new Updater(services);
    }();
    return *updater;
}

} // namespace

// The entries are functions, so filling them builds no model and opens no bus connection; that
// happens when one is called. defaults and model are called without a test and have to be set.
// Optional ones such as servers, updater or monitoring are tested before use, and an empty entry
// leaves its feature out.
VornhelmApp::Services VornhelmApp::defaultServices()
{
    Services services;
    services.defaults = []() -> Defaults& { return Defaults::shared(); };
    services.model = []() -> AppModel& { return processAppModel(); };
    services.network = []() -> NetworkModel& {
        // NetworkManager answers on the system bus; both live as long as the process.
        static auto* client = new NetworkManagerClient(QDBusConnection::systemBus());
        static auto* network = new NetworkModel({*client, &Defaults::shared()});
        return *network;
    };
    services.monitoring = []() -> MonitoringModel& { return processMonitoring(); };
    services.servers = []() -> ServersModel& { return processServers(); };
    services.themes = []() -> ThemeStore& { return processThemes(); };
    services.screenshotMode = &isScreenshotMode;
    services.updater = &processUpdater;
    services.startUpdater = [] { processUpdater().start(); };
    services.seedHarness = [] { seedScreenshotData(); };
    // Takes a copy of the network entry, because the local services object ends with this
    // function. Both copies run the same lambda and so return the same static model.
    services.runHarness = [network = services.network](VornhelmApp& app, std::function<void(int)> quit) {
        HarnessRun run {app.model(),
                        std::make_shared<HarnessClock>(processClock()),
                        QCoreApplication::arguments(),
                        screenshotFolder(),
                        std::move(quit),
                        TerminalArea::composeModel(),
                        &processServers(),
                        &network()};
        // Set by name after the braces, which fill only the leading members of the run.
        run.monitoring = &processMonitoring();
        run.runOnMany = &app.runOnMany();
        runScreenshotHarness(std::move(run)).start();
    };
    services.startMonitoring = [] { processMonitoring().start(); };
    services.stopMonitoring = [] { processMonitoring().stop(); };
    return services;
}

// The delegate takes its function from m_services, since the parameter has been moved from by
// then. m_services must therefore stay declared before m_delegate in the class. Models and windows
// are not built here but by the first call that needs them.
VornhelmApp::VornhelmApp(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_delegate(std::make_unique<AppDelegate>(m_services.stopMonitoring))
{ }

VornhelmApp::~VornhelmApp()
{
    // Windows first: they hand their tabs back to the model while it still exists. The cheat
    // sheets window works on the store and Compose made here.
    if (m_windows) {
        // These windows are deleted one by one ahead of the registry because they refer to objects
        // made here: the first to m_cheatStore and m_compose, the second to m_runOnMany. delete
        // accepts null.
        delete m_windows->toolWindow(QStringLiteral("cheat-sheets"));
        delete m_windows->toolWindow(RunOnManyWindow::windowID);
        delete m_windows->toolWindow(CompareConfigsWindow::windowID);
    }
    m_games.reset();
    m_windows.reset();
    // The reverse of the order in buildBreakTime: the guard refers to the break time, and the
    // break time to the presets.
    m_breakGuard.reset();
    m_breakTime.reset();
    m_breakPresets.reset();
    m_runOnMany.reset();
    // What the wait clock registered works on this application's settings; the status bars' chips
    // on its services and model.
    WaitHistoryWindow::closeAll();
    // The tab menu and the chip factories are static and outlive this object. Their functions lead
    // to the model's settings or to the services, so empty ones are put in their place.
    TabMenu::setWaitClockItems({});
    for (const auto chip : {StatusBar::Chip::waitClock, StatusBar::Chip::monitoring, StatusBar::Chip::steps})
        StatusBar::setChipFactory(chip, {});
    // The terminal areas hold a plain pointer to the Compose state and must let go of it before it
    // is deleted. The forms and the confirmation hold references to it, so they go before it too.
    TerminalArea::setComposeState(nullptr);
    m_composeForms.reset();
    m_composeConfirmation.reset();
    m_compose.reset();
    // The custom look works on the model's settings and goes with the application.
    AppChrome::setCustomLook({});
    // Reset only after the getter has been removed: that getter calls customLook(), which would
    // build a new store if it found none.
    m_customLook.reset();
}

void VornhelmApp::launch()
{
    // Everything the start sets reaches the settings file in one write.
    const Defaults::Batch batch(m_services.defaults());
    // The delegate's first call comes before the model is made and its second one after, so the
    // first can rely on nothing but the defaults.
    m_delegate->applicationWillFinishLaunching(m_services.defaults());
    QApplication::setQuitOnLastWindowClosed(true);
    // Seeding comes before model(), so that the demo data is in place when the stores are first
    // built.
    if (m_services.screenshotMode && m_services.screenshotMode() && m_services.seedHarness)
        m_services.seedHarness();
    // Called for its effect: the first call builds the models and registers the sheets that the
    // window opened below can ask for.
    model();
    m_delegate->applicationDidFinishLaunching();
    m_pasteGuard = std::make_unique<EmptyPasteGuard>();
    // The custom window theme is made when a view first needs it.
    AppChrome::setCustomLook([this]() -> CustomThemeStore& { return customLook(); });
    // The look is applied again as each window appears; applied now too, the first window's views
    // take their colours from it as they are built.
    applyAppAppearance(currentAppAppearance(model().defaults()));
    openMainWindow();
}

ThemeStore& VornhelmApp::themes()
{
    // m_themes is filled by model(), either with the store from the services or with one made
    // there.
    model();
    return *m_themes;
}

CustomThemeStore& VornhelmApp::customLook()
{
    // Built on the first call and kept. The call may come from a view through the getter set in
    // launch() or from the theme builder window, and both then work on the same store.
    if (!m_customLook) {
        CustomThemeStore::Services services;
        services.defaults = &model().defaults();
        services.applyLook = &applyAppAppearance;
        services.chooseImportFile = []() -> std::optional<QString> {
            const QString path
                = QFileDialog::getOpenFileName(QApplication::activeWindow(), tr("Import Theme"));
            // A cancelled dialog returns an empty path. It is turned into nullopt, so that the
            // store sees "nothing chosen" and not a file without a name. The export below does the
            // same.
            return path.isEmpty() ? std::nullopt : std::optional(path);
        };
        services.chooseExportFile = [](const QString& proposed) -> std::optional<QString> {
            // The proposed name is placed in the home folder, so "night.json" becomes "night.json"
            // inside it. filePath leaves an absolute path as it is.
            const QString path = QFileDialog::getSaveFileName(
                QApplication::activeWindow(), tr("Export Theme"), QDir::home().filePath(proposed));
            return path.isEmpty() ? std::nullopt : std::optional(path);
        };
        m_customLook = std::make_unique<CustomThemeStore>(std::move(services));
    }
    return *m_customLook;
}

AppModel& VornhelmApp::model()
{
    // m_model is set at the start of the block, so calls that come back here while it runs, such
    // as the one in compose(), return at once and do not start over. The price is that members
    // created further down are still null during that time: an accessor such as runOnMany() must
    // not be used in this block before the line that creates its object.
    if (!m_model) {
        m_model = &m_services.model();
        // A store from the services is taken as it comes; only one made here is connected here.
        if (m_services.themes) {
            m_themes = &m_services.themes();
        } else {
            // Kept by the model: its tabs follow the schemes as long as they live.
            m_themes = new ThemeStore(m_model->stores().folder(), m_model->defaults(), m_model);
            connect(m_themes, &ThemeStore::themeReassigned, m_model, &AppModel::reassignTheme);
            AppModel::takeStoreNotices(m_model->sheetRequests(), *m_themes);
        }
        installModelAlerts(m_model->tabsAndWindows());
        // The hand-off lives as long as the model that calls it.
        auto* handOff = new RemoteDesktopHandOff(processPasswords(), Folders::dataFolder(), processClock(),
                                                 &m_model->tabsAndWindows());
        installDesktopHandOffs(m_model->tabsAndWindows(), *handOff);
        installTabServices(m_model->tabsAndWindows(), *m_themes);
        installFileBrowsers(m_model->tabsAndWindows(), m_model->defaults());
        installWebPages(m_model->tabsAndWindows(), m_model->defaults());
        // Hands over a getter and not a reference, so the receiver decides when the network model
        // is built.
        if (m_services.network)
            useNetworkProfiles(m_model->tabsAndWindows(), [this]() -> NetworkModel& { return network(); });
        SessionEditorServices editorServices = keyringEditorServices();
        editorServices.algorithms = installedSSHAlgorithms();
        editorServices.themes = m_themes;
        SessionEditor::registerSheet(m_model->sheetRequests(), m_model->sessionLibrary(),
                                     m_model->tabsAndWindows(), m_model->buttonBars(),
                                     std::move(editorServices));
        QuickConnectDialog::registerSheet(m_model->sheetRequests(), m_model->defaults(),
                                          m_model->sessionLibrary(), m_model->tabsAndWindows(),
                                          processClock());
        BarNamingDialog::registerSheet(m_model->sheetRequests(), m_model->buttonBars());
        if (m_services.servers)
            ServersView::registerSheet(m_model->sheetRequests(), m_services.servers());
        CommandEditor::registerSheet(m_model->sheetRequests(), m_model->commandLibrary());
        ButtonEditorSheet::registerSheet(m_model->sheetRequests(), m_model->buttonBars(),
                                         m_model->commandLibrary());
        ShareLogSheet::registerSheet(m_model->sheetRequests(), m_model->defaults(),
                                     m_model->tabsAndWindows());
        SidebarMenuServices& menu = SidebarMenu::services();
        // The monitoring model of this application's services, not the process's: a test's stays its own.
        if (const auto monitoring = m_services.monitoring) {
            SessionSidebar::setMonitoringModel(&monitoring());
            // These functions hold a copy of the service and not this object, so they do not
            // depend on its lifetime.
            menu.watchedIDs = [monitoring] { return monitoring().config().watched; };
            menu.startMonitoring = [monitoring] { monitoring().start(); };
            menu.setWatched
                = [monitoring](const QList<QUuid>& ids, bool on) { monitoring().setWatched(ids, on); };
        }
        menu.algorithms = installedSSHAlgorithms();
        menu.copyText = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
        // The sidebar menu's services are not reset in the destructor, so these functions can
        // outlive this object. The guarded pointer is null by then and the call does nothing. The
        // menu features provided below use it for the same reason.
        QPointer<VornhelmApp> self(this);
        menu.runOnMany = [self](const QSet<QUuid>& ids) {
            if (self)
                self->openRunOnMany(ids);
        };
        menu.copyInventory = [self](const QList<Session>& sessions) {
            if (self)
                AnsibleHelpers::copyInventory(sessions, self->importServices(), self->ansibleHooks());
        };
        MenuFeatures::of(m_model->sheetRequests()).provide(MenuFeature::ansibleFailedHosts, [self] {
            if (!self)
                return;
            AppModel& app = self->model();
            // The function passed last may run after this lambda has returned, so it tests self
            // once more before it uses it.
            AnsibleHelpers::showFailedHosts(app.tabsAndWindows(), app.sessionLibrary().sessions(),
                                            self->importServices(), self->ansibleHooks(),
                                            [self](const QSet<QUuid>& ids) {
                                                if (self)
                                                    self->openRunOnMany(ids);
                                            });
        });
        // Stays empty when there is no updater, and the General pane is then given the empty
        // function.
        std::function<void()> checkForUpdates;
        if (m_services.updater) {
            Updater& updater = m_services.updater();
            UpdateSheet::registerSheet(m_model->sheetRequests(), updater);
            // The update is in place: the normal quit, after which the new copy starts.
            connect(&updater, &Updater::quitRequested, this, [this] { quit(); });
            // Keeps a reference to the updater, which must therefore outlive the registered panes.
            // The one from processUpdater() is not deleted and meets this.
            checkForUpdates = [&updater] { updater.check(true); };
        }
        // Has to happen before a settings window is built, because the window asks for its panes
        // once, in its constructor. The "fun" pane is missing from this call and is added by
        // buildBreakTime().
        SettingsWindow::registerOwnPanes(m_settingsPanes, *m_model, *m_themes, checkForUpdates);
        // The wait clock's section in General, its rows in a tab's menu and its status-bar chip.
        Defaults* defaults = &m_model->defaults();
        // The pointer is captured by value: the lambda outlives this function, while the settings
        // it points to belong to the model.
        m_settingsPanes.registerSection(SettingsPanes::waitClockSection,
                                        [defaults] { return new WaitClockSettingsView(*defaults); });
        TabMenu::setWaitClockItems([defaults](QMenu& menu, TerminalSession& tab) {
            WaitHistoryMenu::addItems(menu, tab.waitClock(), tab.title(), *defaults);
        });
        // The factory is static and serves the status bars of the whole process, so it gets the
        // tab and the parent with the call. The chip is made as a child of that parent and is
        // deleted with it.
        StatusBar::setChipFactory(StatusBar::Chip::waitClock,
                                  [defaults](TerminalSession& tab, QWidget* parent) {
                                      return new WaitClockChip(tab.waitClock(), *defaults, parent);
                                  });
        // Called for its effect: it creates the Compose state and provides its menu items. It
        // calls model() in turn, which returns at once because m_model is already set.
        compose();
        // Made before the import and export sheets are registered further down, whose functions
        // dereference it when a sheet is built.
        m_cheatStore = std::make_unique<CheatStore>(
            CheatStore::Services {m_model->stores().folder(), *processClock(), {}});
        AppModel::takeStoreNotices(m_model->sheetRequests(), *m_cheatStore);
        m_imports = std::make_unique<ImportApplier>(
            m_model->sessionLibrary(), m_model->commandLibrary(), m_model->buttonBars(),
            ImportApplier::Services {m_model->defaults(), m_model->stores(), *processClock()});
        // The models built here run on the process's clock and cancel their tasks when they end.
        m_runOnMany = std::make_unique<RunOnManyModel>(
            RunOnManyModel::Services {m_model->defaults(), m_model->sessionLibrary(),
                                      m_model->tabsAndWindows(), compiledScripts(), *processClock()});
        // Every tab the model opens tells of its typing; the holiday show keeps away from it.
        m_typing = std::make_unique<TerminalTyping>(*processClock());
        // The hooks are read, changed in one field and written back, so whatever is already set in
        // the other fields is kept. Setting a fresh OpenHooks would lose it. The hook is a plain
        // pointer, so m_typing has to stay alive as long as tabs may report to it.
        TabsAndWindows::OpenHooks openHooks = m_model->tabsAndWindows().openHooks();
        openHooks.typing = m_typing.get();
        m_model->tabsAndWindows().setOpenHooks(std::move(openHooks));
        m_holidays = std::make_unique<HolidayShow>(
            HolidayShow::Services {m_model->defaults(), *processClock(), *m_typing});
        // The factory runs when the pane is built and looks up m_holidays only then.
        m_settingsPanes.registerSection(SettingsPanes::holidaySection,
                                        [this] { return new HolidaySettingsSection(*m_holidays); });
        // The services are put together anew when the function is called, so the sheet works with
        // the members as they are at that time.
        ImportView::registerSheet(
            m_model->sheetRequests(),
            [this] {
                NetBoxForm::TokenStore tokens;
                // Reading does not return the token: it goes to done as an optional, and the form
                // has to cope with none. Mind the order of the arguments: read takes the account
                // first, while save takes the token first and the account second.
                tokens.read = [](const QString& account, QObject* context,
                                 std::function<void(std::optional<QString>)> done) {
                    processPasswords().readAccountItem(account, context, std::move(done));
                };
                tokens.save = [](const QString& token, const QString& account) {
                    processPasswords().saveAccountItem(token, account);
                };
                return ImportSheetState::Services {compiledScripts(),
                                                   m_model->defaults(),
                                                   m_model->sessionLibrary(),
                                                   *m_imports,
                                                   *m_cheatStore,
                                                   QDir::homePath(),
                                                   tokens};
            },
            FilePicker::standard());
        ExportView::registerSheet(m_model->sheetRequests(), [this] {
            return ExportView::Services {m_model->sessionLibrary(), m_model->commandLibrary(),
                                         m_model->buttonBars(),     *m_cheatStore,
                                         compiledScripts(),         FilePicker::standard()};
        });
        // onMainWindowAppear() uses the panel rules without a test. Building them here is enough,
        // because a window cannot be opened without the model.
        m_panelRules = std::make_unique<PanelRules>(m_model->defaults(), m_model->sheetRequests());
        TemplateSheet::registerSheet(m_model->sheetRequests(), m_model->defaults(), m_model->tabsAndWindows(),
                                     &compose());
        // Every terminal area shows the one-line command window while its switch is on.
        MenuFeatures::of(m_model->sheetRequests()).provide(MenuFeature::commandWindow);
        // Comes after the holiday section has been registered, so both sections of the "fun" pane
        // are known once this returns.
        buildBreakTime();
        m_games = std::make_unique<GamesWindow>(m_model->defaults(), processClock());
        // Goes through games() and the guarded pointer and not through m_games directly, which the
        // destructor resets while the menu feature stays provided.
        MenuFeatures::of(m_model->sheetRequests()).provide(MenuFeature::games, [self] {
            if (self)
                self->games().show();
        });
    }
    return *m_model;
}

// Runs inside model(), where m_model is already set, and uses the members directly. The presets
// come first, then the break time that refers to them, then the guard that refers to the break
// time.
void VornhelmApp::buildBreakTime()
{
    Defaults& defaults = m_model->defaults();
    m_breakPresets = std::make_unique<BreakPresetStore>(defaults);
    m_breakTime
        = std::make_unique<BreakTime>(BreakTime::Services {defaults, *m_breakPresets, *processClock(), {}});
    m_breakGuard = std::make_unique<BreakKeyGuard>(*m_breakTime);
    MenuFeatures& features = MenuFeatures::of(m_model->sheetRequests());
    provideBreakTimeMenu(features, *m_breakTime, *m_breakPresets);
    // defaults and features are references themselves, so capturing them by reference leads to the
    // model's objects and not to locals that end with this function.
    m_settingsPanes.registerSection(SettingsPanes::breakTimeSection, [this, &defaults, &features] {
        return new BreakTimeSettingsSection({defaults, *m_breakPresets, *m_breakTime, features});
    });
    // FunSettings is given the registry of panes, from which it can make the sections placed in
    // it. It is built when a settings window opens, not here.
    m_settingsPanes.registerPane(QStringLiteral("fun"), [this] { return new FunSettings(m_settingsPanes); });
}

BreakPresetStore& VornhelmApp::breakPresets()
{
    model();
    return *m_breakPresets;
}

BreakTime& VornhelmApp::breakTime()
{
    model();
    return *m_breakTime;
}

ComposeState& VornhelmApp::compose()
{
    if (!m_compose) {
        AppModel& app = model();
        ComposeState::Services services;
        services.defaults = &app.defaults();
        services.dataFolder = Folders::dataFolder();
        services.clock = processClock();
        services.tabs = &app.tabsAndWindows();
        services.sheets = &app.sheetRequests();
        m_compose = std::make_unique<ComposeState>(services);
        // A plain pointer, which the destructor takes back before it deletes the state.
        TerminalArea::setComposeState(m_compose.get());
        // The draft and the history reach their files before the process ends.
        connect(qApp, &QCoreApplication::aboutToQuit, m_compose.get(), &ComposeState::flush);
        // Both helpers keep a reference to the state, so they are made after it and reset before
        // it.
        m_composeConfirmation = std::make_unique<ComposeConfirmation>(*m_compose);
        m_composeForms = std::make_unique<ComposeForms>(*m_compose, app.defaults(), app.sheetRequests());
        // The Compose menu's items act on the model.
        MenuFeatures& menus = MenuFeatures::of(app.sheetRequests());
        // Guards the state and not the application: the menu items stay provided after the
        // destructor has reset m_compose, and then they do nothing.
        QPointer<ComposeState> state(m_compose.get());
        menus.provide(MenuFeature::openCompose, [state] {
            if (state)
                state->openComposeWindow();
        });
        menus.provide(MenuFeature::sendCompose, [state] {
            if (state)
                state->send();
        });
        menus.provide(MenuFeature::fixCompose, [state] {
            if (state)
                state->fixAll();
        });
    }
    return *m_compose;
}

const ScriptSource& VornhelmApp::compiledScripts()
{
    // Lives until the process ends, so the models and windows that receive the reference can keep
    // it without thinking about its owner.
    static const CompiledInScripts scripts;
    return scripts;
}

GamesWindow& VornhelmApp::games()
{
    model();
    return *m_games;
}

RunOnManyModel& VornhelmApp::runOnMany()
{
    model();
    return *m_runOnMany;
}

void VornhelmApp::openRunOnMany(const QSet<QUuid>& ids)
{
    // The selection is stored before the window is requested, so that a window built by the
    // request finds it in the model.
    runOnMany().setPreselect(ids);
    model().sheetRequests().openWindow(RunOnManyWindow::windowID);
}

ImportServices VornhelmApp::importServices()
{
    return ImportServices(compiledScripts(), Session(model().defaults()));
}

AnsibleHelpers::Hooks VornhelmApp::ansibleHooks()
{
    // Passes a function and not a widget, so the active window is looked up when it is needed. The
    // result is null when no window of the application is active.
    return FailedHostsDialog::hooks([] { return QApplication::activeWindow(); });
}

CheatStore& VornhelmApp::cheatStore()
{
    model();
    return *m_cheatStore;
}

TerminalTyping& VornhelmApp::typing()
{
    model();
    return *m_typing;
}

HolidayShow& VornhelmApp::holidays()
{
    model();
    return *m_holidays;
}

ImportApplier& VornhelmApp::imports()
{
    model();
    return *m_imports;
}

NetworkModel& VornhelmApp::network()
{
    // Calling an empty std::function throws, so this needs the network service to be set. The
    // getters in model() and ensureWindows() are handed out only after that test.
    return m_services.network();
}

// Built once, by the first call for a window. The tool windows are registered and the opened
// signal is connected before the registry is returned, because a main window opened earlier would
// get no commands, toolbar buttons or overlays.
WindowRegistry& VornhelmApp::ensureWindows()
{
    if (!m_windows) {
        AppCommands::Hooks hooks;
        hooks.quit = [this] { quit(); };
        // Runs model() first, so the importer and the other members filled there exist from here
        // on.
        hooks.imports = &imports();
        hooks.shareApp = &shareAppRecommendation;
        if (m_services.servers)
            hooks.showServers = [servers = m_services.servers] { servers().setShowWindow(true); };
        if (m_services.updater)
            hooks.checkForUpdates = [updater = &m_services.updater()] { updater->check(true); };
        // Made ahead of the registry, since the slot for opened uses m_commands without a test.
        m_commands = std::make_unique<AppCommands>(model(), hooks);
        // The web engine is loaded by the first web tab, not here.
        m_windows = std::make_unique<WindowRegistry>(
            model(),
            TerminalAreaServices {&WebTabView::make, FileBrowserView::maker(model().defaults()),
                                  processClock()});
        if (m_services.network)
            NetworkAdaptersView::registerWindow(*m_windows, [this]() -> NetworkModel& { return network(); });
        // The registry keeps a reference to m_settingsPanes. The destructor resets m_windows in
        // its body, and members are destroyed after that, so the panes outlive the windows.
        SettingsWindow::registerWindow(*m_windows, model().sheetRequests(), m_settingsPanes,
                                       model().defaults());
        // Set here and taken back in the destructor together with the chips for the wait clock and
        // monitoring.
        StatusBar::setChipFactory(StatusBar::Chip::steps, [](TerminalSession& tab, QWidget* parent) {
            return new ScriptStatusChip(tab.steps(), parent);
        });
        if (m_services.monitoring) {
            MonitoringWindow::registerWindow(*m_windows, m_services.monitoring, model().sessionLibrary(),
                                             model().tabsAndWindows());
            // The open alarms outside the windows: on the launcher, where the dock shows it.
            // The chip of every status bar.
            StatusBar::setChipFactory(StatusBar::Chip::monitoring,
                                      [monitoring = m_services.monitoring,
                                       &sheets = model().sheetRequests()](TerminalSession&, QWidget* parent) {
                                          return new MonitorChip(monitoring(), sheets, parent);
                                      });
            // The badge is created before the connection, because the slot uses it without a test.
            m_badge = std::make_unique<LauncherBadge>();
            connect(&m_services.monitoring(), &MonitoringModel::badgeChanged, this,
                    [this](int count) { m_badge->setCount(count); });
        }
        // The registry keeps this function and runs it when the window is wanted, so the Compose
        // state and the model are looked up then. The other tool windows below work the same way.
        m_windows->registerToolWindow(QStringLiteral("compose"), [this]() -> QWidget* {
            AppModel& app = model();
            return new FloatingComposeWindow(compose(), app.defaults(), app.tabsAndWindows(),
                                             app.sheetRequests());
        });
        m_windows->registerToolWindow(QStringLiteral("theme-builder"), [this]() -> QWidget* {
            return new ThemeBuilderWindow(customLook(), themes(), model().defaults(), &applyAppAppearance);
        });
        m_windows->registerToolWindow(QStringLiteral("cheat-sheets"), [this]() -> QWidget* {
            CheatSheetsWindow::Hooks hooks;
            // Brings Compose to the user from the cheat sheets. In floating mode it requests the
            // separate window; in other modes it raises the main window with the active id. If the
            // registry has no such window, nothing happens.
            hooks.showCompose = [this] {
                // A floating Compose has its own window; the others live in the active main window.
                if (model().defaults().string(settingKeys::composeMode.name) == QLatin1String("floating")) {
                    model().sheetRequests().openWindow(QStringLiteral("compose"));
                } else if (auto* window = m_windows->window(model().tabsAndWindows().activeWindowID())) {
                    // raise only changes the stacking order; activateWindow asks for the keyboard
                    // focus as well.
                    window->raise();
                    window->activateWindow();
                }
            };
            return new CheatSheetsWindow(cheatStore(), compose(), model().tabsAndWindows(), hooks);
        });
        m_windows->registerToolWindow(RunOnManyWindow::windowID, [this]() -> QWidget* {
            AppModel& app = model();
            return new RunOnManyWindow({runOnMany(), app.sessionLibrary(), app.commandLibrary(), {}});
        });
        m_windows->registerToolWindow(CompareConfigsWindow::windowID, [this]() -> QWidget* {
            AppModel& app = model();
            return new CompareConfigsWindow(
                {app.tabsAndWindows(), app.defaults(), compiledScripts(), {}, {}});
        });
        FloatingCommandsWindow::registerWindow(*m_windows, model(), &appIsTerminating);
        // Equips a main window right after the registry has opened it. The content belongs to the
        // window passed in, while the models are shared by the windows.
        connect(m_windows.get(), &WindowRegistry::opened, this, [this](ContentView* view) {
            m_commands->install(*view);
            if (m_services.servers)
                ServersToolbarButton::install(*view, m_services.servers());
            ShareLogToolbarButton::install(*view, model().tabsAndWindows(), model().defaults());
            // The holiday decorations lie under the break overlay.
            HolidayOverlay::attach(*view, *view->centralWidget(), holidays());
            BreakTimeOverlay::install(*view, {breakTime(), model().tabsAndWindows(), *processClock()});
            // The signal has to come after this slot has run; if a window appeared earlier, its
            // start-up work in onMainWindowAppear would be missed.
            connect(view, &ContentView::appeared, this, &VornhelmApp::onMainWindowAppear);
        });
    }
    return *m_windows;
}

ContentView* VornhelmApp::openMainWindow(const std::optional<QUuid>& windowID)
{
    // Without an id the fixed mainWindowID is used, so repeated calls name the same window to the
    // registry.
    return ensureWindows().open(windowID.value_or(mainWindowID));
}

ContentView* VornhelmApp::openNewMainWindow()
{
    // A fresh random id cannot match a window the registry already knows.
    return openMainWindow(QUuid::createUuid());
}

// Runs for a further main window as well as for the first, so what it calls must bear repetition.
// With two windows opened, startMonitoring and, outside screenshot mode, startUpdater are called
// twice; only the harness is held to one run, by its own flag. In screenshot mode the updater is
// not started at all.
void VornhelmApp::onMainWindowAppear(const QUuid& windowID)
{
    applyAppAppearance(currentAppAppearance(model().defaults()));
    m_panelRules->windowAppeared();
    if (m_services.startMonitoring)
        m_services.startMonitoring();
    if (m_services.screenshotMode && m_services.screenshotMode()) {
        // Started a turn later, once: the window does not wait for it, and a window a scene opens
        // starts no second run.
        if (m_services.runHarness && !m_harnessStarted) {
            // Set before the timer and not inside it, because a second window can appear before
            // the timer fires and would otherwise start another run.
            m_harnessStarted = true;
            QTimer::singleShot(0, this, [this] {
                m_services.runHarness(*this, [this](int exitStatus) { quit(exitStatus); });
            });
        }
    } else if (m_services.startUpdater) {
        m_services.startUpdater();
    }
    // A click into a terminal closes the open Compose panel, from the first window on.
    if (m_composeForms)
        m_composeForms->installCollapseMonitor();
    Q_EMIT mainWindowAppeared(windowID);
}

// The delegate is told first, while the windows and their tabs still exist. Then the windows are
// closed, and at the end the event loop is asked to stop; control still returns to the caller, so
// code after a call to quit() runs.
void VornhelmApp::quit(int exitStatus)
{
    m_delegate->applicationShouldTerminate();
    QApplication::closeAllWindows();
    // quit() ends the process with status 0. A harness run that finishes with 2, for example,
    // needs exit(2) for the caller of the program to see it.
    if (exitStatus == 0)
        QCoreApplication::quit();
    else
        QCoreApplication::exit(exitStatus);
}
