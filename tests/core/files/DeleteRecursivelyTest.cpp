/*
 * Runs deleteRecursively against a fake server and compares the log of its calls with the exact
 * order expected. The fake answers with futures that are already finished, so no network or timing
 * is involved. Order is the point of these tests: a folder can be removed only after its children,
 * and a failure has to end the whole run.
 */
#include "core/files/clients/RemoteFileClient.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The mode carries the file type in its high octal digits, as in a Unix stat: 0040000 is a folder,
// 0120000 a symbolic link and 0100000 a regular file. The name is the text after the last slash,
// so "/t/sub/x" gives "x"; without a slash, lastIndexOf returns -1 and the whole path is the name.
RemoteEntry entry(const QString& path, quint32 mode)
{
    RemoteEntry e;
    e.path = path;
    e.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    e.permissions = mode;
    return e;
}

// A server held in memory: folders map to their children; every call is logged.
class FakeClient : public RemoteFileClient
{
public:
    // A path that is not in the map lists as an empty folder, because value() returns an empty
    // list for it.
    QMap<QString, QList<RemoteEntry>> folders;
    QStringList calls;
    // Listing or removing this path fails; other paths are unaffected.
    QString failingPath;

    void setOnDisconnect(DisconnectHandler) override { }
    RemoteFuture<void> connect() override { return ok(); }
    void disconnect() override { }
    RemoteFuture<QString> realPath(const QString& path) override
    {
        return QtFuture::makeReadyFuture(RemoteResult<QString>(path));
    }
    RemoteFuture<QList<RemoteEntry>> list(const QString& path) override
    {
        // Logged before the failure check, so a failing call still shows up, as the last entry
        // when the run stops there.
        calls << QStringLiteral("list ") + path;
        if (path == failingPath)
            return QtFuture::makeReadyFuture(RemoteResult<QList<RemoteEntry>>(std::unexpected(failure())));
        return QtFuture::makeReadyFuture(RemoteResult<QList<RemoteEntry>>(folders.value(path)));
    }
    QFuture<bool> exists(const QString&) override { return QtFuture::makeReadyFuture(false); }
    RemoteFuture<bool> checkedExists(const QString&) override
    {
        return QtFuture::makeReadyFuture(RemoteResult<bool>(false));
    }
    RemoteFuture<void> makeDirectory(const QString&) override { return ok(); }
    RemoteFuture<void> removeDirectory(const QString& path) override
    {
        return change(QStringLiteral("rmdir "), path);
    }
    RemoteFuture<void> removeFile(const QString& path) override
    {
        return change(QStringLiteral("rm "), path);
    }
    RemoteFuture<void> rename(const QString&, const QString&) override { return ok(); }
    RemoteFuture<void> setPermissions(const QString&, quint32) override { return ok(); }
    RemoteFuture<void> setModificationDate(const QString&, const QDateTime&) override { return ok(); }
    RemoteFuture<void> download(const QString&, const QString&, quint64, ProgressHandler,
                                CancelCheck) override
    {
        return ok();
    }
    RemoteFuture<void> upload(const QString&, const QString&, ProgressHandler, CancelCheck) override
    {
        return ok();
    }

    // Public, so that a test can compare the error it receives with the very one the fake sent.
    static FTPError failure() { return FTPError {QStringLiteral("550 Permission denied."), false}; }

private:
    static RemoteFuture<void> ok() { return QtFuture::makeReadyFuture(RemoteResult<void>()); }
    RemoteFuture<void> change(const QString& verb, const QString& path)
    {
        calls << verb + path;
        if (path == failingPath)
            return QtFuture::makeReadyFuture(RemoteResult<void>(std::unexpected(failure())));
        return ok();
    }
};

RemoteResult<void> run(const std::shared_ptr<FakeClient>& client, const RemoteEntry& e)
{
    RemoteFuture<void> future = deleteRecursively(client, e);
    future.waitForFinished();
    // A finished future can still hold no result, for example when it was cancelled, so the count
    // is checked before the result is read.
    EXPECT_EQ(future.resultCount(), 1);
    return future.result();
}

} // namespace

TEST(DeleteRecursively, EmptyFolderIsListedThenRemoved)
{
    auto client = std::make_shared<FakeClient>();
    EXPECT_TRUE(run(client, entry(QStringLiteral("/d"), 0040755)).has_value());
    EXPECT_EQ(client->calls, QStringList({"list /d", "rmdir /d"}));
}

TEST(DeleteRecursively, LinkToFolderIsRemovedAsLink)
{
    auto client = std::make_shared<FakeClient>();
    // The link's target has a child on purpose: if the link were followed, "list /l" or "rm /l/x"
    // would appear in the log.
    client->folders[QStringLiteral("/l")] = {entry(QStringLiteral("/l/x"), 0100644)};
    EXPECT_TRUE(run(client, entry(QStringLiteral("/l"), 0120777)).has_value());
    EXPECT_EQ(client->calls, QStringList({"rm /l"}));
}

TEST(DeleteRecursively, ChildrenFirstInListingOrder)
{
    auto client = std::make_shared<FakeClient>();
    // b comes before a, so sorting would change the log. The subfolder between them has to be
    // emptied and removed before a is touched, and the link a goes with rm like a file.
    client->folders[QStringLiteral("/t")]
        = {entry(QStringLiteral("/t/b"), 0100644), entry(QStringLiteral("/t/sub"), 0040755),
           entry(QStringLiteral("/t/a"), 0120777)};
    client->folders[QStringLiteral("/t/sub")] = {entry(QStringLiteral("/t/sub/x"), 0100600)};
    EXPECT_TRUE(run(client, entry(QStringLiteral("/t"), 0040755)).has_value());
    EXPECT_EQ(client->calls,
              QStringList({"list /t", "rm /t/b", "list /t/sub", "rm /t/sub/x", "rmdir /t/sub", "rm /t/a",
                           "rmdir /t"}));
}

TEST(DeleteRecursively, FirstFailureStopsEverything)
{
    // A failing file deep down, and a failing listing: neither later siblings nor parents are touched.
    for (const QString& failing : {QStringLiteral("/t/sub/x"), QStringLiteral("/t/sub")}) {
        auto client = std::make_shared<FakeClient>();
        client->failingPath = failing;
        client->folders[QStringLiteral("/t")]
            = {entry(QStringLiteral("/t/sub"), 0040755), entry(QStringLiteral("/t/later"), 0100644)};
        client->folders[QStringLiteral("/t/sub")]
            = {entry(QStringLiteral("/t/sub/x"), 0100644), entry(QStringLiteral("/t/sub/y"), 0100644)};
        const RemoteResult<void> result = run(client, entry(QStringLiteral("/t"), 0040755));
        ASSERT_FALSE(result.has_value());
        // The server's error must come through unchanged, not wrapped or replaced.
        EXPECT_EQ(result.error(), RemoteError(FakeClient::failure()));
        // The failing call has to be the last one of the run, which also rules out a retry or a
        // clean-up afterwards.
        EXPECT_EQ(client->calls.last(), failing == QLatin1String("/t/sub") ? "list /t/sub" : "rm /t/sub/x");
        EXPECT_FALSE(client->calls.contains(QStringLiteral("rm /t/sub/y")));
        EXPECT_FALSE(client->calls.contains(QStringLiteral("rm /t/later")));
        EXPECT_FALSE(client->calls.contains(QStringLiteral("rmdir /t")));
    }
}
