/*
 * Checks what the status bar shows for a tab and how its buttons act on the tab and the app model.
 * Tabs are built on a transport made for tests, and their state is pushed by calling the session's
 * own entry points, so no network is needed. A test gives the bar a tab, changes the tab or the
 * model, and reads the bar's child widgets by object name, which makes those names part of the
 * contract. Chip factories are shared by all bars, so the fixture clears them after each test.
 */
#include "gui/tabs/StatusBar.h"
#include "FakeFileManager.h"
#include "TestAppModel.h"

#include "core/model/CommandStep.h"
#include "core/model/SessionPaths.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/tabs/CopiedFlash.h"
#include "gui/tabs/TerminalArea.h"

#include <QDBusConnection>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Kind = TerminalSession::Status::Kind;

// The two references point into app, which must therefore stay declared first.
struct StatusBarTest : ::testing::Test
{
    TestAppModel app;
    Defaults& defaults = app.defaults;
    TabsAndWindows& tabs = app.model->tabsAndWindows();

    void TearDown() override
    {
        for (auto chip : {StatusBar::Chip::monitoring, StatusBar::Chip::waitClock, StatusBar::Chip::steps})
            StatusBar::setChipFactory(chip, {});
    }

    std::unique_ptr<StatusBar> makeBar()
    {
        auto bar = std::make_unique<StatusBar>(defaults, app.model->sessionLibrary(), tabs,
                                               app.model->sheetRequests());
        bar->resize(1200, StatusBar::barHeight);
        return bar;
    }

    // With saved set, the session joins the library before the tab is created, so the bar finds
    // its id there and has no reason to offer saving. The list is copied, extended and set back as
    // a whole, which keeps sessions already stored.
    std::shared_ptr<TerminalSession> makeTab(Session session, bool saved = false)
    {
        if (saved) {
            auto sessions = app.model->sessionLibrary().sessions();
            sessions.append(session);
            app.model->sessionLibrary().setSessions(sessions);
        }
        TabServices services;
        services.defaults = &defaults;
        services.planner = [](const Session&) {
            TabConnectPlan plan;
            plan.transport = makeTransport<SilentTransport>();
            return plan;
        };
        // The callback is never called, so a password lookup simply stays unanswered.
        services.passwordLookup = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
        return TerminalSession::create(session, services);
    }

    // Moves a fresh tab into the wanted state. Connecting needs no step because a new tab is
    // expected to report it already; an empty receive counts as connected. The closing reason
    // carries markup so that tests can see whether it is shown literally.
    static void setState(TerminalSession& tab, Kind kind)
    {
        if (kind == Kind::connected)
            tab.receive({});
        else if (kind == Kind::disconnected)
            tab.transportClosed(QStringLiteral("Connection closed by <b>peer</b>"));
    }

    // Finds a child at any depth by object name, as a plain QWidget unless the caller names a
    // type. A missing part fails the test with its name in the message.
    template<typename T = QWidget>
    static T* part(const StatusBar& bar, const char* name)
    {
        T* found = bar.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Asks whether the part would be visible if the bar were, so a hidden parent between the two
    // counts but the bar's own visibility does not.
    static bool shows(const StatusBar& bar, const char* name) { return part(bar, name)->isVisibleTo(&bar); }
};

TEST_F(StatusBarTest, ItemsFollowTheKindOfTabAndItsState)
{
    // The wait-clock chip's feature registers itself; here a stand-in marks the slot.
    StatusBar::setChipFactory(StatusBar::Chip::waitClock,
                              [](TerminalSession&, QWidget* parent) { return new QLabel("clock", parent); });
    // One row describes a tab and the items expected for it. The save item is missing for the
    // saved session and for the local shell. The cipher item needs both an SSH-based protocol and
    // a mode other than the default, so telnet with allSupported shows none. SFTP and web tabs
    // have no terminal group.
    struct Case
    {
        const char* label;
        ConnProtocol proto;
        AlgorithmMode mode;
        bool saved;
        bool address;
        QString addressHelp;
        QString cipher; // empty: no cipher item
        bool save;
        bool terminal;
    };
    const QString hostHelp = "User, host, and port";
    const Case cases[] = {
        {"ssh default", ConnProtocol::ssh, AlgorithmMode::openSSHDefault, false, true, hostHelp, "", true,
         true},
        {"ssh all", ConnProtocol::ssh, AlgorithmMode::allSupported, true, true, hostHelp, "All ciphers",
         false, true},
        {"ssh custom", ConnProtocol::ssh, AlgorithmMode::custom, false, true, hostHelp, "Custom ciphers",
         true, true},
        {"telnet", ConnProtocol::telnet, AlgorithmMode::allSupported, false, true, hostHelp, "", true, true},
        {"serial", ConnProtocol::serial, AlgorithmMode::openSSHDefault, false, true,
         "Serial port and baud rate", "", true, true},
        {"local", ConnProtocol::local, AlgorithmMode::openSSHDefault, false, false, "", "", false, true},
        {"sftp", ConnProtocol::sftp, AlgorithmMode::custom, false, true, hostHelp, "Custom ciphers", true,
         false},
        {"web", ConnProtocol::web, AlgorithmMode::openSSHDefault, false, false, "", "", true, false},
    };
    const std::pair<Kind, QString> states[] = {
        {Kind::connecting, "Connecting…"},
        {Kind::connected, "Connected"},
        {Kind::disconnected, "Connection closed by <b>peer</b>"},
    };
    // One bar serves all 24 combinations of eight rows and three states, so an item left over from
    // the previous tab would be caught.
    auto bar = makeBar();
    bar->show();
    for (const Case& c : cases) {
        for (const auto& [kind, text] : states) {
            SCOPED_TRACE(std::string(c.label) + " " + text.toStdString());
            Session session(defaults);
            session.name = c.label;
            session.proto = c.proto;
            // The angle brackets would vanish or change the text if the address were read as
            // markup.
            session.host = "core-<1>.example.net";
            session.username = "admin";
            session.serial.device = "/dev/ttyUSB0";
            session.algorithms.mode = c.mode;
            auto tab = makeTab(session, c.saved);
            // The tab is shown before its state changes, so the bar has to follow the change and
            // not just read the state once.
            bar->setTab(tab.get());
            setState(*tab, kind);

            auto* status = part<QLabel>(*bar, "connectionText");
            EXPECT_EQ(status->text(), text) << "device text unchanged";
            EXPECT_EQ(status->textFormat(), Qt::PlainText);
            EXPECT_EQ(part(*bar, "connectionItem")->toolTip(),
                      kind == Kind::connected
                          ? QString("Connection status: connected")
                          : QString("Connection status — press Enter in the terminal to reconnect when "
                                    "disconnected"));
            EXPECT_EQ(static_cast<StatusDotView*>(part(*bar, "statusDot"))->status().kind, kind);
            EXPECT_EQ(part<QLabel>(*bar, "protocolText")->text(), displayName(c.proto));

            EXPECT_EQ(shows(*bar, "addressItem"), c.address);
            if (c.address) {
                EXPECT_EQ(part(*bar, "addressItem")->toolTip(), c.addressHelp);
                EXPECT_EQ(part<QLabel>(*bar, "addressText")->text(), addressLine(tab->session()));
                EXPECT_EQ(part<QLabel>(*bar, "addressText")->textFormat(), Qt::PlainText);
            }
            EXPECT_EQ(shows(*bar, "cipherItem"), !c.cipher.isEmpty());
            if (!c.cipher.isEmpty()) {
                EXPECT_EQ(part<QLabel>(*bar, "cipherText")->text(), c.cipher);
                EXPECT_EQ(part<QLabel>(*bar, "cipherText")->palette().color(QPalette::WindowText),
                          StatusBar::orange);
            }
            EXPECT_EQ(shows(*bar, "saveSessionItem"), c.save);
            EXPECT_EQ(shows(*bar, "terminalGroup"), c.terminal);
            // The factory is registered for every tab here, yet the slot appears only where there
            // is a terminal.
            EXPECT_EQ(shows(*bar, "waitClockChipSlot"), c.terminal);
            EXPECT_FALSE(shows(*bar, "monitorChipSlot")) << "no monitoring chip registered";
            EXPECT_FALSE(shows(*bar, "recordingItem"));
            // The bar was given a raw pointer, so it lets go of the tab before the shared pointer
            // ends with this iteration.
            bar->setTab(nullptr);
        }
    }
}

TEST_F(StatusBarTest, DotColourAndGlowFollowTheState)
{
    StatusDotView dot;
    const std::tuple<Kind, QColor, bool> cases[] = {
        {Kind::connecting, QColor::fromRgbF(1.0f, 0.76f, 0.2f), false},
        {Kind::connected, QColor::fromRgbF(0.2f, 0.84f, 0.42f), true},
        {Kind::disconnected, QColor::fromRgbF(1.0f, 0.33f, 0.33f), false},
    };
    for (const auto& [kind, colour, glow] : cases) {
        // An empty reason is enough, since the dot's look depends on the kind alone.
        dot.setStatus({kind, {}});
        QImage image(dot.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the widget's background. Pixels the dot does not
        // paint stay transparent, which the glow check below relies on.
        dot.render(&image, {}, {}, QWidget::DrawChildren);
        const QPoint centre(StatusDotView::side / 2, StatusDotView::side / 2);
        const QColor inside = image.pixelColor(centre);
        // A tolerance of 0.02 is about five steps of an 8-bit channel, enough for rounding in the
        // premultiplied image.
        EXPECT_NEAR(inside.redF(), colour.redF(), 0.02);
        EXPECT_NEAR(inside.greenF(), colour.greenF(), 0.02);
        EXPECT_NEAR(inside.blueF(), colour.blueF(), 0.02);
        // Two points outside the 3.5-point dot only the glow paints.
        const QColor ring = image.pixelColor(centre + QPoint(5, 0));
        EXPECT_EQ(ring.alpha() > 0, glow) << int(kind);
    }
}

TEST_F(StatusBarTest, TextSizeButtonsStepThroughTheModelWithinItsBounds)
{
    auto bar = makeBar();
    Session session(defaults);
    session.proto = ConnProtocol::ssh;
    // A fractional size separates the stored value from the label. The label drops the fraction,
    // 13.5 to 13, while a click steps the stored value, 13.5 to 12.5, which then reads 12 pt.
    session.fontSize = 13.5;
    auto tab = makeTab(session);
    bar->setTab(tab.get());
    auto* size = part<QToolButton>(*bar, "textSizeButton");
    auto* smaller = part<QToolButton>(*bar, "smallerTextButton");
    auto* bigger = part<QToolButton>(*bar, "biggerTextButton");
    EXPECT_EQ(size->text(), "13 pt");
    smaller->click();
    EXPECT_DOUBLE_EQ(tab->session().fontSize, 12.5);
    EXPECT_EQ(size->text(), "12 pt") << "updated in place";

    // At 8 and at 48 a further step in the same direction changes nothing.
    tab->setFont(std::nullopt, 8);
    smaller->click();
    EXPECT_DOUBLE_EQ(tab->session().fontSize, 8);
    tab->setFont(std::nullopt, 48);
    bigger->click();
    EXPECT_DOUBLE_EQ(tab->session().fontSize, 48);
    EXPECT_EQ(size->text(), "48 pt");

    // The default: the setting when at least 8, else 14; shown as its whole number.
    const std::tuple<std::optional<double>, QString, double> defaultsTable[] = {
        {std::nullopt, "14", 14}, {6.0, "14", 14}, {20.0, "20", 20}, {13.5, "13", 13.5}, {1e300, "48", 48}};
    for (const auto& [stored, shown, clicked] : defaultsTable) {
        if (stored)
            defaults.set("defaultFontSize", *stored);
        else
            defaults.remove("defaultFontSize");
        // No row expects 30, so each click has to change the size to pass.
        tab->setFont(std::nullopt, 30);
        EXPECT_TRUE(size->toolTip().startsWith("Text size — click for the default (" + shown + " pt, "))
            << size->toolTip().toStdString();
        size->click();
        EXPECT_DOUBLE_EQ(tab->session().fontSize, clicked);
    }

    // Sizes straight from a file never reach a whole-number conversion unbounded.
    EXPECT_EQ(StatusBar::shownPoints(1e300), 48);
    EXPECT_EQ(StatusBar::shownPoints(-1e300), 8);
    EXPECT_EQ(StatusBar::shownPoints(std::nan("")), 8);
}

TEST_F(StatusBarTest, TerminalSizeAndEncoding)
{
    auto bar = makeBar();
    Session session(defaults);
    session.proto = ConnProtocol::local;
    auto tab = makeTab(session);
    bar->setTab(tab.get());
    auto* size = part<QLabel>(*bar, "terminalSizeText");
    EXPECT_EQ(size->text(), QString("%1 × %2").arg(tab->screen().columns()).arg(tab->screen().rows()));
    // The label is expected to follow the resize without the tab being set again.
    tab->screen().resize(132, 43);
    EXPECT_EQ(size->text(), "132 × 43");
    EXPECT_EQ(part<QLabel>(*bar, "encodingText")->text(), "UTF-8");
}

TEST_F(StatusBarTest, RecordingIndicatorShowsTheLogInTheFileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeFileManager fake;
    // Under a name of its own: tests running side by side share the bus.
    const QString service
        = QStringLiteral("org.vornhelm.TestFileManager.s%1").arg(QCoreApplication::applicationPid());
    // The test needs a session bus to play the file manager on, and is skipped where there is none
    // or the name cannot be taken.
    if (!bus.isConnected() || !bus.registerService(service))
        GTEST_SKIP() << "no test bus for the file manager";
    bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots);
    // Collects folders opened through the fallback. It must stay empty, because the fake service
    // answers the request.
    QList<QUrl> opened;
    const FileManagerReveal how {service, [&](const QUrl& folder) { opened.append(folder); }};

    auto bar = makeBar();
    bar->show();
    Session session(defaults);
    session.name = "core";
    session.proto = ConnProtocol::ssh;
    auto tab = makeTab(session);
    bar->setTab(tab.get());
    bar->setFileManager(how);
    EXPECT_FALSE(shows(*bar, "recordingItem"));
    // No log file: nothing is asked of the file manager.
    StatusBar::revealLog(*tab, how);

    // The space and angle brackets test two encodings of the same name: HTML escapes in the
    // tooltip and percent escapes in the URL sent over the bus.
    const QString path = app.dir.filePath("logs/core <1>.log");
    QDir().mkpath(app.dir.filePath("logs"));
    tab->logs().startLoggingTo(path, true);
    ASSERT_TRUE(tab->logs().isLogging());
    EXPECT_TRUE(shows(*bar, "recordingItem"));
    auto* rec = part<QToolButton>(*bar, "recordingButton");
    EXPECT_EQ(rec->text(), "REC");
    EXPECT_TRUE(rec->toolTip().contains("core &lt;1&gt;.log")) << "the path is plain text";
    rec->click();
    // The call travels over the bus and reaches the fake through this process's event loop, so the
    // test has to keep that loop turning.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fake.shown, (QList<QStringList> {{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}}))
        << "one call: the one with a log file";
    // Stopping the log hides the indicator at once, without a new setTab.
    tab->logs().stopLogging(true);
    EXPECT_FALSE(shows(*bar, "recordingItem"));

    EXPECT_TRUE(opened.isEmpty());
    bus.unregisterObject("/org/freedesktop/FileManager1");
    bus.unregisterService(service);
}

TEST_F(StatusBarTest, SaveSessionOpensTheEditorOnACopyAndChipsComeAndGo)
{
    int made = 0;
    // The factory refers to a local counter, so it is valid for this test alone; TearDown removes
    // it.
    StatusBar::setChipFactory(StatusBar::Chip::steps, [&made](TerminalSession&, QWidget* parent) {
        ++made;
        return new QLabel("steps", parent);
    });
    auto bar = makeBar();
    bar->show();
    Session session(defaults);
    session.name = "edge";
    session.proto = ConnProtocol::telnet;
    auto tab = makeTab(session);
    bar->setTab(tab.get());

    auto* save = part<QToolButton>(*bar, "saveSessionButton");
    EXPECT_TRUE(shows(*bar, "saveSessionItem"));
    EXPECT_FALSE(save->isEnabled()) << "no session editor yet";
    // Registering the sheet is what enables the button, and the bar already on show has to notice.
    app.model->sheetRequests().registerSheet(SheetKind::sessionEditor);
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(app.model->sheetRequests().editingSession().has_value());
    // The copy handed to the editor keeps the session's id. Saving it therefore puts the tab's own
    // id into the library, which is what makes the save item disappear below.
    EXPECT_EQ(app.model->sheetRequests().editingSession()->id, session.id);
    // Once saved, the button goes.
    app.model->sessionLibrary().saveSession(*app.model->sheetRequests().editingSession());
    EXPECT_FALSE(shows(*bar, "saveSessionItem"));

    EXPECT_FALSE(shows(*bar, "stepsChipSlot"));
    CommandStep step;
    // This text never arrives, so the script keeps waiting and its chip stays up until
    // clearScript.
    step.wait = "never-seen#";
    step.send = "show version";
    tab->steps().startSteps("wait", {step});
    ASSERT_NE(tab->steps().script(), nullptr);
    EXPECT_TRUE(shows(*bar, "stepsChipSlot"));
    // One start of steps must build one chip, not a new one for each update.
    EXPECT_EQ(made, 1);
    tab->steps().clearScript();
    EXPECT_FALSE(shows(*bar, "stepsChipSlot"));

    // The copied notice comes with a copy.
    EXPECT_FALSE(shows(*bar, "copiedNotice"));
    tab->noteCopied();
    EXPECT_TRUE(shows(*bar, "copiedNotice"));
}

} // namespace
