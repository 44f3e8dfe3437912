/*
 * Runs the FTP client's operations against a scripted fake server and checks both the results and
 * the commands the server recorded. A test first scripts replies by command, then builds a client
 * that logs in anonymously, and waits for each operation with waitFor. No separate connect is
 * needed: an operation on a fresh client logs in by itself, and connect is called first only where
 * the number of connections or the order of logins matters. Files that are downloaded or uploaded
 * live in the fixture's temporary folder, next to its settings file.
 */
#include "FTPTestSupport.h"

#include "FakeFTPServer.h"

#include "core/files/clients/CancelFlag.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Response = FakeFTPServer::Response;
using Action = FakeFTPServer::Response::Action;

namespace {

class FTPOperations : public FTPClientTestBase
{
protected:
    // The offset is in hours and may be fractional: 2 moves listed times by two hours, -1.5 by
    // -5400 seconds. The client comes back unconnected, so replies can still be scripted before
    // its first operation.
    std::shared_ptr<FTPClient> anonymous(FakeFTPServer& server, double timeOffset = 0)
    {
        Session s = session(server.port());
        s.ftp.logon = FTPClientSettings::Logon::anonymous;
        s.ftp.timeOffset = timeOffset;
        return client(s);
    }
    // The commands after the login.
    static QStringList afterLogin(const FakeFTPServer& server)
    {
        QStringList commands = server.commands();
        return commands.mid(commands.indexOf(QStringLiteral("TYPE I")) + 1);
    }
};

QString text(const RemoteError& e)
{
    return e.text();
}

} // namespace

// An empty path or "." needs only PWD. Another path is entered with CWD first and then read back
// with PWD. When CWD is refused, the path comes back unchanged as a success and no PWD follows.
TEST_F(FTPOperations, RealPath)
{
    struct Case
    {
        QString path;
        QString pwdReply;
        QString cwdReply;
        QString result; // or the error text
        bool ok;
        QStringList commands;
    };
    // The folder is the quoted part of the 257 reply, with a doubled quote standing for one:
    // "/home/a""b" gives /home/a"b. A reply with no opening or no closing quote is an error that
    // carries the reply's text without its code.
    const QList<Case> cases = {
        {".", "257 \"/home/bob\" is current", "", "/home/bob", true, {"PWD"}},
        {"", "257 \"/home/bob\"", "", "/home/bob", true, {"PWD"}},
        {"/no/such/folder", "", "550 No such folder", "/no/such/folder", true, {"CWD /no/such/folder"}},
        {"/pub", "257 \"/home/a\"\"b\" is current", "250 OK", "/home/a\"b", true, {"CWD /pub", "PWD"}},
        {".", "257 /home", "", "Couldn’t read the current folder: /home", false, {"PWD"}},
        {".", "257 \"/home", "", "Couldn’t read the current folder: \"/home", false, {"PWD"}},
        {".", "550 No", "", "Couldn’t read the current folder: No", false, {"PWD"}},
    };
    for (const Case& c : cases) {
        FakeFTPServer server;
        // An empty reply leaves the command unscripted. In these rows that is a command the client
        // must not send, which the comparison of commands confirms.
        if (!c.pwdReply.isEmpty())
            server.on(QStringLiteral("PWD"), c.pwdReply);
        if (!c.cwdReply.isEmpty())
            server.on(QStringLiteral("CWD"), c.cwdReply);
        auto cl = anonymous(server);
        const auto result = waitFor(cl->realPath(c.path));
        ASSERT_EQ(result.has_value(), c.ok) << c.path.toStdString();
        // The path and the error text share one column, so either outcome is reduced to a single
        // string here.
        EXPECT_EQ(result ? *result : text(result.error()), c.result);
        EXPECT_EQ(afterLogin(server), c.commands);
    }
}

TEST_F(FTPOperations, ListingsDecodeAndParse)
{
    FakeFTPServer server;
    // Announcing MLST here is what makes the client list with MLSD. Without it the client falls
    // back to LIST -a, as the next test shows.
    server.on(QStringLiteral("FEAT"), QStringLiteral("211-Features:\n MLST type*;size*;modify*;\n211 End"));
    // The entry for the folder itself (cdir) and the blank line must be dropped. The other lines
    // end in CR LF, LF, CR, vertical tab or form feed, and the last one in nothing, yet each must
    // give an entry.
    server.on(
        QStringLiteral("MLSD /pub"),
        {Response("150 Here", Action::sendData,
                  "type=cdir; /pub\r\ntype=file;size=3;modify=20240115093000; a b\r\n\r\ntype=dir; sub\n"
                  "type=file; x\rtype=file; y\x0btype=file; z\x0ctype=file; end")});
    // Latin-1 bytes are not UTF-8: the whole listing is read as Latin-1.
    server.on(QStringLiteral("MLSD /latin"),
              {Response("150 Here", Action::sendData, "type=file; caf\xe9\r\n")});
    // This one is valid UTF-8. Its bytes e2 80 a8 are U+2028, the Unicode line separator, which
    // must end a line too, so the data holds two entries.
    server.on(QStringLiteral("MLSD /utf"),
              {Response("150 Here", Action::sendData, "type=file; caf\xc3\xa9\xe2\x80\xa8type=file; b\r\n")});
    server.on(QStringLiteral("MLSD /refused"), QStringLiteral("450 Busy"));
    // The data arrives but the closing reply is a failure. The listing must then fail as a whole
    // and not return the entries read so far.
    server.on(
        QStringLiteral("MLSD /short"),
        {Response("150 Here", Action::sendData, "type=file; a\r\ntype=file; b", "426 Connection closed")});
    // The same data as /short, but with no failing closing reply scripted. The listing succeeds,
    // and its unterminated last line still counts as an entry.
    server.on(QStringLiteral("MLSD /early"),
              {Response("150 Here", Action::sendData, "type=file; a\r\ntype=file; b")});
    auto c = anonymous(server, 2);

    const auto pub = waitFor(c->list(QStringLiteral("/pub")));
    ASSERT_TRUE(pub.has_value()) << text(pub.error()).toStdString();
    QStringList names;
    for (const RemoteEntry& e : *pub)
        names << e.name;
    EXPECT_EQ(names, QStringList({"a b", "sub", "x", "y", "z", "end"}));
    EXPECT_EQ(pub->first().path, QStringLiteral("/pub/a b"));
    // The listing says 09:30:00, which MLSD gives in UTC, and the offset of 2 hours is added:
    // 11:30.
    EXPECT_EQ(pub->first().modified, QDateTime(QDate(2024, 1, 15), QTime(11, 30), QTimeZone::utc()));
    EXPECT_TRUE((*pub)[1].isDirectory());

    const auto latin = waitFor(c->list(QStringLiteral("/latin")));
    ASSERT_TRUE(latin.has_value());
    EXPECT_EQ(latin->first().name, QStringLiteral("caf\u00e9"));
    const auto utf = waitFor(c->list(QStringLiteral("/utf")));
    ASSERT_TRUE(utf.has_value());
    ASSERT_EQ(utf->size(), 2);
    EXPECT_EQ(utf->first().name, QStringLiteral("caf\u00e9"));

    const auto refused = waitFor(c->list(QStringLiteral("/refused")));
    ASSERT_FALSE(refused.has_value());
    // Compares the whole error, not just its text, so the flag in it must be false as well.
    EXPECT_EQ(refused.error(), RemoteError(FTPError {QStringLiteral("Busy"), false}));
    const auto shortListing = waitFor(c->list(QStringLiteral("/short")));
    ASSERT_FALSE(shortListing.has_value());
    EXPECT_EQ(text(shortListing.error()), QStringLiteral("Connection closed"));
    const auto early = waitFor(c->list(QStringLiteral("/early")));
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->size(), 2);
}

TEST_F(FTPOperations, ListingWithoutMLSTUsesListAndLocalTimes)
{
    FakeFTPServer server;
    // The "total 1" line is no entry and must be skipped. The date has a year in place of a time
    // of day, so it is read as midnight.
    server.on(
        QStringLiteral("LIST -a /pub"),
        {Response("150 Here", Action::sendData, "total 1\r\n-rw-r--r-- 1 ftp ftp 99 Jan 5 2023 f\r\n")});
    auto c = anonymous(server, -1.5);
    const auto listed = waitFor(c->list(QStringLiteral("/pub")));
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1);
    // LIST names no time zone, so the time is read in the system's own zone and then moved by the
    // offset: midnight on 5 January less 5400 seconds is 22:30 the day before. Building the
    // expected value in the system zone keeps the test independent of where it runs.
    EXPECT_EQ(listed->first().modified,
              QDateTime(QDate(2023, 1, 5), QTime(0, 0), QTimeZone::systemTimeZone()).addSecs(-5400));
}

TEST_F(FTPOperations, ChangesSendOneCommandEach)
{
    struct Case
    {
        const char* name;
        std::function<RemoteFuture<void>(FTPClient&)> call;
        // Replies that differ from the fake server's defaults. An empty list relies on the
        // defaults letting the operation succeed.
        QList<std::pair<QString, QString>> script;
        QStringList commands;
        // Empty means the operation must succeed.
        QString error;
    };
    // A time with single-digit parts, so that the MFMT row shows the zero padding: 14:07:09 on 5
    // March becomes 20240305140709.
    const QDateTime noon(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    // Modes are sent in octal without the file type bits: 0100644 becomes 644, while 04755 keeps
    // its set-user-ID bit and 0 is sent as a plain 0. A rename takes two commands, and a refused
    // RNFR must stop it before RNTO is sent.
    const QList<Case> cases = {
        {"mkdir", [](FTPClient& c) { return c.makeDirectory(QStringLiteral("/a b")); }, {}, {"MKD /a b"}, ""},
        {"rmdir refused",
         [](FTPClient& c) { return c.removeDirectory(QStringLiteral("/a")); },
         {{"RMD", "550 Remove directory operation failed."}},
         {"RMD /a"},
         "Remove directory operation failed."},
        {"delete", [](FTPClient& c) { return c.removeFile(QStringLiteral("/f")); }, {}, {"DELE /f"}, ""},
        {"chmod",
         [](FTPClient& c) { return c.setPermissions(QStringLiteral("/f"), 0100644); },
         {},
         {"SITE CHMOD 644 /f"},
         ""},
        {"chmod with set-user-ID",
         [](FTPClient& c) { return c.setPermissions(QStringLiteral("/f"), 04755); },
         {},
         {"SITE CHMOD 4755 /f"},
         ""},
        {"chmod zero",
         [](FTPClient& c) { return c.setPermissions(QStringLiteral("/f"), 0); },
         {},
         {"SITE CHMOD 0 /f"},
         ""},
        {"mfmt",
         [noon](FTPClient& c) { return c.setModificationDate(QStringLiteral("/f"), noon); },
         {},
         {"MFMT 20240305140709 /f"},
         ""},
        {"rename",
         [](FTPClient& c) { return c.rename(QStringLiteral("/a"), QStringLiteral("/b")); },
         {},
         {"RNFR /a", "RNTO /b"},
         ""},
        {"rename refused",
         [](FTPClient& c) { return c.rename(QStringLiteral("/a"), QStringLiteral("/b")); },
         {{"RNFR", "550 RNFR command failed."}},
         {"RNFR /a"},
         "RNFR command failed."},
        {"rename target refused",
         [](FTPClient& c) { return c.rename(QStringLiteral("/a"), QStringLiteral("/b")); },
         {{"RNTO", "553 Could not rename."}},
         {"RNFR /a", "RNTO /b"},
         "Could not rename."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFTPServer server;
        // A key may be the bare command word: "RMD" also answers "RMD /a".
        for (const auto& [key, reply] : c.script)
            server.on(key, reply);
        auto cl = anonymous(server);
        const auto result = waitFor(c.call(*cl));
        // A null QString equals an empty one, so success matches the rows whose error is "".
        EXPECT_EQ(result ? QString() : text(result.error()), c.error);
        EXPECT_EQ(afterLogin(server), c.commands);
    }
}

TEST_F(FTPOperations, ModificationTimeOffset)
{
    FakeFTPServer server;
    auto c = anonymous(server, 2);
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());
    ASSERT_TRUE(waitFor(c->setModificationDate(QStringLiteral("/f"), noon)).has_value());
    // Setting a date applies the offset the other way round from listing: 12:00 less 2 hours is
    // sent as 10:00. A date that is set and then listed therefore comes back unchanged.
    EXPECT_EQ(afterLogin(server), QStringList({"MFMT 20240305100000 /f"}));
}

// A SIZE that succeeds is enough to say that a path exists. When it is refused, as it is here for
// a folder, the answer comes from looking for the name in the parent's listing.
TEST_F(FTPOperations, Exists)
{
    FakeFTPServer server;
    // The key with the path wins over the bare SIZE below, so only /pub/file has a size.
    server.on(QStringLiteral("SIZE /pub/file"), QStringLiteral("213 12"));
    server.on(QStringLiteral("SIZE"), QStringLiteral("550 Could not get file size."));
    server.on(
        QStringLiteral("LIST -a /pub"),
        {Response("150 Here", Action::sendData,
                  "drwxr-xr-x 2 a b 4096 Jan 5 2023 Folder\r\n-rw-r--r-- 1 a b 1 Jan 5 2023 file\r\n")});
    auto c = anonymous(server);
    EXPECT_TRUE(waitFor(c->exists(QStringLiteral("/pub/file"))));
    EXPECT_TRUE(waitFor(c->exists(QStringLiteral("/pub/Folder"))));
    // A trailing slash must not turn the last name into an empty one.
    EXPECT_TRUE(waitFor(c->exists(QStringLiteral("/pub/Folder/"))));
    EXPECT_FALSE(waitFor(c->exists(QStringLiteral("/pub/folder")))); // case-sensitive
    EXPECT_FALSE(waitFor(c->exists(QStringLiteral("/pub/none"))));
    // If the parent cannot be listed either, the answer is simply false, since the result has no
    // room for an error.
    server.on(QStringLiteral("LIST -a /gone"), QStringLiteral("550 No such folder"));
    EXPECT_FALSE(waitFor(c->exists(QStringLiteral("/gone/x"))));
    c->disconnect();
    // SIZE would still succeed on the server, but after disconnect the answer is false.
    EXPECT_FALSE(waitFor(c->exists(QStringLiteral("/pub/file"))));
}

// A transfer normally opens a connection of its own beside the one used for browsing, giving two.
// A limit that leaves no room for the second makes the transfer share the first.
TEST_F(FTPOperations, TransferConnections)
{
    struct Case
    {
        bool limit;
        int max;
        int connections;
    };
    // With the limit off, the maximum of 1 is ignored. With it on, 2 leaves room for a second
    // connection, while 1 and 0 both come down to a single shared one.
    for (const Case& c : {Case {false, 1, 2}, Case {true, 2, 2}, Case {true, 1, 1}, Case {true, 0, 1}}) {
        FakeFTPServer server;
        server.on(QStringLiteral("RETR /f"), {Response("150 Here", Action::sendData, "abc")});
        Session s = session(server.port());
        s.ftp.logon = FTPClientSettings::Logon::anonymous;
        s.ftp.limitConnections = c.limit;
        s.ftp.maxConnections = c.max;
        auto cl = client(s);
        // Opens the browsing connection first, so that it is part of the count.
        ASSERT_TRUE(waitFor(cl->connect()).has_value());
        ASSERT_TRUE(
            waitFor(cl->download(QStringLiteral("/f"), dir.filePath(QStringLiteral("f")), 3, {}, {})));
        EXPECT_EQ(server.connections(), c.connections) << c.limit << " " << c.max;
    }
}

TEST_F(FTPOperations, DownloadOutcomes)
{
    const QString local = dir.filePath(QStringLiteral("local.bin"));
    // WriteOnly truncates what was there, and the file is closed when the lambda returns, so the
    // bytes are on disk before a download starts.
    const auto writeLocal = [&](const QByteArray& bytes) {
        QFile f(local);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    const auto readLocal = [&] {
        QFile f(local);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    FakeFTPServer server;
    server.on(QStringLiteral("RETR /empty"), {Response("150 Here", Action::sendData, "")});
    // Fails only after some data has been sent, so the client already holds bytes that it must
    // throw away.
    server.on(QStringLiteral("RETR /cut"),
              {Response("150 Here", Action::sendData, "partial", "426 Failure reading")});
    server.on(QStringLiteral("RETR /none"), QStringLiteral("550 Failed to open file."));
    server.on(QStringLiteral("RETR /big"),
              {Response("150 Here", Action::sendData, QByteArray(3 * FTPClient::transferChunk, 'b'))});
    auto c = anonymous(server);

    // An empty file: created empty, no progress.
    writeLocal("old");
    // The callbacks append to this list by reference. It is read only after waitFor has returned,
    // when the download is over.
    QList<quint64> progress;
    ASSERT_TRUE(
        waitFor(c->download(QStringLiteral("/empty"), local, 0, [&](quint64 n) { progress << n; }, {})));
    EXPECT_EQ(readLocal(), QByteArray());
    EXPECT_TRUE(progress.isEmpty());

    // A failed download leaves the file it would have replaced as it was.
    writeLocal("old");
    auto cut = waitFor(c->download(QStringLiteral("/cut"), local, 0, {}, {}));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), RemoteError(FTPError {QStringLiteral("Failure reading"), false}));
    EXPECT_EQ(readLocal(), QByteArray("old"));
    auto none = waitFor(c->download(QStringLiteral("/none"), local, 0, {}, {}));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(text(none.error()), QStringLiteral("Failed to open file."));
    // Hidden files are included because a leftover temporary file could have a name starting with
    // a dot. The fixture's settings file shares the folder and is taken out of the list if it
    // exists.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("settings.json"));
    EXPECT_EQ(left, QStringList({"local.bin"})); // no temporary file stays behind

    // A folder that does not exist: the platform's error, after RETR was sent.
    auto unwritable
        = waitFor(c->download(QStringLiteral("/big"), dir.filePath(QStringLiteral("no/such/x")), 0, {}, {}));
    ASSERT_FALSE(unwritable.has_value());
    // A non-null local() tells an error of this machine from one the server replied with.
    ASSERT_NE(unwritable.error().local(), nullptr);

    // Progress after every chunk, with the running total.
    progress.clear();
    ASSERT_TRUE(
        waitFor(c->download(QStringLiteral("/big"), local, 0, [&](quint64 n) { progress << n; }, {})));
    EXPECT_EQ(readLocal().size(), 3 * FTPClient::transferChunk);
    // How many reports arrive is left open. They must not go down, and the last one must equal the
    // full size.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), quint64(3 * FTPClient::transferChunk));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(FTPOperations, CancelledTransfersFailWithTheCancellation)
{
    FakeFTPServer server;
    // Four chunks leave plenty to transfer when the flag is set after the first.
    server.on(QStringLiteral("RETR /big"),
              {Response("150 Here", Action::sendData, QByteArray(4 * FTPClient::transferChunk, 'b'))});
    server.on(QStringLiteral("STOR /up"), {Response("150 Ok", Action::receiveData)});
    auto c = anonymous(server);
    const QString local = dir.filePath(QStringLiteral("up.bin"));
    QFile f(local);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4 * FTPClient::transferChunk, 'u'));
    f.close();

    for (bool upload : {false, true}) {
        // The count before the transfer is also the index of the connection it opens: with n
        // connections so far, numbered from 0, the next is number n. That is how ended(before)
        // below finds it.
        const int before = server.connections();
        CancelFlag flag;
        // Cancels from inside the first progress report. The transfer learns of it only through
        // the check passed beside it, so this also shows that the check is asked again between
        // chunks.
        const auto cancelAfterFirstChunk = [&](quint64) { flag.cancel(); };
        const auto check = [&] { return flag.isCancelled(); };
        auto result = upload
            ? waitFor(c->upload(local, QStringLiteral("/up"), cancelAfterFirstChunk, check))
            : waitFor(c->download(QStringLiteral("/big"), dir.filePath(QStringLiteral("down")), 0,
                                  cancelAfterFirstChunk, check));
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().isCancelled());
        EXPECT_EQ(server.connections(), before + 1);
        // The transfer's control connection was closed: no QUIT.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.ended(before); }, 10000));
        EXPECT_FALSE(server.sessions().last().contains(QStringLiteral("QUIT")));
    }
}

TEST_F(FTPOperations, Uploads)
{
    FakeFTPServer server;
    server.on(QStringLiteral("STOR /up"), {Response("150 Ok", Action::receiveData)});
    // Accepts all the data and refuses in the closing reply. The upload must still fail, although
    // every byte was sent.
    server.on(QStringLiteral("STOR /full"),
              {Response("150 Ok", Action::receiveData, {}, "552 Quota exceeded")});
    auto c = anonymous(server);
    const QString local = dir.filePath(QStringLiteral("up.bin"));
    // One full chunk and 17 bytes more, so that progress is reported exactly twice: after the
    // chunk and at the full size.
    QByteArray bytes(FTPClient::transferChunk + 17, 'u');
    // A zero byte early on, which would cut the data to 5 bytes if it were ever handled as a C
    // string.
    bytes[5] = '\0';
    QFile f(local);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();

    QList<quint64> progress;
    ASSERT_TRUE(waitFor(c->upload(local, QStringLiteral("/up"), [&](quint64 n) { progress << n; }, {})));
    EXPECT_EQ(server.uploads().value(QStringLiteral("STOR /up")), bytes);
    EXPECT_EQ(progress, QList<quint64>({quint64(FTPClient::transferChunk), quint64(bytes.size())}));

    const auto full = waitFor(c->upload(local, QStringLiteral("/full"), {}, {}));
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(text(full.error()), QStringLiteral("Quota exceeded"));

    // A missing local file fails before anything reaches the server.
    const int before = server.connections();
    const QStringList commandsBefore = server.commands();
    const auto missing
        = waitFor(c->upload(dir.filePath(QStringLiteral("none")), QStringLiteral("/x"), {}, {}));
    ASSERT_FALSE(missing.has_value());
    ASSERT_NE(missing.error().local(), nullptr);
    // Only commands recorded since the snapshot count. A connection may have been opened by then,
    // but STOR must not have been sent.
    EXPECT_FALSE(server.commands().mid(commandsBefore.size()).contains(QStringLiteral("STOR /x")));
    EXPECT_GE(server.connections(), before);
}

TEST_F(FTPOperations, TransferLoginFailureIsReturned)
{
    FakeFTPServer server;
    // The replies are used in order: the first login succeeds and the second is refused. The
    // connect below uses up the first, so the refusal meets the transfer's own login.
    server.on(QStringLiteral("PASS"), {Response("230 ok"), Response("530 Not now")});
    auto c = anonymous(server);
    ASSERT_TRUE(waitFor(c->connect()).has_value());
    const auto result
        = waitFor(c->download(QStringLiteral("/f"), dir.filePath(QStringLiteral("f")), 0, {}, {}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(text(result.error()), QStringLiteral("Login failed: Not now"));
    // After disconnect, a transfer on its own connection still runs.
    c->disconnect();
    // Scripting PASS again replaces the earlier replies, so the next login is accepted.
    server.on(QStringLiteral("PASS"), QStringLiteral("230 ok"));
    server.on(QStringLiteral("RETR /f"), {Response("150 Here", Action::sendData, "x")});
    EXPECT_TRUE(waitFor(c->download(QStringLiteral("/f"), dir.filePath(QStringLiteral("f")), 0, {}, {})));
}

TEST_F(FTPOperations, OversizedListingIsRefused)
{
    FakeFTPServer server;
    QByteArray huge;
    const QByteArray line = "-rw-r--r-- 1 a b 1 Jan 5 2023 file-with-a-long-name-to-fill-the-listing\r\n";
    // Grows in steps of 4096 lines until the data is just past the client's limit, whatever that
    // limit is set to.
    while (huge.size() <= FTPClient::maxListingBytes)
        huge += line.repeated(4096);
    // The closing reply is a failure with its own text. The error expected below is the one about
    // the size, so the client's limit must take precedence over that reply.
    server.on(QStringLiteral("LIST -a /huge"), {Response("150 Here", Action::sendData, huge, "426 Aborted")});
    server.on(QStringLiteral("LIST -a /ok"), {Response("150 Here", Action::sendData, line)});
    auto c = anonymous(server);
    const auto listed = waitFor(c->list(QStringLiteral("/huge")));
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(text(listed.error()), QStringLiteral("The folder listing is too large to show."));
    // The control connection is still in step afterwards.
    const auto ok = waitFor(c->list(QStringLiteral("/ok")));
    ASSERT_TRUE(ok.has_value());
    // One entry shows that the closing reply to /huge was read and not taken for the answer to
    // this listing.
    EXPECT_EQ(ok->size(), 1);
}
