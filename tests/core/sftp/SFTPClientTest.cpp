/*
 * Runs SFTPClient against three kinds of server: OpenSSH's sftp-server as a local child, a
 * FakeSftpPeer whose replies are made up by each test, and an sshd reached through a Session. The
 * fixture starts the local server in a temporary folder and connects before its test body runs.
 * Client calls return futures, which waitFor() turns into results. Folders of the real servers lie
 * on the same disk, so tests prepare and check the remote side with plain file calls. Progress
 * handlers run outside the test's thread, hence the mutexes, atomics and the semaphore shared with
 * them.
 */
#include "core/files/clients/SFTPClient.h"
#include "core/session/AskPassServer.h"

#include "FakeSftpPeer.h"
#include "ProcessServices.h"
#include "SshServer.h"

#include "core/model/Session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <sys/stat.h>

using namespace sftp;

namespace {

// Waits with the event loop running, so work queued for the test's thread still gets done. When
// the time runs out a failure is recorded, but result() then still blocks until the future has its
// value.
template<typename T>
T waitFor(QFuture<T> future, int ms = 60000)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, ms));
    return future.result();
}

// Gives the same bytes for the same size, because the size is also the seed, so a failing transfer
// can be repeated exactly.
QByteArray randomBytes(qsizetype size)
{
    // The generator fills whole 32-bit words, so the count is rounded up and the surplus cut off
    // below: 5 bytes take (5 + 3) / 4 = 2 words, of which 5 of the 8 bytes are kept.
    QList<quint32> words((size + 3) / 4);
    QRandomGenerator generator {quint32(size)};
    generator.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

// The ASSERT macros return from this helper only, not from the test that called it, which goes on
// with its next line after the failure is recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened apart from an empty one, which matters where a
// test expects a file to exist with no content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Compares large files by digest: the device is hashed piece by piece, and a mismatch prints 32
// bytes instead of up to 50 MB.
QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

SFTPConnection::Launch serverIn(const QString& root)
{
    SFTPConnection::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    // With sh -c the first argument after the script becomes $0, so the folder needs no quoting of
    // its own inside the script. The exec replaces the shell, which makes the server itself the
    // direct child, and a failed cd starts no server at all.
    launch.arguments
        = {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec /usr/lib/openssh/sftp-server"), root};
    return launch;
}

class SFTPClientTest : public ::testing::Test
{
protected:
    // Connecting happens here and not in a constructor because a fatal failure in SetUp() keeps
    // the test body from running against a client that has no connection.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && local.isValid());
        const auto connected = waitFor(client.connect());
        ASSERT_TRUE(connected.has_value()) << connected.error().text().toStdString();
    }

    // remote() names a path on the server's side and there() one on the client's side. Both are
    // absolute and both can be opened directly by the test.
    QString remote(const QString& name) const { return root.path() + u'/' + name; }
    QString there(const QString& name) const { return local.path() + u'/' + name; }

    // The order of these members matters. The client's initializer reads root.path(), so root must
    // be built first, and since members are destroyed in reverse, the client goes before the
    // folders its server works in are removed.
    QTemporaryDir root;
    QTemporaryDir local;
    SFTPClient client {serverIn(root.path())};
};

// Collects the reported byte totals of one transfer. The handler keeps a pointer to this object,
// so it must outlive the transfer; the tests read the values without the lock, after the
// transfer's future has finished.
struct Progress
{
    std::mutex lock;
    QList<quint64> values;

    RemoteFileClient::ProgressHandler handler()
    {
        return [this](quint64 done) {
            std::lock_guard guard(lock);
            values.append(done);
        };
    }
};

} // namespace

TEST_F(SFTPClientTest, FileOperations)
{
    // The expected side is canonical as well, since the temporary folder may itself be reached
    // through a symbolic link that the server resolves.
    EXPECT_EQ(waitFor(client.realPath(root.path() + QStringLiteral("/./"))).value(),
              QDir(root.path()).canonicalPath());
    ASSERT_TRUE(waitFor(client.makeDirectory(remote("docs"))).has_value());
    // Version 3 of the protocol, which OpenSSH speaks, has no status for a name that is already
    // taken, so the second attempt brings only the general failure text.
    EXPECT_EQ(waitFor(client.makeDirectory(remote("docs"))).error().text(), QStringLiteral("Failure"));
    writeFile(remote(".profile"), "x");
    writeFile(remote("data.bin"), QByteArray(1234, 'd'));
    ::symlink("missing-target", QFile::encodeName(remote("dangling")).constData());

    const auto listed = waitFor(client.list(root.path()));
    ASSERT_TRUE(listed.has_value());
    // The server lists in no promised order. The map sorts by name, which makes the key list below
    // comparable, and that list also shows that the entries for the folder itself and its parent
    // are left out.
    QMap<QString, RemoteEntry> byName;
    for (const RemoteEntry& entry : *listed)
        byName.insert(entry.name, entry);
    EXPECT_EQ(byName.keys(), QStringList({".profile", "dangling", "data.bin", "docs"}));
    EXPECT_TRUE(byName["docs"].isDirectory());
    EXPECT_TRUE(byName["dangling"].isSymlink());
    EXPECT_EQ(byName["data.bin"].size, 1234u);
    EXPECT_EQ(byName["data.bin"].path, root.path() + QStringLiteral("/data.bin"));
    // The file belongs to whoever runs the test, so this line expects the tests to run as root.
    EXPECT_EQ(byName["data.bin"].owner, QStringLiteral("root"));
    ASSERT_TRUE(byName["data.bin"].modified.has_value());
    // The two minutes leave room for a slow machine while still catching a date read in the wrong
    // unit or time zone.
    EXPECT_LE(qAbs(byName["data.bin"].modified->secsTo(QDateTime::currentDateTimeUtc())), 120);
    // Listing with a trailing slash must not put a second one between folder and name.
    EXPECT_EQ(waitFor(client.list(root.path() + u'/')).value().first().path.count(QStringLiteral("//")), 0);

    EXPECT_TRUE(waitFor(client.exists(remote("dangling")))); // a link whose target is missing exists
    EXPECT_FALSE(waitFor(client.exists(remote("nothing"))));
    EXPECT_EQ(waitFor(client.list(remote("nothing"))).error().text(), QStringLiteral("No such file"));

    ASSERT_TRUE(waitFor(client.rename(remote("data.bin"), remote("docs/data.bin"))).has_value());
    // The file type bit of a regular file (0x8000, octal 0100000) is passed along with the
    // permissions, as a mode taken from a listing would have it. Only 0640 may arrive in the
    // permission bits.
    ASSERT_TRUE(waitFor(client.setPermissions(remote("docs/data.bin"), 0x8000 | 0640)).has_value());
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(remote("docs/data.bin")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The protocol's dates are whole seconds. The extra 900 ms show that the fraction is cut off
    // and not rounded, which would give 1'600'000'001.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC).addMSecs(900);
    ASSERT_TRUE(waitFor(client.setModificationDate(remote("docs/data.bin"), when)).has_value());
    EXPECT_EQ(QFileInfo(remote("docs/data.bin")).lastModified().toSecsSinceEpoch(), 1'600'000'000);

    // A folder that still has an entry is refused, so the file has to go first. The last removal
    // then asks for a file whose folder is gone too, and gets the same answer as for a missing
    // file.
    EXPECT_EQ(waitFor(client.removeDirectory(remote("docs"))).error().text(), QStringLiteral("Failure"));
    ASSERT_TRUE(waitFor(client.removeFile(remote("docs/data.bin"))).has_value());
    ASSERT_TRUE(waitFor(client.removeDirectory(remote("docs"))).has_value());
    EXPECT_EQ(waitFor(client.removeFile(remote("docs/data.bin"))).error().text(),
              QStringLiteral("No such file"));

    client.disconnect();
    // The file is still on disk: exists() has no way to report an error and answers false when the
    // connection is gone, whereas realPath() passes the reason on.
    EXPECT_FALSE(waitFor(client.exists(remote(".profile"))));
    EXPECT_EQ(waitFor(client.realPath(QStringLiteral("."))).error().text(), QStringLiteral("Disconnected"));
}

// Folders checked and made together: each path gets its own answer, in order, the server's refusal
// of one among them included.
TEST_F(SFTPClientTest, FolderChecksAndMakesGoTogether)
{
    writeFile(remote("file"), "x");
    // The four paths cover a free name, a regular file, another free name and a name beneath a
    // regular file. The last cannot exist, and the expected answer for it is a plain false, not an
    // error.
    const QStringList paths {remote("a"), remote("file"), remote("b"), remote("file/under")};
    const auto checked = waitFor(client.checkedExistsAll(paths));
    ASSERT_EQ(checked.size(), 4);
    EXPECT_EQ(checked.at(0), false);
    EXPECT_EQ(checked.at(1), true);
    EXPECT_EQ(checked.at(2), false);
    EXPECT_EQ(checked.at(3), false);

    // The refused name stands in the middle on purpose: the folder after it must still be made,
    // and its success must not slip into the refused one's place.
    const auto made = waitFor(client.makeDirectories({remote("a"), remote("file"), remote("b")}));
    ASSERT_EQ(made.size(), 3);
    EXPECT_TRUE(made.at(0).has_value());
    EXPECT_EQ(made.at(1).error().text(), QStringLiteral("Failure"));
    EXPECT_TRUE(made.at(2).has_value());
    EXPECT_TRUE(QFileInfo(remote("a")).isDir());
    EXPECT_TRUE(QFileInfo(remote("b")).isDir());
    // With nothing to ask there is no reply to wait for, so the future has to finish by itself
    // with an empty list.
    EXPECT_TRUE(waitFor(client.checkedExistsAll({})).isEmpty());

    client.disconnect();
    // Unlike exists(), this call can tell an absent path from a failed question, so a lost
    // connection shows up as an error in each answer.
    for (const auto& answer : waitFor(client.checkedExistsAll(paths)))
        EXPECT_EQ(answer.error().text(), QStringLiteral("Disconnected"));
}

// Feeds a hand-built reply straight to the static parser, without any connection. The payload is a
// count followed by entries of name, long name and attributes, and the attributes begin with flags
// that say which fields follow.
TEST(SFTPClientEntries, NameRepliesBecomeEntries)
{
    QByteArray payload;
    const auto entry = [&](const char* name, const char* longName, const QByteArray& attributes) {
        appendString(payload, QString::fromUtf8(name));
        appendString(payload, QString::fromUtf8(longName));
        payload.append(attributes);
    };
    // Flags, then user id, then group id. These numbers should appear as owner and group only
    // where the long name offers no names.
    QByteArray uidGid;
    appendUInt32(uidGid, attrUidGid);
    appendUInt32(uidGid, 501);
    appendUInt32(uidGid, 20);
    // Access time comes before modification time, and both are zero here: a date of 0 is a real
    // date and must stay distinct from no date at all.
    QByteArray mtimeZero;
    appendUInt32(mtimeZero, attrAcModTime);
    appendUInt32(mtimeZero, 0);
    appendUInt32(mtimeZero, 0);
    appendUInt32(payload, 7); // announces one entry more than it holds
    // Four zero bytes are flags with nothing set, so no attribute fields follow. This entry stands
    // for the folder itself and is dropped, which is why six entries give five results.
    entry(".", "", QByteArray(4, 0));
    entry("docs", "drwxr-xr-x   2 root  wheel   64 Jan  1 12:00 docs", uidGid);
    entry("plain", "", uidGid);
    // Three words are too few to hold an owner and a group column, so the numeric ids are used, as
    // for an empty long name.
    entry("three", "a b c", uidGid);
    entry("bare", "", QByteArray(4, 0));
    entry("epoch", "", mtimeZero);
    QList<RemoteEntry> entries;
    SFTPClient::readNameEntries(Reader {payload, 0}, QStringLiteral("/srv"), entries);
    // The parser must stop where the payload ends, despite the count of 7, and keep what it has
    // read so far.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].path, QStringLiteral("/srv/docs"));
    EXPECT_EQ(entries[0].owner, QStringLiteral("root"));
    EXPECT_EQ(entries[0].group, QStringLiteral("wheel"));
    EXPECT_EQ(entries[1].owner, QStringLiteral("501"));
    EXPECT_EQ(entries[1].group, QStringLiteral("20"));
    EXPECT_EQ(entries[2].owner, QStringLiteral("501"));
    // Neither a long name nor ids: the owner stays empty, size and permissions are zero, and the
    // date is absent.
    EXPECT_EQ(entries[3].owner, QString());
    EXPECT_EQ(entries[3].size, 0u);
    EXPECT_EQ(entries[3].permissions, 0u);
    EXPECT_FALSE(entries[3].modified.has_value());
    EXPECT_EQ(entries[4].modified, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
}

TEST_F(SFTPClientTest, TransfersKeepEveryByte)
{
    // The sizes aim at the edges of the 32768-byte blocks: no block at all, two full blocks and a
    // part of 4464 bytes, 32 blocks plus a single byte, and exactly 1600 blocks.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(70000), qsizetype(1024 * 1024 + 1), qsizetype(50 * 1024 * 1024)}) {
        const QString name = QStringLiteral("file-%1").arg(size);
        writeFile(there(name), randomBytes(size));
        // An upload keeps the file's date (whole seconds).
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1'500'000'000 + size, Qt::UTC);
        {
            // The inner scope closes the file before the upload starts, so nothing touches its
            // date afterwards. Adding the size gives each file a date of its own, for instance
            // 1'500'070'000 for 70000 bytes.
            QFile dated(there(name));
            ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
            ASSERT_TRUE(dated.setFileTime(when, QFileDevice::FileModificationTime));
        }
        Progress up;
        const auto uploaded = waitFor(client.upload(there(name), remote(name), up.handler(), {}), 120000);
        ASSERT_TRUE(uploaded.has_value()) << uploaded.error().text().toStdString();
        EXPECT_EQ(sha256(remote(name)), sha256(there(name))) << size;
        EXPECT_TRUE(client.uploadKeepsModificationDate());
        EXPECT_EQ(QFileInfo(remote(name)).lastModified().toSecsSinceEpoch(), when.toSecsSinceEpoch()) << size;
        // An empty file may finish without a single report, so no report counts as 0. Otherwise
        // the last one must be the full size.
        EXPECT_EQ(up.values.isEmpty() ? 0 : up.values.last(), quint64(size));

        Progress down;
        const QString copy = there(name + QStringLiteral(".copy"));
        const auto downloaded
            = waitFor(client.download(remote(name), copy, quint64(size), down.handler(), {}), 120000);
        ASSERT_TRUE(downloaded.has_value()) << downloaded.error().text().toStdString();
        EXPECT_EQ(sha256(copy), sha256(there(name))) << size;
        EXPECT_EQ(down.values.isEmpty() ? 0 : down.values.last(), quint64(size));
    }

    // Without a size from the listing the file is read block after block.
    Progress sequential;
    ASSERT_TRUE(waitFor(client.download(remote("file-70000"), there("seq"), 0, sequential.handler(), {}))
                    .has_value());
    // Reports carry running totals, not block sizes: 32768, then 65536, then 4464 more for the
    // short last block.
    EXPECT_EQ(sequential.values, QList<quint64>({32768, 65536, 70000}));
    EXPECT_EQ(sha256(there("seq")), sha256(there("file-70000")));
    // A listing that promised more than the file holds.
    writeFile(remote("short"), randomBytes(40000));
    // The file ends at 40000 bytes although 50000 were announced. The transfer has to take the
    // server's end of file as the true end, and neither fail nor pad the copy.
    ASSERT_TRUE(waitFor(client.download(remote("short"), there("short"), 50000, {}, {})).has_value());
    EXPECT_EQ(readFile(there("short")), readFile(remote("short")));
}

TEST_F(SFTPClientTest, FailedOrCancelledDownloadsLeaveAnExistingFileAlone)
{
    writeFile(remote("new"), randomBytes(200000));
    writeFile(there("existing"), "keep me");

    // Opening the remote file fails here, and the local file of the same target must not have been
    // emptied by then.
    const auto missing = waitFor(client.download(remote("absent"), there("existing"), 10, {}, {}));
    EXPECT_EQ(missing.error().text(), QStringLiteral("No such file"));
    EXPECT_EQ(readFile(there("existing")), QByteArray("keep me"));

    const auto cancelled
        = waitFor(client.download(remote("new"), there("existing"), 200000, {}, [] { return true; }));
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_EQ(readFile(there("existing")), QByteArray("keep me"));
    // Hidden files are listed too, so a partial file left beside the target would be noticed
    // whatever its name.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"existing"}));

    // A new file is created at once, and stays (empty) after a cancel.
    const auto fresh
        = waitFor(client.download(remote("new"), there("fresh"), 200000, {}, [] { return true; }));
    EXPECT_TRUE(fresh.error().isCancelled());
    EXPECT_EQ(readFile(there("fresh")), QByteArray());

    // Cancelled in the middle of an upload.
    std::atomic<int> asked = 0;
    // 4 MiB make 128 blocks, so a cancel on the fourth question comes long before the end. The
    // counter is atomic because the question may be asked from another thread than the test's.
    writeFile(there("big"), randomBytes(4 * 1024 * 1024));
    const auto stopped = waitFor(client.upload(there("big"), remote("big"), {}, [&] { return ++asked > 3; }));
    EXPECT_TRUE(stopped.error().isCancelled());

    // The same client still works after a failure and three cancels, and a complete download does
    // replace the old content.
    ASSERT_TRUE(waitFor(client.download(remote("new"), there("existing"), 200000, {}, {})).has_value());
    EXPECT_EQ(readFile(there("existing")), readFile(remote("new")));
}

// The peer answers reads with less than was asked and in a changed order, so the client must place
// data by request id and offset, and ask again for the missing part of a block.
TEST(SFTPClientPeer, ShortReadsAndRepliesOutOfOrder)
{
    const QByteArray content = randomBytes(300000);
    std::mutex lock;
    QList<QByteArray> held;
    FakeSftpPeer peer([&](const FakeSftpPeer::Request& request) -> QList<QByteArray> {
        Reader reader {request.body, 0};
        if (request.type == fxpOpen)
            return {FakeSftpPeer::handle(request.id, "h1")};
        if (request.type == fxpClose)
            return {FakeSftpPeer::status(request.id, 0)};
        if (request.type != fxpRead)
            return {FakeSftpPeer::status(request.id, 8)};
        // Skips the handle, which comes before the offset and the length in a read request.
        reader.readData();
        // The high half gets a statement of its own because C++ does not fix which operand of | is
        // evaluated first, and the two reads must happen in this order.
        const quint32 high = *reader.readUInt32();
        const quint64 offset = (quint64(high) << 32) | *reader.readUInt32();
        const quint32 length = *reader.readUInt32();
        // Never more than 10000 bytes at once, and every other pair of replies swapped.
        QByteArray reply = offset >= quint64(content.size())
            ? FakeSftpPeer::status(request.id, fxEOF)
            : FakeSftpPeer::data(request.id, content.mid(qsizetype(offset), qMin<qsizetype>(length, 10000)));
        std::lock_guard guard(lock);
        // Near the end nothing is held back: no later request would release it.
        if (held.isEmpty() && offset + 100000 < quint64(content.size())) {
            // Offsets below 200000 can be held. If the read at 0 is held, the next one, say at
            // 32768, is answered first and the reply for 0 follows it. This needs a client that
            // keeps several reads in flight; one that waited for each reply would stall.
            held.append(reply);
            return {};
        }
        QList<QByteArray> out {reply};
        if (!held.isEmpty())
            out.append(held.takeFirst());
        return out;
    });
    SFTPClient client(peer.launch());
    ASSERT_TRUE(waitFor(client.connect()).has_value());
    QTemporaryDir local;
    const QString target = local.path() + QStringLiteral("/copy");
    Progress progress;
    const auto result = waitFor(
        client.download(QStringLiteral("/x"), target, quint64(content.size()), progress.handler(), {}));
    ASSERT_TRUE(result.has_value()) << result.error().text().toStdString();
    EXPECT_EQ(readFile(target), content);
    // Progress still has to end at the full size although each block arrived in several pieces.
    EXPECT_EQ(progress.values.last(), quint64(content.size()));
}

TEST(SFTPClientPeer, ServerFailuresAreReported)
{
    const struct
    {
        const char* name;
        // Gets the number of writes seen so far, the current one included, so that a case can pick
        // which write to refuse.
        std::function<QList<QByteArray>(const FakeSftpPeer::Request&, int writes)> answer;
        bool upload;
        const char* text;
    } cases[] = {
        {"close fails to commit",
         [](const FakeSftpPeer::Request& r, int) -> QList<QByteArray> {
             if (r.type == fxpOpen)
                 return {FakeSftpPeer::handle(r.id, "h")};
             // All writes succeed and only the close is refused, so an upload may not count as
             // done before the close has been answered.
             if (r.type == fxpClose)
                 return {FakeSftpPeer::status(r.id, 4, QStringLiteral("Disk quota exceeded"))};
             return {FakeSftpPeer::status(r.id, 0)};
         },
         true, "Disk quota exceeded"},
        {"third write fails",
         [](const FakeSftpPeer::Request& r, int writes) -> QList<QByteArray> {
             if (r.type == fxpOpen)
                 return {FakeSftpPeer::handle(r.id, "h")};
             // No message goes with this status, so the expected text is the client's own wording
             // for code 4. Later writes succeed again and must not cover up the failure.
             if (r.type == fxpWrite && writes == 3)
                 return {FakeSftpPeer::status(r.id, 4)};
             return {FakeSftpPeer::status(r.id, 0)};
         },
         true, "Failure"},
        {"data without data",
         [](const FakeSftpPeer::Request& r, int) -> QList<QByteArray> {
             if (r.type == fxpOpen)
                 return {FakeSftpPeer::handle(r.id, "h")};
             if (r.type == fxpRead) {
                 // The reply holds only the request id; the length and the bytes that should
                 // follow are absent.
                 QByteArray payload;
                 appendUInt32(payload, r.id);
                 return {frame(fxpData, payload)};
             }
             return {FakeSftpPeer::status(r.id, 0)};
         },
         false, "SFTP protocol error: bad data"},
        {"connection lost mid-file",
         [](const FakeSftpPeer::Request& r, int) -> QList<QByteArray> {
             if (r.type == fxpOpen)
                 return {FakeSftpPeer::handle(r.id, "h")};
             if (r.type == fxpRead)
                 return {FakeSftpPeer::data(r.id, QByteArray(100, 'x')), QByteArray(4, 0)};
             return {FakeSftpPeer::status(r.id, 0)};
         },
         false, "SFTP protocol error: empty packet"},
    };
    QTemporaryDir local;
    // Uploads of a file that fits in one window of writes (sent without waiting for their replies)
    // and of one that does not.
    writeFile(local.path() + QStringLiteral("/up"), randomBytes(200000));
    // One byte more than a full window of blocks, the smallest size that forces the client to wait
    // for replies before its last write.
    writeFile(local.path() + QStringLiteral("/big"),
              randomBytes(SFTPClient::blockSize * SFTPClient::window + 1));
    for (const auto& c : cases) {
        for (const QString source : {QStringLiteral("/up"), QStringLiteral("/big")}) {
            // Downloads never read the source, so one pass is enough for them.
            if (!c.upload && source != QLatin1String("/up"))
                continue;
            const std::string name = c.name + (" " + source).toStdString();
            // The counters are declared before the peer and the peer before the client: the peer's
            // callback refers to the counters, and destruction runs in the reverse order.
            std::atomic<int> writes = 0;
            std::atomic<int> closed = 0;
            FakeSftpPeer peer([&](const FakeSftpPeer::Request& request) {
                if (request.type == fxpWrite)
                    ++writes;
                if (request.type == fxpClose)
                    ++closed;
                return c.answer(request, writes);
            });
            SFTPClient client(peer.launch());
            ASSERT_TRUE(waitFor(client.connect()).has_value()) << name;
            const auto result = c.upload
                ? waitFor(client.upload(local.path() + source, QStringLiteral("/r"), {}, {}))
                : waitFor(
                    client.download(QStringLiteral("/r"), local.path() + QStringLiteral("/down"), 0, {}, {}));
            ASSERT_FALSE(result.has_value()) << name;
            EXPECT_EQ(result.error().text(), QString::fromUtf8(c.text)) << name;
            if (c.upload) {
                // The handle must be closed exactly once, after a failed write as much as when the
                // close itself is what fails.
                EXPECT_EQ(closed, 1) << name;
            }
        }
    }

    // A file of one window cancelled once it is open: its handle is closed, nothing written.
    {
        std::atomic<int> writes = 0;
        std::atomic<int> closed = 0;
        FakeSftpPeer peer([&](const FakeSftpPeer::Request& r) -> QList<QByteArray> {
            if (r.type == fxpOpen)
                return {FakeSftpPeer::handle(r.id, "h")};
            writes += r.type == fxpWrite;
            closed += r.type == fxpClose;
            return {FakeSftpPeer::status(r.id, 0)};
        });
        SFTPClient client(peer.launch());
        ASSERT_TRUE(waitFor(client.connect()).has_value());
        std::atomic<int> asked = 0;
        // The first question is answered no and the second yes, which lets the open through and
        // stops the upload before its first write.
        const auto result = waitFor(client.upload(local.path() + QStringLiteral("/up"), QStringLiteral("/r"),
                                                  {}, [&] { return ++asked > 1; }));
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().isCancelled());
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(closed, 1);
    }

    // A server that refuses the file's date still keeps the file: the upload succeeds.
    std::atomic<bool> dated = false;
    FakeSftpPeer refusing([&](const FakeSftpPeer::Request& r) -> QList<QByteArray> {
        if (r.type == fxpOpen)
            return {FakeSftpPeer::handle(r.id, "h")};
        if (r.type == fxpFsetstat) {
            // Records that the date was really sent. Without this, a client that never tried to
            // set it would pass as well.
            dated = true;
            return {FakeSftpPeer::status(r.id, 8, QStringLiteral("Operation unsupported"))};
        }
        return {FakeSftpPeer::status(r.id, 0)};
    });
    SFTPClient client(refusing.launch());
    ASSERT_TRUE(waitFor(client.connect()).has_value());
    EXPECT_TRUE(waitFor(client.upload(local.path() + QStringLiteral("/up"), QStringLiteral("/r"), {}, {}))
                    .has_value());
    EXPECT_TRUE(dated);
}

TEST(SFTPClientSsh, ThroughARealSshServer)
{
    SshServer sshd;
    QString error;
    ASSERT_TRUE(sshd.start(&error)) << error.toStdString();
    Session session;
    session.proto = ConnProtocol::sftp;
    session.host = sshd.host();
    session.port = sshd.port();
    session.username = sshd.userName();
    session.identityFile = sshd.clientKey();
    session.auth = SSHAuthMethod::publicKey;
    // The server's key is unknown on the first connection, so it is accepted without asking and
    // noted in the test's own file.
    session.hostKeyPolicy = HostKeyPolicy::acceptNew;
    // These options keep the user's setup out of the test: no keys from a running agent, no entry
    // in the personal known hosts file, and a failure instead of a password prompt.
    session.extraOptions = QStringLiteral("UserKnownHostsFile %1\nIdentityAgent none\nBatchMode yes")
                               .arg(sshd.knownHostsFile());
    SFTPClient client(session, testAskPass().clientEnvironment(QStringLiteral("unused-token")), {});
    const auto connected = waitFor(client.connect());
    ASSERT_TRUE(connected.has_value()) << connected.error().text().toStdString();

    QTemporaryDir local;
    const QByteArray content = randomBytes(100000);
    writeFile(local.path() + QStringLiteral("/up"), content);
    // The server runs on this machine, so the uploaded file can be read back directly, which
    // checks the upload apart from the download.
    const QString remotePath = sshd.folder() + QStringLiteral("/uploaded");
    ASSERT_TRUE(waitFor(client.upload(local.path() + QStringLiteral("/up"), remotePath, {}, {})).has_value());
    EXPECT_EQ(readFile(remotePath), content);
    ASSERT_TRUE(waitFor(client.download(remotePath, local.path() + QStringLiteral("/down"), 100000, {}, {}))
                    .has_value());
    EXPECT_EQ(readFile(local.path() + QStringLiteral("/down")), content);

    client.disconnect();
    EXPECT_EQ(waitFor(client.realPath(QStringLiteral("."))).error().text(), QStringLiteral("Disconnected"));
}

// Blocks one download inside its progress handler and sends twenty files up and down meanwhile,
// which works only if a transfer does not wait for another one's thread.
TEST_F(SFTPClientTest, TransfersRunSideBySide)
{
    // One transfer held inside its progress report; the others must not wait for its thread, and
    // the threads that finished are used again for the next files.
    writeFile(remote("held"), randomBytes(100000));
    writeFile(there("up"), randomBytes(5000));
    std::atomic<bool> holding {false};
    QSemaphore release;
    auto held = client.download(remote("held"), there("held"), 100000,
                                [&](quint64) {
                                    // Tells the test that the download has reached its first
                                    // report, then blocks. The 30-second limit keeps a failing
                                    // test from leaving the thread stuck for good.
                                    holding = true;
                                    (void)release.tryAcquire(1, 30000);
                                },
                                {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.load(); }, 30000));
    for (int round = 0; round < 20; ++round) {
        const QString name = QStringLiteral("copy-%1").arg(round);
        const auto up = waitFor(client.upload(there("up"), remote(name), {}, {}), 30000);
        ASSERT_TRUE(up.has_value()) << round << up.error().text().toStdString();
        const auto down = waitFor(client.download(remote(name), there(name), 5000, {}, {}), 30000);
        ASSERT_TRUE(down.has_value()) << round << down.error().text().toStdString();
        EXPECT_EQ(readFile(there(name)), readFile(there("up")));
    }
    // Still unfinished after twenty rounds, so the other transfers really ran beside it and not
    // after it.
    EXPECT_FALSE(held.isFinished());
    // Enough for every later report of the transfer too.
    release.release(1000);
    ASSERT_TRUE(waitFor(held, 30000).has_value());
    EXPECT_EQ(sha256(there("held")), sha256(remote("held")));
}
