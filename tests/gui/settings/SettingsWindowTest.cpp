/*
 * Tests the settings window with its general and logging panes, from the first start to reopening
 * through a window request. The fixture registers the two panes with services that record instead
 * of act, so a case clicks a real control and then reads the defaults, the recorded calls or the
 * other controls. Changes are checked in both directions: a control writes its key, and a key
 * changed elsewhere moves the control. Some cases go further and use the session bus, a managed
 * settings file or the installed ssh program.
 */
#include "gui/app/SettingsWindow.h"
#include "FakeFileManager.h"
#include "TestAppModel.h"
#include "core/model/PanelLayout.h"
#include "core/platform/AppVersion.h"
#include "core/platform/Folders.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "gui/app/GeneralSettings.h"
#include "gui/app/LoggingSettings.h"
#include "gui/app/SettingsPanes.h"
#include "gui/platform/DelayPicker.h"
#include "gui/platform/FileManager.h"
#include "gui/themes/ThemeMenu.h"
#include "gui/window/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SettingsWindowTest : public ::testing::Test
{
protected:
    TestAppModel app;
    Defaults& defaults = app.defaults;
    SettingsPanes panes;
    QList<AppAppearance> applied;
    QStringList revealed;
    // Empty stands for a cancelled folder dialog. The logging pane's chooser reads it at each
    // call, so a test can change it while the window is open.
    std::optional<QString> chosenFolder;
    QStringList openedFolders;

    void SetUp() override
    {
        // The factories hold this and may run after SetUp has ended, so windows built from panes
        // must not outlive the fixture.
        panes.registerPane("general", [this] { return new GeneralSettings(generalServices(defaults)); });
        panes.registerPane("logging", [this] {
            return new LoggingSettings({defaults, [this](QWidget*, const QString&) { return chosenFolder; },
                                        [this](const QString& folder) { openedFolders << folder; }});
        });
    }

    // The store is a parameter so that a test can put a pane on its own Defaults, as the managed
    // case does; the other services stay those of the fixture. The values are positional and must
    // keep the order of Services.
    GeneralSettings::Services generalServices(Defaults& on)
    {
        return {on,
                app.model->sheetRequests(),
                panes,
                app.dir.filePath("data/sessions.json"),
                [this](AppAppearance look) { applied << look; },
                [this](const QStringList& paths) { revealed << paths; }};
    }

    template<typename Pane>
    Pane* paneOf(SettingsWindow& window, const QString& tag)
    {
        return qobject_cast<Pane*>(window.pane(tag));
    }

    // A toggle looked up here carries its defaults key as object name, so the key is enough to
    // find it. A misspelt key gives null.
    static QCheckBox* toggle(QWidget* pane, const QString& key) { return pane->findChild<QCheckBox*>(key); }
};

TEST_F(SettingsWindowTest, FirstStartShowsEveryDefault)
{
    // The model gives a new user the combined panel; the pane's own default is what an absent key shows.
    defaults.remove("panelLayout");
    SettingsWindow window(panes, defaults);
    window.show();
    EXPECT_EQ(window.width(), SettingsWindow::windowWidth);
    EXPECT_EQ(window.tags(), (QStringList {"general", "logging"}));
    EXPECT_EQ(window.currentTag(), "general");

    auto* general = paneOf<GeneralSettings>(window, "general");
    ASSERT_NE(general, nullptr);
    EXPECT_NEAR(general->height(), GeneralSettings::paneHeight, 8);
    EXPECT_EQ(general->appTheme()->currentText(), "Vornhelm Dark");
    EXPECT_EQ(general->appTheme()->count(), 8);
    EXPECT_EQ(general->appTheme()->itemText(6), "Match System");
    EXPECT_EQ(general->panelLayout()->currentText(), "Sessions Left, Commands Right");
    EXPECT_TRUE(toggle(general, "compactSessions")->isChecked());
    EXPECT_EQ(general->lineDelay()->picker()->currentText(), "None");
    EXPECT_EQ(general->charDelay()->picker()->currentText(), "None");
    EXPECT_EQ(general->charDelay()->picker()->itemText(1), "5 ms");
    EXPECT_TRUE(general->autoCheckUpdates()->isChecked());
    EXPECT_TRUE(general->autoCheckUpdates()->isEnabled());
    EXPECT_EQ(general->findChild<QLabel*>("currentVersion")->text(), "You have version " + appShortVersion());
    EXPECT_FALSE(toggle(general, "copyOnSelect")->isChecked());
    EXPECT_EQ(general->versionValue()->text(), appShortVersion() + " (" + appBuildNumber() + ")");
    EXPECT_FALSE(general->themeBuilderButton()->isEnabled()) << "no theme builder window yet";
    // currentTag already says general here, so that comes from a fallback and not from a stored
    // tab.
    EXPECT_TRUE(defaults.keys().contains("settingsTab") == false) << "showing writes nothing";
    EXPECT_TRUE(applied.isEmpty()) << "showing the pane applies no look";

    const int generalHeight = window.height();
    window.tabWidget()->setCurrentIndex(1);
    auto* logging = paneOf<LoggingSettings>(window, "logging");
    EXPECT_LT(window.height(), generalHeight) << "the window is as high as the selected pane";
    for (const char* key :
         {"autoLogAll", "autoLogLocalShell", "logPerSessionFolder", "commandLog", "logTimestampsAll"})
        EXPECT_FALSE(toggle(logging, key)->isChecked()) << key;
    EXPECT_TRUE(logging->shareReminder()->isChecked());
    EXPECT_EQ(logging->shownFolder(), Folders::documentsFolder() + "/Vornhelm Logs");
    EXPECT_FALSE(logging->useDefaultButton()->isVisibleTo(logging));
    EXPECT_EQ(logging->findChild<QLabel*>("folderName")->text(), "Vornhelm Logs");
}

TEST_F(SettingsWindowTest, AppThemeAppliesOnChangeOnlyAndUnknownTextsStayStored)
{
    defaults.set("appearance", "solarized");
    defaults.set("panelLayout", "diagonal");
    SettingsWindow window(panes, defaults);
    window.show();
    auto* general = paneOf<GeneralSettings>(window, "general");
    // Neither stored text matches an entry, so both pickers show no choice, and building the pane
    // must not write a valid value over them.
    EXPECT_EQ(general->appTheme()->currentIndex(), -1);
    EXPECT_EQ(general->panelLayout()->currentIndex(), -1);
    EXPECT_EQ(defaults.string("appearance"), "solarized");
    EXPECT_EQ(defaults.string("panelLayout"), "diagonal");
    EXPECT_TRUE(applied.isEmpty());

    QComboBox* theme = general->appTheme();
    const int oled = theme->findData("oled");
    theme->setCurrentIndex(oled);
    Q_EMIT theme->activated(oled);
    EXPECT_EQ(defaults.string("appearance"), "oled");
    EXPECT_EQ(applied, QList<AppAppearance> {AppAppearance::oled});
    // The same choice again is no change.
    Q_EMIT theme->activated(oled);
    // The first pick went from solarized to oled and was applied; the second finds oled already
    // stored, so the list stays at 1.
    EXPECT_EQ(applied.size(), 1);

    QComboBox* layout = general->panelLayout();
    const int pair = layout->findData("pairRight");
    layout->setCurrentIndex(pair);
    Q_EMIT layout->activated(pair);
    EXPECT_EQ(defaults.string("panelLayout"), "pairRight");
    // Changed elsewhere (the View menu): the picker follows.
    defaults.set("panelLayout", "swapped");
    EXPECT_EQ(layout->currentText(), panelLayoutTitle(PanelLayout::swapped));
}

TEST_F(SettingsWindowTest, DelayPickersAndTogglesWriteTheirKeys)
{
    SettingsWindow window(panes, defaults);
    window.show();
    auto* general = paneOf<GeneralSettings>(window, "general");
    QComboBox* lines = general->lineDelay()->picker();
    const int index = lines->findText("250 ms");
    lines->setCurrentIndex(index);
    Q_EMIT lines->activated(index);
    EXPECT_EQ(defaults.integer("composeLineDelay"), 250);
    defaults.set("charDelayMs", 20);
    // 20 ms is a preset of this picker, so it is named instead of shown as a custom value. The
    // pane was not rebuilt; the picker followed the store.
    EXPECT_EQ(general->charDelay()->picker()->currentText(), "20 ms");

    toggle(general, "copyOnSelect")->click();
    EXPECT_TRUE(defaults.boolean("copyOnSelect"));
    toggle(general, "compactSessions")->click();
    // compactSessions starts on, so one click stores an explicit false. The raw value is compared
    // to tell a stored false from no value, as an invalid QVariant is not equal to
    // QVariant(false).
    EXPECT_EQ(defaults.object("compactSessions"), QVariant(false));
}

TEST_F(SettingsWindowTest, LoggingFolderLocalShellsAndReminder)
{
    // Both keys are set before the window is built: one decides the pane it opens on, the other
    // gives the greyed toggle a value to keep.
    defaults.set("autoLogLocalShell", true);
    defaults.set("settingsTab", "logging");
    SettingsWindow window(panes, defaults);
    window.show();
    EXPECT_EQ(window.currentTag(), "logging");
    auto* logging = paneOf<LoggingSettings>(window, "logging");

    // Greyed out while every session is not logged; its key stays as it was.
    EXPECT_FALSE(logging->autoLogLocal()->isEnabled());
    EXPECT_TRUE(logging->autoLogLocal()->isChecked());
    // Two clicks turn autoLogAll on and off again; the local toggle is enabled and disabled with
    // it but keeps its own true throughout.
    logging->autoLogAll()->click();
    EXPECT_TRUE(logging->autoLogLocal()->isEnabled());
    logging->autoLogAll()->click();
    EXPECT_FALSE(logging->autoLogLocal()->isEnabled());
    EXPECT_TRUE(defaults.boolean("autoLogLocalShell"));

    // Cancelled: nothing changes. Chosen: stored and shown, with Use Default.
    logging->chooseButton()->click();
    EXPECT_FALSE(defaults.contains("logFolderPath"));
    const QString chosen = app.dir.filePath("my logs");
    chosenFolder = chosen;
    logging->chooseButton()->click();
    EXPECT_EQ(defaults.string("logFolderPath"), chosen);
    EXPECT_EQ(logging->shownFolder(), chosen);
    EXPECT_TRUE(logging->useDefaultButton()->isVisibleTo(logging));
    EXPECT_EQ(logging->findChild<QLabel*>("folderName")->text(), "my logs");

    // Open creates the folder first.
    logging->openButton()->click();
    // The opener only records the path, so the folder can only have been made by the pane.
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_EQ(openedFolders, QStringList {chosen});

    logging->useDefaultButton()->click();
    EXPECT_FALSE(defaults.contains("logFolderPath"));
    EXPECT_FALSE(logging->useDefaultButton()->isVisibleTo(logging));

    // The reminder toggle shows the setting inverted.
    logging->shareReminder()->click();
    EXPECT_TRUE(defaults.boolean("hideShareLogReminder"));
    defaults.set("hideShareLogReminder", false);
    EXPECT_TRUE(logging->shareReminder()->isChecked());
}

TEST_F(SettingsWindowTest, OpenInFileManagerReachesTheFileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    // The process id keeps the name unique, so test processes running at once on the same bus do
    // not collide.
    const QString service
        = QStringLiteral("org.vornhelm.SettingsFileManager.p%1").arg(QCoreApplication::applicationPid());
    FakeFileManager fake;
    ASSERT_TRUE(bus.registerService(service));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    const QString folder = app.dir.filePath("nested/logs");
    defaults.set("logFolderPath", folder);
    // The chooser is left empty since this case only clicks Open. The service name is passed in,
    // so the call goes to the fake and not to the desktop's own file manager.
    LoggingSettings logging({defaults, {}, [&service](const QString& path) {
                                 openFolderInFileManager(path, {service, [](const QUrl&) {}});
                             }});
    logging.openButton()->click();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The fake lives in this thread and gets the call through the event loop, so the test has to
    // run it while waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.openedFolders.isEmpty(); }, 5000));
    EXPECT_EQ(fake.openedFolders.value(0),
              QStringList {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    bus.unregisterObject("/org/freedesktop/FileManager1");
    bus.unregisterService(service);
}

TEST_F(SettingsWindowTest, AManagedDisableAutoUpdate)
{
    for (const bool forced : {true, false}) {
        const QString managed = app.dir.filePath(forced ? "on.conf" : "off.conf");
        {
            // The inner block ends the QSettings object, whose destructor writes the file, before
            // Defaults reads it.
            QSettings file(managed, QSettings::IniFormat);
            file.setValue("DisableAutoUpdate", forced);
        }
        Defaults settings(app.dir.filePath(forced ? "on.json" : "off.json"), managed);
        // The user's own key is true in both passes, so an unchecked box can only come from the
        // managed value. With forced true the box is off and disabled; with false it is on and can
        // be clicked.
        settings.set("autoCheckUpdates", true);
        GeneralSettings general(generalServices(settings));
        QCheckBox* check = general.autoCheckUpdates();
        EXPECT_EQ(check->isChecked(), !forced);
        EXPECT_EQ(check->isEnabled(), !forced);
        EXPECT_EQ(general.findChild<QLabel*>("managedCaption") != nullptr, forced);
        if (forced) {
            EXPECT_EQ(general.findChild<QLabel*>("managedCaption")->text(), "Managed by your organization.");
            // click() does nothing on a disabled box, so setChecked is used to force a toggle and
            // show that it is not stored.
            check->setChecked(true);
            EXPECT_EQ(settings.object("autoCheckUpdates"), QVariant(true)) << "left untouched";
        } else {
            check->click();
            EXPECT_EQ(settings.object("autoCheckUpdates"), QVariant(false));
        }
    }
}

TEST_F(SettingsWindowTest, SessionsFileAndSSHClientRows)
{
    SettingsWindow window(panes, defaults);
    auto* general = paneOf<GeneralSettings>(window, "general");
    general->findChild<QPushButton*>("showSessionsFile")->click();
    EXPECT_EQ(revealed, QStringList {app.dir.filePath("data/sessions.json")});

    QProcess ssh;
    // ssh -V writes to standard error, so the channels are merged; otherwise readAll would return
    // nothing.
    ssh.setProcessChannelMode(QProcess::MergedChannels);
    ssh.start(SSHAlgorithmCatalog::sshProgram(), {"-V"});
    ASSERT_TRUE(ssh.waitForFinished(10000));
    const QString expected = QString::fromUtf8(ssh.readAll()).trimmed();
    // The label may still be empty at this point, so the test runs the event loop for up to 20
    // seconds until a text arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !general->sshClientValue()->text().isEmpty(); }, 20000));
    EXPECT_EQ(general->sshClientValue()->text(), expected);
}

TEST_F(SettingsWindowTest, TheWindowReopensOnItsPaneAndRequestsNameOne)
{
    WindowRegistry windows(*app.model);
    SheetRequests& requests = app.model->sheetRequests();
    SettingsWindow::registerWindow(windows, requests, panes, defaults);

    requests.openWindow("settings");
    auto* window = qobject_cast<SettingsWindow*>(windows.toolWindow("settings"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), SettingsWindow::windowWidth);
    window->tabWidget()->setCurrentIndex(1);
    EXPECT_EQ(defaults.string("settingsTab"), "logging");
    window->close();
    // The closed window is deleted through a deferred event, which is sent here because no event
    // loop is running. The old pointer is dead after this and is fetched anew below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.toolWindow("settings"), nullptr);

    requests.openWindow("settings");
    window = qobject_cast<SettingsWindow*>(windows.toolWindow("settings"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentTag(), "logging");

    // A tag in the request: written, and the open window follows.
    requests.openWindow("settings", "general");
    EXPECT_EQ(defaults.string("settingsTab"), "general");
    EXPECT_EQ(window->currentTag(), "general");
    EXPECT_EQ(windows.toolWindow("settings"), window) << "one window";

    // A pane not in this build: the first pane shows, the stored tag stays.
    app.model->tabsAndWindows().openSession(app.make("sw1"));
    const auto selected = app.model->tabsAndWindows().selectedTab(mainWindowID);
    ASSERT_TRUE(selected);
    // ThemeMenu is built for a tab, which is why a session was opened first; its last entry is the
    // link to the colors pane.
    ThemeMenu menu(app.model->tabsAndWindows(), requests, *selected);
    QAction* link = menu.actions().last();
    ASSERT_EQ(link->text(), "Edit Terminal Colors…");
    ASSERT_TRUE(link->isEnabled());
    link->trigger();
    EXPECT_EQ(defaults.string("settingsTab"), "colors");
    EXPECT_EQ(window->currentTag(), "general");
}

} // namespace
