/*
 * Opens sessions on a real AppModel and checks the message boxes the user gets when something goes
 * wrong on the way. Both tests keep their files in a temporary folder, set the open hooks, install
 * the alerts or hand-offs on the same TabsAndWindows and then call openSession. The resulting box
 * is looked up among the application's top-level widgets, and clicking its OK button lets the test
 * go on to the tabs or to the next session.
 */
#include "gui/app/ModelAlerts.h"
#include "ManualWaitScheduler.h"
#include "core/app/AppModel.h"
#include "core/model/SessionPasswords.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/RemoteDesktopHandOff.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QMessageBox* openAlert()
{
    // Hidden boxes are skipped, so one that was answered but still awaits deletion doesn't count
    // as open.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(ModelAlerts, ANetworkProfileThatFailedIsShownAndTheSessionOpensAfterwards)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    QDir().mkpath(dir.filePath("data"));
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    NetProfile lab;
    TabsAndWindows::OpenHooks hooks;
    hooks.makeTab = [&](const Session& s) {
        TabServices services;
        services.defaults = &defaults;
        services.planner = [](const Session&) { return TabConnectPlan(); };
        return TerminalSession::create(s, services);
    };
    hooks.networkProfiles = [&] { return QList<NetProfile> {lab}; };
    // The callback runs inside the hook itself, so the alert already exists when openSession
    // returns and can be looked up without running the event loop. The tags in the reason are
    // there to show that the text reaches the box unrendered.
    hooks.applyNetworkProfile
        = [](const NetProfile&, QObject*, std::function<void(std::optional<QString>)> done) {
              done(QStringLiteral("<b>nmcli</b> refused"));
          };
    model.tabsAndWindows().setOpenHooks(hooks);
    installModelAlerts(model.tabsAndWindows());

    Session session(defaults);
    session.name = "Core";
    session.networkProfile = lab.id;
    model.tabsAndWindows().openSession(session);

    QMessageBox* box = openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Network not changed");
    EXPECT_EQ(box->informativeText(), "<b>nmcli</b> refused\n\nConnecting anyway.");
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    // The session waits for the answer: no tab may exist while the box is up, and one appears once
    // OK is clicked.
    EXPECT_TRUE(model.tabsAndWindows().tabs().isEmpty());

    box->button(QMessageBox::Ok)->click();
    ASSERT_EQ(model.tabsAndWindows().tabs().size(), 1);
    EXPECT_EQ(model.tabsAndWindows().tabs().first()->session().id, session.id);
    // A second alert would come from a queued call.
    QApplication::processEvents();
    EXPECT_FALSE(openAlert());
}

TEST(ModelAlerts, RemoteDesktopSessionsReachTheHandOffAndItsFailureIsShown)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    QDir().mkpath(dir.filePath("data"));
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    TabsAndWindows& tabs = model.tabsAndWindows();
    QStringList browsed;
    TabsAndWindows::OpenHooks hooks;
    hooks.openURL = [&](const QUrl& url) { browsed.append(url.toString()); };
    tabs.setOpenHooks(hooks);
    installModelAlerts(tabs);
    SessionPasswords passwords;
    RemoteDesktopHandOff handOff(passwords, dir.filePath("data"), std::make_shared<ManualWaitScheduler>());
    // The browser hook is already in place at this point, which the last part of the test relies
    // on.
    installDesktopHandOffs(tabs, handOff);

    // No RDP client on PATH: the hand-off's reason reaches the user.
    const QByteArray path = qgetenv("PATH");
    // The temporary folder holds no programs, so the lookup of a client finds nothing. PATH is put
    // back before the assertions, since a failing ASSERT would leave the test early.
    qputenv("PATH", dir.path().toLocal8Bit());
    Session rdp(defaults);
    rdp.proto = ConnProtocol::rdp;
    rdp.host = QStringLiteral("ts1.example");
    tabs.openSession(rdp);
    qputenv("PATH", path);
    QMessageBox* box = openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "No RDP client is installed");
    box->button(QMessageBox::Ok)->click();

    // A hook that was set already stays.
    Session web(defaults);
    web.proto = ConnProtocol::web;
    web.webAddresses = {QStringLiteral("https://switch.example")};
    web.webInBrowser = true;
    tabs.openSession(web);
    EXPECT_EQ(browsed.size(), 1);
    EXPECT_TRUE(tabs.tabs().isEmpty());
}

} // namespace
