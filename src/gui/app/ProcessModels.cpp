/*
 * Builds the process-wide models and services, each in a function-local static on the first call
 * of its accessor. One accessor may call another, so the order of construction follows first use:
 * the application model brings in the colour schemes and the password store while it is being
 * built. Callbacks between them call the accessor again when they run instead of keeping a
 * reference. A new dependency must not lead back to an accessor whose static is still being
 * initialised.
 */
#include "gui/app/ProcessModels.h"

#include "core/app/AppModel.h"
#include "core/harness/ScreenshotMode.h"
#include "core/model/SessionPasswords.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/Notifications.h"
#include "core/servers/ServersModel.h"
#include "core/session/AskPassServer.h"
#include "core/themes/ThemeStore.h"
#include "core/waitclock/WaitScheduler.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QUuid>

std::shared_ptr<WaitScheduler> processClock()
{
    // The deleter does nothing, so the clock survives even when the last shared pointer is
    // released, including this static one at exit.
    static const std::shared_ptr<WaitScheduler> clock(new SystemWaitScheduler, [](WaitScheduler*) {});
    return clock;
}

AppModel& processAppModel()
{
    static AppModel* instance = [] {
        // The set-up below uses this local pointer and never processAppModel(): entering that
        // function again while its static is being initialised is undefined behaviour.
        auto* model = new AppModel(Defaults::shared(), Folders::dataFolder(),
                                   Defaults::standardFilePath(QStringLiteral("Pelzix")));
        SessionLibrary& library = model->sessionLibrary();
        // The hooks are matched by position: save password, delete password, save step, copy step,
        // delete step. Reordering them here would attach the wrong action.
        library.setPasswordHooks({
            [](const QString& password, const QUuid& id) {
                processPasswords().saveSessionPassword(password, id);
            },
            [](const QUuid& id) { processPasswords().deleteSessionPassword(id); },
            [model](const QString& text, const QUuid& id, const QUuid& step, std::function<void(bool)> done) {
                processPasswords().saveLogonStep(text, id, step, model, std::move(done));
            },
            [model](const QUuid& from, const QUuid& to, const QUuid& step) {
                // Copying a hidden step takes two stages: read it under the old session, then, in
                // the callback, save it under the new session with the same step id. When no text
                // is found, nothing is written.
                processPasswords().logonStep(from, step, model, [to, step](std::optional<QString> text) {
                    if (text)
                        processPasswords().saveLogonStep(*text, to, step);
                });
            },
            [](const QUuid& id, const QUuid& step) { processPasswords().deleteLogonStep(id, step); },
        });
        // Hidden logon steps of older versions are still in clear in sessions.json.
        library.moveHiddenStepsToKeyring();
        QObject::connect(&processThemes(), &ThemeStore::themeReassigned, model, &AppModel::reassignTheme);
        QObject::connect(&processPasswords(), &SessionPasswords::keyringUnavailable, &model->sheetRequests(),
                         &SheetRequests::addStoreNotice);
        AppModel::takeStoreNotices(model->sheetRequests(), processThemes());
        AppModel::takeStoreNotices(model->sheetRequests(), model->waitHistory());
        return model;
    }();
    return *instance;
}

MonitoringModel& processMonitoring()
{
    static MonitoringModel* model = [] {
        MonitoringModel::Environment environment;
        environment.defaults = &Defaults::shared();
        // Asks the library on each call, so the monitor gets the sessions as they are at that
        // moment and not a copy from start-up.
        environment.sessions = [] { return processAppModel().sessionLibrary().sessions(); };
        environment.demoProbes = isScreenshotMode();
        environment.clock = processClock();
        environment.notify = [](const QString& title, const QString& body) {
            // A fresh identifier: every alarm and recovery is a notification of its own.
            Notification notification;
            notification.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            notification.title = title;
            notification.body = body;
            processNotifications().post(notification);
        };
        // The QCoreApplication must exist by the first call; before that instance() is null.
        return new MonitoringModel(std::move(environment), QCoreApplication::instance());
    }();
    return *model;
}

ServersModel& processServers()
{
    static ServersModel* model = new ServersModel(Defaults::shared());
    return *model;
}

ThemeStore& processThemes()
{
    static ThemeStore* store = new ThemeStore(Folders::dataFolder(), Defaults::shared());
    return *store;
}

SessionPasswords& processPasswords()
{
    static SessionPasswords* passwords = new SessionPasswords();
    return *passwords;
}

Notifications& processNotifications()
{
    static Notifications* notifications = new Notifications(QDBusConnection::sessionBus());
    return *notifications;
}

AskPassServer& processAskPass()
{
    // A static object and not a heap pointer like its neighbours, so its destructor runs at a
    // normal exit.
    static AskPassServer server(AskPassServer::privateSocketPath());
    return server;
}
