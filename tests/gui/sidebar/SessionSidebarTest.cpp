#include "gui/sidebar/SessionSidebar.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"

#include "QtPrinters.h"
#include "TestAppModel.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class SessionSidebarTest : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    std::unique_ptr<SessionSidebar> sidebar;

    void SetUp() override
    {
        Session a = app.make("alpha", "Sessions"), b = app.make("beta", "Sessions"),
                c = app.make("gamma", "Lab");
        for (Session* s : {&a, &b, &c}) {
            s->proto = ConnProtocol::telnet;
            s->host = "demo";
        }
        model.sessionLibrary().setSessions({a, b, c});
        sidebar = std::make_unique<SessionSidebar>(model.defaults(), model.sessionLibrary(),
                                                   model.tabsAndWindows(), model.sheetRequests());
        sidebar->resize(320, 600);
        sidebar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }

    QModelIndex row(const QString& id) const { return sidebar->rows().indexForIdentifier(id); }
    QString sessionRow(const char* name) const { return sidebar::sessionRowID(app.idOf(name)); }
    QPoint centre(const QModelIndex& index) const { return sidebar->treeView()->visualRect(index).center(); }
    void doubleClick(const QModelIndex& index)
    {
        QWidget* viewport = sidebar->treeView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(index));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre(index));
    }
    QSet<QString> viewSelection() const
    {
        QSet<QString> ids;
        for (const QModelIndex& index : sidebar->treeView()->selectionModel()->selectedIndexes())
            ids.insert(sidebar->rows().identifier(index));
        return ids;
    }
    template<typename T>
    T* dialog(const char* name) const
    {
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return qobject_cast<T*>(w);
        }
        for (auto* w : sidebar->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    void answer(QWidget* dialog, const QString& text, const char* button)
    {
        if (auto* field = dialog->findChild<QLineEdit*>("nameField"))
            field->setText(text);
        auto* push = dialog->findChild<QPushButton*>(button);
        ASSERT_TRUE(push);
        QTest::mouseClick(push, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QStringList layout() const
    {
        QStringList list;
        for (const Session& s : model.sessionLibrary().sessions())
            list.append(s.folder + ":" + s.name);
        return list;
    }
};

TEST_F(SessionSidebarTest, DoubleClickAndEnterOpenSessions)
{
    const QModelIndex beta = row(sessionRow("beta"));
    ASSERT_TRUE(sidebar->treeView()->visualRect(beta).isValid());
    doubleClick(beta);
    EXPECT_EQ(app.opened, QStringList {"tab beta"});
    ASSERT_EQ(model.tabsAndWindows().tabs().size(), 1);
    EXPECT_EQ(model.tabsAndWindows().selectedTab(mainWindowID), model.tabsAndWindows().tabs()[0]);

    // A double-click on a closed folder opens it and opens nothing.
    const QModelIndex lab = row("f:Lab");
    EXPECT_FALSE(sidebar->treeView()->isExpanded(lab));
    doubleClick(lab);
    EXPECT_TRUE(sidebar->treeView()->isExpanded(lab));
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Lab"));
    EXPECT_EQ(model.tabsAndWindows().tabs().size(), 1);

    // Several selected rows open with Enter, in the order of the list.
    sidebar->state().setSelection({sessionRow("gamma"), sessionRow("alpha")});
    EXPECT_EQ(viewSelection(), (QSet<QString> {sessionRow("gamma"), sessionRow("alpha")}));
    app.opened.clear();
    QTest::keyClick(sidebar->treeView(), Qt::Key_Return);
    EXPECT_EQ(app.opened, (QStringList {"tab alpha", "tab gamma"}));
}

TEST_F(SessionSidebarTest, SelectionSurvivesTheFilter)
{
    QTest::mouseClick(sidebar->treeView()->viewport(), Qt::LeftButton, {}, centre(row(sessionRow("alpha"))));
    EXPECT_EQ(sidebar->state().selection(), QSet<QString> {sessionRow("alpha")});

    QTest::keyClicks(sidebar->filterField(), "ta");
    EXPECT_TRUE(sidebar->rows().isFiltering());
    // "beta" is listed, "alpha" is not: it stays selected out of sight.
    EXPECT_TRUE(row(sessionRow("beta")).isValid());
    EXPECT_FALSE(row(sessionRow("alpha")).isValid());
    EXPECT_EQ(sidebar->state().selection(), QSet<QString> {sessionRow("alpha")});
    QTest::mouseClick(sidebar->treeView()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      centre(row(sessionRow("beta"))));
    EXPECT_EQ(sidebar->state().selection(), (QSet<QString> {sessionRow("alpha"), sessionRow("beta")}));

    sidebar->filterField()->clear();
    EXPECT_FALSE(sidebar->rows().isFiltering());
    EXPECT_EQ(viewSelection(), (QSet<QString> {sessionRow("alpha"), sessionRow("beta")}));
    EXPECT_TRUE(sidebar->treeView()->isExpanded(row("f:Sessions")));
}

TEST_F(SessionSidebarTest, RenameSessionDialog)
{
    sidebar->state().beginSessionRename(app.named("beta"));
    auto* rename = dialog<QDialog>("renameSessionDialog");
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->findChild<QLineEdit*>("nameField")->text(), "beta");
    EXPECT_EQ(rename->findChild<QLineEdit*>("nameField")->placeholderText(), "Name");
    answer(rename, "  core-sw1 ", "acceptButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:core-sw1", "Lab:gamma"}));
    EXPECT_FALSE(sidebar->state().renaming());

    sidebar->state().beginSessionRename(app.named("alpha"));
    rename = dialog<QDialog>("renameSessionDialog");
    ASSERT_TRUE(rename);
    answer(rename, "changed", "cancelButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:core-sw1", "Lab:gamma"}));
    EXPECT_FALSE(sidebar->state().renaming());
}

TEST_F(SessionSidebarTest, FolderDialogs)
{
    // A blank name creates nothing.
    sidebar->state().beginNewFolder(std::nullopt);
    auto* folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    answer(folder, " / ", "acceptButton");
    EXPECT_TRUE(model.sessionLibrary().savedSessionFolders().isEmpty());
    EXPECT_FALSE(sidebar->state().folderDialog());

    // A subfolder under the selected folder, which becomes the selection in the view.
    sidebar->state().setSelection({"f:Lab"});
    sidebar->state().beginNewFolder(sidebar->state().targetFolder());
    folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->windowTitle(), "New Subfolder");
    EXPECT_EQ(folder->findChild<QPushButton*>("acceptButton")->text(), "Create");
    answer(folder, "Core/Edge", "acceptButton");
    EXPECT_EQ(model.sessionLibrary().savedSessionFolders(), QStringList {"Lab/Core/Edge"});
    EXPECT_EQ(viewSelection(), QSet<QString> {"f:Lab/Core/Edge"});
    EXPECT_TRUE(sidebar->treeView()->isExpanded(row("f:Lab")));

    // Delete with the folder selected asks first; the sessions stay.
    sidebar->state().setSelection({"f:Lab"});
    sidebar->treeView()->setFocus();
    QTest::keyClick(sidebar->treeView(), Qt::Key_Delete);
    auto* alert = dialog<QMessageBox>("deleteFolderAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Delete folder \u201CLab\u201D?");
    answer(alert, {}, "cancelButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:beta", "Lab:gamma"}));
    EXPECT_FALSE(sidebar->state().deletingFolder());

    QTest::keyClick(sidebar->treeView(), Qt::Key_Delete);
    alert = dialog<QMessageBox>("deleteFolderAlert");
    ASSERT_TRUE(alert);
    answer(alert, {}, "acceptButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:beta", "Sessions:gamma"}));
    EXPECT_FALSE(row("f:Lab").isValid());
    EXPECT_TRUE(sidebar->state().selection().isEmpty());
}

TEST_F(SessionSidebarTest, DeleteKeyRemovesSelectedSessions)
{
    sidebar->state().setSelection({sessionRow("alpha"), sessionRow("gamma")});
    sidebar->treeView()->setFocus();
    QTest::keyClick(sidebar->treeView(), Qt::Key_Delete);
    EXPECT_EQ(layout(), QStringList {"Sessions:beta"});
    EXPECT_FALSE(dialog<QMessageBox>("deleteFolderAlert"));
}

TEST_F(SessionSidebarTest, EmptyState)
{
    QWidget* empty = sidebar->findChild<QWidget*>("emptyState");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isVisible());
    model.sessionLibrary().setSessions({});
    EXPECT_TRUE(empty->isVisible());
    model.sessionLibrary().addSessionFolder("Lab");
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(SessionSidebarTest, OnlyASidebarOnScreenRunsTheImport)
{
    sidebar->hide();
    EXPECT_FALSE(SidebarState::requestSSHConfigImport());
    EXPECT_FALSE(sidebar->state().importMessage());
    sidebar->show();
    ASSERT_TRUE(SidebarState::requestSSHConfigImport());
    auto* alert = dialog<QMessageBox>("importResultAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "No new hosts found in ~/.ssh/config.");
    answer(alert, {}, "acceptButton");
    EXPECT_FALSE(sidebar->state().importMessage());
}

TEST_F(SessionSidebarTest, NewFolderBesideASessionWithoutFolderGoesIntoSessions)
{
    Session loose = app.make("loose", "");
    QList<Session> sessions = model.sessionLibrary().sessions();
    sessions << loose;
    model.sessionLibrary().setSessions(sessions);
    sidebar->state().setSelection({sidebar::sessionRowID(loose.id)});
    QTest::mouseClick(sidebar->findChild<QToolButton*>("newFolderButton"), Qt::LeftButton);
    auto* folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->windowTitle(), "New Subfolder");
    EXPECT_EQ(folder->findChild<QLabel*>("message")->text(),
              "Inside \u201CSessions\u201D. Use / to create several levels at once.");
    answer(folder, "Branch", "acceptButton");
    EXPECT_EQ(model.sessionLibrary().savedSessionFolders(), QStringList {"Sessions/Branch"});
    const QSet<QString> expanded = sidebar::expandedFolders(model.defaults());
    EXPECT_TRUE(expanded.contains("Sessions/Branch"));
    EXPECT_FALSE(expanded.contains("/Branch"));
    EXPECT_EQ(viewSelection(), QSet<QString> {"f:Sessions/Branch"});
    EXPECT_TRUE(sidebar->treeView()->isExpanded(row("f:Sessions")));

    // A path written with blanks around its slashes is stored as the tree names it.
    sidebar->state().beginNewFolder(QStringLiteral(" Lab / "));
    folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    answer(folder, "Core", "acceptButton");
    EXPECT_TRUE(model.sessionLibrary().savedSessionFolders().contains("Lab/Core"));
    EXPECT_TRUE(sidebar::expandedFolders(model.defaults()).contains("Lab"));
    EXPECT_EQ(viewSelection(), QSet<QString> {"f:Lab/Core"});
}

TEST_F(SessionSidebarTest, SSHConfigHostsGoToOneFolderWithoutSlashes)
{
    QDir().mkpath(QDir::homePath() + "/.ssh");
    QFile config(QDir::homePath() + "/.ssh/config");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("Host core1\n    HostName 10.9.8.7\n    User admin\n");
    config.close();

    auto* add = sidebar->findChild<QToolButton*>("addMenuButton");
    ASSERT_TRUE(add && add->menu());
    Q_EMIT add->menu()->aboutToShow();
    QAction* import = nullptr;
    QStringList shown;
    for (QAction* action : add->menu()->actions()) {
        shown << action->iconText();
        if (action->iconText() == "Import Hosts from ~/.ssh/config")
            import = action;
    }
    EXPECT_TRUE(shown.contains("Import Sessions & Commands\u2026")) << shown.join(" | ").toStdString();
    ASSERT_TRUE(import);
    import->trigger();

    auto* alert = dialog<QMessageBox>("importResultAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Imported 1 host from ~/.ssh/config.");
    answer(alert, {}, "acceptButton");
    const QModelIndex folder = row("f:Imported from ssh config");
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(folder.parent().isValid()) << "a top-level folder";
    EXPECT_TRUE(sidebar->treeView()->isExpanded(folder));
    ASSERT_EQ(sidebar->rows().rowCount(folder), 1);
    EXPECT_EQ(sidebar->rows().index(0, 0, folder).data().toString(), "core1");
    for (const QString& path : model.sessionLibrary().allSessionFolders())
        EXPECT_FALSE(path.contains(".ssh")) << path.toStdString();
    QFile::remove(config.fileName());
}

TEST_F(SessionSidebarTest, BottomBarCountsInTheRightNumber)
{
    auto* count = sidebar->findChild<QLabel*>("sessionCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "3 sessions");
    model.sessionLibrary().setSessions({app.make("solo")});
    EXPECT_EQ(count->text(), "1 session");
}

} // namespace
