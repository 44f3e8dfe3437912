/*
 * Runs the browser's transfer queue against a fake server and checks the order, the end state and
 * the server requests of its copies. Transfers come in through planning (downloadEntries,
 * uploadItems) or straight through appendTransfer, which leaves an idle queue idle until a retry
 * or a planned copy starts it. The tests then let the event loop run and read the model's states
 * and the calls the fake client recorded. With holdTransfers set, a copy waits in heldTransfers
 * until the test finishes it, so the test can act while it is running. Progress is timed by a
 * clock that the tests move by hand.
 */
#include "BrowserTestSupport.h"
#include "ManualWaitScheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

using Kind = Transfer::State::Kind;
using Choice = FileBrowserModel::ConflictChoice;

namespace {

// A connected browser over a fake server, with a local folder of its own and a manual clock.
struct QueueBrowser : FakeBrowser
{
    QTemporaryDir dir;
    // Initialized from `dir`, so it has to stay below it.
    QString local = QFileInfo(dir.path()).canonicalFilePath();
    // The services get this same object, so advancing it here moves the time the queue sees.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();

    // `setUp` runs after the standard folders are in place, so a test can add to them or change
    // them. It is captured by value because the client may be prepared after this constructor's
    // argument is gone.
    explicit QueueBrowser(std::function<void(FakeRemoteClient&)> setUp = {})
    {
        prepare = [setUp](FakeRemoteClient& client) {
            // The octal modes carry the file type: 0100644 is a regular file, 040755 a folder and
            // 0120777 a symbolic link.
            client.folders[QStringLiteral("/home/me")] = {
                FakeRemoteClient::entry(QStringLiteral("/home/me/a.txt"), 0100644, 1000),
                FakeRemoteClient::entry(QStringLiteral("/home/me/b.txt"), 0100644, 2000),
                FakeRemoteClient::entry(QStringLiteral("/home/me/dir"), 040755),
            };
            client.folders[QStringLiteral("/home/me/dir")] = {
                FakeRemoteClient::entry(QStringLiteral("/home/me/dir/.hidden"), 0100644, 1),
                FakeRemoteClient::entry(QStringLiteral("/home/me/dir/link"), 0120777, 1),
            };
            if (setUp)
                setUp(client);
        };
        FileBrowserServices given = services();
        given.clock = clock;
        TabServices tabServices;
        tabServices.defaults = &Defaults::shared();
        tabServices.makeFileBrowser = FileBrowserModel::maker(given);
        Session session = sftpSession();
        // Makes the temporary folder the one this computer's side starts in, so model.localPath()
        // leads there.
        session.sftpLocalPath = local;
        tab = TerminalSession::create(session, tabServices);
        connect();
    }

    RemoteEntry remote(const QString& name) const
    {
        // Searches the current listing; a name that isn't in it gives a default entry.
        for (const RemoteEntry& entry : model().remoteEntries())
            if (entry.name == name)
                return entry;
        return {};
    }
    QStringList states() const
    {
        // In list order, as numbers in strings, so one comparison covers the whole queue and a
        // mismatch prints every state.
        QStringList result;
        for (const auto& transfer : model().transfers())
            result << QString::number(int(transfer->state().kind));
        return result;
    }
    bool idle() const { return !model().queueRunning(); }
    QStringList calls(const QString& prefix) const
    {
        // The prefix is a regular expression, anchored at the start of the call. A caller can end
        // it with $ to match one path exactly: "list /home/me$" leaves out "list /home/me/dir".
        return client().calls.filter(QRegularExpression(QLatin1Char('^') + prefix));
    }
};

} // namespace

TEST(FileBrowserQueue, ProgressIsAppliedAtMostTenTimesASecond)
{
    QueueBrowser browser([](FakeRemoteClient& client) { client.holdTransfers = true; });
    FileBrowserModel& model = browser.model();
    await([&](auto done) {
        model.downloadEntries({browser.remote(QStringLiteral("a.txt"))}, model.localPath(), done);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return browser.client().heldTransfers.contains(QStringLiteral("/home/me/a.txt")); }));
    const std::shared_ptr<Transfer> transfer = model.transfers().first();
    EXPECT_EQ(transfer->state().kind, Kind::running);
    auto& held = browser.client().heldTransfers[QStringLiteral("/home/me/a.txt")];
    // The report only posts a job to the main thread, which is this one, so the events must be
    // processed before the count can be read.
    auto report = [&](quint64 bytes) {
        held.progress(bytes);
        QCoreApplication::processEvents();
    };
    // 0.5 ms after the start the elapsed time is floored at 1 ms.
    report(10);
    // The first report is applied at once. With the 1 ms floor the speed is 10 bytes / 0.001 s =
    // 10,000 bytes per second.
    EXPECT_EQ(transfer->transferred(), 10u);
    EXPECT_DOUBLE_EQ(transfer->bytesPerSecond(), 10 / 0.001);
    browser.clock->advance(50);
    // 50 ms after the last applied report is under the 100 ms limit, so 200 is dropped and the
    // count stays at 10.
    report(200);
    EXPECT_EQ(transfer->transferred(), 10u);
    browser.clock->advance(100);
    report(300);
    EXPECT_EQ(transfer->transferred(), 300u);
    // Now 150 ms have passed, so the report counts. The speed is the average since the start: 300
    // / 0.15 s = 2000 bytes per second.
    EXPECT_DOUBLE_EQ(transfer->bytesPerSecond(), 300 / 0.15);
    browser.clock->advance(1);
    // Just 1 ms later, but 1000 is the file's full size, and a full count gets through in spite of
    // the limit.
    report(1000);
    EXPECT_EQ(transfer->transferred(), 1000u);
    EXPECT_DOUBLE_EQ(transfer->fraction(), 1.0);

    // Reports faster than the main thread runs: one job in flight, carrying the latest count.
    browser.clock->advance(500);
    // No events are processed between these three. The first posts a job, the others only replace
    // the count it will pick up, so 600 is what gets applied.
    held.progress(400);
    held.progress(500);
    held.progress(600);
    EXPECT_EQ(transfer->progressRelay->inFlight.load(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(transfer->transferred(), 600u);
    EXPECT_EQ(transfer->progressRelay->mostInFlight.load(), 1);

    // The count stands at 600 of 1000 here, so the 1000 expected below can't come from a report;
    // the done state has to raise it.
    browser.client().finishTransfer(QStringLiteral("/home/me/a.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(transfer->state().kind, Kind::done);
    // A done transfer shows at least its size.
    EXPECT_EQ(transfer->transferred(), 1000u);
}

// A worker that reports its last count and then ends: both reach the main thread in one job.
TEST(FileBrowserQueue, TheLastCountAndTheEndComeInOneJob)
{
    QueueBrowser browser([](FakeRemoteClient& client) { client.holdTransfers = true; });
    FileBrowserModel& model = browser.model();
    const QString path = QStringLiteral("/home/me/a.txt");
    await([&](auto done) {
        model.downloadEntries({browser.remote(QStringLiteral("a.txt"))}, model.localPath(), done);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.contains(path); }));
    const std::shared_ptr<Transfer> transfer = model.transfers().first();

    // Installed on the application, this filter sees the events of all objects in the main thread.
    // Queued calls arrive as MetaCall events, so `count` is the number of jobs delivered.
    // Returning false lets each one go on to its receiver.
    struct Jobs : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::MetaCall;
            return false;
        }
    } jobs;
    // -1 means not done yet. `changed` can come several times, so just the first one in the done
    // state is noted.
    int jobsWhenDone = -1;
    QObject::connect(transfer.get(), &Transfer::changed, [&] {
        if (transfer->state().kind == Kind::done && jobsWhenDone < 0)
            jobsWhenDone = jobs.count;
    });
    // Installed once the copy is already held, so the jobs that started it aren't counted.
    QCoreApplication::instance()->installEventFilter(&jobs);
    // Taken out of the map here, so the worker thread works on its own held transfer and doesn't
    // touch the client's map.
    FakeRemoteClient::HeldTransfer held = browser.client().heldTransfers.take(path);
    // join() blocks the main thread until the worker has ended, so no event is handled in between:
    // count and result are both waiting when the event loop runs again.
    std::thread([&] {
        held.progress(1000);
        held.promise->addResult(RemoteResult<void>());
        held.promise->finish();
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfer->state().kind == Kind::done; }));
    QCoreApplication::instance()->removeEventFilter(&jobs);
    // The first job must bring the end with it. A job for the count and another for the end would
    // make this 2.
    EXPECT_EQ(jobsWhenDone, 1);
    EXPECT_EQ(transfer->transferred(), 1000u);
}

// A size of 0 must not lead to 0 / 0: the fraction stays 0 while the transfer is unfinished and
// becomes 1 when it is done.
TEST(FileBrowserQueue, EmptyFilesAndFractions)
{
    Transfer empty(Transfer::Direction::download, QStringLiteral("e"),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/e")), QStringLiteral("/e"), 0, true);
    EXPECT_EQ(empty.fraction(), 0.0);
    const QDateTime t = QDateTime::currentDateTimeUtc();
    empty.setStartedAt(t);
    empty.applyProgress(0, t);
    // Only 1 ms after the last report, yet applied: 0 of 0 bytes is already the full count, which
    // the limit of one update per 100 ms lets through.
    empty.applyProgress(0, t.addMSecs(1));
    EXPECT_EQ(empty.lastUIUpdate(), t.addMSecs(1));
    empty.setState(Transfer::State::of(Kind::done));
    EXPECT_EQ(empty.fraction(), 1.0);
}

// Five transfers run one after another, one for each way to end: done, failed, skipped by the
// local file, skipped by the server's file, and an upload that replaces. A failure or a skip must
// not stop those behind it.
TEST(FileBrowserQueue, EndStates)
{
    QueueBrowser browser([](FakeRemoteClient& client) {
        client.failingPaths << QStringLiteral("/home/me/b.txt");
        // Puts up.txt on the server as well, so the upload that may not replace finds it there.
        client.folders[QStringLiteral("/home/me")].append(
            FakeRemoteClient::entry(QStringLiteral("/home/me/up.txt")));
    });
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/up.txt"));
    model.reloadLocal();
    const QUrl folder = model.localPath();
    auto transfer = [&](Transfer::Direction direction, const QString& name, bool overwrite) {
        const QString remote = QStringLiteral("/home/me/") + name;
        // Appended without planning, so no conflict question comes up and `overwrite` alone
        // decides what happens to an existing file.
        model.appendTransfer(std::make_shared<Transfer>(
            direction, name, QUrl::fromLocalFile(browser.local + QLatin1Char('/') + name), remote, 10,
            overwrite));
    };
    transfer(Transfer::Direction::download, QStringLiteral("a.txt"), true);
    transfer(Transfer::Direction::download, QStringLiteral("b.txt"), true);
    // The local file exists: skipped without asking the server.
    transfer(Transfer::Direction::download, QStringLiteral("up.txt"), false);
    // The server's file exists: skipped after one question.
    transfer(Transfer::Direction::upload, QStringLiteral("up.txt"), false);
    transfer(Transfer::Direction::upload, QStringLiteral("up.txt"), true);
    model.retryTransfer(model.transfers().first()); // starts the queue; replaces the first in place
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(browser.states(),
              (QStringList {QString::number(int(Kind::done)), QString::number(int(Kind::failed)),
                            QString::number(int(Kind::skipped)), QString::number(int(Kind::skipped)),
                            QString::number(int(Kind::done))}));
    EXPECT_EQ(model.transfers().at(1)->state().message, QStringLiteral("Permission denied"));
    // a.txt and b.txt, the failed one included; the skipped up.txt was not requested.
    EXPECT_EQ(browser.calls(QStringLiteral("get ")).size(), 2);
    EXPECT_EQ(browser.calls(QStringLiteral("put ")).size(), 1);
    // One check for two uploads: the one that replaces has no need to ask whether the file exists.
    EXPECT_EQ(browser.calls(QStringLiteral("check ")), QStringList {QStringLiteral("check /home/me/up.txt")});
    // The upload's date follows it.
    EXPECT_EQ(browser.calls(QStringLiteral("touch ")), QStringList {QStringLiteral("touch /home/me/up.txt")});
    Q_UNUSED(folder);
}

// A client whose uploads set the file's date themselves gets no second request for it.
TEST(FileBrowserQueue, NoDateRequestAfterAnUploadThatKeepsTheDate)
{
    // The counterpart of the touch request that EndStates expects after its upload.
    QueueBrowser browser([](FakeRemoteClient& client) { client.uploadKeepsDate = true; });
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/up.txt"));
    await([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/up.txt"))},
                          QStringLiteral("/home/me"), done);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(browser.states(), QStringList {QString::number(int(Kind::done))});
    EXPECT_EQ(browser.calls(QStringLiteral("put ")).size(), 1);
    EXPECT_TRUE(browser.calls(QStringLiteral("touch ")).isEmpty());
}

// Transfers that end at once (here: thousands skipped because the local file is there) and
// folders listed at once each continue from the event loop: nested, one call per file or folder
// overflowed the stack.
TEST(FileBrowserQueue, ThousandsOfQuickStepsDoNotNest)
{
    constexpr int count = 20000;
    QueueBrowser browser([](FakeRemoteClient& client) {
        QList<RemoteEntry> folders;
        // These 5000 folders get no listing of their own, so the fake server has nothing to show
        // inside them.
        for (int i = 0; i < count / 4; ++i)
            folders << FakeRemoteClient::entry(QStringLiteral("/home/me/many/d%1").arg(i), 040755);
        client.folders[QStringLiteral("/home/me/many")] = folders;
    });
    FileBrowserModel& model = browser.model();
    // Spins the event loop without qWaitFor's pause between passes: each step is one pass.
    const auto spinUntil = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        // The limit of 120 seconds ends the wait if the queue hangs. done() is asked once more
        // afterwards, so finishing right at the limit still counts.
        while (!done() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return done();
    };
    touch(browser.local + QStringLiteral("/there.txt"));
    for (int i = 0; i < count; ++i)
        model.appendTransfer(
            std::make_shared<Transfer>(Transfer::Direction::download, QStringLiteral("there.txt"),
                                       QUrl::fromLocalFile(browser.local + QStringLiteral("/there.txt")),
                                       QStringLiteral("/home/me/a.txt"), 1, false));
    // Retrying the last one starts the queue. The new copy replaces the existing file, so it
    // downloads instead of being skipped, and the last skipped transfer is the one at count - 2.
    model.retryTransfer(model.transfers().last());
    ASSERT_TRUE(spinUntil([&] { return browser.idle(); }));
    EXPECT_EQ(model.transfers().first()->state().kind, Kind::skipped);
    EXPECT_EQ(model.transfers().at(count - 2)->state().kind, Kind::skipped);

    // A folder of thousands of empty folders, both ways.
    RemoteEntry many = FakeRemoteClient::entry(QStringLiteral("/home/me/many"), 040755);
    bool planned = false;
    // There are no files in these folders, so no transfer is queued and `planned` is the sign that
    // all is over. The local folders therefore have to be made by the planning itself.
    model.downloadEntries({many}, model.localPath(), [&] { planned = true; });
    ASSERT_TRUE(spinUntil([&] { return planned; }));
    EXPECT_EQ(
        QDir(browser.local + QStringLiteral("/many")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
        count / 4);
    planned = false;
    // Uses the 5000 local folders that the download has just made.
    model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/many"))},
                      QStringLiteral("/home/me/up"), [&] { planned = true; });
    ASSERT_TRUE(spinUntil([&] { return planned; }));
    // The slash at the end leaves out the request for `many` itself, so 5000 subfolders are
    // counted, not 5001.
    EXPECT_EQ(browser.calls(QStringLiteral("mkdir /home/me/up/many/")).size(), count / 4);
}

// The queue copies the first planned files while planning walks on, and the server's folder is
// listed once, after the last file, however often the queue ran dry meanwhile.
TEST(FileBrowserQueue, CopyingStartsWhilePlanningWalksOn)
{
    QueueBrowser browser;
    FileBrowserModel& model = browser.model();
    // One file on each of four nested levels, so planning still has folders to walk after it has
    // found the first file.
    for (const char* file : {"/up/a/1.txt", "/up/a/b/2.txt", "/up/a/b/c/3.txt", "/up/a/b/c/d/4.txt"})
        touch(browser.local + QLatin1String(file));
    // Connecting has listed this folder already, so the refresh is measured as a difference.
    const qsizetype listings = browser.calls(QStringLiteral("list /home/me$")).size();
    bool planned = false;
    bool copiedBeforePlanned = false;
    model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/up"))},
                      QStringLiteral("/home/me"), [&] {
                          // Called when planning ends. A put recorded by then shows that copying
                          // didn't wait for the whole walk.
                          planned = true;
                          copiedBeforePlanned = !browser.calls(QStringLiteral("put ")).isEmpty();
                      });
    // Both are needed: the queue can run dry for a moment while planning is still looking for the
    // next file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return planned && browser.idle(); }));
    EXPECT_TRUE(copiedBeforePlanned);
    EXPECT_EQ(browser.states(), QStringList(4, QString::number(int(Kind::done))));
    // The refresh after the last file can outlast the queue, so it has to end before the listings
    // are counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.remoteLoading(); }));
    EXPECT_EQ(browser.calls(QStringLiteral("list /home/me$")).size(), listings + 1);
}

// When the server can't say whether a file exists, the transfer has to fail. Taking the error for
// "not there" could replace a file the user chose to keep.
TEST(FileBrowserQueue, AFailedCheckNeverUploads)
{
    QueueBrowser browser(
        [](FakeRemoteClient& client) { client.uncheckable << QStringLiteral("/home/me/dir/new.txt"); });
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/dir/new.txt"));
    // Skip Existing on an existing folder: its files are queued without replacing.
    bool planned = false;
    // The server's standard listing has a `dir` too, so planning stops for an answer about the
    // folder before it queues the file inside.
    model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/dir"))},
                      QStringLiteral("/home/me"), [&] { planned = true; });
    ASSERT_TRUE(model.conflict());
    EXPECT_EQ(model.conflict()->names, QStringList {QStringLiteral("dir")});
    model.answerConflict(Choice::skip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return planned && browser.idle(); }));
    ASSERT_EQ(model.transfers().size(), 1);
    EXPECT_EQ(
        model.transfers().first()->state(),
        Transfer::State::failed(QStringLiteral("Couldn't check /home/me/dir/new.txt: Permission denied")));
    EXPECT_TRUE(browser.calls(QStringLiteral("put ")).isEmpty());
}

TEST(FileBrowserQueue, CancelRetryAndClear)
{
    QueueBrowser browser([](FakeRemoteClient& client) { client.holdTransfers = true; });
    FileBrowserModel& model = browser.model();
    await([&](auto done) {
        model.downloadEntries(
            {browser.remote(QStringLiteral("a.txt")), browser.remote(QStringLiteral("b.txt"))},
            model.localPath(), done);
    });
    // Two were planned but one is held: the queue copies one at a time, and b.txt waits behind
    // a.txt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.size() == 1; }));
    const std::shared_ptr<Transfer> running = model.transfers().at(0);
    const std::shared_ptr<Transfer> queued = model.transfers().at(1);
    // Queued: cancelled at once, its flag untouched. Running: the flag is set for the client.
    model.cancelTransfer(queued);
    EXPECT_EQ(queued->state().kind, Kind::cancelled);
    EXPECT_FALSE(queued->cancelFlag->isCancelled());
    model.cancelTransfer(running);
    // The state stays running until the client reports the end; setting the flag is just a
    // request.
    EXPECT_EQ(running->state().kind, Kind::running);
    EXPECT_TRUE(browser.client().heldTransfers.first().isCancelled());
    // A partly written new file goes with the cancellation.
    touch(browser.local + QStringLiteral("/a.txt"), "part");
    // Ends the copy as a client does that has seen the flag. The part file written above must then
    // be removed.
    browser.client().finishTransfer(QStringLiteral("/home/me/a.txt"),
                                    std::unexpected(SFTPError::cancelled()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(running->state().kind, Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(browser.local + QStringLiteral("/a.txt")));
    // Cancelling a finished transfer changes nothing.
    model.cancelTransfer(running);
    EXPECT_EQ(running->state().kind, Kind::cancelled);

    // Retry in place, with a new id, replacing.
    QSignalSpy removed(&model, &FileBrowserModel::transfersRemoved);
    QSignalSpy inserted(&model, &FileBrowserModel::transfersInserted);
    model.retryTransfer(queued);
    EXPECT_EQ(model.transfers().size(), 2);
    // A retry makes a new Transfer in the same row. `queued` still points to the old one, so their
    // ids can be compared.
    const std::shared_ptr<Transfer> again = model.transfers().at(1);
    EXPECT_NE(again->id, queued->id);
    EXPECT_TRUE(again->overwrite);
    EXPECT_EQ(again->state().kind, Kind::queued);
    // The signals carry the first row and the number of rows: one row taken out at row 1, one put
    // in at row 1.
    EXPECT_EQ(removed.takeFirst(), (QVariantList {1, 1}));
    EXPECT_EQ(inserted.takeFirst(), (QVariantList {1, 1}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.size() == 1; }));
    browser.client().finishTransfer(QStringLiteral("/home/me/b.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(again->state().kind, Kind::done);

    // Retrying what was cleared appends.
    model.clearFinished();
    EXPECT_TRUE(model.transfers().isEmpty());
    // After clearing, `running` has no row left to be replaced in, so the new transfer goes to the
    // end of the empty list.
    model.retryTransfer(running);
    EXPECT_EQ(model.transfers().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.size() == 1; }));
    // The held copy still has to be ended by the test; until then the queue counts as running.
    model.cancelAll();
    browser.client().finishTransfer(QStringLiteral("/home/me/a.txt"),
                                    std::unexpected(SFTPError::cancelled()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
}

// Nothing starts the queue here, so the states set by hand stay as they are. Queued and running
// transfers must survive, in their old order.
TEST(FileBrowserQueue, ClearFinishedKeepsTheOrder)
{
    QueueBrowser browser;
    FileBrowserModel& model = browser.model();
    const Kind kinds[]
        = {Kind::queued, Kind::done, Kind::running, Kind::failed, Kind::skipped, Kind::cancelled};
    QList<std::shared_ptr<Transfer>> made;
    for (Kind kind : kinds) {
        auto transfer = std::make_shared<Transfer>(Transfer::Direction::download, QStringLiteral("f"),
                                                   QUrl::fromLocalFile(QStringLiteral("/tmp/f")),
                                                   QStringLiteral("/f"), 1, true);
        transfer->setState(kind == Kind::failed ? Transfer::State::failed(QStringLiteral("x"))
                                                : Transfer::State::of(kind));
        model.appendTransfer(transfer);
        made << transfer;
    }
    QSignalSpy removed(&model, &FileBrowserModel::transfersRemoved);
    model.clearFinished();
    EXPECT_EQ(model.transfers(), (QList<std::shared_ptr<Transfer>> {made[0], made[2]}));
    EXPECT_EQ(removed.size(), 2);
    // Row and count again: rows 3 to 5 go as one block of three, then row 1 alone. Going from the
    // end keeps the row numbers still to be removed valid.
    EXPECT_EQ(removed.at(0), (QVariantList {3, 3}));
    EXPECT_EQ(removed.at(1), (QVariantList {1, 1}));
}

TEST(FileBrowserQueue, TheServerIsListedBeforeThisComputer)
{
    QueueBrowser browser;
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/up.txt"));
    model.reloadLocal();
    QStringList order;
    // Connected after reloadLocal(), so its signal isn't recorded and `order` holds what the queue
    // causes.
    QObject::connect(&model, &FileBrowserModel::remoteEntriesChanged, &model,
                     [&] { order << QStringLiteral("remote"); });
    QObject::connect(&model, &FileBrowserModel::localEntriesChanged, &model,
                     [&] { order << QStringLiteral("local"); });
    // A download and an upload in one run change both sides, so both have to be listed again. The
    // appended download waits until the upload's planning starts the queue.
    model.appendTransfer(
        std::make_shared<Transfer>(Transfer::Direction::download, QStringLiteral("a.txt"),
                                   QUrl::fromLocalFile(browser.local + QStringLiteral("/a.txt")),
                                   QStringLiteral("/home/me/a.txt"), 1, true));
    await([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/up.txt"))},
                          QStringLiteral("/home/me"), done);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle() && order.size() >= 2; }));
    // Exact equality also rules out a second refresh of either side before this point.
    EXPECT_EQ(order, (QStringList {QStringLiteral("remote"), QStringLiteral("local")}));
}

TEST(FileBrowserQueue, ThisComputerReloadsWhenTheUserListedAnotherFolderMeanwhile)
{
    QueueBrowser browser([](FakeRemoteClient& client) { client.holdTransfers = true; });
    FileBrowserModel& model = browser.model();
    FakeRemoteClient& client = browser.client();
    touch(browser.local + QStringLiteral("/up.txt"));
    model.reloadLocal();
    // The queue holds a.txt first and up.txt second; the loop below finishes them in that order.
    model.appendTransfer(
        std::make_shared<Transfer>(Transfer::Direction::download, QStringLiteral("a.txt"),
                                   QUrl::fromLocalFile(browser.local + QStringLiteral("/a.txt")),
                                   QStringLiteral("/home/me/a.txt"), 1, true));
    await([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/up.txt"))},
                          QStringLiteral("/home/me"), done);
    });
    // The queue's refresh of the server's folder is slow; the user opens another folder meanwhile.
    client.heldLists << QStringLiteral("/home/me");
    for (const QString& path : {QStringLiteral("/home/me/a.txt"), QStringLiteral("/home/me/up.txt")}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.heldTransfers.contains(path); }));
        // A held download writes nothing, so the test puts the file there itself, before the end
        // is reported and the queue can reload this computer's folder.
        if (path.endsWith(QLatin1String("a.txt")))
            touch(browser.local + QStringLiteral("/a.txt"));
        client.finishTransfer(path);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.heldListings.contains(QStringLiteral("/home/me")); }));
    // The user's listing overtakes the held refresh, whose answer then arrives for a folder that
    // is no longer shown.
    await([&](auto done) { model.openRemote(QStringLiteral("/home/me/dir"), true, done); });
    client.finishListing(QStringLiteral("/home/me"));
    // The downloaded file shows on this computer's side all the same.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const LocalEntry& entry : model.localEntries())
            if (entry.name == QLatin1String("a.txt"))
                return true;
        return false;
    }));
    // The late answer for /home/me must not take the user back out of the folder opened meanwhile.
    EXPECT_EQ(model.remotePath(), QStringLiteral("/home/me/dir"));
}

TEST(FileBrowserQueue, ALostConnectionLeavesTheRestQueued)
{
    QueueBrowser browser([](FakeRemoteClient& client) { client.holdTransfers = true; });
    FileBrowserModel& model = browser.model();
    await([&](auto done) {
        model.downloadEntries(
            {browser.remote(QStringLiteral("a.txt")), browser.remote(QStringLiteral("b.txt"))},
            model.localPath(), done);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.size() == 1; }));
    // The connection ends first and the held copy fails afterwards, so the queue already knows it
    // is offline when it would pick the next file.
    browser.client().reportEnd(QStringLiteral("Connection closed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.status() != FileBrowserModel::Status::connected(); }));
    browser.client().finishTransfer(
        QStringLiteral("/home/me/a.txt"),
        std::unexpected(SFTPError::disconnected(QStringLiteral("Connection closed"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(model.transfers().at(0)->state(), Transfer::State::failed(QStringLiteral("Connection closed")));
    // b.txt was not tried, so it stays queued instead of failing along with a.txt.
    EXPECT_EQ(model.transfers().at(1)->state().kind, Kind::queued);

    // After reconnecting, a retry starts the runner again, and the queued one runs too.
    browser.connect();
    model.retryTransfer(model.transfers().at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.size() == 1; }));
    // Takes whichever copy is held, so the test doesn't depend on which of the two runs first.
    browser.client().finishTransfer(browser.client().heldTransfers.firstKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.client().heldTransfers.size() == 1; }));
    browser.client().finishTransfer(browser.client().heldTransfers.firstKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }));
    EXPECT_EQ(browser.states(),
              (QStringList {QString::number(int(Kind::done)), QString::number(int(Kind::done))}));
}
