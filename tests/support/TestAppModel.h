#pragma once

#include "ManualWaitScheduler.h"
#include "core/app/AppModel.h"
#include "core/model/Session.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/session/Transport.h"

#include <QDir>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

// A transport that connects at once and sends nothing anywhere.
class SilentTransport : public Transport
{
public:
    void start(int, int) override { }
    void send(const QByteArray&) override { }
    void close() override { emitClose(QStringLiteral("Disconnected")); }
};

// Services for a test tab: settings from `defaults`, a keyring that never answers, and `clock`
// for its time (paced sends, wait clock, steps); a system clock of the tab's own when null.
inline TabServices quietTabServices(Defaults& defaults, std::shared_ptr<WaitScheduler> clock = nullptr)
{
    TabServices services;
    services.defaults = &defaults;
    services.clock = std::move(clock);
    services.passwordLookup = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
    return services;
}

// An application model on `defaults` and the folder's "data", with every one-time migration and seed
// marked done, so that it starts with nothing but what the test gives it.
inline std::unique_ptr<AppModel> startQuietAppModel(Defaults& defaults, const QTemporaryDir& dir)
{
    for (const char* flag :
         {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1", "themeNamesMigrated2",
          "defaultThemeKept1", "defaultThemeKept2", "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
        defaults.set(flag, true);
    QDir().mkpath(dir.filePath("data"));
    return std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
}

// An application model on its own temporary settings and data folder, started with no seeded
// content (every one-time migration and seed marked done) and no sessions. Opening a session is
// recorded in `opened` ("tab NAME", "rdp NAME", "vnc NAME", "browser URL"); tabs get a silent
// transport.
struct TestAppModel
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    QStringList opened;
    // The saved colour schemes the tabs follow; built-in ones only when null.
    ThemeStore* themes = nullptr;
    // The clock of every tab opened here; the test moves it.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();

    TestAppModel()
    {
        model = startQuietAppModel(defaults, dir);
        model->sessionLibrary().setSessions({});
        model->sessionLibrary().setSavedSessionFolders({});

        TabsAndWindows::OpenHooks hooks;
        hooks.makeTab = [this](const Session& session) {
            opened.append(QStringLiteral("tab ") + session.name);
            TabServices services = quietTabServices(defaults, clock);
            services.themes = themes;
            services.planner = [](const Session&) {
                TabConnectPlan plan;
                plan.transport = makeTransport<SilentTransport>();
                plan.connectedAtOnce = true;
                return plan;
            };
            return TerminalSession::create(session, services);
        };
        hooks.openURL
            = [this](const QUrl& url) { opened.append(QStringLiteral("browser ") + url.toString()); };
        hooks.openRDP = [this](const Session& s) -> std::expected<void, HandOffError> {
            opened.append(QStringLiteral("rdp ") + s.name);
            return {};
        };
        hooks.openVNC = [this](const Session& s) -> std::expected<void, HandOffError> {
            opened.append(QStringLiteral("vnc ") + s.name);
            return {};
        };
        hooks.alert = [](const QString&, const QString&, std::function<void()> dismissed) { dismissed(); };
        model->tabsAndWindows().setOpenHooks(hooks);
    }

    Session make(const QString& name, const QString& folder = QStringLiteral("Sessions")) const
    {
        Session s(defaults);
        s.name = name;
        s.folder = folder;
        return s;
    }
    // Replaces the sessions with (name, folder) pairs.
    void setSessions(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        QList<Session> sessions;
        for (const auto& [name, folder] : list)
            sessions.append(make(QString::fromUtf8(name), QString::fromUtf8(folder)));
        model->sessionLibrary().setSessions(sessions);
    }
    const Session& named(const QString& name) const
    {
        for (const Session& s : model->sessionLibrary().sessions())
            if (s.name == name)
                return s;
        throw std::runtime_error("no such session");
    }
    QUuid idOf(const QString& name) const { return named(name).id; }
};
