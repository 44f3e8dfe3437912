/*
 * Checks the file browser's sheets, alerts and transfer queue without a server: tests hand
 * questions, errors and transfers straight to a FileBrowserModel and read what the view shows.
 * Answers travel back through the model to the callback given with the question. Prompts and
 * alerts come up from the event loop, so tests wait for them, while the fixture's view times its
 * queue with a ManualWaitScheduler that tests advance by hand. One test runs a whole TerminalArea
 * with two tabs to show that a question belongs to the model and not to the view.
 */
#include "CheckedModel.h"
#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include "core/files/browser/FileBrowserModel.h"
#include "core/platform/Defaults.h"
#include "gui/files/AuthPromptSheet.h"
#include "gui/files/FileBrowserView.h"
#include "gui/files/PermissionsSheet.h"
#include "gui/files/TransferQueue.h"
#include "gui/tabs/TerminalArea.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Kind = FileBrowserModel::AuthPrompt::Kind;

namespace {

// The view made by view() is a child of window and is also owned by the returned pointer, so it
// has to be destroyed before the fixture. Declaring it after the fixture in the test does that.
struct ViewFixture
{
    // Declared first because defaults builds its file path from it, and so destroyed after the
    // members that use the directory.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    FileBrowserModel model {session(), {}};
    // The transfer rows' frames.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    QWidget window;

    // Static, so the model's initializer can call it during construction and the tab switching
    // test can use it without a fixture.
    static Session session()
    {
        Session s;
        s.proto = ConnProtocol::sftp;
        s.host = QStringLiteral("files.example.net");
        return s;
    }
    ViewFixture()
    {
        window.resize(900, 600);
        window.show();
    }
    std::unique_ptr<FileBrowserView> view()
    {
        auto made = std::make_unique<FileBrowserView>(model, defaults, &window, clock);
        made->show();
        // Runs what the view queued while it was being built, so a test starts from a settled
        // view.
        QCoreApplication::processEvents();
        return made;
    }
};

// Puts a download directly into the wanted state and byte count instead of running it, so a row in
// any state can be shown at once.
std::shared_ptr<Transfer> transfer(Transfer::State state, quint64 size = 1000, quint64 done = 0)
{
    auto t = std::make_shared<Transfer>(Transfer::Direction::download, QStringLiteral("f.bin"),
                                        QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/in/f.bin")),
                                        QStringLiteral("/srv/f.bin"), size, true);
    t->setTransferred(done);
    t->setState(state);
    return t;
}

// Sends a press, one move and a release straight to the handle. A negative dy drags upwards and
// makes the queue taller.
void dragHandle(QWidget* handle, int dy)
{
    const QPoint start(handle->width() / 2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    const QPoint end = start + QPoint(0, dy);
    // A move event has no button of its own; the held one is given in the buttons argument, as Qt
    // does for a real drag.
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

} // namespace

TEST(PermissionsSheet, GridOctalAndApply)
{
    std::optional<quint32> sent;
    RemoteEntry file;
    file.name = QStringLiteral("notes.txt");
    // The bits above 0777 hold the file type. They stay out of the octal field and out of the mode
    // sent: 0100644 shows as 644 and is applied as 0664 after one click.
    file.permissions = 0100644;
    {
        PermissionsSheet sheet(file, [&](quint32 mode) { sent = mode; });
        EXPECT_EQ(sheet.octalField()->text(), QStringLiteral("644"));
        int on = 0;
        // Rows are owner, group and other; columns are read, write and execute. 644 is read and
        // write for the owner and read for the other two, which makes four boxes.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                on += sheet.box(row, column)->isChecked();
        EXPECT_EQ(on, 4);
        EXPECT_TRUE(sheet.box(0, 0)->isChecked() && sheet.box(0, 1)->isChecked()
                    && sheet.box(1, 0)->isChecked() && sheet.box(2, 0)->isChecked());
        EXPECT_EQ(sheet.modeText()->text(), QStringLiteral("-rw-r--r--"));
        // The group's write box adds 020, so 0644 becomes 0664, and the octal field and mode text
        // both follow.
        sheet.box(1, 1)->click();
        EXPECT_EQ(sheet.octalField()->text(), QStringLiteral("664"));
        EXPECT_EQ(sheet.modeText()->text(), QStringLiteral("-rw-rw-r--"));
        sheet.findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
        EXPECT_EQ(sent, 0664u);
    }

    RemoteEntry folder;
    folder.name = QStringLiteral("bin");
    // The directory type bit is what gives the mode text its leading d.
    folder.permissions = 040755;
    PermissionsSheet folderSheet(folder, {});
    EXPECT_EQ(folderSheet.octalField()->text(), QStringLiteral("755"));
    EXPECT_TRUE(folderSheet.modeText()->text().startsWith(QLatin1Char('d')));

    // Typed digits: only a whole octal number up to 777 counts; the set-ID bits stay.
    struct Case
    {
        const char* typed;
        quint32 mode;
    };
    // The file starts as 04755, with the set-user-ID bit 04000 that the field doesn't show. "700"
    // gives 04000 + 0700. "8" is no octal digit, "1000" is above 777 and "+" has no digits, so
    // these leave 04755. "0644" and "+644" both read as 644.
    const Case cases[]
        = {{"700", 04700}, {"8", 04755}, {"1000", 04755}, {"+", 04755}, {"0644", 04644}, {"+644", 04644}};
    for (const Case& c : cases) {
        RemoteEntry setuid;
        setuid.name = QStringLiteral("su");
        setuid.permissions = 0104755;
        // Clears the last row's result, so a button that sends nothing can't pass on an old value.
        sent.reset();
        PermissionsSheet sheet(setuid, [&](quint32 mode) { sent = mode; });
        // The whole text at once, as pasted.
        sheet.octalField()->selectAll();
        // insert() replaces the selection in one edit. Typed key by key, "1000" would pass through
        // 100, a valid mode, and the result would no longer be 04755.
        sheet.octalField()->insert(QString::fromLatin1(c.typed));
        EXPECT_EQ(sheet.mode(), c.mode) << c.typed;
        sheet.findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
        EXPECT_EQ(sent, c.mode) << c.typed;
    }
    sent.reset();
    PermissionsSheet cancelled(file, [&](quint32 mode) { sent = mode; });
    // Closing without Apply must not call the callback, so sent stays empty.
    cancelled.reject();
    EXPECT_FALSE(sent);
}

TEST(FileBrowserView, PromptSheetAnswers)
{
    ViewFixture fixture;
    auto view = fixture.view();
    struct Case
    {
        Kind kind;
        int key;
        // An empty optional means no typing here, and a cancelled question in the field below. An
        // empty string is a real answer: Return on an empty secret field sends it.
        std::optional<QString> typed;
        std::optional<QString> answer;
    };
    // Return accepts and Escape refuses. For a yes/no question the refusal is the answer "no"; for
    // a secret it is no answer at all, and the text already typed is dropped.
    const Case cases[] = {
        {Kind::yesNo, Qt::Key_Return, std::nullopt, QStringLiteral("yes")},
        {Kind::yesNo, Qt::Key_Escape, std::nullopt, QStringLiteral("no")},
        {Kind::secret, Qt::Key_Return, QString(), QString()},
        {Kind::secret, Qt::Key_Return, QStringLiteral("pw"), QStringLiteral("pw")},
        {Kind::secret, Qt::Key_Escape, QStringLiteral("pw"), std::nullopt},
        {Kind::text, Qt::Key_Return, QStringLiteral("123456"), QStringLiteral("123456")},
    };
    for (const Case& c : cases) {
        // The starting text differs from every expected answer, so a callback that never ran can't
        // be taken for a cancel.
        std::optional<QString> answer = QStringLiteral("unanswered");
        int answers = 0;
        fixture.model.ask(QStringLiteral("Question <b>bold</b>?"), c.kind, [&](std::optional<QString> a) {
            answer = a;
            ++answers;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->promptSheet() && view->promptSheet()->isVisible(); }));
        AuthPromptSheet* sheet = view->promptSheet();
        // The question contains markup on purpose; as plain text the tags are shown literally.
        EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("promptText"))->textFormat(), Qt::PlainText);
        if (c.typed)
            QTest::keyClicks(sheet->field(), *c.typed);
        QTest::keyClick(sheet, Qt::Key(c.key));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }));
        EXPECT_EQ(answer, c.answer);
        // The model must let go of the question once it is answered, or the sheet would have
        // reason to come back.
        EXPECT_FALSE(fixture.model.prompt());
    }

    // A newer question replaces the sheet; its field starts empty.
    fixture.model.ask(QStringLiteral("First"), Kind::secret, [](std::optional<QString>) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->promptSheet() != nullptr; }));
    QTest::keyClicks(view->promptSheet()->field(), QStringLiteral("abc"));
    fixture.model.ask(QStringLiteral("Second"), Kind::secret, [](std::optional<QString>) {});
    // Waiting for any sheet isn't enough, since the one for "First" may still be there. The wait
    // looks at the text it shows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view->promptSheet() && view->promptSheet()->prompt().text == QLatin1String("Second");
    }));
    EXPECT_TRUE(view->promptSheet()->field()->text().isEmpty());

    // A question still open shows again in a new view of the tab (after a tab switch).
    view.reset();
    QCoreApplication::processEvents();
    ASSERT_TRUE(fixture.model.prompt());
    auto again = fixture.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->promptSheet() != nullptr; }));
    EXPECT_EQ(again->promptSheet()->prompt().text, QStringLiteral("Second"));
    // Resolving the question in the model also closes the sheet, without any input in the view.
    fixture.model.resolvePrompt(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->promptSheet() == nullptr; }));
}

TEST(FileBrowserView, ReplaceQuestionAndErrors)
{
    // Up to five names are listed in full. With more, the first five are followed by the number
    // left over: six names give "and 1 more", eight give "and 3 more".
    EXPECT_EQ(FileBrowserView::conflictMessage({"a", "b", "c", "d", "e"}, "/srv"),
              QStringLiteral("a, b, c, d, e already exist in /srv."));
    EXPECT_EQ(FileBrowserView::conflictMessage({"a", "b", "c", "d", "e", "f"}, "/srv"),
              QStringLiteral("a, b, c, d, e and 1 more already exist in /srv."));
    EXPECT_EQ(FileBrowserView::conflictMessage({"a", "b", "c", "d", "e", "f", "g", "h"}, "/srv"),
              QStringLiteral("a, b, c, d, e and 3 more already exist in /srv."));

    ViewFixture fixture;
    auto view = fixture.view();
    QList<FileBrowserModel::ConflictChoice> answers;
    fixture.model.askConflict({"a.txt"}, "/srv",
                              [&](FileBrowserModel::ConflictChoice choice) { answers << choice; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->conflictAlert() && view->conflictAlert()->isVisible(); }));
    QTest::keyClick(view->conflictAlert(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }));
    // Gives a second answer the chance to arrive, so the comparison with a one-entry list also
    // proves that Escape answered just once.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, QList {FileBrowserModel::ConflictChoice::cancel});

    fixture.model.askConflict({"a.txt"}, "/srv",
                              [&](FileBrowserModel::ConflictChoice choice) { answers << choice; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->conflictAlert() && view->conflictAlert()->isVisible(); }));
    // The button is found by its label. If no button has it, nothing is clicked and the wait below
    // fails.
    for (QAbstractButton* button : view->conflictAlert()->buttons())
        if (button->text() == QLatin1String("Skip Existing"))
            button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.last(), FileBrowserModel::ConflictChoice::skip);

    fixture.model.setErrorMessage(QStringLiteral("<b>x</b>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->errorAlert() && view->errorAlert()->isVisible(); }));
    EXPECT_EQ(view->errorAlert()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(view->errorAlert()->textFormat(), Qt::PlainText);
    // Closing the alert has to clear the error in the model as well, not just hide the box.
    view->errorAlert()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.model.errorMessage(); }));
}

TEST(TransferQueue, HeaderRowsAndHeight)
{
    ViewFixture fixture;
    auto view = fixture.view();
    TransferQueue* queue = view->queue();
    // Attached before the first row goes in, so the inserts, changes and removals below all happen
    // under it. Its messages are read after the rows are cleared.
    CheckedModel checked(queue->rows());
    EXPECT_EQ(queue->countLabel()->text(), QStringLiteral("Drag files between the panes to copy them"));
    EXPECT_FALSE(queue->cancelAllButton()->isEnabled());
    EXPECT_FALSE(queue->clearFinishedButton()->isEnabled());

    fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::queued)));
    fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::running)));
    EXPECT_EQ(queue->countLabel()->text(), QStringLiteral("2 in progress"));
    EXPECT_TRUE(queue->cancelAllButton()->isEnabled());
    EXPECT_FALSE(queue->clearFinishedButton()->isEnabled());
    fixture.model.transfers().at(0)->setState(Transfer::State::of(Transfer::State::Kind::done));
    // A failed transfer counts as finished: the header says "All done" and Clear Finished removes
    // it along with the successful one.
    fixture.model.transfers().at(1)->setState(Transfer::State::failed(QStringLiteral("Permission denied")));
    EXPECT_EQ(queue->countLabel()->text(), QStringLiteral("All done"));
    EXPECT_FALSE(queue->cancelAllButton()->isEnabled());
    EXPECT_TRUE(queue->clearFinishedButton()->isEnabled());
    EXPECT_EQ(queue->rows()->rowCount(), 2);
    queue->clearFinishedButton()->click();
    EXPECT_EQ(queue->rows()->rowCount(), 0);
    EXPECT_TRUE(CheckedModel::messages().isEmpty()) << CheckedModel::messages().join(u'\n').toStdString();

    // Heights: 170 at first, kept within 60…500, one value for every view, and stored.
    EXPECT_EQ(queue->list()->height(), 170);
    // 170 + 1000 is cut to 500, and the drag back down, 500 - 1000, is raised to 60.
    dragHandle(queue->handle(), -1000);
    EXPECT_EQ(TransferQueue::storedHeight(fixture.defaults), 500);
    dragHandle(queue->handle(), 1000);
    EXPECT_EQ(TransferQueue::storedHeight(fixture.defaults), 60);
    // Changes the setting without touching the handle. The next drag must start from it: 200 + 40
    // = 240, where a height remembered from the last drag would give 100.
    fixture.defaults.set(QStringLiteral("transferQueueHeight"), 200.0);
    dragHandle(queue->handle(), -40);
    EXPECT_EQ(TransferQueue::storedHeight(fixture.defaults), 240);
    EXPECT_EQ(queue->list()->height(), 240);
    // Declared after the fixture and owned by the stack, so it leaves its parent window before the
    // window is destroyed.
    FileBrowserView second(fixture.model, fixture.defaults, &fixture.window);
    EXPECT_EQ(second.queue()->list()->height(), 240);
    // One value for every view, followed live: a drag in one moves the other.
    dragHandle(second.queue()->handle(), 30);
    EXPECT_EQ(second.queue()->list()->height(), 210);
    EXPECT_EQ(queue->list()->height(), 210);
    // A second Defaults on the same file shows that the height was written to disk and not just
    // held in memory.
    Defaults reopened(fixture.dir.filePath(QStringLiteral("settings.json")));
    EXPECT_EQ(TransferQueue::storedHeight(reopened), 210);
}

// A queue of quick files changes the count once per file: the header shows the first change of a
// frame at once and the others when the frame ends; an empty queue shows at once.
TEST(TransferQueue, TheCountFollowsOnceAFrame)
{
    ViewFixture fixture;
    auto view = fixture.view();
    QLabel* count = view->queue()->countLabel();
    for (int i = 0; i < 3; ++i)
        fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::running)));
    EXPECT_EQ(count->text(), QStringLiteral("3 in progress"));
    // Marks the transfer as done in the model, which is the change the header has to pick up by
    // itself.
    const auto finish = [&](int row) {
        fixture.model.transfers().at(row)->setState(Transfer::State::of(Transfer::State::Kind::done));
    };
    finish(0);
    EXPECT_EQ(count->text(), QStringLiteral("2 in progress"));
    // This is the second change in the same frame, so the label still says 2 although only one
    // transfer is running.
    finish(1);
    EXPECT_EQ(count->text(), QStringLiteral("2 in progress"));
    // The end of the frame brings the held-back count up to date.
    fixture.clock->advance(TransferListModel::frameMs);
    EXPECT_EQ(count->text(), QStringLiteral("1 in progress"));
    // With nothing left in progress the label changes without waiting, so the clock isn't advanced
    // here.
    finish(2);
    EXPECT_EQ(count->text(), QStringLiteral("All done"));
}

TEST(TransferQueue, RetryReplacesTheRowInPlace)
{
    ViewFixture fixture;
    auto view = fixture.view();
    TransferListModel* rows = view->queue()->rows();
    CheckedModel checked(rows);
    // Three rows with the failed one in the middle: a retry that removed it and appended a new one
    // would put it at row 2 instead of 1.
    for (int i = 0; i < 3; ++i)
        fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::done)));
    // Holding the old transfer keeps it alive after the model drops it. Its fields can still be
    // compared, and the new object can't be given the same address, which the pointer comparison
    // relies on.
    const std::shared_ptr<Transfer> failed = fixture.model.transfers().at(1);
    failed->setState(Transfer::State::failed(QStringLiteral("Connection lost")));
    fixture.model.retryTransfer(failed);
    ASSERT_EQ(rows->rowCount(), 3);
    Transfer* again = rows->transferAt(1);
    EXPECT_NE(again, failed.get());
    EXPECT_EQ(again, fixture.model.transfers().at(1).get());
    EXPECT_EQ(again->remotePath, failed->remotePath);
    EXPECT_TRUE(again->overwrite);
    // Not connected: it waits in its old place; its progress repaints only its own row, once a
    // frame however often it changes.
    EXPECT_EQ(again->state().kind, Transfer::State::Kind::queued);
    // Created after the retry, so the signals of the replacement itself aren't counted.
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    for (quint64 bytes = 100; bytes <= 1000; bytes += 100)
        again->setTransferred(bytes);
    // The ten byte changes happen without the clock moving. At most two signals may result, one at
    // once and one for the rest when a frame ends; three frames leave room for that.
    fixture.clock->advance(3 * TransferListModel::frameMs);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LE(changed.size(), 2);
    for (const QList<QVariant>& change : changed) {
        // The signal's first two arguments are the top left and bottom right index. Both must be
        // row 1, or neighbouring rows would be repainted too.
        EXPECT_EQ(change.at(0).toModelIndex().row(), 1);
        EXPECT_EQ(change.at(1).toModelIndex().row(), 1);
    }
    EXPECT_TRUE(CheckedModel::messages().isEmpty()) << CheckedModel::messages().join(u'\n').toStdString();
}

TEST(TransferQueue, RowTexts)
{
    using K = Transfer::State::Kind;
    // Sizes use decimal units, so 1000 bytes is 1.0 kB.
    EXPECT_EQ(transfertext::status(*transfer(Transfer::State::of(K::queued), 1000)),
              QStringLiteral("Waiting \u00B7 1.0 kB"));
    EXPECT_EQ(transfertext::status(*transfer(Transfer::State::of(K::done), 1000)),
              QStringLiteral("Done \u00B7 1.0 kB"));
    EXPECT_EQ(transfertext::status(*transfer(Transfer::State::of(K::skipped))),
              QStringLiteral("Skipped (already exists)"));
    EXPECT_EQ(transfertext::status(*transfer(Transfer::State::of(K::cancelled))),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(transfertext::status(*transfer(Transfer::State::failed(QStringLiteral("No space")))),
              QStringLiteral("Failed: No space"));
    // Only the part known in advance is compared; more text follows the dot.
    EXPECT_TRUE(transfertext::status(*transfer(Transfer::State::of(K::running), 2000, 1000))
                    .startsWith(QStringLiteral("1.0 kB of 2.0 kB \u00B7 ")));
    EXPECT_EQ(transfertext::destination(*transfer(Transfer::State::of(K::queued))),
              QStringLiteral("~/in/f.bin"));
    // The tooltip gives the local path in full, while the row's destination shortens the home
    // directory to ~.
    EXPECT_EQ(transfertext::tooltip(*transfer(Transfer::State::of(K::queued))),
              QStringLiteral("Download\nFrom: /srv/f.bin\nTo: ") + QDir::homePath()
                  + QStringLiteral("/in/f.bin"));

    // An empty file's bar is empty until done.
    auto empty = transfer(Transfer::State::of(K::running), 0);
    // With a size of 0 there is nothing to divide by, so the state decides: 0.0 while running and
    // 1.0 once done.
    EXPECT_EQ(empty->fraction(), 0.0);
    empty->setState(Transfer::State::of(K::done));
    EXPECT_EQ(empty->fraction(), 1.0);
}

// Switching tabs replaces the view, so the question has to outlive it in the tab's own model.
// Going away must neither answer nor cancel it, and coming back must show it again.
TEST(FileBrowserView, AQuestionIsStillOpenAfterSwitchingTabsAwayAndBack)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    std::unique_ptr<AppModel> app = startQuietAppModel(defaults, dir);
    TabsAndWindows& tabs = app->tabsAndWindows();
    TabServices tabServices = quietTabServices(defaults);
    // Each tab gets its own file browser model from this maker; the matching view maker is given
    // to the TerminalArea below.
    tabServices.makeFileBrowser = FileBrowserModel::maker({});
    QList<std::shared_ptr<TerminalSession>> opened;
    for (const char* host : {"a.example.net", "b.example.net"}) {
        Session session = ViewFixture::session();
        session.host = QString::fromLatin1(host);
        opened << TerminalSession::create(session, tabServices);
    }
    tabs.setTabs(opened);
    // Changes the selection for the tab's window in a copy and sets it as a whole, which leaves
    // other windows' entries alone.
    auto select = [&](const std::shared_ptr<TerminalSession>& tab) {
        auto selection = tabs.selectedTabIDs();
        selection.insert(tab->windowID(), tab->id());
        tabs.setSelectedTabIDs(selection);
        QCoreApplication::processEvents();
        // processEvents() doesn't deliver deferred deletes posted at this level, so they are sent
        // explicitly. A view that is only scheduled for deletion is then really gone before the
        // checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    TerminalAreaServices services;
    services.fileBrowser = FileBrowserView::maker(defaults);
    TerminalArea area(defaults, app->sessionLibrary(), tabs, app->sheetRequests(), mainWindowID, services);
    area.resize(1000, 700);
    area.show();
    // Asks the area each time, because a switch replaces the view and a stored pointer could
    // dangle. The cast gives null when the content is something else.
    auto shownView = [&] { return qobject_cast<FileBrowserView*>(area.contentView()); };

    select(opened[0]);
    ASSERT_EQ(area.content(), TerminalArea::Content::fileBrowser);
    ASSERT_TRUE(shownView());
    // The tab owns this model and opened keeps the tab alive, so the reference stays valid while
    // the view is away.
    auto& first = static_cast<FileBrowserModel&>(*opened[0]->fileBrowser());
    std::optional<QString> answer;
    first.ask(QStringLiteral("Password for me@a.example.net:"), Kind::secret,
              [&](std::optional<QString> given) { answer = given; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownView()->promptSheet() != nullptr; }));

    // Away: the other tab's view asks nothing, and the question waits in its model.
    select(opened[1]);
    ASSERT_TRUE(shownView());
    // The view shown must work on the second tab's model; only then does the missing sheet below
    // mean anything.
    EXPECT_EQ(&shownView()->model(), opened[1]->fileBrowser());
    // The view shows its model's question from a queued call.
    QApplication::processEvents();
    EXPECT_EQ(shownView()->promptSheet(), nullptr);
    EXPECT_TRUE(first.prompt());
    // An empty answer here shows that the callback hasn't passed on any text while the question
    // was off screen.
    EXPECT_FALSE(answer);

    // Back: the same question is on screen again and answers as before.
    select(opened[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownView()->promptSheet() != nullptr; }));
    EXPECT_EQ(shownView()->promptSheet()->prompt().text, QStringLiteral("Password for me@a.example.net:"));
    QTest::keyClicks(shownView()->promptSheet()->field(), QStringLiteral("pw"));
    QTest::keyClick(shownView()->promptSheet(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, QStringLiteral("pw"));
}

TEST(TransferQueue, ALongListTakesAppendedRowsIntoItsLayoutAfterARest)
{
    // Laying out a long list costs a step per row: rows appended to it right after a layout wait,
    // a millisecond per 50 rows, and are laid out together.
    ViewFixture fixture;
    auto view = fixture.view();
    QListView* list = view->queue()->list();
    TransferListModel* rows = view->queue()->rows();
    // QListView returns an empty rectangle for a row it hasn't laid out, which makes this a test
    // of the layout and not of the model.
    const auto laidOut = [&](int row) { return !list->visualRect(rows->index(row)).isEmpty(); };
    QList<std::shared_ptr<Transfer>> many;
    for (int i = 0; i < 2000; ++i)
        many.append(transfer(Transfer::State::of(Transfer::State::Kind::done)));
    // Given as one list, the 2000 rows are laid out at once; only the rows appended afterwards
    // have to wait.
    fixture.model.setTransfers(many);
    EXPECT_TRUE(laidOut(1999));
    for (int i = 0; i < 2; ++i)
        fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::queued)));
    // Running the event loop must not be enough to lay out the new rows. The model already has
    // 2002 rows while the view still lacks the last two.
    QApplication::processEvents();
    EXPECT_EQ(rows->rowCount(), 2002);
    EXPECT_FALSE(laidOut(2000));
    // 2000 rows at 50 per millisecond make a wait of 40 ms, after which both waiting rows are laid
    // out together.
    fixture.clock->advance(2000 / 50);
    EXPECT_TRUE(laidOut(2000));
    EXPECT_TRUE(laidOut(2001));

    // Rows removed while others wait: the layout hears of the waiting ones first.
    fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::queued)));
    EXPECT_FALSE(laidOut(2002));
    // Removes the 2000 finished rows, so the three queued ones become rows 0 to 2. Row 2 was still
    // waiting, and it must be laid out without the clock being advanced.
    fixture.model.clearFinished();
    ASSERT_EQ(rows->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(laidOut(row)) << row;
    // Goes from row to rectangle and back to the row, so a layout shifted against the model's rows
    // would be noticed.
    EXPECT_EQ(list->indexAt(list->visualRect(rows->index(2)).center()), rows->index(2));

    // A short list lays out every insert as it comes.
    fixture.model.appendTransfer(transfer(Transfer::State::of(Transfer::State::Kind::queued)));
    EXPECT_TRUE(laidOut(3));
}

TEST(TransferQueue, AChangedRowRepaintsOnScreen)
{
    // Rows keep their height: a change repaints its own row, without the list laid out again.
    ViewFixture fixture;
    auto view = fixture.view();
    QListView* list = view->queue()->list();
    for (int i = 0; i < 3; ++i)
        fixture.model.appendTransfer(
            transfer(Transfer::State::of(Transfer::State::Kind::running), 1000, 100));
    // The grabs below read the screen, and an unexposed window has nothing there to read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    // Copies the row's rectangle from a grab of the screen. Grabbing the widget would paint it
    // anew and so hide a repaint that never happened. The rectangle is moved from viewport to
    // window coordinates because the whole window is grabbed.
    const auto onScreen = [&](int row) {
        const QRect rect = list->visualRect(view->queue()->rows()->index(row));
        const QPoint at = list->viewport()->mapTo(&fixture.window, rect.topLeft());
        return fixture.window.screen()
            ->grabWindow(fixture.window.winId())
            .toImage()
            .copy(QRect(at, rect.size()));
    };
    // The rows laid out in the shown list, and drawn on screen as they stand.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && !onScreen(2).isNull(); }));
    // repaint() draws immediately, so the two reference images show the rows as they now are.
    list->viewport()->repaint();
    const QImage first = onScreen(0);
    const QImage second = onScreen(1);
    // Moves the bar from 100 to 900 of 1000 bytes, a difference that is easy to see in the image.
    fixture.model.transfers().at(1)->setTransferred(900);
    // The repaint may be held until a frame ends, so the clock has to move before the event loop
    // can draw it.
    fixture.clock->advance(3 * TransferListModel::frameMs);
    QApplication::processEvents();
    EXPECT_NE(onScreen(1), second) << "the bar moved on screen";
    EXPECT_EQ(onScreen(0), first);
    // The grab of the whole widget draws the same as the screen shows.
    const QRect rect = list->visualRect(view->queue()->rows()->index(1));
    // QImage also compares formats, so both images are converted to RGB32, which leaves only the
    // colours to differ.
    EXPECT_EQ(list->viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32),
              onScreen(1).convertToFormat(QImage::Format_RGB32));
}
