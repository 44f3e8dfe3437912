/*
 * Drives one session's tab through its GUI side and checks the context menu, fonts and colours,
 * links, the clipboard, focus and the scroller. The base fixture builds settings, model, session
 * and tab over a temporary folder, and makes the tab again whenever a test needs a fresh one or
 * has changed the session. Tests that need a visible terminal use a derived fixture, which puts
 * the view in a window and replaces the tab's clock with one moved by hand. Output is mostly fed
 * straight into the screen, so few tests need a connection. Menu tests build a menu, look an entry
 * up by its text and trigger it, then read the result from the tab, the session library or the
 * clipboard.
 */
#include "ManualWaitScheduler.h"

#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/FontPoints.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/Theme.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/VornTerminalView.h"
#include "gui/themes/FontMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Receives the links that would otherwise leave the program. QDesktopServices calls the slot by
// its name as a string, so it has to stay a slot called "open" in a class with Q_OBJECT, and the
// moc output is included at the end of the file for that.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Declaration order matters: defaults reads its path from dir, so dir comes first. Members are
// destroyed in reverse, so the tab goes before the model and the defaults it was made with.
struct TabFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    Session session;
    std::shared_ptr<TerminalSession> tab;
    // Borrowed, not owned: it is looked up from the tab and must not be used once that tab is
    // gone. makeTab() sets it anew.
    TabTerminal* side = nullptr;
    // The tab's clock; a system clock of the tab's own when null.
    std::shared_ptr<WaitScheduler> tabClock;

    // The session is not put into the session library here; a test that checks saved values has to
    // save it first. The clipboard outlives a single test, so it starts from a known text, and
    // "before" later means that nothing was copied.
    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        session.name = QStringLiteral("Lab switch");
        session.host = QStringLiteral("demo");
        session.proto = ConnProtocol::telnet;
        session.themeName = QStringLiteral("Vornhelm Dark");
        session.fontSize = 12;
        makeTab();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // Replaces the tab with a new one made from the current session and tabClock. Changes to
    // either must come before this call. Permissions given to the former tab do not carry over.
    void makeTab()
    {
        // The pointer is cleared and the old tab released before the new one is created, so two
        // tabs never live side by side in the fixture.
        side = nullptr;
        tab.reset();
        TerminalSession::Services services;
        services.defaults = &defaults;
        services.clock = tabClock;
        tab = TerminalSession::create(session, services);
        side = &TabTerminal::of(*tab, model->defaults(), model->tabsAndWindows(), model->sheetRequests());
    }

    // Each entry's text ("-" for a separator, "*" before a checked one, "!" before a disabled one).
    static QStringList entries(QMenu* menu)
    {
        QStringList out;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                out << QStringLiteral("-");
                continue;
            }
            // The check mark goes on first and the disabled mark in front of it, so an entry that
            // is both reads "!*Text". A submenu shows up only as its own title.
            QString text = action->text();
            if (action->isChecked())
                text.prepend(QLatin1Char('*'));
            if (!action->isEnabled())
                text.prepend(QLatin1Char('!'));
            out << text;
        }
        return out;
    }

    // Searches depth first and returns the first match, so an entry wins over those inside its own
    // submenu. That is how "Bigger", which is not at the top level, is found from the whole menu.
    // The result is null when nothing matches, and callers use it unchecked, so a renamed entry
    // has to be renamed in the tests too.
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            // Entries that show a value carry it in brackets: "Default Size (14 pt)".
            if (a->text() == text || a->text().startsWith(text + QStringLiteral(" (")))
                return a;
            if (a->menu()) {
                if (QAction* inner = action(a->menu(), text))
                    return inner;
            }
        }
        return nullptr;
    }

    // Runs the event loop until the status matches, for at most three seconds, and returns false
    // on timeout. It returns at once if the status already matches, so it proves a change only
    // when the tab was in another state before.
    bool waitForStatus(TerminalSession::Status::Kind kind)
    {
        return QTest::qWaitFor([&] { return tab->status().kind == kind; }, 3000);
    }

    // Needs no connection, as the text goes straight to the screen. The blanks around the command
    // are there on purpose: they show whether a user of the selection trims it.
    void selectText()
    {
        tab->screen().feed(QByteArrayLiteral("  show version  \r\n"));
        tab->screen().selectAll();
    }
};

using Kind = TerminalSession::Status::Kind;

TEST_F(TabFixture, ContextMenuFollowsTheTabState)
{
    // Fresh tab, not connected yet: nothing to log or break.
    std::unique_ptr<QMenu> menu(side->buildContextMenu());
    EXPECT_EQ(entries(menu.get()),
              (QStringList {"!Copy", "Paste", "Select All", "-", "Find…", "Terminal Color Scheme",
                            "Font (" + FontMenu::systemFontLabel() + " 12 pt)", "Clear Screen and Scrollback",
                            "-", "!Start Logging", "!Send Break", "Disconnect"}));

    tab->connect();
    ASSERT_TRUE(waitForStatus(Kind::connected));
    menu.reset(side->buildContextMenu());
    // Index 9 is the first entry after the second separator, counting from 0 with separators
    // included. This holds only while nothing is selected, since a selection adds an entry further
    // up.
    EXPECT_EQ(entries(menu.get()).mid(9), (QStringList {"Start Logging", "Send Break", "Disconnect"}));

    tab->disconnect();
    ASSERT_TRUE(waitForStatus(Kind::disconnected));
    menu.reset(side->buildContextMenu());
    EXPECT_EQ(entries(menu.get()).mid(9), (QStringList {"!Start Logging", "!Send Break", "Reconnect"}));

    // A log left open across the end of the connection can still be stopped.
    action(menu.get(), "Reconnect")->trigger();
    ASSERT_TRUE(waitForStatus(Kind::connected));
    tab->logs().startLogging();
    ASSERT_TRUE(tab->logs().isLogging());
    tab->disconnect();
    ASSERT_TRUE(waitForStatus(Kind::disconnected));
    menu.reset(side->buildContextMenu());
    EXPECT_EQ(entries(menu.get()).mid(9), (QStringList {"Stop Logging", "!Send Break", "Reconnect"}));
    action(menu.get(), "Stop Logging")->trigger();
    EXPECT_FALSE(tab->logs().isLogging());
}

TEST_F(TabFixture, SelectionEnablesCopyAndAddsItToCommands)
{
    selectText();
    std::unique_ptr<QMenu> menu(side->buildContextMenu());
    EXPECT_EQ(entries(menu.get()).mid(0, 6),
              (QStringList {"Copy", "Paste", "Select All", "-", "Add Selection to Commands…", "Find…"}));

    action(menu.get(), "Copy")->trigger();
    // Trimmed before comparing, so blanks or a line end around the copied text do not matter. The
    // command text below is compared exactly and must come without the blanks.
    EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), "show version");
    EXPECT_TRUE(tab->lastCopied().has_value());

    action(menu.get(), "Add Selection to Commands…")->trigger();
    ASSERT_TRUE(model->sheetRequests().editingCommand().has_value());
    const CommandItem& command = *model->sheetRequests().editingCommand();
    EXPECT_EQ(command.text, "show version");
    EXPECT_EQ(command.name, "");
    EXPECT_EQ(command.group, "General");
    EXPECT_TRUE(command.appendEnter);
    EXPECT_FALSE(command.useSteps);
    EXPECT_FALSE(command.inButtonBar);
    EXPECT_EQ(command.lineDelayMs, 0);
    EXPECT_FALSE(model->commandLibrary().commands().contains(command)); // only proposed to the editor
}

// The session is saved before the tab is made, so each change can be checked in both places: in
// the tab's own session and in the library's last entry.
TEST_F(TabFixture, SchemeAndFontItemsChangeTheTabAndItsSavedSession)
{
    model->sessionLibrary().saveSession(session);
    makeTab();
    std::unique_ptr<QMenu> menu(side->buildContextMenu());
    QMenu* schemes = action(menu.get(), "Terminal Color Scheme")->menu();
    ASSERT_EQ(schemes->actions().size(), Theme::builtIns().size() + 2) << "a divider and the settings link";
    QStringList checked;
    for (QAction* a : schemes->actions())
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList {"Vornhelm Dark"});

    const QString other = Theme::builtIns().last().name;
    action(schemes, other)->trigger();
    EXPECT_EQ(tab->session().themeName, other);
    EXPECT_EQ(model->sessionLibrary().sessions().last().themeName, other);
    EXPECT_EQ(tab->screen().palette().background, Theme::named(other, {}).background);

    struct Case
    {
        const char* item;
        double before;
        QVariant defaultFontSize;
        double after;
    };
    // One step up from 12 gives 13, while 48 and 8 are the ends of the range and stay put.
    // "Default Size" takes the setting when it is usable, as with 13.5; with no setting, or with
    // 7, it falls back to 14.
    const Case cases[] = {
        {"Bigger", 12, {}, 13},       {"Bigger", 48, {}, 48},      {"Smaller", 8, {}, 8},
        {"Default Size", 20, {}, 14}, {"Default Size", 20, 7, 14}, {"Default Size", 20, 13.5, 13.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " from " + std::to_string(c.before));
        // Set in every round, also when empty, because the defaults outlive the round and a value
        // from the case before would leak into this one.
        defaults.set(QStringLiteral("defaultFontSize"), c.defaultFontSize);
        tab->setFont(std::nullopt, c.before);
        // Built again for each case, after the setting and the font have changed, so that the
        // entry triggered belongs to the present state.
        menu.reset(side->buildContextMenu());
        action(menu.get(), c.item)->trigger();
        EXPECT_EQ(tab->session().fontSize, c.after);
        EXPECT_EQ(model->sessionLibrary().sessions().last().fontSize, c.after);
        // The view's font carries Qt's point size, which is converted back before it is compared
        // with the session's size.
        EXPECT_DOUBLE_EQ(pointsFromQt(side->view()->terminalFont().pointSizeF()), c.after);
    }
}

TEST_F(TabFixture, ClearScreenStaysLocal)
{
    tab->connect();
    ASSERT_TRUE(waitForStatus(Kind::connected));
    for (int i = 0; i < 60; ++i)
        tab->screen().feed(QByteArrayLiteral("line\r\n"));
    // Makes sure that 60 lines were more than the screen holds; otherwise an empty scrollback
    // after the clearing would prove nothing.
    ASSERT_GT(tab->screen().scrollbackCount(), 0);
    QSignalSpy sent(side->view(), &TerminalView::sendBytes);
    std::unique_ptr<QMenu> menu(side->buildContextMenu());
    action(menu.get(), "Clear Screen and Scrollback")->trigger();
    EXPECT_EQ(tab->screen().scrollbackCount(), 0);
    EXPECT_EQ(tab->outputText(), "\n");
    // Clearing must not reach the host: the view sent no bytes although the tab is connected.
    EXPECT_EQ(sent.count(), 0);
}

TEST(FitColumns, FontSizeForTheWantedColumns)
{
    struct Case
    {
        int columns;
        double current;
        int fit;
        std::optional<double> size;
    };
    // The size grows with the ratio of columns: 12 * 120 / 80 = 18 and 12 * 82 / 80 = 12.3. With
    // 40 columns the result would be 6 and is raised to 7; with 600 it would be 90 and is cut to
    // 40. In the last row 9.5 * 82 / 80 = 9.7375, a step of less than 0.25, so nothing changes.
    const Case cases[] = {
        {120, 12, 80, 18}, // the window shows half as many columns again
        {81, 12, 80, std::nullopt}, // within one column: left alone
        {79, 12, 80, std::nullopt},  {82, 12, 80, 12.3}, {40, 12, 80, 7}, // never below 7 points
        {600, 12, 80, 40}, // nor above 40
        {120, 12, 0, std::nullopt}, // no fitting asked
        {82, 9.5, 80, std::nullopt}, // a step below a quarter point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const auto size = TabTerminal::fittedFontSize(c.columns, c.current, c.fit);
        // Stops the test if only one side has a value, so both can be dereferenced below.
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_NEAR(*size, *c.size, 1e-9);
        }
    }
}

TEST_F(TabFixture, FittingSettlesNearTheWantedColumns)
{
    session.fitColumns = 80;
    makeTab();
    TerminalContainerView* container = side->container();
    // Wide enough that more than 80 columns fit at 12 points, so fitting has to enlarge the font,
    // as checked at the end.
    container->resize(1400, 500);
    container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));
    // Each new font size is set from a queued call, until the columns come within one of those wanted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(tab->screen().columns() - 80) < 2; }));
    EXPECT_NEAR(tab->screen().columns(), 80, 2);
    EXPECT_GT(pointsFromQt(side->view()->terminalFont().pointSizeF()), 12);
    EXPECT_EQ(tab->session().fontSize, 12); // the saved size is not touched
}

TEST_F(TabFixture, OnlyWebLinksOpen)
{
    UrlRecorder recorder;
    // Every scheme tried below gets the recorder as its handler, including those that must be
    // refused. A link let through by mistake is then recorded instead of starting another program.
    const QStringList schemes {"http", "https", "ftp", "file", "mailto", "javascript"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    side->openLink("HTTPS://example.com/status");
    side->openLink("http://192.0.2.1/");
    side->openLink("ftp://example.com/file");
    side->openLink("file:///etc/passwd");
    side->openLink("mailto:noc@example.com");
    side->openLink("javascript:alert(1)");
    side->openLink("not a link at all");
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // QUrl puts the scheme in lower case, so "HTTPS" is accepted and arrives as "https". The list
    // also fixes the order and shows that the text that is no link opened nothing.
    EXPECT_EQ(recorder.opened, (QList<QUrl> {QUrl("https://example.com/status"), QUrl("http://192.0.2.1/")}));
}

TEST_F(TabFixture, HostClipboardRequestsMustBeUtf8)
{
    // With the setting on no question comes up, so what happens to the clipboard depends on the
    // bytes alone.
    defaults.set(TabTerminal::allowHostClipboardKey, true);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // OSC 52 from the host: "\xff\xfe" is not UTF-8, then "héllo" is.
    tab->screen().feed(QByteArrayLiteral("\x1b]52;c;//4=\x07"));
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard->text(), "before");
    tab->screen().feed("\x1b]52;c;" + QStringLiteral("héllo").toUtf8().toBase64() + "\x07");
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard->text(), QStringLiteral("héllo"));
    // What the host puts on the clipboard does not count as a copy made in the tab.
    EXPECT_FALSE(tab->lastCopied().has_value());
}

TEST_F(TabFixture, TheHostMaySetTheClipboardOnlyOnceTheUserAllowsIt)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto request = [&](const QString& text) {
        tab->screen().feed("\x1b]52;c;" + text.toUtf8().toBase64() + "\x07");
        QCoreApplication::processEvents();
    };
    // Clicks the button with the given label in the open question. If no button has it, nothing is
    // clicked and the checks that follow fail.
    const auto answer = [&](const QString& label) {
        QMessageBox* box = side->clipboardQuestion();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == label)
                button->click();
        QCoreApplication::processEvents();
    };

    // Off by default: the first request asks; more requests while it asks wait for the answer.
    request(QStringLiteral("first"));
    // Replaces the first request while the question is open: after "Allow" the clipboard holds
    // "second", the latest text.
    request(QStringLiteral("second"));
    EXPECT_EQ(clipboard->text(), "before");
    answer(QStringLiteral("Allow for this tab"));
    EXPECT_EQ(clipboard->text(), "second");
    request(QStringLiteral("third"));
    EXPECT_FALSE(side->clipboardQuestion());
    EXPECT_EQ(clipboard->text(), "third");

    // Another tab asks on its own; denied, it never asks again.
    makeTab();
    clipboard->setText(QStringLiteral("mine"));
    request(QStringLiteral("take over"));
    answer(QStringLiteral("Deny"));
    request(QStringLiteral("again"));
    EXPECT_FALSE(side->clipboardQuestion());
    EXPECT_EQ(clipboard->text(), "mine");

    // With the setting on, no tab asks.
    defaults.set(TabTerminal::allowHostClipboardKey, true);
    makeTab();
    request(QStringLiteral("allowed"));
    EXPECT_FALSE(side->clipboardQuestion());
    EXPECT_EQ(clipboard->text(), "allowed");
}

// A tab in a real window beside a text field that can compete for the focus. The container is not
// in the window until a test calls place(), so the test decides who has the focus at that moment.
struct ShownTab : TabFixture
{
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    QWidget window;
    QLineEdit* field = nullptr;

    void SetUp() override
    {
        // Must come before the base SetUp(), which makes the tab and hands it this clock.
        tabClock = clock;
        TabFixture::SetUp();
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A widget reports focus only in the active window, so the focus tests depend on this.
        QApplication::setActiveWindow(&window);
    }

    // The layout shows the container, and the container hands on the focus, from queued calls.
    void place()
    {
        window.layout()->addWidget(side->container());
        EXPECT_TRUE(QTest::qWaitFor([&] { return side->view()->isVisible(); }));
        QApplication::processEvents();
    }

    // Runs the view's frame and lets it paint.
    void settle()
    {
        // The manual clock stands still by itself, so a frame that is due runs only when the time
        // is moved on.
        clock->advance(TerminalView::frameMs);
        QApplication::processEvents();
    }

    // Sends the event straight to the target, whatever lies under that point on the screen.
    // "button" is the one that changed, "buttons" those held afterwards: a left press has left in
    // both, a move has only the second, a release only the first.
    void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Drags from the middle of column 0 to the middle of column 6 in the top row, which covers
    // seven characters: "router1" out of "router1# show clock". Text must have been fed and
    // settled before.
    void dragOverFirstLine()
    {
        QWidget* viewport = side->view()->viewport();
        const QSizeF cell = side->view()->cellSize();
        const QPointF from(cell.width() / 2, cell.height() / 2);
        const QPointF to(cell.width() * 6.5, cell.height() / 2);
        mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(ShownTab, PlacedWhileTheUserTypesElsewhereKeepsTheirFocus)
{
    field->setFocus();
    place();
    EXPECT_TRUE(field->hasFocus());

    // A click into the margin hands the focus to the terminal.
    mouse(side->container(), QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(side->view()->hasFocus());

    // Taken out and placed again with nobody typing: the terminal takes the focus.
    side->container()->setParent(nullptr);
    field->clearFocus();
    // Without this the last check could pass because the focus had never left the terminal.
    ASSERT_EQ(window.focusWidget(), nullptr);
    place();
    EXPECT_TRUE(side->view()->hasFocus());
}

TEST_F(ShownTab, RightClickShowsTheTabMenuEvenToMouseReportingPrograms)
{
    place();
    tab->screen().feed(QByteArrayLiteral("\x1b[?1000h")); // the program asks for mouse reports
    QSignalSpy sent(side->view(), &TerminalView::sendBytes);
    mouse(side->view()->viewport(), QEvent::MouseButtonPress, QPointF(20, 20), Qt::RightButton,
          Qt::RightButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "Copy");
    // The menu opens at the pointer, and no entry may be preselected there.
    EXPECT_EQ(menu->activeAction(), nullptr);
    // A mouse report would go out as bytes; none may be sent for the click that opens the menu.
    EXPECT_EQ(sent.count(), 0);
    menu->close();
}

TEST_F(ShownTab, CopyOnSelectCopiesOnlyASelection)
{
    place();
    tab->screen().feed(QByteArrayLiteral("router1# show clock\r\n"));
    settle();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Off: a selection is not copied.
    dragOverFirstLine();
    EXPECT_EQ(clipboard->text(), "before");

    defaults.set(QStringLiteral("copyOnSelect"), true);
    // A click without a drag selects nothing and copies nothing.
    const QPointF at(side->view()->cellSize().width(), 4);
    mouse(side->view()->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(side->view()->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_FALSE(tab->lastCopied().has_value());

    dragOverFirstLine();
    EXPECT_EQ(clipboard->text(), "router1");
    EXPECT_TRUE(tab->lastCopied().has_value());
}

TEST_F(ShownTab, ScrollerShowsWhileScrollingWithAKnobForTheBackground)
{
    place();
    // Fills the scrollback, so that there is something to scroll to.
    for (int i = 0; i < 100; ++i)
        tab->screen().feed(QByteArrayLiteral("output line\r\n"));
    settle();
    EXPECT_EQ(side->scrollerOpacity(), 0);

    side->view()->scrollLines(5);
    EXPECT_TRUE(side->isScrollerHideScheduled());
    EXPECT_EQ(side->knobStyle(), TabTerminal::KnobStyle::light); // dark scheme
    // The fade in is an animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(side->scrollerOpacity() - 0.85) < 0.01; }));
    EXPECT_NEAR(side->scrollerOpacity(), 0.85, 0.01);

    // Only the background changes, to white, and the knob turns dark at the next scroll.
    TerminalPalette white = tab->screen().palette();
    white.background = 0xffffff;
    tab->screen().setPalette(white);
    side->view()->scrollLines(5);
    EXPECT_EQ(side->knobStyle(), TabTerminal::KnobStyle::dark);

    // Gone a while after the last scroll.
    clock->advance(1199);
    EXPECT_TRUE(side->isScrollerHideScheduled());
    clock->advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return side->scrollerOpacity() == 0; }, 3000));
}

TEST_F(TabFixture, ViewGoesWithItsTab)
{
    // QPointer turns null when its object is destroyed, so the view's end can be seen without
    // touching freed memory.
    QPointer<TerminalContainerView> container = side->container();
    QPointer<VornTerminalView> view = side->view();
    EXPECT_EQ(&TabTerminal::of(*tab, model->defaults(), model->tabsAndWindows(), model->sheetRequests()),
              side); // made once
    // The fixture's pointer must be the last one to the session: if anything else held it, the
    // container and the view would live on and the checks would fail.
    tab.reset();
    EXPECT_TRUE(container.isNull());
    EXPECT_TRUE(view.isNull());
}

} // namespace

#include "TabTerminalTest.moc"
