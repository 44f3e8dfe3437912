#include "core/app/ButtonBars.h"
#include "core/app/SheetRequests.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "gui/bars/BarChip.h"
#include "gui/bars/BarModels.h"
#include "gui/bars/CommandBarRow.h"
#include "gui/commands/CommandActions.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/commands/CommandTreeView.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/themes/AppChrome.h"

#include "QtPrinters.h"
#include "TestAppModel.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using commandrows::commandRowID;

// A Commands panel over a small library, shown, with every group open.
class CommandPanelFixture : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    CommandLibrary& library = model.commandLibrary();
    std::unique_ptr<CommandManagerView> panel;

    void SetUp() override
    {
        library.setCommands({makeCommand("Cisco", "a", "show a"), makeCommand("Cisco", "b", "show b"),
                             makeCommand("Cisco/Switching", "s1", "show s1"),
                             makeCommand("Linux", "l1", "ip a"), makeCommand("Linux", "l2", "ip r")});
        library.setSavedGroupPaths({"Empty"});
        library.startStoring();
        model.defaults().set("expandedCommandGroups", "Cisco\nCisco/Switching\nLinux");
        panel = std::make_unique<CommandManagerView>(model.defaults(), library, model.buttonBars(),
                                                     model.tabsAndWindows(), model.sheetRequests());
        panel->resize(320, 700);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void TearDown() override { ReorderDropState::shared().setTarget(std::nullopt); }

    CommandTreeView* tree() const { return panel->treeView(); }
    const CommandItem& named(const QString& name) const
    {
        for (const CommandItem& c : library.commands())
            if (c.name == name)
                return c;
        throw std::runtime_error("no such command");
    }
    QString id(const QString& name) const { return commandRowID(named(name).id); }
    QModelIndex row(const QString& rowID) const { return panel->rows().indexForIdentifier(rowID); }
    // "name@group" in library order.
    QString shape() const
    {
        QStringList parts;
        for (const CommandItem& c : library.commands())
            parts << c.name + "@" + c.group;
        return parts.join(' ');
    }
};

class CommandDragDropTest : public CommandPanelFixture
{
protected:
    // A drag of `text` over a point of the list, then, when `drop` is set, dropped there; returns
    // whether the list took it.
    bool dragTo(const QString& text, const QPoint& at, bool drop)
    {
        QMimeData mime;
        mime.setText(text);
        // As a drag comes in: the list becomes the drag's target only when it accepts the entry.
        QDragEnterEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &move);
        if (!drop)
            return move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &dropped);
        // The handler runs on the next turn of the event loop.
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }
    QPoint lowerHalf(const QModelIndex& index) const
    {
        const QRect rect = tree()->visualRect(index);
        return {rect.center().x(), rect.bottom() - 2};
    }
    QPoint upperHalf(const QModelIndex& index) const
    {
        const QRect rect = tree()->visualRect(index);
        return {rect.center().x(), rect.top() + 2};
    }
};

TEST_F(CommandDragDropTest, RowsCarryTheirIdsAsPlainText)
{
    auto text = [this](const QString& rowID) {
        std::unique_ptr<QMimeData> mime(tree()->dragData(row(rowID)));
        return mime ? mime->text() : QStringLiteral("(none)");
    };
    // Alone, while nothing is selected.
    EXPECT_EQ(text(id("b")), id("b"));
    EXPECT_EQ(text("g:Cisco/Switching"), "g:Cisco/Switching");
    // A selected row brings the selection: its groups, then its commands in library order.
    panel->state().setSelection({id("l1"), id("a"), "g:Linux"});
    EXPECT_EQ(text(id("l1")), QStringList({"g:Linux", id("a"), id("l1")}).join('\n'));
    EXPECT_EQ(text(id("b")), id("b"));

    // Search results are dragged too; their header is not.
    panel->state().setSelection({});
    panel->searchField()->setText("show");
    ASSERT_TRUE(panel->rows().isSearching());
    EXPECT_EQ(text(id("s1")), id("s1"));
    EXPECT_EQ(tree()->dragData(panel->rows().index(0, 0)), nullptr);
}

TEST_F(CommandDragDropTest, DropsOnRowsAndTheList)
{
    ReorderDropState& marks = ReorderDropState::shared();
    // Over the lower half of l1: the mark on l1, after it; the drop puts a after l1 and the mark goes.
    EXPECT_TRUE(dragTo(id("a"), lowerHalf(row(id("l1"))), false));
    EXPECT_EQ(marks.target(), id("l1"));
    EXPECT_TRUE(marks.after());
    EXPECT_TRUE(dragTo(id("a"), lowerHalf(row(id("l1"))), true));
    EXPECT_EQ(shape(), "b@Cisco s1@Cisco/Switching l1@Linux a@Linux l2@Linux");
    EXPECT_EQ(marks.target(), std::nullopt);

    // The upper half: before. Two ids, one a line, as several rows travel.
    EXPECT_TRUE(dragTo(id("a") + "\n" + id("s1"), upperHalf(row(id("l1"))), true));
    EXPECT_EQ(shape(), "b@Cisco s1@Linux a@Linux l1@Linux l2@Linux");

    // A group on a command row is refused and leaves no mark, but the list still follows the drag:
    // further on, a group row takes it.
    QMimeData group;
    group.setText("g:Cisco");
    QDragEnterEvent enter(lowerHalf(row(id("l2"))), Qt::MoveAction, &group, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    EXPECT_EQ(marks.target(), std::nullopt);
    QDragMoveEvent onward(tree()->visualRect(row("g:Linux")).center(), Qt::MoveAction, &group, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(tree()->viewport(), &onward);
    EXPECT_TRUE(onward.isAccepted());
    EXPECT_EQ(tree()->containerTarget(), "g:Linux");
    EXPECT_FALSE(dragTo("g:Cisco", lowerHalf(row(id("l2"))), true));
    EXPECT_EQ(library.allCommandGroups(), QStringList({"Cisco", "Empty", "Linux"}));

    // A group row takes commands and groups, and opens.
    EXPECT_TRUE(dragTo("g:Linux", tree()->visualRect(row("g:Empty")).center(), false));
    EXPECT_EQ(tree()->containerTarget(), "g:Empty");
    EXPECT_TRUE(dragTo(id("l2") + "\ng:Linux", tree()->visualRect(row("g:Empty")).center(), true));
    EXPECT_TRUE(tree()->containerTarget().isEmpty());
    EXPECT_EQ(library.allCommandGroups(), QStringList({"Cisco", "Empty", "Empty/Linux"}));
    EXPECT_EQ(named("l2").group, "Empty");
    EXPECT_TRUE(panel->state().expandedGroups().contains("Empty"));

    // The space below the rows takes groups back to the top level.
    const QPoint below(20, tree()->viewport()->height() - 4);
    ASSERT_FALSE(tree()->indexAt(below).isValid());
    EXPECT_TRUE(dragTo("g:Empty/Linux", below, true));
    EXPECT_EQ(library.allCommandGroups(), QStringList({"Cisco", "Empty", "Linux"}));

    // The search results take nothing.
    panel->searchField()->setText("ip");
    EXPECT_FALSE(dragTo(id("a"), tree()->visualRect(row(id("l1"))).center(), true));
    EXPECT_EQ(named("a").group, "Linux");
}

// What the panel drags is what a button bar takes: the selected commands become its buttons, in
// library order, in front of the chip they land on; groups are left out.
TEST_F(CommandDragDropTest, ABarTakesTheDraggedCommands)
{
    ButtonBars& bars = model.buttonBars();
    bars.setBars({});
    const QUuid barID = bars.addBar("Bar", true);
    bars.addCommandToBar(named("b"), barID);
    BarModels models {bars, library, model.sessionLibrary(), model.tabsAndWindows(), model.sheetRequests()};
    CommandBarRow barRow(models, bars.bars().first(), AppChrome::forPart("buttonbar", app.defaults));
    barRow.resize(600, 30);
    barRow.show();
    ASSERT_EQ(barRow.chips().size(), 1);

    panel->state().setSelection({id("l2"), id("a"), "g:Linux"});
    std::unique_ptr<QMimeData> mime(tree()->dragData(row(id("l2"))));
    ASSERT_NE(mime, nullptr);
    BarChip* chip = barRow.chips().first();
    const QPoint at = chip->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QStringList linked;
    for (const BarButton& button : bars.bars().first().buttons)
        for (const CommandItem& c : library.commands())
            if (button.commandID == c.id)
                linked << c.name;
    EXPECT_EQ(linked, QStringList({"a", "l2", "b"}));
}

// The panel with its file dialogs answered by the test.
class CommandFilesTest : public CommandPanelFixture
{
protected:
    QString answer;
    int asked = 0;

    void SetUp() override
    {
        CommandPanelFixture::SetUp();
        CommandFileChoosers choosers;
        choosers.importFile = [this](QWidget*) {
            ++asked;
            return answer;
        };
        choosers.exportFile = choosers.importFile;
        panel->setFileChoosers(choosers);
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = app.dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // Imports `path` from the More menu and waits for the message; what it says, then dismissed.
    QString importFrom(const QString& path)
    {
        answer = path;
        choose("importCommands");
        if (!QTest::qWaitFor([this] { return panel->importMessageBox() != nullptr; }, 5000))
            return QStringLiteral("(no message)");
        return dismiss();
    }
    QString exportTo(const QString& path)
    {
        answer = path;
        choose("exportCommands");
        return panel->importMessageBox() ? dismiss() : QString();
    }
    void choose(const QString& name)
    {
        for (const MenuRow& row : panel->actions().moreMenuRows())
            if (row.name == name && row.enabled && row.action)
                row.action();
    }
    QString dismiss()
    {
        QMessageBox* box = panel->importMessageBox();
        const QString text
            = box->windowTitle() == box->text() ? box->text() : QStringLiteral("(title differs)");
        box->findChild<QPushButton*>("okButton")->click();
        QCoreApplication::processEvents();
        return panel->state().importMessage() ? QStringLiteral("(still set)") : text;
    }
};

TEST_F(CommandFilesTest, ImportsAndReportsEachOutcome)
{
    const QList<CommandItem> before = library.commands();
    // One usable row of a file named in capitals: read as CSV.
    EXPECT_EQ(importFrom(write("ONE.CSV", "name,group,text\nclock,Lab,show clock\n,,\n")),
              "Imported 1 command.");
    QByteArray twelve = "name,group,text\n";
    for (int i = 0; i < 12; ++i)
        twelve += "c" + QByteArray::number(i) + ",Lab/Many,show " + QByteArray::number(i) + "\n";
    EXPECT_EQ(importFrom(write("twelve.csv", twelve)), "Imported 12 commands.");
    EXPECT_EQ(library.commandCount("Lab"), 13);

    // Bad JSON: a failure, and the library as it was.
    const QList<CommandItem> imported = library.commands();
    const QString bad = importFrom(write("bad.json", "{\"commands\": [1, "));
    EXPECT_TRUE(bad.startsWith("Import failed: ")) << bad.toStdString();
    EXPECT_GT(bad.size(), QString("Import failed: ").size());
    EXPECT_EQ(library.commands(), imported);

    // Cancelling either dialog shows nothing.
    answer.clear();
    choose("importCommands");
    choose("exportCommands");
    EXPECT_EQ(asked, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->importMessageBox(), nullptr);
    EXPECT_EQ(library.commands().size(), before.size() + 13);
}

TEST_F(CommandFilesTest, ExportsTheWholeLibraryAndReadsItBack)
{
    // A success shows nothing; the file is valid JSON holding every group and command.
    const QString path = app.dir.filePath("Vornhelm Commands.json");
    EXPECT_EQ(exportTo(path), "");
    if (!QStandardPaths::findExecutable("jq").isEmpty()) {
        QProcess jq;
        jq.start("jq", {"-e", ".", path});
        ASSERT_TRUE(jq.waitForFinished(10000));
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const QString& group : library.allCommandGroups())
        EXPECT_TRUE(text.contains(("\"" + group + "\"").toUtf8())) << group.toStdString();
    for (const CommandItem& c : library.commands())
        EXPECT_TRUE(text.contains(c.id.toString(QUuid::WithoutBraces).toUtf8())
                    || text.contains(c.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()))
            << c.name.toStdString();

    // Read back into the same library: nothing new.
    EXPECT_EQ(importFrom(path), "Imported 0 commands.");

    // A file that cannot be written.
    const QString failed = exportTo(app.dir.filePath("missing/folder/out.json"));
    EXPECT_TRUE(failed.startsWith("Export failed: ")) << failed.toStdString();
    EXPECT_TRUE(failed.contains("out.json")) << failed.toStdString();
}

} // namespace
