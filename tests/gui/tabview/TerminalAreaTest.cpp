#include "gui/tabs/TerminalArea.h"
#include "ManualWaitScheduler.h"
#include "core/app/AppModel.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/Theme.h"
#include "core/themes/ThemeStore.h"
#include "gui/tabs/CopiedFlash.h"
#include "gui/tabs/TabBar.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/TerminalView.h"
#include "gui/themes/FontMenu.h"
#include "gui/themes/ThemeMenu.h"
#include "gui/themes/ThemeSwatch.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Place = TerminalArea::Place;
using Content = TerminalArea::Content;

const QUuid secondWindow = QUuid::fromString(QStringLiteral("{0b7f54a1-23c9-4c7e-8d6a-5e2f1a9b3c44}"));

struct AreaFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    // The saved schemes the tabs added from now on follow; none when null. Outlives the tabs.
    std::unique_ptr<ThemeStore> themes;
    std::unique_ptr<AppModel> model;
    const QUuid window = mainWindowID;

    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    std::shared_ptr<TerminalSession> addTab(const QString& name, ConnProtocol proto = ConnProtocol::ssh,
                                            const QUuid& inWindow = mainWindowID)
    {
        Session session;
        session.name = name;
        session.host = QStringLiteral("demo");
        session.proto = proto;
        TerminalSession::Services services;
        services.defaults = &defaults;
        services.themes = themes.get();
        auto tab = TerminalSession::create(session, services);
        tab->setWindowID(inWindow);
        auto tabs = model->tabsAndWindows().tabs();
        tabs.append(tab);
        model->tabsAndWindows().setTabs(tabs);
        return tab;
    }

    void select(const std::shared_ptr<TerminalSession>& tab)
    {
        auto selection = model->tabsAndWindows().selectedTabIDs();
        selection.insert(tab->windowID(), tab->id());
        model->tabsAndWindows().setSelectedTabIDs(selection);
    }

    // The places that show, in stacking order.
    static QStringList shown(const TerminalArea& area)
    {
        QStringList out;
        auto visible = [&](QWidget* w) { return !w->isHidden(); };
        if (visible(area.place(Place::welcome)))
            out << "welcome";
        if (visible(area.tabBar()))
            out << "tabs";
        switch (area.content()) {
        case Content::none:
            break;
        case Content::empty:
            out << "empty";
            break;
        case Content::terminal:
            out << "terminal";
            break;
        case Content::fileBrowser:
            out << "files";
            break;
        case Content::web:
            out << "web";
            break;
        }
        const std::pair<Place, const char*> rest[] = {
            {Place::bars, "bars"},
            {Place::composeDocked, "docked"},
            {Place::commandWindow, "command"},
            {Place::composeCollapsed, "collapsed"},
            {Place::composeFloating, "floating"},
            {Place::statusBar, "status"},
        };
        for (const auto& [place, name] : rest)
            if (visible(area.place(place)))
                out << name;
        return out;
    }
};

TEST_F(AreaFixture, SwitchingTabsReattachesEachTerminalWithItsContent)
{
    auto first = addTab("first");
    auto second = addTab("second");
    select(first);
    TerminalArea area(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                      model->sheetRequests(), window);
    area.resize(900, 600);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    for (int i = 0; i < 80; ++i)
        first->screen().feed(QByteArray("first line ") + QByteArray::number(i) + "\r\n");
    second->screen().feed(QByteArrayLiteral("second tab only\r\n"));
    TerminalContainerView* firstContainer
        = TabTerminal::of(*first, model->defaults(), model->tabsAndWindows(), model->sheetRequests())
              .container();
    EXPECT_EQ(area.contentView(), firstContainer);
    const int firstHistory = first->screen().scrollbackCount();
    ASSERT_GT(firstHistory, 0);

    model->tabsAndWindows().selectTab(second->id(), window);
    TerminalContainerView* secondContainer
        = TabTerminal::of(*second, model->defaults(), model->tabsAndWindows(), model->sheetRequests())
              .container();
    EXPECT_EQ(area.contentView(), secondContainer);
    EXPECT_TRUE(firstContainer->isHidden());

    model->tabsAndWindows().selectTab(first->id(), window);
    EXPECT_EQ(area.contentView(), firstContainer) << "the same container, not a new one";
    EXPECT_EQ(TabTerminal::of(*first, model->defaults(), model->tabsAndWindows(), model->sheetRequests())
                  .container(),
              firstContainer);
    EXPECT_EQ(first->screen().scrollbackCount(), firstHistory);
    EXPECT_TRUE(first->outputText().contains("first line 79"));
    EXPECT_TRUE(second->outputText().contains("second tab only"));
    // The container takes the focus on a later turn of the event loop.
    QApplication::processEvents();
    EXPECT_TRUE(firstContainer->terminal()->hasFocus() || !QApplication::activeWindow());
}

TEST_F(AreaFixture, ContainerOutlivesTheWindowThatShowedIt)
{
    auto tab = addTab("kept");
    select(tab);
    QPointer<TerminalContainerView> container;
    {
        TerminalArea area(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                          model->sheetRequests(), window);
        container = TabTerminal::of(*tab, model->defaults(), model->tabsAndWindows(), model->sheetRequests())
                        .container();
        ASSERT_EQ(area.contentView(), container.data());
    }
    ASSERT_FALSE(container.isNull());
    EXPECT_EQ(container->parentWidget(), nullptr);

    // Moved to another window, the tab shows there with the same container.
    TerminalArea other(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                       model->sheetRequests(), secondWindow);
    tab->setWindowID(secondWindow);
    model->tabsAndWindows().setTabs(model->tabsAndWindows().tabs());
    select(tab);
    EXPECT_EQ(other.contentView(), container.data());
}

TEST_F(AreaFixture, PiecesFollowTabsSelectionAndKind)
{
    TerminalArea area(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                      model->sheetRequests(), window);
    EXPECT_EQ(shown(area), QStringList {"welcome"});

    auto terminal = addTab("sw1");
    EXPECT_EQ(shown(area), (QStringList {"tabs", "empty", "bars", "collapsed"}));
    select(terminal);
    EXPECT_EQ(shown(area), (QStringList {"tabs", "terminal", "bars", "collapsed", "status"}));

    defaults.set("composeMode", "docked");
    model->sheetRequests().setShowCommandWindow(true);
    EXPECT_EQ(shown(area), (QStringList {"tabs", "terminal", "bars", "docked", "command", "status"}));

    auto files = addTab("files", ConnProtocol::sftp);
    select(files);
    EXPECT_EQ(shown(area), (QStringList {"tabs", "files", "status"}));
    auto web = addTab("web", ConnProtocol::web);
    select(web);
    EXPECT_EQ(shown(area), (QStringList {"tabs", "web", "status"}));

    // The last tab closing leaves the welcome place alone.
    model->tabsAndWindows().setTabs({});
    model->tabsAndWindows().setSelectedTabIDs({});
    EXPECT_EQ(shown(area), QStringList {"welcome"});
}

TEST_F(AreaFixture, ComposeFormByModeExpansionAndActiveWindow)
{
    ComposeState::Services services;
    services.defaults = &defaults;
    services.dataFolder = dir.filePath("data");
    services.clock = std::make_shared<ManualWaitScheduler>();
    services.tabs = &model->tabsAndWindows();
    ComposeState composeModel(services);
    TerminalArea::setComposeState(&composeModel);
    auto tab = addTab("sw1");
    select(tab);
    auto other = addTab("sw2", ConnProtocol::ssh, secondWindow);
    select(other);
    TerminalArea area(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                      model->sheetRequests(), window);
    TerminalArea second(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                        model->sheetRequests(), secondWindow);
    model->tabsAndWindows().setActiveWindowID(window);

    struct Case
    {
        QVariant mode;
        bool expanded;
        QStringList active;
        QStringList inactive;
    };
    const Case cases[] = {
        {{}, false, {"collapsed"}, {"collapsed"}},
        {"collapsible", true, {"docked", "collapsed"}, {"collapsed"}},
        {"Docked", true, {"docked", "collapsed"}, {"collapsed"}}, // unknown text: collapsible
        {"docked", false, {"docked"}, {"docked"}},
        {"floating", true, {"floating"}, {"floating"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toString().toStdString());
        defaults.set("composeMode", c.mode);
        composeModel.setExpanded(c.expanded);
        auto compose = [](const TerminalArea& a) {
            QStringList out;
            for (const QString& piece : shown(a))
                if (piece == "docked" || piece == "collapsed" || piece == "floating")
                    out << piece;
            return out;
        };
        EXPECT_EQ(compose(area), c.active);
        EXPECT_EQ(compose(second), c.inactive);
    }

    defaults.set("composeMode", "docked");
    defaults.set("composeHeight", 333.0);
    // The pane at that height under the 7-pixel resize strip.
    EXPECT_EQ(area.place(Place::composeDocked)->height(), 340);
    EXPECT_EQ(area.place(Place::composeDocked)->maximumHeight(), 340);
    TerminalArea::setComposeState(nullptr);
}

TEST_F(AreaFixture, ChromeFollowsTheWindowLook)
{
    auto tab = addTab("sw1");
    select(tab);
    TerminalArea area(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                      model->sheetRequests(), window);
    const QPalette original = QApplication::palette();

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x22));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x1a));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(area.chrome().chromeColor, QColor(0x20, 0x20, 0x22));
    EXPECT_EQ(area.chrome().terminalColor, QColor(0x18, 0x18, 0x1a));

    QPalette light = original;
    light.setColor(QPalette::Window, QColor(0xee, 0xee, 0xee));
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(area.chrome().terminalColor, QColor(Qt::white));

    defaults.set("appearance", "oled");
    EXPECT_EQ(area.chrome().chromeColor, QColor(Qt::black));
    EXPECT_EQ(area.chrome().dividerColor, QColor::fromRgbF(1, 1, 1, 0.15f));
    QApplication::setPalette(original);
}

TEST_F(AreaFixture, ThemeMenuMarksTheSchemeAndAppliesTheChoice)
{
    themes = std::make_unique<ThemeStore>(dir.filePath("schemes"), defaults);
    auto tab = addTab("sw1");
    Session saved = tab->session();
    model->sessionLibrary().setSessions({saved});
    Session named = tab->session();
    named.themeName = Theme::builtIns()[2].name;
    tab->applySession(named);

    themes->setCustom({});
    ThemeMenu menu(model->tabsAndWindows(), model->sheetRequests(), *tab);
    QStringList entries;
    for (QAction* a : menu.actions())
        entries << (a->isSeparator() ? QString("-") : (a->isChecked() ? "*" : "") + a->text());
    ASSERT_EQ(entries.size(), Theme::builtIns().size() + 2);
    EXPECT_EQ(entries[2], "*" + Theme::builtIns()[2].name);
    EXPECT_EQ(entries.count("-"), 1);
    EXPECT_EQ(entries.last(), "Edit Terminal Colors…");

    Theme mine = Theme::builtIns()[0];
    mine.name = "My Lab";
    themes->setCustom({mine});
    menu.rebuild();
    entries.clear();
    for (QAction* a : menu.actions())
        entries << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(entries.mid(Theme::builtIns().size()),
              (QStringList {"-", "My Lab", "-", "Edit Terminal Colors…"}));

    menu.actions()[Theme::builtIns().size() + 1]->trigger();
    EXPECT_EQ(tab->session().themeName, "My Lab");
    EXPECT_EQ(model->sessionLibrary().sessions().first().themeName, "My Lab");
    themes->setCustom({});

    // A scheme that no longer exists: nothing is checked.
    named.themeName = "Gone";
    tab->applySession(named);
    menu.rebuild();
    for (QAction* a : menu.actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
}

TEST_F(AreaFixture, FontMenuTitleDefaultSizeAndClamps)
{
    auto tab = addTab("sw1");
    model->sessionLibrary().setSessions({tab->session()});
    tab->setFont(QString(), 14);
    FontMenu menu(model->defaults(), model->tabsAndWindows(), model->sheetRequests(), *tab);
    EXPECT_EQ(menu.title(), "Font (" + FontMenu::systemFontLabel() + " 14 pt)");
    QAction* system = menu.actions()[4];
    EXPECT_EQ(system->text(), FontMenu::systemFontLabel());
    EXPECT_TRUE(system->isChecked());
    EXPECT_EQ(menu.actions().last()->text(), "Default Font for New Sessions…");

    struct Case
    {
        QVariant stored;
        QString title;
        double applied;
    };
    const Case cases[] = {{{}, "Default Size (14 pt)", 14},
                          {7, "Default Size (14 pt)", 14},
                          {30, "Default Size (30 pt)", 30},
                          {13.5, "Default Size (13 pt)", 13.5}};
    for (const Case& c : cases) {
        defaults.set("defaultFontSize", c.stored);
        tab->setFont(std::nullopt, 20);
        menu.rebuild();
        EXPECT_EQ(menu.actions()[2]->text(), c.title);
        menu.actions()[2]->trigger();
        EXPECT_EQ(tab->session().fontSize, c.applied);
    }

    tab->setFont(std::nullopt, 48);
    menu.rebuild();
    menu.actions()[0]->trigger(); // Bigger
    EXPECT_EQ(tab->session().fontSize, 48);
    EXPECT_EQ(model->sessionLibrary().sessions().first().fontSize, 48);
    tab->setFont(std::nullopt, 8);
    menu.rebuild();
    menu.actions()[1]->trigger(); // Smaller
    EXPECT_EQ(tab->session().fontSize, 8);

    // A family the machine lacks shows in the title and checks nothing.
    tab->setFont(QStringLiteral("Nowhere Mono"), 12.7);
    menu.rebuild();
    EXPECT_EQ(menu.title(), "Font (Nowhere Mono 12 pt)");
    for (QAction* a : menu.actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
}

TEST_F(AreaFixture, TerminalMenuCarriesTheSchemeAndFontMenusAndACopyFlashes)
{
    auto tab = addTab("sw1");
    auto other = addTab("sw2");
    select(tab);
    TerminalArea area(model->defaults(), model->sessionLibrary(), model->tabsAndWindows(),
                      model->sheetRequests(), window);
    area.resize(900, 500);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_FALSE(area.copiedNotice()->isVisible()) << "nothing copied yet";

    TabTerminal& side
        = TabTerminal::of(*tab, model->defaults(), model->tabsAndWindows(), model->sheetRequests());
    tab->screen().feed(QByteArrayLiteral("show version\r\n"));
    tab->screen().selectAll();
    std::unique_ptr<QMenu> menu(side.buildContextMenu());
    ThemeMenu* schemes = nullptr;
    FontMenu* font = nullptr;
    QAction* copy = nullptr;
    for (QAction* a : menu->actions()) {
        if (!schemes)
            schemes = qobject_cast<ThemeMenu*>(a->menu());
        if (!font)
            font = qobject_cast<FontMenu*>(a->menu());
        if (a->text() == "Copy")
            copy = a;
    }
    ASSERT_TRUE(schemes);
    ASSERT_TRUE(font);
    EXPECT_EQ(schemes->actions().last()->text(), "Edit Terminal Colors…");
    EXPECT_TRUE(font->title().startsWith("Font (")) << font->title().toStdString();
    EXPECT_EQ(font->actions().last()->text(), "Default Font for New Sessions…");
    EXPECT_EQ(font->actions()[4]->text(), FontMenu::systemFontLabel());

    ASSERT_TRUE(copy);
    copy->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.copiedNotice()->isVisible(); }, 1000));
    EXPECT_TRUE(area.copiedNotice()->isShowing());
    EXPECT_EQ(area.copiedNotice()->date(), *tab->lastCopied());

    select(other);
    EXPECT_FALSE(area.copiedNotice()->isVisible()) << "the other tab copied nothing";
    select(tab);
    EXPECT_TRUE(area.copiedNotice()->isVisible());
    EXPECT_TRUE(area.copiedNotice()->isShowing()) << "back on the tab, the notice flashes again";
}

TEST(ThemeSwatchView, DrawsBackgroundTextBarAndCursor)
{
    Theme theme = Theme::builtIns()[0];
    theme.background = 0x102030;
    theme.foreground = 0xf0e0d0;
    theme.cursor = 0x00ff00;
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ThemeSwatch::paint(painter, theme, QPointF(0, 0), 100);
    }
    EXPECT_EQ(image.pixelColor(50, 30), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(image.pixelColor(30, 76), QColor(0xf0, 0xe0, 0xd0)); // the bar: x 15...50, y 67...85
    EXPECT_EQ(image.pixelColor(60, 76), QColor(0x00, 0xff, 0x00)); // the cursor: x 51...69
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "rounded corners stay clear";
    EXPECT_EQ(ThemeSwatch(theme, 12).toolTip(), theme.name);
}

TEST(CopiedFlashView, StaysUntilAWhileAfterTheNewestCopy)
{
    const auto clock = std::make_shared<ManualWaitScheduler>();
    CopiedFlash flash(nullptr, clock);
    EXPECT_FALSE(flash.isShowing());
    flash.setDate(clock->now());
    flash.show();
    EXPECT_TRUE(flash.isShowing());
    clock->advance(1000);
    flash.setDate(clock->now());
    clock->advance(700);
    EXPECT_TRUE(flash.isShowing()) << "1.7 s after the first copy, 0.7 s after the second";
    clock->advance(CopiedFlash::holdMs - 700);
    EXPECT_FALSE(flash.isShowing());

    // Shown again (another tab and back): it flashes again.
    flash.hide();
    flash.show();
    EXPECT_TRUE(flash.isShowing());
}

} // namespace
