#include "TestAppModel.h"

#include "core/platform/ScriptSource.h"
#include "gui/compare/CompareConfigsWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Which = CompareState::Which;

struct CompareWorld
{
    TestAppModel app;
    CompiledInScripts scripts;
    QTemporaryDir files;
    QString chosen;
    std::unique_ptr<CompareConfigsWindow> window;

    CompareWorld()
    {
        window = std::make_unique<CompareConfigsWindow>(
            CompareConfigsWindow::Services {app.model->tabsAndWindows(),
                                            app.defaults,
                                            scripts,
                                            [this](QWidget*, const QString&) { return chosen; },
                                            {}});
        window->resize(1100, 700);
        window->show();
    }
    QString write(const QString& name, const QByteArray& text)
    {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    }
    void pick(Which which, const QString& path)
    {
        chosen = path;
        QMenu* menu = window->sideButton(which)->menu();
        Q_EMIT menu->aboutToShow();
        menu->actions().first()->trigger();
    }
};

TEST(CompareConfigsWindow, FromEmptyToAResultAndBack)
{
    CompareWorld w;
    EXPECT_EQ(w.window->sideButton(Which::before)->text(), "Choose…");
    EXPECT_FALSE(w.window->compareButton()->isEnabled());
    EXPECT_EQ(w.window->compareButton()->toolTip(), "Pick a Before and an After first");
    EXPECT_TRUE(w.window->placeholderLabel()->text().startsWith("Pick a Before and an After"));

    // A blank file: the alert names it and the side stays empty.
    w.pick(Which::before, w.write("blank.txt", "\n \n"));
    auto* alert = w.window->findChild<QMessageBox*>("compareAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->informativeText(),
              "“blank.txt” is empty, so there's nothing to compare. Pick another file.");
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(w.window->state().message());
    EXPECT_EQ(w.window->sideButton(Which::before)->text(), "Choose…");

    w.pick(Which::before, w.write("before.txt", "hostname sw1\nvlan 10\n name A\n"));
    EXPECT_EQ(w.window->lineCountLabel(Which::before)->text(), "4 lines");
    EXPECT_EQ(w.window->placeholderLabel()->text(), "Now pick the After.");
    w.pick(Which::after, w.write("after.txt", "hostname sw1\nvlan 10\n name B\nvlan 30\n"));
    EXPECT_TRUE(w.window->compareButton()->isEnabled());
    EXPECT_EQ(w.window->compareButton()->toolTip(), "Compare Before and After");
    EXPECT_FALSE(w.window->showsResult());
    w.window->compareButton()->click();
    ASSERT_TRUE(w.window->showsResult());
    EXPECT_TRUE(w.window->countsLabel()->text().contains("1 added"));
    EXPECT_TRUE(w.window->countsLabel()->text().contains("1 changed"));
    EXPECT_GT(w.window->rowsView()->model()->rowCount(), 0);

    // Only changes and Next Change keep the result; a new file asks for Compare again.
    w.window->onlyChangesBox()->click();
    EXPECT_EQ(w.window->rowsView()->model()->rowCount(), 2);
    w.window->nextChangeButton()->click();
    EXPECT_EQ(w.window->state().jump(), 1);
    w.pick(Which::after, w.write("after2.txt", "hostname sw2\n"));
    EXPECT_FALSE(w.window->showsResult());
    EXPECT_EQ(w.window->placeholderLabel()->text(), "Press Compare to see what changed.");

    w.window->compareButton()->click();
    ASSERT_TRUE(w.window->showsResult());
    w.window->clearButton()->click();
    EXPECT_FALSE(w.window->showsResult());
    EXPECT_EQ(w.window->sideButton(Which::after)->text(), "Choose…");
}

TEST(CompareConfigsWindow, OffersTerminalTabsOnlyAndAlertsWithoutAListing)
{
    CompareWorld w;
    Session shell = w.app.make("core-sw1");
    shell.proto = ConnProtocol::ssh;
    w.app.model->tabsAndWindows().openSession(shell);
    Session files = w.app.make("files");
    files.proto = ConnProtocol::sftp;
    w.app.model->tabsAndWindows().openSession(files);
    ASSERT_EQ(w.app.model->tabsAndWindows().tabs().size(), 2);
    EXPECT_EQ(w.window->offeredTabs().size(), 1);

    QMenu* menu = w.window->sideButton(Which::before)->menu();
    Q_EMIT menu->aboutToShow();
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, QStringList({"File or Saved Log…", "Last show running-config in “core-sw1”"}));
    menu->actions().last()->trigger();
    auto* alert = w.window->findChild<QMessageBox*>("compareAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(
        alert->informativeText().startsWith("No show running-config output was found in “core-sw1”."));
}

} // namespace
