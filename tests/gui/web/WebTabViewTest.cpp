/*
 * Tests the widget side of a web tab: the address field, the toolbar state and the page's life
 * when the user switches tabs. A fake engine stands in for the browser, so a test calls navigate
 * on it to play a page change and then reads the widgets. The tabs are registered in an AppModel,
 * because the terminal area picks its content from the tabs and the selection held there.
 */
#include "gui/web/WebTabView.h"
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/web/WebPageModel.h"
#include "gui/web/WebViewModule.h"

#include "FakeWebEngine.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Members are built in this order because defaults needs dir, and the model needs both. The model
// refers to files in dir, so it is destroyed first.
struct WebTabViewTest : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    // Engines in the order they were made, not owned here. Its size also tells whether showing a
    // tab again made a second engine.
    QList<FakeWebEngine*> engines;

    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    // Makes a tab and adds it to the model's list. The tab is not connected or selected yet.
    std::shared_ptr<TerminalSession> webTab(const QString& address)
    {
        Session session;
        session.name = address;
        session.proto = ConnProtocol::web;
        session.webAddresses = {address};
        TerminalSession::Services services;
        services.defaults = &defaults;
        services.makeWebPage = [this](TerminalSession& tab) {
            // Only the engine is replaced; the other services keep their default values.
            WebPageServices web;
            web.makeEngine = [this](WebEngineClient& client, QString*) {
                auto engine = std::make_unique<FakeWebEngine>(client);
                engines << engine.get();
                return std::unique_ptr<WebEnginePage>(std::move(engine));
            };
            return makeWebPageModel(tab, web);
        };
        auto tab = TerminalSession::create(session, services);
        auto tabs = model->tabsAndWindows().tabs();
        // setTabs takes the whole list, so the new tab is added to a copy of the present one and
        // earlier tabs stay.
        tabs.append(tab);
        model->tabsAndWindows().setTabs(tabs);
        return tab;
    }

    void select(const std::shared_ptr<TerminalSession>& tab)
    {
        auto selection = model->tabsAndWindows().selectedTabIDs();
        // The selection maps a window to its tab, so insert replaces the window's earlier choice
        // and leaves other windows alone.
        selection.insert(tab->windowID(), tab->id());
        model->tabsAndWindows().setSelectedTabIDs(selection);
    }
};

TEST_F(WebTabViewTest, TypedTextSurvivesPageNavigationWhileTheFieldHasFocus)
{
    auto tab = webTab("https://sw1.lab/");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A second place for the focus, needed to take it away from the address field later.
    auto* other = new QLineEdit(&window);
    auto* view = new WebTabView(*tab, &window);
    layout->addWidget(other);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus needs an active window, so without this wait the hasFocus checks could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QLineEdit* field = view->addressField();
    EXPECT_EQ(field->text(), "https://sw1.lab/") << "the start address before anything loads";
    auto* back = view->findChild<QToolButton*>("back");
    auto* stopReload = view->findChild<QToolButton*>("stopReload");
    ASSERT_TRUE(back && stopReload);
    EXPECT_FALSE(back->isEnabled());
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(view->findChild<QLabel*>("problem")->isHidden());
    EXPECT_TRUE(view->findChild<QLabel*>("trustBadge")->isHidden());
    EXPECT_TRUE(view->findChild<QWidget*>("javaBanner")->isHidden());

    tab->connect();
    ASSERT_EQ(engines.size(), 1);
    FakeWebEngine& engine = *engines.first();
    WebEngineClient& client = *WebPageModel::of(*tab);
    client.loadStarted();
    EXPECT_EQ(stopReload->toolTip(), "Stop");
    engine.navigate(QUrl("https://sw1.lab/home"), "Home");
    EXPECT_EQ(stopReload->toolTip(), "Reload");
    EXPECT_TRUE(back->isEnabled());
    EXPECT_EQ(field->text(), "https://sw1.lab/home");

    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Selects the old address, so the typed keys replace it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, "10.1.1.");
    engine.navigate(QUrl("https://sw1.lab/refresh"));
    EXPECT_EQ(field->text(), "10.1.1.") << "a page that navigates on its own never overwrites typing";
    QTest::keyClicks(field, "1");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_FALSE(engine.loads.isEmpty());
    EXPECT_EQ(engine.loads.last(), QUrl("https://10.1.1.1"));

    // Losing the focus ends the protection of the typed text, and the next navigation writes its
    // address into the field.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    engine.navigate(QUrl("https://10.1.1.1/"));
    EXPECT_EQ(field->text(), "https://10.1.1.1/") << "the first change after the field lost the focus";

    // A failure shows its text verbatim.
    client.loadEnded({WebLoadOutcome::Kind::failed, -102, false, "<b>refused</b>"});
    EXPECT_FALSE(view->findChild<QLabel*>("problem")->isHidden());
    // Plain text makes the label show the tags in the message as characters. With automatic
    // detection it could treat them as markup.
    EXPECT_EQ(view->findChild<QLabel*>("problem")->textFormat(), Qt::PlainText);
}

// The engine's view must outlive the tab's widgets, which the area replaces on a switch. The first
// tab gets two pages, the second tab is shown, and then the first must come back with the same
// view, history and address.
TEST_F(WebTabViewTest, PageAndHistorySurviveATabSwitch)
{
    auto first = webTab("https://sw1.lab/");
    auto second = webTab("https://sw2.lab/");
    TerminalAreaServices services;
    services.webView = &WebTabView::make;
    TerminalArea area(defaults, model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests(),
                      mainWindowID, services);
    area.resize(900, 600);
    area.show();
    select(first);
    ASSERT_EQ(area.content(), TerminalArea::Content::web);
    // Showing the tab has already made its engine; connect comes after this.
    ASSERT_EQ(engines.size(), 1);
    first->connect();
    engines.first()->navigate(QUrl("https://sw1.lab/a"), "A");
    engines.first()->navigate(QUrl("https://sw1.lab/b"), "B");
    // Kept to compare later: the same pointer after the switch means the view was moved and not
    // made again.
    QWidget* page = engines.first()->pageView;
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(area.contentView()->isAncestorOf(page));

    select(second);
    ASSERT_EQ(engines.size(), 2);
    QApplication::processEvents();
    // Widgets given to deleteLater are destroyed by this event, which processEvents alone may
    // leave waiting. Sending it here makes sure the old tab view is gone before the page's view is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(engines.first()->pageView, nullptr) << "the page's view outlives the tab's view";

    select(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(engines.first()->pageView, page);
    EXPECT_TRUE(area.contentView()->isAncestorOf(page));
    // Back is still enabled, so the engine kept its history along with the view.
    EXPECT_TRUE(area.contentView()->findChild<QToolButton*>("back")->isEnabled());
    EXPECT_EQ(area.contentView()->findChild<QLineEdit*>("address")->text(), "https://sw1.lab/b");
}

} // namespace
