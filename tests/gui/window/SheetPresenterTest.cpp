/*
 * Checks that a sheet request held in the model becomes a dialog in the window active at that
 * moment, and that request and dialog end together. A test registers a factory for a sheet kind,
 * opens windows through a registry or builds one view directly, then sets the request and asks the
 * windows' presenters for the dialog. An opened sheet is expected as soon as the setter returns,
 * while deletion is checked only after the event queue has been run by hand.
 */
#include "gui/window/SheetPresenter.h"
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetContents.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Members are destroyed in reverse order, so the model goes before the settings it was built with,
// and the directory that holds their files goes last.
class SheetPresenterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    // Counts factory runs, which tells a kept sheet from one built anew.
    int made = 0;

    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    SheetRequests& requests() { return model->sheetRequests(); }

    // A session editor stand-in: a dialog with one field, named after the session it edits.
    void registerEditor()
    {
        // The factory reads the request when a sheet is built, not when it is registered. It
        // dereferences the editing session unchecked, so it may run only while that request is
        // set. The object name keeps the session's name from that moment.
        SheetContents::of(requests()).add(SheetKind::sessionEditor, [this](QWidget* window) {
            ++made;
            auto* dialog = new QDialog(window);
            dialog->setObjectName(requests().editingSession()->name);
            new QLineEdit(dialog);
            return dialog;
        });
    }

    Session session(const QString& name)
    {
        Session s(defaults);
        s.name = name;
        return s;
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        // Called outside a running event loop, processEvents() does not carry out deleteLater(),
        // so the DeferredDelete events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(SheetPresenterTest, SheetOpensInTheActiveWindowOnlyAndStaysThere)
{
    registerEditor();
    const QUuid second = QUuid::createUuid();
    WindowRegistry windows(*model);
    auto* main = windows.open(mainWindowID);
    auto* other = windows.open(second);
    model->tabsAndWindows().setActiveWindowID(second);

    requests().setEditingSession(session("core-1"));
    QDialog* sheet = other->sheets().sheet(SheetKind::sessionEditor);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(main->sheets().sheet(SheetKind::sessionEditor), nullptr);
    EXPECT_EQ(sheet->parentWidget(), other);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    sheet->findChild<QLineEdit*>()->setText("typed");

    // Activating the other window leaves the open sheet, with its edits, where it is.
    model->tabsAndWindows().setActiveWindowID(mainWindowID);
    EXPECT_EQ(other->sheets().sheet(SheetKind::sessionEditor), sheet);
    EXPECT_EQ(main->sheets().sheet(SheetKind::sessionEditor), nullptr);
    EXPECT_EQ(sheet->findChild<QLineEdit*>()->text(), "typed");
    // A sheet rebuilt for the other window would make this 2 and lose the typed text.
    EXPECT_EQ(made, 1);

    // Dismissing clears the request.
    sheet->reject();
    settle();
    EXPECT_FALSE(requests().editingSession());
    EXPECT_EQ(other->sheets().sheet(SheetKind::sessionEditor), nullptr);

    // A new request follows the active window (closing the sheet gave its window the focus back).
    model->tabsAndWindows().setActiveWindowID(mainWindowID);
    requests().setEditingSession(session("core-2"));
    ASSERT_NE(main->sheets().sheet(SheetKind::sessionEditor), nullptr);
    EXPECT_EQ(main->sheets().sheet(SheetKind::sessionEditor)->objectName(), "core-2");
}

TEST_F(SheetPresenterTest, ClosingTheActiveWindowHandsOverToTheMainWindow)
{
    registerEditor();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    WindowRegistry windows(*model);
    auto* main = windows.open(mainWindowID);
    windows.open(second);
    windows.open(third);
    model->tabsAndWindows().setActiveWindowID(third);

    windows.dismiss(third);
    EXPECT_EQ(model->tabsAndWindows().activeWindowID(), mainWindowID) << "at once, the main window first";
    requests().setEditingSession(session("core-1"));
    EXPECT_NE(main->sheets().sheet(SheetKind::sessionEditor), nullptr);
    EXPECT_EQ(windows.window(second)->sheets().sheet(SheetKind::sessionEditor), nullptr);
    // Ends the first request, so that core-2 starts a new sheet in the second window.
    requests().clearRequest(SheetKind::sessionEditor);

    // Without the main window, the one opened earliest takes over; its open sheet goes with it.
    model->tabsAndWindows().setActiveWindowID(second);
    requests().setEditingSession(session("core-2"));
    ASSERT_NE(windows.window(second)->sheets().sheet(SheetKind::sessionEditor), nullptr);
    const QUuid fourth = QUuid::createUuid();
    windows.open(fourth);
    windows.dismiss(mainWindowID);
    // With the third window dismissed earlier, only the fourth is left now. The core-2 request is
    // cleared with its sheet and not passed on to that window.
    windows.dismiss(second);
    settle();
    EXPECT_EQ(model->tabsAndWindows().activeWindowID(), fourth);
    EXPECT_FALSE(requests().editingSession()) << "the sheet went with its window";
}

TEST_F(SheetPresenterTest, ModelClearingTheRequestClosesTheSheet)
{
    registerEditor();
    ContentView view(mainWindowID, *model);
    requests().setEditingSession(session("core-1"));
    // A QPointer turns null when its object is destroyed, so the check after settle() proves that
    // the dialog was deleted and not just hidden.
    QPointer<QDialog> sheet = view.sheets().sheet(SheetKind::sessionEditor);
    ASSERT_TRUE(sheet);
    requests().setEditingSession(std::nullopt);
    settle();
    EXPECT_FALSE(sheet);
    // A later request gets a sheet of its own, made from the new request.
    requests().setEditingSession(session("core-2"));
    ASSERT_NE(view.sheets().sheet(SheetKind::sessionEditor), nullptr);
    EXPECT_EQ(view.sheets().sheet(SheetKind::sessionEditor)->objectName(), "core-2");
    EXPECT_EQ(made, 2);
}

TEST_F(SheetPresenterTest, RequestNobodyRegisteredIsClearedAtOnce)
{
    // The view must exist here: without a window, a request stays pending instead of being
    // cleared.
    ContentView view(mainWindowID, *model);
    EXPECT_FALSE(requests().hasSheet(SheetKind::quickConnect));
    requests().setShowQuickConnect(true);
    EXPECT_FALSE(requests().showQuickConnect());
    requests().setShowImport(true);
    EXPECT_FALSE(requests().showImport());

    // The toolbar's Quick Connect and New Session wait for their sheets.
    auto* quick = view.findChild<QAction*>("quickConnectAction");
    auto* add = view.findChild<QAction*>("newSessionAction");
    ASSERT_TRUE(quick && add);
    EXPECT_FALSE(quick->isEnabled());
    EXPECT_FALSE(add->isEnabled());
    // Registered after the view was built, so the New Session action has to follow the
    // registration live.
    registerEditor();
    EXPECT_TRUE(requests().hasSheet(SheetKind::sessionEditor));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(quick->isEnabled());
}

TEST_F(SheetPresenterTest, PendingRequestShowsOnceItsContentIsRegistered)
{
    // No window: the request waits (nothing clears it) until a window presents it.
    requests().setEditingSession(session("core-1"));
    registerEditor();
    EXPECT_TRUE(requests().editingSession());
    // The request is still set at this point, so the view finds both it and a factory, and the
    // sheet is there once the constructor returns.
    ContentView view(mainWindowID, *model);
    EXPECT_NE(view.sheets().sheet(SheetKind::sessionEditor), nullptr);
}

} // namespace
