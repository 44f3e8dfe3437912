#include "BrowserTestSupport.h"

#include <QTemporaryDir>
#include <QTimer>

namespace {

// A connected browser whose transfers wait, so that only the planning is seen.
struct SliceBrowser : FakeBrowser
{
    QTemporaryDir dir;
    QString local = QFileInfo(dir.path()).canonicalFilePath();

    SliceBrowser()
    {
        prepare = [](FakeRemoteClient& client) {
            client.holdTransfers = true;
            client.folders[QStringLiteral("/home/me")] = {};
        };
        Session session = sftpSession();
        session.sftpLocalPath = local;
        open(session);
        connect();
    }
};

} // namespace

// A big folder is queued a slice at a time, the event loop running between slices (the 16 ms frame
// of the window among them), in the order of the walk, with the sizes read from the disk.
TEST(FileBrowserUploadSlices, ABigFolderIsQueuedInSlicesBetweenPassesOfTheEventLoop)
{
    SliceBrowser browser;
    FileBrowserModel& model = browser.model();
    constexpr int files = 1000;
    for (int i = 0; i < files; ++i)
        touch(browser.local + QStringLiteral("/many/%1.cfg").arg(i, 4, 10, QLatin1Char('0')),
              QByteArray(i % 7, 'x'));
    touch(browser.local + QStringLiteral("/many/sub/last.cfg"), "xyz");

    // A timer that fires at every pass of the event loop: its count, seen at each insert.
    int passes = 0;
    QTimer everyPass;
    everyPass.setInterval(0);
    QObject::connect(&everyPass, &QTimer::timeout, [&] { ++passes; });
    everyPass.start();
    struct Insert
    {
        int first;
        int count;
        int pass;
    };
    std::vector<Insert> inserts;
    QObject::connect(&model, &FileBrowserModel::transfersInserted, [&](int first, int count) {
        inserts.push_back({first, count, passes});
    });

    bool planned = false;
    model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/many"))},
                      QStringLiteral("/home/me"), [&] { planned = true; });
    // Nothing is read or queued before the call returns.
    EXPECT_TRUE(model.transfers().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return planned; }, 20000));

    ASSERT_EQ(model.transfers().size(), files + 1);
    int expectedFirst = 0;
    for (std::size_t i = 0; i < inserts.size(); ++i) {
        EXPECT_EQ(inserts[i].first, expectedFirst);
        EXPECT_LE(inserts[i].count, FileBrowserModel::uploadSlice);
        if (i > 0)
            EXPECT_GT(inserts[i].pass, inserts[i - 1].pass) << "slice " << i << " came in the same pass";
        expectedFirst += inserts[i].count;
    }
    for (int i = 0; i < files; ++i) {
        const Transfer& transfer = *model.transfers().at(i);
        EXPECT_EQ(transfer.remotePath,
                  QStringLiteral("/home/me/many/%1.cfg").arg(i, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(transfer.size, quint64(i % 7));
    }
    EXPECT_EQ(model.transfers().last()->remotePath, QStringLiteral("/home/me/many/sub/last.cfg"));
    EXPECT_EQ(model.transfers().last()->size, 3u);
}
