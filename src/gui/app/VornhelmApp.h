#pragma once

#include "core/import/AnsibleHelpers.h"
#include "gui/app/SettingsPanes.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppCommands;
class BreakKeyGuard;
class BreakPresetStore;
class BreakTime;
class AppDelegate;
class EmptyPasteGuard;
class AppModel;
class CheatStore;
class CustomThemeStore;
class ComposeConfirmation;
class ComposeForms;
class ComposeState;
class ImportApplier;
class ContentView;
class HolidayShow;
class Defaults;
class GamesWindow;
class LauncherBadge;
class MonitoringModel;
class NetworkModel;
class PanelRules;
class RunOnManyModel;
class ScriptSource;
struct ImportServices;
class Updater;
class ServersModel;
class TerminalTyping;
class ThemeStore;
class WindowRegistry;

// The application object: owns the delegate and the main-window scene, takes the application model
// on first need and runs each main window's first work. Main thread; one per process (tests build
// their own with their own services). Made after QApplication, and after the askpass helper check.
class VornhelmApp : public QObject
{
    Q_OBJECT
public:
    // What the application reaches of other parts; the defaults are the process-wide ones. A part
    // not built yet leaves its hook empty.
    struct Services
    {
        std::function<Defaults&()> defaults;
        std::function<AppModel&()> model;
        // This computer's network adapters and the address profiles.
        std::function<NetworkModel&()> network;
        // Up/down checks, syslog and alarms.
        std::function<MonitoringModel&()> monitoring;
        // The built-in FTP and TFTP servers.
        std::function<ServersModel&()> servers;
        // The user's terminal colour schemes; when empty, the application keeps a store of its own
        // in the model's data folder.
        std::function<ThemeStore&()> themes;
        std::function<bool()> screenshotMode;
        // Seeds the harness's demo data before the model loads (screenshot mode only).
        std::function<void()> seedHarness;
        // Starts the harness's run with the application's parts (screenshot mode only, once per
        // process); the run ends the application through `quit` with its exit status.
        std::function<void(VornhelmApp&, std::function<void(int exitStatus)> quit)> runHarness;
        // The self-updater: Help ▸ Check for Updates…, Settings' Check Now and the update sheet.
        std::function<Updater&()> updater;
        // Starts the automatic update check.
        std::function<void()> startUpdater;
        // Each main window starts monitoring when it shows (later calls do nothing).
        std::function<void()> startMonitoring;
        std::function<void()> stopMonitoring;
    };

    static Services defaultServices();

    explicit VornhelmApp(Services services = defaultServices(), QObject* parent = nullptr);
    ~VornhelmApp() override;

    // The launch: delegate set-up, harness seed, the model with its stores, then the first main
    // window (`mainWindowID`).
    void launch();

    // The model, taken from the services on first call and kept for the life of the application.
    AppModel& model();
    // The one Compose model, made with the application model.
    ComposeState& compose();
    // The form changes of Compose and its collapse monitor; null before the Compose model exists.
    ComposeForms* composeForms() const { return m_composeForms.get(); }
    // The network model, taken from the services on first call.
    NetworkModel& network();
    // The terminal colour schemes of the tabs, the settings and the session editor, taken with the model.
    ThemeStore& themes();
    // The custom window theme, made on the model's settings when first needed; the views reach it
    // through AppChrome::customLook while the application runs.
    CustomThemeStore& customLook();
    // Opens the main window with that id (the first one's when none), or brings it forward.
    ContentView* openMainWindow(const std::optional<QUuid>& windowID = std::nullopt);
    // A further main window under a new id.
    ContentView* openNewMainWindow();
    // Null before the model exists.
    WindowRegistry* windows() const { return m_windows.get(); }
    // The menu bars of the main windows; null before the model exists.
    AppCommands* commands() const { return m_commands.get(); }
    AppDelegate& delegate() const { return *m_delegate; }
    // The cheat-sheet store and the import's applier, built with the model.
    CheatStore& cheatStore();
    ImportApplier& imports();
    // Where the Commands panel and Compose live; null before the model exists.
    PanelRules* panelRules() const { return m_panelRules.get(); }
    // The games window behind View ▸ Games… and Settings' Play Games…, built with the model.
    GamesWindow& games();
    // The run-on-many engine, built with the model.
    RunOnManyModel& runOnMany();
    // Run on Many with these sessions ticked: its window opens and takes them over.
    void openRunOnMany(const QSet<QUuid>& ids);
    // The break presets and the break state, built with the model.
    BreakPresetStore& breakPresets();
    BreakTime& breakTime();
    // The typing in every tab, and the holiday decorations' model; built with the model.
    TerminalTyping& typing();
    HolidayShow& holidays();
    // The panes of the settings window; features register theirs here.
    SettingsPanes& settingsPanes() { return m_settingsPanes; }

    // The user's quit: marks the process terminating, closes every window, ends the event loop
    // (with that exit status).
    void quit(int exitStatus = 0);

Q_SIGNALS:
    // A main window's content was shown for the first time, after the look was applied.
    void mainWindowAppeared(const QUuid& windowID);

private:
    void onMainWindowAppear(const QUuid& windowID);
    WindowRegistry& ensureWindows();
    static const ScriptSource& compiledScripts();
    ImportServices importServices();
    AnsibleHelpers::Hooks ansibleHooks();
    void buildBreakTime();

    Services m_services;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<EmptyPasteGuard> m_pasteGuard;
    AppModel* m_model = nullptr;
    ThemeStore* m_themes = nullptr;
    std::unique_ptr<CustomThemeStore> m_customLook;
    SettingsPanes m_settingsPanes;
    std::unique_ptr<BreakPresetStore> m_breakPresets;
    std::unique_ptr<BreakTime> m_breakTime;
    std::unique_ptr<BreakKeyGuard> m_breakGuard;
    std::unique_ptr<CheatStore> m_cheatStore;
    std::unique_ptr<ImportApplier> m_imports;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<ComposeState> m_compose;
    std::unique_ptr<ComposeConfirmation> m_composeConfirmation;
    std::unique_ptr<ComposeForms> m_composeForms;
    std::unique_ptr<PanelRules> m_panelRules;
    std::unique_ptr<TerminalTyping> m_typing;
    std::unique_ptr<HolidayShow> m_holidays;
    std::unique_ptr<RunOnManyModel> m_runOnMany;
    std::unique_ptr<WindowRegistry> m_windows;
    std::unique_ptr<LauncherBadge> m_badge;
    std::unique_ptr<GamesWindow> m_games;
    bool m_harnessStarted = false;
};
