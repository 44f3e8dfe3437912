#include "../editor/EditorWidgets.h"
#include "SocatProcess.h"
#include "SshServer.h"
#include "TestAppModel.h"

#include "core/model/SerialBaudRates.h"
#include "gui/app/QuickConnectDialog.h"
#include "gui/editor/AddressInputModifier.h"
#include "gui/editor/SerialPortPicker.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using editortest::child;
using editortest::itemTexts;
using editortest::rowShown;
using editortest::type;

// Picks a menu entry as a user does.
void choose(QComboBox* box, const QString& text)
{
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // line.
    ASSERT_TRUE(editortest::choose(box, text)) << text.toStdString();
}

// The dialog's port source captures this fixture and reads its list when asked, so the fixture
// must outlive the dialogs it shows, and ports set before show() are the ones found.
struct QuickConnectFixture
{
    TestAppModel app;
    QList<SerialPortPicker::PortInfo> ports;

    std::unique_ptr<QuickConnectDialog> show()
    {
        auto dialog = std::make_unique<QuickConnectDialog>(
            app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(), [this] { return ports; });
        dialog->show();
        return dialog;
    }
    QByteArray sessionsFile()
    {
        // Writes may still be pending after a click; waiting for them makes the bytes read here
        // the finished state. A file that can't be opened gives an empty array, which is why the
        // caller asserts that its first reading isn't empty.
        app.model->stores().waitForWrites();
        QFile file(app.dir.filePath("data/sessions.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST(QuickConnectDialogTest, RowsFollowTheProtocol)
{
    // With this locale a number formatted for display would read 5.900 or 115.200, so the plain
    // texts expected below also prove that ports and rates are not grouped.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // groups thousands with "."
    QuickConnectFixture f;
    f.ports = {{"/dev/ttyUSB0", "USB Serial (ttyUSB0)"}};
    auto dialog = f.show();
    EXPECT_EQ(dialog->width(), 440);

    auto* protocol = child<QComboBox>(*dialog, "protocolPicker");
    EXPECT_EQ(itemTexts(protocol),
              QStringList({"SSH2", "SFTP (File Transfer)", "FTP / FTPS (File Transfer)", "Telnet", "Raw TCP",
                           "Serial", "Remote Desktop (RDP)", "VNC"}));
    EXPECT_EQ(protocol->currentText(), "SSH2");
    auto* port = child<QLineEdit>(*dialog, "portField");
    auto* algorithms = child<QComboBox>(*dialog, "algorithmsPicker");
    auto* baud = child<QComboBox>(*dialog, "baudPicker");
    auto* host = dialog->findChild<AddressInputModifier*>();
    ASSERT_TRUE(host);
    EXPECT_EQ(itemTexts(algorithms),
              QStringList({"OpenSSH defaults (secure)", "All supported, including legacy"}));

    // The walk starts and ends at SSH2, so the port has to follow in both directions: 22, 23, 5900
    // and back to 22. The host row stays and the baud row stays away for these network protocols.
    const struct
    {
        const char* protocol;
        const char* port;
        bool algorithms;
    } steps[] = {{"SFTP (File Transfer)", "22", true},
                 {"Telnet", "23", false},
                 {"VNC", "5900", false},
                 {"SSH2", "22", true}};
    for (const auto& step : steps) {
        choose(protocol, step.protocol);
        EXPECT_EQ(port->text(), step.port) << step.protocol;
        EXPECT_EQ(rowShown(algorithms), step.algorithms) << step.protocol;
        EXPECT_TRUE(rowShown(host));
        EXPECT_FALSE(rowShown(baud));
    }

    choose(protocol, "Serial");
    EXPECT_FALSE(rowShown(host));
    EXPECT_FALSE(rowShown(port));
    EXPECT_FALSE(rowShown(algorithms));
    EXPECT_TRUE(rowShown(baud));
    QStringList rates;
    // QString::number ignores the default locale, so 115200 is expected without a separator.
    for (int rate : serialBaudRates)
        rates.append(QString::number(rate));
    EXPECT_EQ(itemTexts(baud), rates);
    EXPECT_EQ(baud->currentText(), "9600");
    // Nobody picked a port here: the first one listed becomes the device by itself, which is also
    // why Connect is enabled below.
    EXPECT_EQ(dialog->session().serial.device, "/dev/ttyUSB0");
    EXPECT_EQ(child<QComboBox>(*dialog, "serialPortMenu")->currentText(), "USB Serial (ttyUSB0)");
    choose(baud, "115200");
    // session() is built from the present state of the form, so it can be asked for before the
    // dialog is accepted.
    EXPECT_EQ(dialog->session().serial.baud, 115200);
    EXPECT_TRUE(child<QPushButton>(*dialog, "connectButton")->isEnabled());
    QLocale::setDefault(QLocale::c());
}

TEST(QuickConnectDialogTest, ButtonsNeedAUsableHostAndReturnConnects)
{
    QuickConnectFixture f;
    auto dialog = f.show();
    auto* host = child<QLineEdit>(*dialog, "hostField");
    auto* connectButton = child<QPushButton>(*dialog, "connectButton");
    auto* save = child<QPushButton>(*dialog, "saveAndConnectButton");
    // A doubled ampersand is how Qt writes a literal one in a button text; a single one would mark
    // a shortcut letter.
    EXPECT_EQ(save->text(), "Save && Connect");
    EXPECT_FALSE(connectButton->isEnabled());
    EXPECT_FALSE(save->isEnabled());

    // Return does nothing while the host is missing or refused.
    for (const QString& text : {QString("a..b"), QString("-oProxyCommand")}) {
        host->clear();
        type(host, text);
        EXPECT_FALSE(connectButton->isEnabled()) << text.toStdString();
        EXPECT_FALSE(save->isEnabled());
        QTest::keyClick(host, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
    }
    // Deleting with the keyboard sends the same edit signals as a user's deletion, unlike clear(),
    // which doesn't emit textEdited.
    host->selectAll();
    QTest::keyClick(host, Qt::Key_Backspace);
    type(host, "10.0.0.1");
    EXPECT_TRUE(connectButton->isEnabled());
    type(child<QLineEdit>(*dialog, "usernameField"), "admin");
    // Return is pressed in the user name field this time, so connecting by keyboard isn't tied to
    // the host field.
    QTest::keyClick(child<QLineEdit>(*dialog, "usernameField"), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // An unnamed session is called after its user and host; without a user name the host alone is
    // used, as the next test shows.
    EXPECT_EQ(f.app.opened, QStringList({"tab admin@10.0.0.1"}));
}

TEST(QuickConnectDialogTest, ConnectSavesNothingAndSaveAndConnectAddsOneSessionEachTime)
{
    QuickConnectFixture f;
    // The file already has content before anything is saved, which gives the later comparison byte
    // for byte something to hold on to.
    const QByteArray before = f.sessionsFile();
    ASSERT_FALSE(before.isEmpty());
    {
        auto dialog = f.show();
        type(child<QLineEdit>(*dialog, "hostField"), "10.0.0.1");
        child<QPushButton>(*dialog, "connectButton")->click();
    }
    EXPECT_EQ(f.app.opened, QStringList({"tab 10.0.0.1"}));
    EXPECT_TRUE(f.app.model->sessionLibrary().sessions().isEmpty());
    EXPECT_TRUE(f.app.model->sessionLibrary().recentIDs().isEmpty());
    EXPECT_EQ(f.sessionsFile(), before);

    QList<QUuid> ids;
    // The same input goes in twice. Both showings must add a session with an id of its own, not
    // replace the one saved before.
    for (int showing = 0; showing < 2; ++showing) {
        auto dialog = f.show();
        // The blanks around the host are dropped, so both the name and the host are stored as
        // "router-1.lab".
        type(child<QLineEdit>(*dialog, "hostField"), "  router-1.lab ");
        choose(child<QComboBox>(*dialog, "algorithmsPicker"), "All supported, including legacy");
        child<QPushButton>(*dialog, "saveAndConnectButton")->click();
        EXPECT_FALSE(dialog->isVisible());
        // The accepted dialog is hidden but still alive, and its session keeps the id under which
        // it was saved.
        ids.append(dialog->session().id);
    }
    const QList<Session>& saved = f.app.model->sessionLibrary().sessions();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    for (const Session& s : saved) {
        EXPECT_EQ(s.name, "router-1.lab");
        EXPECT_EQ(s.host, "router-1.lab");
        EXPECT_EQ(s.folder, "Sessions");
        EXPECT_EQ(s.algorithms.mode, AlgorithmMode::allSupported);
    }
    // The most recently opened session comes first, so the second showing leads the list.
    EXPECT_EQ(f.app.model->sessionLibrary().recentIDs().first(), ids[1]);
    const QByteArray after = f.sessionsFile();
    EXPECT_EQ(after.count("\"router-1.lab\""), 4); // name and host of both
    EXPECT_TRUE(after.contains("allSupported"));
}

TEST(SerialPortPickerTest, MenuFollowsPortsDeviceAndTyping)
{
    QWidget page;
    auto* form = new QFormLayout(&page);
    QList<SerialPortPicker::PortInfo> ports;
    // This clock moves when advance() is called, so the polling of the port list can be tested to
    // the millisecond without sleeping.
    const auto clock = std::make_shared<ManualWaitScheduler>();
    // The list is captured by reference: changing the local variable stands for plugging or
    // unplugging an adapter, and the picker learns of it at its next refresh.
    SerialPortPicker picker(form, clock, [&] { return ports; });
    QStringList edits;
    QObject::connect(&picker, &SerialPortPicker::deviceEdited, &picker,
                     [&](const QString& device) { edits.append(device); });
    picker.setActive(true);
    page.show();
    auto* note = page.findChild<QLabel*>("serialPortNote");
    // Without a port or a device the menu starts with a prompt; that entry disappears once a
    // device is chosen.
    EXPECT_EQ(itemTexts(picker.portMenu()), QStringList({"Choose a port", "Other…"}));
    EXPECT_TRUE(form->isRowVisible(note));
    EXPECT_FALSE(form->isRowVisible(picker.pathField()));

    // An adapter shows up on the next tick; an unchanged list changes nothing.
    ports = {{"/dev/ttyUSB0", "USB Serial (ttyUSB0)"}};
    // One millisecond short of the interval nothing may change; the last one triggers the refresh.
    clock->advance(SerialPortPicker::refreshIntervalMs - 1);
    EXPECT_TRUE(picker.ports().isEmpty());
    clock->advance(1);
    EXPECT_EQ(picker.ports().size(), 1);
    EXPECT_FALSE(form->isRowVisible(note));
    choose(picker.portMenu(), "USB Serial (ttyUSB0)");
    // A single entry means that the refresh which added the adapter reported no edit; the choice
    // in the menu did.
    EXPECT_EQ(edits, QStringList({"/dev/ttyUSB0"}));
    EXPECT_EQ(itemTexts(picker.portMenu()), QStringList({"USB Serial (ttyUSB0)", "Other…"}));

    // Unplugged, the saved device stays chosen as "not connected".
    ports.clear();
    // Refreshing by hand takes the same change without waiting for the clock.
    picker.refreshPorts();
    EXPECT_EQ(itemTexts(picker.portMenu()), QStringList({"/dev/ttyUSB0 (not connected)", "Other…"}));
    EXPECT_EQ(picker.portMenu()->currentText(), "/dev/ttyUSB0 (not connected)");

    // "Other…" shows the path field with the device and hides the note; typing edits the device.
    choose(picker.portMenu(), "Other…");
    EXPECT_TRUE(picker.typing());
    EXPECT_TRUE(form->isRowVisible(picker.pathField()));
    EXPECT_FALSE(form->isRowVisible(note));
    EXPECT_EQ(picker.pathField()->text(), "/dev/ttyUSB0");
    // The missing device has no menu entry of its own now, because the path field holds it.
    EXPECT_EQ(itemTexts(picker.portMenu()), QStringList({"Other…"}));
    picker.pathField()->clear();
    type(picker.pathField(), "/dev/ttyS1");
    EXPECT_EQ(edits.last(), "/dev/ttyS1");
    picker.pathField()->clear();
    // clear() changes the text without emitting textEdited, so the signal is sent by hand. An
    // emptied path must not end typing, or the field would vanish under the user's cursor.
    Q_EMIT picker.pathField()->textEdited(QString());
    EXPECT_TRUE(form->isRowVisible(picker.pathField()));

    picker.setActive(false);
    // The form row holds the widget around the menu, not the menu itself, so visibility is asked
    // for that parent.
    EXPECT_FALSE(form->isRowVisible(picker.portMenu()->parentWidget()));
    EXPECT_FALSE(form->isRowVisible(picker.pathField()));
}

TEST(QuickConnectDialogTest, ToolbarShowsTheSheetInTheActiveWindowOnlyAndEachShowingStartsAfresh)
{
    TestAppModel app;
    SheetRequests& requests = app.model->sheetRequests();
    QuickConnectDialog::registerSheet(requests, app.defaults, app.model->sessionLibrary(),
                                      app.model->tabsAndWindows());
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    ContentView* other = windows.open(QUuid::createUuid());
    // The second window is made active so that a sheet which went to the main or first window
    // would be noticed.
    app.model->tabsAndWindows().setActiveWindowID(other->windowID());

    auto* quick = other->findChild<QAction*>("quickConnectAction");
    ASSERT_TRUE(quick);
    EXPECT_TRUE(quick->isEnabled());
    quick->trigger();
    // The wish to show the sheet is shared state outside the window. Triggering the action sets
    // it, and both Escape and Connect have to clear it, or the next trigger would have no change
    // to act on.
    EXPECT_TRUE(requests.showQuickConnect());
    EXPECT_EQ(main->sheets().sheet(SheetKind::quickConnect), nullptr);
    auto* sheet = qobject_cast<QuickConnectDialog*>(other->sheets().sheet(SheetKind::quickConnect));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    type(child<QLineEdit>(*sheet, "hostField"), "10.0.0.9");

    QTest::keyClick(child<QLineEdit>(*sheet, "hostField"), Qt::Key_Escape);
    EXPECT_FALSE(requests.showQuickConnect());
    EXPECT_TRUE(app.opened.isEmpty());
    // Objects released with deleteLater wait for the event loop. Flushing those deletions lets the
    // dismissed sheet go before the action is triggered again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    quick->trigger();
    auto* again = qobject_cast<QuickConnectDialog*>(other->sheets().sheet(SheetKind::quickConnect));
    ASSERT_TRUE(again);
    // The address typed before Escape must not come back, and the protocol is at its default
    // again.
    EXPECT_TRUE(child<QLineEdit>(*again, "hostField")->text().isEmpty());
    EXPECT_EQ(again->session().proto, ConnProtocol::ssh);
    type(child<QLineEdit>(*again, "hostField"), "10.0.0.9");
    child<QPushButton>(*again, "connectButton")->click();
    EXPECT_FALSE(requests.showQuickConnect());
    EXPECT_EQ(app.opened, QStringList({"tab 10.0.0.9"}));
    // The tab belongs in the window whose toolbar was used, not merely somewhere in the model.
    EXPECT_EQ(app.model->tabsAndWindows().tabsInWindow(other->windowID()).size(), 1);
}

// Quick Connect with real tabs: what the sheet builds reaches the peer.
struct LiveQuickConnect : QuickConnectFixture
{
    LiveQuickConnect()
    {
        // The present hooks are copied, changed and set again, so clearing makeTab leaves the
        // other test hooks as they were.
        TabsAndWindows::OpenHooks hooks = app.model->tabsAndWindows().openHooks();
        hooks.makeTab = nullptr;
        app.model->tabsAndWindows().setOpenHooks(hooks);
    }
    // Fills in the dialog, clicks Connect and returns the newest tab, or null when none was
    // opened. The shared pointer stays valid after the dialog is destroyed at the end of this
    // call.
    std::shared_ptr<TerminalSession> connect(const QString& protocol, const QString& user, int port)
    {
        auto dialog = show();
        choose(child<QComboBox>(*dialog, "protocolPicker"), protocol);
        type(child<QLineEdit>(*dialog, "hostField"), "127.0.0.1");
        auto* portField = child<QLineEdit>(*dialog, "portField");
        // The field already holds the protocol's default port. Selecting it first makes the typed
        // number replace it; otherwise the digits would be added to it.
        portField->selectAll();
        type(portField, QString::number(port));
        type(child<QLineEdit>(*dialog, "usernameField"), user);
        child<QPushButton>(*dialog, "connectButton")->click();
        const auto& tabs = app.model->tabsAndWindows().tabs();
        return tabs.isEmpty() ? nullptr : tabs.last();
    }
};

TEST(QuickConnectLiveTest, RawTCPReachesAnEchoPeer)
{
    LiveQuickConnect live;
    const quint16 port = SocatProcess::freePort();
    SocatProcess socat;
    // The peer listens on loopback and runs cat, which sends back what it receives. That returned
    // text is the sign of life the test waits for.
    ASSERT_TRUE(socat.start({QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port), "EXEC:cat"},
                            "listening on"))
        << socat.diagnostics().toStdString();
    const auto tab = live.connect("Raw TCP", {}, port);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->session().name, "127.0.0.1");
    // A raw peer says nothing first: the tab counts as connected once the echo comes back.
    tab->sendUserInput("quick-echo-42\r");
    // qWaitFor keeps the event loop running while it waits, which the tab needs to send and
    // receive. The status is checked after the echo, since it isn't settled before that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("quick-echo-42"); }, 10000))
        << tab->outputText().toStdString();
    EXPECT_EQ(tab->status().kind, TerminalSession::Status::Kind::connected);
    EXPECT_TRUE(live.app.model->sessionLibrary().sessions().isEmpty());
}

TEST(QuickConnectLiveTest, SSHReachesTheServerThatShowsItsBanner)
{
    LiveQuickConnect live;
    SshServer server;
    const QString banner = server.folder() + "/banner.txt";
    QFile file(banner);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("quick-connect-banner-7\n");
    file.close();
    // An SSH server sends its banner before authentication, so the test can see it without logging
    // in. The file is closed first so that its text is on disk when the server reads it.
    server.addOption("Banner " + banner);
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();

    const auto tab = live.connect("SSH2", server.userName(), server.port());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->session().name, server.userName() + "@127.0.0.1");
    // A new host key is asked about first; the banner follows the answer.
    bool answered = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString text = tab->outputText();
            // The predicate runs again and again over output that still contains the question. The
            // flag keeps "yes" from being typed more than once.
            if (!answered && text.contains("continue connecting")) {
                answered = true;
                tab->sendUserInput("yes\r");
            }
            return text.contains("quick-connect-banner-7");
        },
        20000))
        << tab->outputText().toStdString();
}

} // namespace
