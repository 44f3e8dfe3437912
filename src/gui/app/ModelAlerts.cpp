/*
 * Fills the open hooks of the tab model with the desktop parts of the application: alerts,
 * hand-offs to other programs, keyring look-ups and file browsers. Each installer copies the
 * current hooks, changes its own members and sets the whole struct back, so one can follow another
 * without dropping what was set before. The hooks run later than the installers, so whatever they
 * capture by reference must still be alive then. Saved secrets are fetched through callbacks and
 * not returned, and the editor, tabs and file browsers all ask the same process-wide store.
 */
#include "gui/app/ModelAlerts.h"

#include "core/app/TabsAndWindows.h"
#include "core/editor/SessionEditorModel.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/model/SessionPasswords.h"
#include "core/platform/Notifications.h"
#include "core/session/AskPassServer.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/TerminalSession.h"
#include "core/themes/ThemeStore.h"
#include "gui/app/ProcessModels.h"
#include "gui/platform/RemoteDesktopHandOff.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>

void installModelAlerts(TabsAndWindows& tabs)
{
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.alert = [](const QString& title, const QString& text, std::function<void()> dismissed) {
        // The title becomes the main text of the box and the window title stays empty. Without an
        // active window the parent is null and the box stands alone.
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), title, QMessageBox::Ok,
                                    QApplication::activeWindow());
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(text);
        // The text may come from a system tool: never read as markup.
        if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
        // show() returns at once and nothing keeps the pointer, so the box has to delete itself
        // once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        // finished comes for OK, Escape and the window's close button alike, so the waiting step
        // goes on however the box is closed. An empty callback is allowed.
        QObject::connect(box, &QDialog::finished, box, [dismissed = std::move(dismissed)] {
            if (dismissed)
                dismissed();
        });
        box->show();
    };
    tabs.setOpenHooks(std::move(hooks));
}

void installDesktopHandOffs(TabsAndWindows& tabs, RemoteDesktopHandOff& handOff)
{
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    // Each hook is tested by itself: with only openRDP set beforehand, openURL and openVNC are
    // still filled in.
    if (!hooks.openURL)
        hooks.openURL = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    if (!hooks.openRDP)
        hooks.openRDP = [&handOff](const Session& session) { return handOff.openRDP(session); };
    if (!hooks.openVNC)
        hooks.openVNC = [&handOff](const Session& session) { return handOff.openVNC(session); };
    tabs.setOpenHooks(std::move(hooks));
}

void installTabServices(TabsAndWindows& tabs, ThemeStore& themes)
{
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.completeTabServices = [&themes](TabServices& services) {
        // Takes the look-ups from the editor's services, so a tab and the session editor read a
        // saved password in the same way.
        SessionEditorServices keyring = keyringEditorServices();
        services.passwordLookup = std::move(keyring.passwordLookup);
        services.stepLookup = std::move(keyring.logonStepLookup);
        services.themes = &themes;
        services.notifications = &processNotifications();
        services.algorithms = installedSSHAlgorithms();
        services.clock = processClock();
    };
    tabs.setOpenHooks(std::move(hooks));
}

SessionEditorServices keyringEditorServices()
{
    SessionEditorServices services;
    // processPasswords() is called inside the lambda, so filling in this struct does not itself
    // build the password store; the first look-up does if nothing else has.
    services.passwordLookup
        = [](const QUuid& sessionID, QObject* context, std::function<void(std::optional<QString>)> done) {
              processPasswords().sessionPassword(sessionID, context, std::move(done));
          };
    services.logonStepLookup = [](const QUuid& sessionID, const QUuid& stepID, QObject* context,
                                  std::function<void(std::optional<QString>)> done) {
        processPasswords().logonStep(sessionID, stepID, context, std::move(done));
    };
    services.clock = processClock();
    return services;
}

SSHAlgorithmSource installedSSHAlgorithms()
{
    // The catalogue is reached when the source is called, not when it is handed out, so installing
    // it costs no wait.
    return []() -> const SSHAlgorithmCatalog& { return SSHAlgorithmCatalog::shared(); };
}

void installFileBrowsers(TabsAndWindows& tabs, Defaults& defaults)
{
    FileBrowserServices services;
    services.askPass = &processAskPass();
    services.algorithms = installedSSHAlgorithms();
    services.passwordLookup
        = [](const QUuid& sessionID, QObject* context, std::function<void(std::optional<QString>)> done) {
              processPasswords().sessionPassword(sessionID, context, std::move(done));
          };
    // Kept as a pointer by the services that the maker takes over, so the defaults must outlive
    // the file browsers made from them.
    services.defaults = &defaults;
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.makeFileBrowser = FileBrowserModel::maker(std::move(services));
    tabs.setOpenHooks(std::move(hooks));
}
