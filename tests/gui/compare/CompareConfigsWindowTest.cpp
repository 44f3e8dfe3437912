#include "TestAppModel.h"

#include "core/platform/ScriptSource.h"
#include "core/session/TerminalSession.h"
#include "gui/compare/CompareConfigsWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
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
    // Path that the file chooser callback returns; pick() sets it just before the menu entry asks
    // for it.
    QString chosen;
    // Declared last so that it is destroyed first, while the model, settings and scripts it was
    // given still exist.
    std::unique_ptr<CompareConfigsWindow> window;

    // An empty runner is what the tests pass when they want the window's normal comparison; a
    // filled one supplies the result itself.
    explicit CompareWorld(CompareState::Runner runner = {})
    {
        window = std::make_unique<CompareConfigsWindow>(
            CompareConfigsWindow::Services {app.model->tabsAndWindows(),
                                            app.defaults,
                                            scripts,
                                            [this](QWidget*, const QString&) { return chosen; },
                                            {},
                                            std::move(runner)});
        window->resize(1100, 700);
        window->show();
    }
    // Returns the full path for pick(). The file object is destroyed on return, which closes the
    // file and flushes the text before the window reads it.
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
        // The menu is filled when it is about to show, so the signal is sent by hand; without it
        // the actions could be missing or out of date. The first entry is the file one, which
        // calls the chooser.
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
    // Closing the alert must also clear the message in the state, which the next line checks.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(w.window->state().message());
    EXPECT_EQ(w.window->sideButton(Which::before)->text(), "Choose…");

    w.pick(Which::before, w.write("before.txt", "hostname sw1\nvlan 10\n name A\n"));
    // The text has three newlines, and the empty piece after the last one counts too, which makes
    // 4.
    EXPECT_EQ(w.window->lineCountLabel(Which::before)->text(), "4 lines");
    EXPECT_EQ(w.window->placeholderLabel()->text(), "Now pick the After.");
    // Against the first file this changes " name A" to " name B" and adds "vlan 30", which gives
    // the one changed and one added below.
    w.pick(Which::after, w.write("after.txt", "hostname sw1\nvlan 10\n name B\nvlan 30\n"));
    EXPECT_TRUE(w.window->compareButton()->isEnabled());
    EXPECT_EQ(w.window->compareButton()->toolTip(), "Compare Before and After");
    // Having both sides enables the button but doesn't start a comparison; that takes the click.
    EXPECT_FALSE(w.window->showsResult());
    w.window->compareButton()->click();
    ASSERT_TRUE(w.window->showsResult());
    EXPECT_TRUE(w.window->countsLabel()->text().contains("1 added"));
    EXPECT_TRUE(w.window->countsLabel()->text().contains("1 changed"));
    EXPECT_GT(w.window->rowsView()->model()->rowCount(), 0);

    // Only changes and Next Change keep the result; a new file asks for Compare again.
    w.window->onlyChangesBox()->click();
    // The changed row and the added row remain; the unchanged lines are filtered out of the view's
    // model.
    EXPECT_EQ(w.window->rowsView()->model()->rowCount(), 2);
    w.window->nextChangeButton()->click();
    EXPECT_EQ(w.window->state().jump(), 1);
    // The old result belongs to the previous After, so it has to go as soon as that side is
    // replaced.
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
    // One ssh tab and one sftp tab are opened; a file-transfer tab has no terminal output to
    // search, so just the first may be offered.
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
    // The tab's entry comes last in the menu. This tab never received any output, so taking it
    // must end in the alert.
    menu->actions().last()->trigger();
    auto* alert = w.window->findChild<QMessageBox*>("compareAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(
        alert->informativeText().startsWith("No show running-config output was found in “core-sw1”."));
}

TEST(CompareConfigsWindow, ARenamedTabRenamesItsEntry)
{
    CompareWorld w;
    Session shell = w.app.make("core-sw1");
    shell.proto = ConnProtocol::ssh;
    w.app.model->tabsAndWindows().openSession(shell);
    const std::shared_ptr<TerminalSession> tab = w.app.model->tabsAndWindows().tabs().first();
    QMenu* menu = w.window->sideButton(Which::after)->menu();
    // Reads the menu as it stands, without sending aboutToShow, so a caller can tell a live rename
    // from a refill.
    const auto entries = [menu] {
        QStringList titles;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                titles << action->text();
        return titles;
    };
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(entries(), QStringList({"File or Saved Log…", "Last show running-config in “core-sw1”"}));
    // Renamed while the menu is open, and again when it opens next.
    tab->setTitle(QStringLiteral("edge-sw2"));
    // No aboutToShow comes between the rename and this check, so the open menu itself must have
    // changed its entry.
    EXPECT_EQ(entries(), QStringList({"File or Saved Log…", "Last show running-config in “edge-sw2”"}));
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(entries(), QStringList({"File or Saved Log…", "Last show running-config in “edge-sw2”"}));
    // The entry takes the tab by its new name.
    menu->actions().last()->trigger();
    auto* alert = w.window->findChild<QMessageBox*>("compareAlert");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(
        alert->informativeText().startsWith("No show running-config output was found in “edge-sw2”."));
}

TEST(CompareConfigsWindow, RowsAreTintedByKindWithTheChangedPiecesMarked)
{
    // Builds one row with a number on each side that has text. With id 3 a present side is
    // numbered 4; an absent side gets neither text nor number.
    const auto row
        = [](qint64 id, const char* type, std::optional<QString> left, std::optional<QString> right) {
              DiffRow r;
              r.id = id;
              r.type = QString::fromLatin1(type);
              r.left = left;
              r.right = right;
              r.ln = left ? std::optional<qint64>(id + 1) : std::nullopt;
              r.rn = right ? std::optional<qint64>(id + 1) : std::nullopt;
              return r;
          };
    // Ignores both texts and returns one row of each kind, in the order same, del, add, chg, so
    // that row indexes 0 to 3 below have known colours.
    CompareWorld w([&](const QString&, const QString&, bool) {
        ConfigDiffResult result;
        DiffRow chg = row(3, "chg", QString("x old"), QString("x NEWNEWNEW"));
        chg.lw = QList<DiffPiece>({{"x ", false}, {"old", true}});
        chg.rw = QList<DiffPiece>({{"x ", false}, {"NEWNEWNEW", true}});
        result.rows
            = {row(0, "same", QString("a"), QString("a")), row(1, "del", QString("gone"), std::nullopt),
               row(2, "add", std::nullopt, QString("new")), chg};
        result.added = result.removed = result.changed = 1;
        return std::optional(result);
    });
    // The contents don't matter to this runner, but both sides must be filled before the Compare
    // button can be clicked.
    w.window->state().setSide(Which::before, {"b", "x"});
    w.window->state().setSide(Which::after, {"a", "y"});
    w.window->compareButton()->click();
    QTableView* view = w.window->rowsView();
    // A single grab serves all samples, so the colours compared come from the same painting.
    const QImage image = view->viewport()->grab().toImage();
    const int half = view->viewport()->width() / 2;
    // Samples the middle of a row by default. With `top` it takes one pixel below the row's upper
    // edge, where the background is less likely to be covered by a glyph.
    const auto at = [&](int rowIndex, int x, bool top = false) {
        const int y = view->rowViewportPosition(rowIndex) + (top ? 1 : view->rowHeight(rowIndex) / 2);
        return image.pixelColor(x, y);
    };
    // The reference colour: an unchanged row, 8 pixels left of the middle. The texts are short, so
    // this spot is background; 2 * half - 8 is the matching spot at the far right.
    const QColor plain = at(0, half - 8);
    // The margins keep a neutral grey from passing as a tint: red has to lead both other channels
    // by more than 8. Orange is told by the order red, green, blue.
    const auto redder = [](const QColor& c) { return c.red() > c.green() + 8 && c.red() > c.blue() + 8; };
    const auto greener = [](const QColor& c) { return c.green() > c.red() + 8 && c.green() > c.blue() + 8; };
    const auto oranger = [](const QColor& c) { return c.red() > c.green() && c.green() > c.blue() + 4; };
    EXPECT_TRUE(redder(at(1, half - 8))) << "del: left red";
    EXPECT_TRUE(greener(at(2, 2 * half - 8))) << "add: right green";
    EXPECT_TRUE(oranger(at(3, half - 8)) && oranger(at(3, 2 * half - 8))) << "chg: orange both";
    // An absent half is faintly shaded; a present one without a tint is not.
    EXPECT_NE(at(1, 2 * half - 8).lightness(), plain.lightness()) << "del: the empty right half";
    EXPECT_NE(at(2, half - 8).lightness(), plain.lightness()) << "add: the empty left half";
    // The changed piece on the right is marked green over the orange half.
    const QFontMetrics metrics(view->font());
    // Starts at the right half, adds 59 pixels of fixed offsets, then the width of "x " and of
    // "NEW". That lands a third of the way into the nine marked characters, clear of both ends of
    // the piece.
    const int piece
        = half + 1 + 6 + 44 + 8 + metrics.horizontalAdvance("x ") + metrics.horizontalAdvance("NEW");
    const auto greenness = [](const QColor& c) { return c.green() - c.red(); };
    // Both samples are in the same half of the same row, so the difference of more than 30 comes
    // from the mark and not from the row's tint.
    EXPECT_GT(greenness(at(3, piece, true)), greenness(at(3, 2 * half - 8, true)) + 30);
}

TEST(CompareConfigsWindow, TheDemoSwitchBeforeAndAfterAVlan)
{
    CompareWorld w;
    TabsAndWindows::OpenHooks hooks = w.app.model->tabsAndWindows().openHooks();
    // Tabs opened through the model are now made with the quiet test services. The changed hooks
    // must be handed back with setOpenHooks before openSession, since `hooks` is a local copy.
    hooks.makeTab = [&w](const Session& session) {
        TabServices services = quietTabServices(w.app.defaults);
        return TerminalSession::create(session, services);
    };
    w.app.model->tabsAndWindows().setOpenHooks(hooks);
    Session demo = w.app.make("Demo switch");
    demo.proto = ConnProtocol::telnet;
    demo.host = "demo";
    w.app.model->tabsAndWindows().openSession(demo);
    auto tab = w.app.model->tabsAndWindows().tabs().value(0);
    ASSERT_TRUE(tab);
    // Types a line and waits for the next prompt that ends with `until`.
    const auto type = [&](const QString& line, const QString& until) {
        // Counted before the line is sent. The old prompt is still at the end of the output, so
        // checking the ending alone would succeed at once; one more occurrence is needed as well.
        const qsizetype prompts = tab->outputText().count(until);
        tab->sendUserInput((line + "\r").toUtf8());
        return QTest::qWaitFor(
            [&] {
                const QString text = tab->outputText().trimmed();
                return text.count(until) > prompts && text.endsWith(until);
            },
            10000);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->outputText().trimmed().endsWith("demo-sw1>"); }, 10000));
    // Turns paging off, so that the listing isn't held up at a "more" prompt and can be captured
    // whole.
    ASSERT_TRUE(type("terminal length 0", "demo-sw1>"));
    ASSERT_TRUE(type("show running-config", "demo-sw1>"));
    // Takes the tab's latest listing as one side. The demo tab is the only one open, so its entry
    // is the last in the menu.
    const auto takeTab = [&](Which which) {
        QMenu* menu = w.window->sideButton(which)->menu();
        Q_EMIT menu->aboutToShow();
        menu->actions().last()->trigger();
    };
    takeTab(Which::before);
    // The prompt text changes between configuration modes, but in all of them it ends with "#", so
    // that is all the wait looks for.
    for (const char* line : {"configure terminal", "vlan 30", "name VOICE", "end"})
        ASSERT_TRUE(type(line, "#"));
    // A second listing has to be printed before the After is taken, or both sides would come from
    // the same output. The session is still privileged, so the prompt ends in "#" instead of ">".
    ASSERT_TRUE(type("show running-config", "demo-sw1#"));
    takeTab(Which::after);
    w.window->compareButton()->click();
    ASSERT_TRUE(w.window->showsResult()) << w.window->placeholderLabel()->text().toStdString();
    const ConfigDiffResult result = *w.window->state().result();
    // "vlan 30" and "name VOICE" are the two added lines; "configure terminal" and "end" only move
    // between modes and leave nothing in the configuration.
    EXPECT_EQ(std::tuple(result.added, result.removed, result.changed), std::tuple(2, 0, 0));
    EXPECT_TRUE(w.window->countsLabel()->text().contains("2 added"));
}

} // namespace
