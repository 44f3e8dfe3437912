/*
 * Runs the default screenshot sequence as one coroutine and builds the demo values it displays.
 * The sequence opens its tabs through openDemoTab, then repeats one pattern: change the model or
 * the settings, co_await a pause, save a picture. State carries over from scene to scene: look,
 * panel layout, selected tab and open sheets stay as one step left them until a later step changes
 * them. Moving or dropping a step therefore alters the pictures after it.
 */
#include "gui/harness/DefaultScenes.h"

#include "core/app/AppModel.h"
#include "core/compose/ComposeState.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/harness/DemoTranscripts.h"
#include "core/network/NetworkModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/servers/ServersModel.h"
#include "core/session/TerminalSession.h"
#include "core/themes/AppAppearance.h"
#include "gui/app/AppStyle.h"
#include "gui/harness/DemoFileBrowser.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/network/NetworkAdaptersView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QScreen>

FTPSettings defaultSceneFtpSettings(const QString& home)
{
    FTPSettings ftp;
    FTPSettings::Listener listener;
    listener.address = QStringLiteral("0.0.0.0");
    listener.port = 21;
    listener.proto = FTPSettings::Security::explicitOptional;
    ftp.listeners = {listener};
    ftp.passiveMin = 50000;
    ftp.passiveMax = 50100;
    FTPSettings::User user;
    user.name = QStringLiteral("switches");
    user.enabled = true;
    user.needsPassword = true;
    // Not in the hash format: no password opens this account, and the server is never started.
    user.passwordHash = QStringLiteral("none");
    // The two virtual paths nest, with /firmware inside /, while the folders behind them are
    // siblings on disk. For a home of /home/ops they are /home/ops/Network/Configs and
    // /home/ops/Network/Firmware. They are only named here, not created, and home must come
    // without a trailing slash or the paths get a double one.
    FTPSettings::Mount configs;
    configs.virtual_ = QStringLiteral("/");
    configs.folder = home + QStringLiteral("/Network/Configs");
    configs.writable = true;
    FTPSettings::Mount firmware;
    firmware.virtual_ = QStringLiteral("/firmware");
    firmware.folder = home + QStringLiteral("/Network/Firmware");
    firmware.writable = false;
    user.mounts = {configs, firmware};
    ftp.users = {user};
    return ftp;
}

QList<NetService> defaultSceneNetServices()
{
    // Three states side by side: a fixed address, a DHCP address with a name server, and a bridge
    // without link whose address fields keep their defaults.
    NetService wired;
    wired.name = QStringLiteral("enp0s31f6");
    wired.port = QStringLiteral("Ethernet");
    wired.device = QStringLiteral("enp0s31f6");
    wired.linkUp = true;
    wired.dhcp = false;
    wired.configured = true;
    wired.ip = QStringLiteral("192.168.1.2");
    wired.mask = QStringLiteral("255.255.255.0");
    wired.router = QStringLiteral("192.168.1.1");
    wired.mac = QStringLiteral("a0:ce:c8:12:34:56");

    NetService wifi;
    wifi.name = QStringLiteral("wlp2s0");
    wifi.port = QStringLiteral("Wi-Fi");
    wifi.device = QStringLiteral("wlp2s0");
    wifi.linkUp = true;
    wifi.dhcp = true;
    wifi.configured = true;
    wifi.ip = QStringLiteral("10.20.30.41");
    wifi.mask = QStringLiteral("255.255.255.0");
    wifi.router = QStringLiteral("10.20.30.1");
    wifi.mac = QStringLiteral("3c:22:fb:aa:bb:cc");
    wifi.dns = {QStringLiteral("10.20.30.1")};

    NetService bridge;
    bridge.name = QStringLiteral("br0");
    bridge.port = QStringLiteral("Bridge");
    bridge.device = QStringLiteral("br0");
    bridge.linkUp = false;
    bridge.dhcp = true;
    bridge.configured = true;
    return {wired, wifi, bridge};
}

QList<NetProfile> defaultSceneNetProfiles()
{
    const auto profile = [](const char* name, bool dhcp, const char* ip, const char* router) {
        NetProfile p;
        p.name = QString::fromUtf8(name);
        // The same text is the wired adapter's device in defaultSceneNetServices and the name
        // handed to NetworkAdaptersView, so all three change together if they are to name one
        // adapter.
        p.service = QStringLiteral("enp0s31f6");
        p.dhcp = dhcp;
        p.ip = QString::fromUtf8(ip);
        p.mask = QStringLiteral("255.255.255.0");
        p.router = QString::fromUtf8(router);
        return p;
    };
    return {profile("Cisco default", false, "192.168.1.2", ""),
            profile("Lab rack", false, "10.0.0.2", "10.0.0.1"), profile("Office DHCP", true, "", "")};
}

// Takes the first visible window-modal dialog whose parent sits anywhere inside the window:
// comparing parentWidget()->window() also matches a dialog parented to a nested child. A null
// window gives null. Without a matching dialog the window itself comes back, so a scene whose
// sheet did not open still gets a picture.
QWidget* attachedSheetOr(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal
            && dialog->parentWidget() && dialog->parentWidget()->window() == window)
            return dialog;
    }
    return window;
}

// The folder is taken by value so that the coroutine keeps its own copy across suspensions; the
// capture lambda refers to that copy. The run is a reference and must outlive the last co_await.
HarnessTask runDefaultScenes(HarnessRun& run, QWidget* mainWindow, QString folder)
{
    AppModel& model = run.model;
    TabsAndWindows& tabs = model.tabsAndWindows();
    SheetRequests& sheets = model.sheetRequests();
    Defaults& defaults = model.defaults();
    // Cleared by Qt if the main window is destroyed during a wait, where a raw pointer would
    // dangle.
    const QPointer<QWidget> window(mainWindow);
    const auto wait = [&run](qint64 ms) { return run.clock->sleep(ms); };
    const auto capture = [&folder](QWidget* shown, const char* name) {
        saveWindowScreenshot(shown, QString::fromLatin1(name), folder);
    };
    // openDemoTab gives null when the library has no session of that name; the selection then
    // stays where it was.
    const auto select = [&tabs](const std::shared_ptr<TerminalSession>& tab) {
        if (tab)
            tabs.selectTab(tab->id(), tab->windowID());
    };
    // The setting, then the application's palette: light for "light" and "classic", dark otherwise.
    const auto look = [&defaults](const char* name) {
        // Written first because currentAppAppearance reads the look back from these settings; the
        // other order would apply the previous one.
        defaults.set(settingKeys::appearance.name, QString::fromLatin1(name));
        applyAppAppearance(currentAppAppearance(defaults));
    };
    const auto composeText = [&run](const char* text) {
        if (!run.compose)
            return;
        // Decoded as UTF-8, since the second demo text holds curly quotes and a dash that Latin-1
        // would garble.
        run.compose->setText(QString::fromUtf8(text));
        run.compose->saveDraft();
    };
    const auto composeExpanded = [&run](bool expanded) {
        if (run.compose)
            run.compose->setExpanded(expanded);
    };

    const QHash<QString, Session> sessions = demoSessionsByName(model.sessionLibrary().sessions());
    const auto core = openDemoTab(QStringLiteral("core-sw1"), coreSwitchTranscript(), sessions, model);
    openDemoTab(QStringLiteral("edge-rtr1"), edgeRouterTranscript(), sessions, model);
    const auto web = openDemoTab(QStringLiteral("web-01"), serverShellTranscript(), sessions, model);
    // A file tab gets no transcript: openDemoTab feeds text only to tabs without a file browser.
    const auto files = openDemoTab(QStringLiteral("web-01 files"), QString(), sessions, model);
    if (auto* browser = files ? dynamic_cast<FileBrowserModel*>(files->fileBrowser()) : nullptr)
        seedDemoFileBrowser(*browser, model.stores().folder());
    shotLog(QStringLiteral("tabs ready"));
    // Opening a demo tab only appends it, so the first scene makes its own selection.
    select(core);
    co_await wait(1200);

    capture(window, "vornhelm-ssh");
    if (core)
        sheets.setEditingSession(core->session());
    co_await wait(1400);

    capture(attachedSheetOr(window), "vornhelm-session-editor");
    sheets.setEditingSession(std::nullopt);
    co_await wait(600);
    select(web);
    co_await wait(1000);

    capture(window, "vornhelm-colors");
    select(core);
    look("light");
    composeText(defaultSceneComposeTextA);
    composeExpanded(true);
    sheets.setShowCommandManager(false);
    co_await wait(1200);

    capture(window, "vornhelm-compose");
    composeText(defaultSceneComposeTextB);
    co_await wait(1200);

    capture(window, "vornhelm-compose-check");
    composeExpanded(false);
    select(files);
    co_await wait(1500);

    capture(window, "vornhelm-sftp");
    select(core);
    co_await wait(1200);

    capture(window, "vornhelm-light");
    look("dark");
    select(core);
    defaults.set(settingKeys::panelLayout.name, QStringLiteral("combinedRight"));
    defaults.set(settingKeys::panelSideTab.name, QStringLiteral("commands"));
    look("midnight");
    sheets.setShowCommandManager(true);
    co_await wait(1500);

    capture(window, "vornhelm-layout");
    defaults.set(settingKeys::panelLayout.name, QStringLiteral("split"));
    look("classic");
    co_await wait(1500);

    capture(window, "vornhelm-classic");
    look("dark");
    if (run.servers) {
        run.servers->setFtp(defaultSceneFtpSettings(QDir::homePath()));
        run.servers->saveFTPSettings();
    }
    select(core);
    if (run.servers)
        run.servers->setShowWindow(true);
    co_await wait(1800);

    capture(attachedSheetOr(window), "vornhelm-ftp-server");
    if (run.servers)
        run.servers->setShowWindow(false);
    // Stays null when there is no network model, and becomes null again if the view is closed
    // during the wait, since closing deletes it.
    QPointer<QWidget> adapters;
    if (run.network) {
        // Demo: the model reads nothing from this computer.
        run.network->setDemo(true);
        run.network->setServices(defaultSceneNetServices());
        run.network->setProfiles(defaultSceneNetProfiles());
        auto* view = new NetworkAdaptersView(*run.network, QStringLiteral("enp0s31f6"));
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(QStringLiteral("Network Adapters"));
        view->resize(860, 700);
        // The centre of an 860 by 700 view's rect is (429, 349); on a screen whose available
        // centre is (959, 539) the view moves to (530, 190).
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            view->move(screen->availableGeometry().center() - view->rect().center());
        view->show();
        view->raise();
        view->activateWindow();
        adapters = view;
    }
    co_await wait(1800);

    capture(adapters, "vornhelm-network");
    run.quit(0);
}
