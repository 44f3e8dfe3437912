/*
 * Drives an update from download to restart against a local server and real files in a temporary
 * folder. A test builds an updater with makeUpdater, publishes a signed release with serve, and
 * lets installAndWait process events until the updater fails or asks to quit; the folders, the
 * server's request count and the final state then show what happened. Other tests call the
 * unpacking, folder exchange and relaunch functions directly. The relaunch tests start real
 * processes and need a Unix system with sh, sleep, pgrep and /proc.
 */
#include "core/platform/Defaults.h"
#include "core/update/UpdateArchive.h"
#include "core/update/UpdateSignature.h"
#include "core/update/UpdateSwap.h"
#include "core/update/Updater.h"

#include "FakeUpdateServer.h"
#include "ManualWaitScheduler.h"
#include "TLSTestCertificates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// An Ed25519 pair of the test's own.
struct KeyPair
{
    QByteArray publicKey;
    // Owned by this object and freed in the destructor, so a KeyPair must not be copied.
    EVP_PKEY* key = nullptr;

    // Each construction generates a fresh pair, so a second KeyPair can stand for a stranger's
    // key.
    KeyPair()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        // Goes in as the room in the buffer and comes back as the length written; a raw Ed25519
        // public key is 32 bytes.
        size_t size = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &size);
    }
    ~KeyPair() { EVP_PKEY_free(key); }

    QString sign(const QByteArray& message) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 does its own hashing. For the same reason
        // the message is signed in one EVP_DigestSign call and not fed in pieces.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        QByteArray signature(64, Qt::Uninitialized);
        size_t size = 64;
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return QString::fromLatin1(signature.toBase64());
    }
};

// One member of a test archive. The defaults describe a plain 0644 file, so {"elsewhere/x", "bad"}
// is a complete entry.
struct Entry
{
    QByteArray name;
    // A file's content, a link's target.
    QByteArray data;
    mode_t type = AE_IFREG;
    mode_t perm = 0644;
    // When set, data names the target by its path in the archive, and tarball() leaves perm
    // unused.
    bool hardLink = false;
};

// Builds a gzip-compressed tar in memory. Names and link targets are passed on exactly as given,
// without any tidying here, which is what lets the tests create archives with paths that climb
// out.
QByteArray tarball(const QList<Entry>& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    // libarchive writes into this fixed 4 MiB block and can't grow it, so the compressed archive
    // has to fit.
    QByteArray out(4 << 20, '\0');
    size_t used = 0;
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        if (e.hardLink) {
            archive_entry_set_hardlink(entry, e.data.constData());
            archive_entry_set_filetype(entry, AE_IFREG);
            // A hard link only refers to an earlier member and carries no content of its own,
            // hence size 0 and no data written below.
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, e.type);
            archive_entry_set_perm(entry, e.perm);
            if (e.type == AE_IFLNK)
                archive_entry_set_symlink(entry, e.data.constData());
            // The size belongs to the header, so it must be set before the header is written and
            // must match the data that follows.
            archive_entry_set_size(entry, e.type == AE_IFREG ? e.data.size() : 0);
        }
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && !e.hardLink)
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end of the archive, so used is final only after this;
    // cutting the buffer earlier would lose the tail.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

// A release tree whose program touches `marker` (and says which version it is).
QList<Entry> releaseTree(const QString& marker, const QByteArray& id = "com.brakwel.Vornhelm\n")
{
    // Everything sits under one top folder, which unpacking strips. The program is a small script,
    // so a test can tell from the marker file that it really ran, and a different id makes the
    // tree look like another application's.
    return {
        {"vornhelm-1.5/", {}, AE_IFDIR, 0755},
        {"vornhelm-1.5/bin/", {}, AE_IFDIR, 0755},
        {"vornhelm-1.5/bin/vornhelm", "#!/bin/sh\necho 1.5 > '" + marker.toUtf8() + "'\n", AE_IFREG, 0755},
        {"vornhelm-1.5/bin/vornhelm_sound.so", "module", AE_IFREG, 0644},
        {"vornhelm-1.5/APPID", id, AE_IFREG, 0644}};
}

QByteArray sha256(const QByteArray& data)
{
    Sha256Stream stream;
    stream.add(data);
    return stream.finishHex().toLatin1();
}

// Creates missing parent folders and replaces existing content. Empty permissions leave the mode
// as the system made it.
void writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A file that can't be opened reads as empty, so callers can poll for one that doesn't exist yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted relative paths, hidden entries included, so a forgotten temporary file or stage shows up
// in a comparison. Links are listed but not followed. A folder that doesn't exist gives an empty
// list, just as an empty one does.
QStringList allEntries(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

class TestUpdater : public Updater
{
public:
    using Updater::setState;
    using Updater::Updater;
};

class UpdateInstallTest : public ::testing::Test
{
protected:
    // Declared first because defaults takes its path from it, and so removed last, after the
    // members that may still use files inside.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    ManualWaitScheduler clock;
    FakeUpdateServer server;
    KeyPair key;
    // Paths the updater asked to show; recording them takes the place of opening a file manager.
    QStringList revealed;
    // Declared last, so it is destroyed before the settings, scheduler and server it was given.
    std::unique_ptr<TestUpdater> updater;

    QString downloads() const { return dir.filePath("cache/updates"); }

    void makeUpdater(const QString& kind, const QString& installPath, qint64 pid = 0,
                     const QString& shell = QStringLiteral("/bin/sh"))
    {
        // Calling makeUpdater again replaces the previous updater but keeps the server, key and
        // folders. The running version is fixed at 1.4.2, so a release of 1.5 counts as newer and
        // 1.4.2 doesn't. pid is the process whose end the relaunch waits for.
        Updater::Services services {defaults, clock};
        services.baseURL = QUrl(server.address());
        services.serverName = QStringLiteral("updates.example");
        services.currentVersion = QStringLiteral("1.4.2");
        services.kind = kind;
        services.trustAnchors = {QSslCertificate(TLSTestCertificates::caCertificate())};
        services.publicKey = key.publicKey;
        services.downloadFolder = downloads();
        services.installPath = installPath;
        services.pid = pid;
        services.shell = shell;
        services.reveal = [this](const QStringList& paths) { revealed << paths; };
        updater = std::make_unique<TestUpdater>(services);
    }

    // Serves `body` and describes it as the release `version`, signed for `signedKind`/`signedVersion`.
    Updater::Release serve(const QByteArray& body, const QString& version, const QString& signedKind,
                           const QString& signedVersion = {})
    {
        FakeUpdateServer::Answer answer;
        answer.body = body;
        answer.contentType = "application/octet-stream";
        // There is one address for releases, so a later call to serve replaces what an earlier
        // release would download.
        server.setAnswer("/v", answer);
        Updater::Release release;
        release.version = version;
        release.sha256 = QString::fromLatin1(sha256(body));
        release.url = server.address() + "v";
        // The signature covers kind, version and digest together. With version "1.5" and
        // signedVersion "1.4" the release says 1.5 while the signature vouches for 1.4, which must
        // be refused; an empty signedVersion means the two agree.
        release.signature = key.sign(updateSignedMessage(
            signedKind, signedVersion.isEmpty() ? version : signedVersion, release.sha256));
        return release;
    }

    // Until it fails or, in place, asks the application to quit (it then stays `installing`).
    void installAndWait(const Updater::Release& release)
    {
        bool quit = false;
        // Connected before install() so that a quit request can't be missed. Failure is read from
        // the state instead, which also covers an install() that fails before it returns.
        const QMetaObject::Connection watch = QObject::connect(updater.get(), &Updater::quitRequested,
                                                               updater.get(), [&quit] { quit = true; });
        updater->install(release);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return quit || std::holds_alternative<Updater::Failed>(updater->state()); }, 20000))
            << "the installation ends";
        // The lambda writes to the local quit, so it must not stay connected once this function
        // returns. A later request to quit would otherwise write to a variable that is gone.
        QObject::disconnect(watch);
    }

    // The placeholder makes a failed comparison say that the updater hadn't failed, and it can't
    // be confused with a real message.
    QString failure() const
    {
        const auto* failed = std::get_if<Updater::Failed>(&updater->state());
        return failed ? failed->message : QStringLiteral("(not failed)");
    }
};

TEST_F(UpdateInstallTest, DownloadIsProvenBeforeAnythingElse)
{
    // For kind "other" this message is the good outcome: the download passed every check, and only
    // the replacement is left to the user.
    const QString cannot
        = QStringLiteral("Vornhelm can’t replace itself from this location. The update is open "
                         "in the file manager — put it in place of Vornhelm to finish.");
    const QString unsigned_ = QStringLiteral("The update isn’t signed by Brakwel, so it wasn’t installed.");
    const QByteArray body = tarball(releaseTree(dir.filePath("marker")));
    struct Case
    {
        const char* name;
        // A function, so the release is served and altered when its case runs, not while the table
        // is built.
        std::function<Updater::Release()> release;
        QString message;
        // Requests the server should see: 0 when the release is refused before any contact, 1 when
        // the refusal comes after asking for the file.
        int requests;
    };
    // Apart from the changed detail, each release is valid, so the message points at the check
    // that caught it. The upper-case digest is changed after signing and must still pass, since
    // hex digits mean the same in either case. The release that isn't newer is correctly signed
    // for 1.4.2 and is refused on its version alone.
    const Case cases[] = {
        {"upper-case digest",
         [&] {
             Updater::Release r = serve(body, "1.5", "other");
             r.sha256 = r.sha256.toUpper();
             return r;
         },
         cannot, 1},
        {"wrong digest",
         [&] {
             Updater::Release r = serve(body, "1.5", "other");
             r.sha256 = QString(64, u'0');
             return r;
         },
         "The download didn’t match the expected fingerprint, so it wasn’t installed.", 1},
        {"http address",
         [&] {
             Updater::Release r = serve(body, "1.5", "other");
             r.url = QStringLiteral("http://127.0.0.1:%1/v").arg(server.port());
             return r;
         },
         "The download link is invalid.", 0},
        {"404",
         [&] {
             Updater::Release r = serve(body, "1.5", "other");
             r.url = server.address() + "missing";
             return r;
         },
         "The download failed (error 404).", 1},
        {"no signature",
         [&] {
             Updater::Release r = serve(body, "1.5", "other");
             r.signature.reset();
             return r;
         },
         unsigned_, 1},
        {"another key",
         [&] {
             Updater::Release r = serve(body, "1.5", "other");
             // The signed message is the right one; only the key differs from the one the updater
             // was given.
             r.signature = KeyPair().sign(updateSignedMessage("other", "1.5", r.sha256));
             return r;
         },
         unsigned_, 1},
        {"signed for another version", [&] { return serve(body, "1.5", "other", "1.4"); }, unsigned_, 1},
        {"signed for another kind", [&] { return serve(body, "1.5", "tarball"); }, unsigned_, 1},
        {"not newer", [&] { return serve(body, "1.4.2", "other"); },
         "The downloaded app isn’t newer than this one.", 1},
    };
    for (const Case& c : cases) {
        makeUpdater("other", dir.filePath("build/vornhelm"));
        revealed.clear();
        // The server counts across the whole test, so each case compares against the count at its
        // own start.
        const qsizetype before = server.requests().size();
        installAndWait(c.release());
        EXPECT_EQ(failure(), c.message) << c.name;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.name;
        if (c.message == cannot) {
            ASSERT_EQ(revealed.size(), 1) << c.name;
            EXPECT_EQ(readFile(revealed.first()), body) << c.name << ": the verified file is kept and shown";
            EXPECT_EQ(QFileInfo(revealed.first()).absolutePath(), downloads());
            // The kept file is removed here so that the check below for an empty download folder
            // holds for this case too.
            QFile::remove(revealed.first());
        } else {
            EXPECT_TRUE(revealed.isEmpty()) << c.name;
        }
        EXPECT_EQ(allEntries(downloads()), QStringList()) << c.name << ": the download goes";
    }
    // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so the mask covers
    // every right that isn't the owner's.
    EXPECT_EQ(QFileInfo(downloads()).permissions() & 0x0077, 0) << "a private folder";

    makeUpdater("deb", "/usr/bin/vornhelm");
    const qsizetype before = server.requests().size();
    // No waiting is needed: for this kind install() must have failed by the time it returns.
    updater->install(serve(body, "1.5", "deb"));
    EXPECT_EQ(failure(),
              "Vornhelm was installed with the system’s package manager. Update it there to get "
              "version 1.5.");
    // A download opens its file before it asks the server: none was begun.
    EXPECT_EQ(allEntries(downloads()), QStringList()) << "nothing is downloaded";
    EXPECT_EQ(server.requests().size(), before) << "nothing is downloaded";
}

TEST_F(UpdateInstallTest, ProgressFollowsTheLengthOrWaitsWithoutOne)
{
    const QByteArray body = FakeUpdateServer::generatedBytes(3 << 20);
    for (const bool withLength : {true, false}) {
        makeUpdater("other", dir.filePath("build/vornhelm"));
        Updater::Release release = serve(body, "1.5", "other");
        FakeUpdateServer::Answer answer;
        answer.generated = body.size();
        answer.withoutLength = !withLength;
        answer.contentType = "application/octet-stream";
        // Replaces the answer serve() just set with one the server generates itself. The digest
        // and signature stay valid because the generated bytes are the same as body.
        server.setAnswer("/v", answer);
        QList<double> fractions;
        QObject::connect(updater.get(), &Updater::stateChanged, updater.get(), [&] {
            if (const auto* d = std::get_if<Updater::Downloading>(&updater->state()))
                fractions << d->fraction;
        });
        installAndWait(release);
        ASSERT_FALSE(fractions.isEmpty());
        EXPECT_EQ(fractions.first(), 0.0);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        if (withLength) {
            // At least the opening 0.0 and the closing 1.0.
            EXPECT_GE(fractions.size(), 2);
            EXPECT_EQ(fractions.last(), 1.0);
        } else {
            EXPECT_EQ(fractions, QList<double> {0.0}) << "no length: 0 until it is done";
        }
        // Reaching this message shows that the download was also accepted, with or without a
        // stated length.
        EXPECT_TRUE(failure().startsWith("Vornhelm can’t replace itself")) << qPrintable(failure());
    }
}

TEST(UpdateArchive, RefusesWhatLeadsOutAndWritesNothingOutside)
{
    QTemporaryDir dir;
    // A real folder beside the stage, so an entry that got out would leave something to find.
    const QString outside = dir.filePath("outside");
    QDir().mkpath(outside);
    struct Case
    {
        const char* name;
        QList<Entry> extra;
    };
    // Each extra is added to a sound tree, so the refusal can only come from it. In "write through
    // a link" the link itself stays inside the tree; the entry that passes through it is the one
    // leading out.
    const Case cases[] = {
        {"dot-dot", {{"vornhelm-1.5/../x", "bad"}}},
        {"deep dot-dot", {{"vornhelm-1.5/bin/../../outside/x", "bad"}}},
        {"absolute", {{(outside + "/x").toUtf8(), "bad"}}},
        {"link to the root", {{"vornhelm-1.5/bin/root", "/", AE_IFLNK}}},
        {"link climbing out", {{"vornhelm-1.5/bin/up", "../../../outside", AE_IFLNK}}},
        {"hard link out", {{"vornhelm-1.5/bin/hard", "../outside/x", AE_IFREG, 0644, true}}},
        {"hard link absolute", {{"vornhelm-1.5/bin/hard", (outside + "/x").toUtf8(), AE_IFREG, 0644, true}}},
        {"write through a link",
         {{"vornhelm-1.5/lib", "bin", AE_IFLNK}, {"vornhelm-1.5/lib/../../x", "bad"}}},
        {"a device", {{"vornhelm-1.5/bin/null", {}, AE_IFCHR, 0666}}},
        {"a pipe", {{"vornhelm-1.5/bin/fifo", {}, AE_IFIFO, 0644}}},
        {"another top folder", {{"elsewhere/x", "bad"}}},
    };
    for (const Case& c : cases) {
        QList<Entry> entries = releaseTree(dir.filePath("marker"));
        entries += c.extra;
        const QString archive = dir.filePath("a.tar.gz");
        writeFile(archive, tarball(entries));
        const QString stage = dir.filePath("stage");
        // Unpacking accepts only an empty folder, so whatever the previous case left would cause a
        // refusal for the wrong reason.
        QDir(stage).removeRecursively();
        QDir().mkpath(stage);
        const auto result = unpackUpdateTarball(archive, stage);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), "The download couldn’t be unpacked safely, so it wasn’t installed.")
            << c.name;
        EXPECT_EQ(allEntries(outside), QStringList()) << c.name;
        // The stage lies directly in dir, so a name that climbs one level out of it, such as
        // stage/../x, would land here.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x"))) << c.name;
    }

    // A sound tree, with a link inside and a hard link inside, keeps its modes but no set-id bit.
    QList<Entry> entries = releaseTree(dir.filePath("marker"));
    // The symbolic link's target is relative to its own folder, while the hard link names its
    // target by the full path in the archive, top folder included.
    entries << Entry {"vornhelm-1.5/bin/current", "vornhelm", AE_IFLNK}
            << Entry {"vornhelm-1.5/bin/again", "vornhelm-1.5/bin/vornhelm", AE_IFREG, 0644, true}
            << Entry {"vornhelm-1.5/bin/setuid", "x", AE_IFREG, 04755};
    const QString archive = dir.filePath("good.tar.gz");
    writeFile(archive, tarball(entries));
    const QString stage = dir.filePath("good");
    QDir().mkpath(stage);
    ASSERT_TRUE(unpackUpdateTarball(archive, stage));
    // The names start below vornhelm-1.5, because the top folder is stripped on the way out.
    EXPECT_EQ(allEntries(stage),
              (QStringList {"APPID", "bin", "bin/again", "bin/current", "bin/setuid", "bin/vornhelm",
                            "bin/vornhelm_sound.so"}));
    EXPECT_TRUE(QFileInfo(stage + "/bin/vornhelm").isExecutable());
    EXPECT_EQ(QFileInfo(stage + "/bin/current").symLinkTarget(), stage + "/bin/vornhelm");
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(stage + "/bin/setuid").constData(), &info), 0);
    // Stored as 04755 and expected as 0755: the set-user-id bit is dropped and the ordinary rights
    // stay.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_FALSE(unpackUpdateTarball(archive, stage)) << "only into an empty folder";
    writeFile(dir.filePath("junk.tar.gz"), "not an archive");
    QDir().mkpath(dir.filePath("junk"));
    EXPECT_FALSE(unpackUpdateTarball(dir.filePath("junk.tar.gz"), dir.filePath("junk")));
}

TEST_F(UpdateInstallTest, TarballSwapsInPlaceAndTheNewCopyStartsWhenWeAreGone)
{
    const QString root = dir.filePath("apps/vornhelm");
    const QString marker = dir.filePath("marker");
    // The old program writes "old" to the same marker, so starting the wrong copy would show in
    // its content.
    writeFile(root + "/bin/vornhelm", "#!/bin/sh\necho old > '" + marker.toUtf8() + "'\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(root + "/APPID", "com.brakwel.Vornhelm\n");
    writeFile(root + "/bin/old-only", "old");

    // The process we stand for: it ends a second from now.
    QProcess sleeper;
    sleeper.start("sleep", {"1"});
    ASSERT_TRUE(sleeper.waitForStarted());
    // The updater is told to wait for the sleeper, so the test itself can live on and watch the
    // restart.
    makeUpdater("tarball", root, sleeper.processId());
    QSignalSpy quit(updater.get(), &Updater::quitRequested);
    installAndWait(serve(tarball(releaseTree(marker)), "1.5", "tarball"));
    EXPECT_EQ(updater->state(), Updater::State(Updater::Installing {})) << qPrintable(failure());
    EXPECT_EQ(quit.count(), 1);
    EXPECT_TRUE(readFile(root + "/bin/vornhelm").contains("1.5")) << "the new tree is in place at once";
    // A file found only in the old tree must vanish, which shows the folder was exchanged whole
    // and not merged.
    EXPECT_FALSE(QFileInfo::exists(root + "/bin/old-only"));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "nothing starts while the process lives";

    // This also collects the finished child, so its process id no longer names a process.
    EXPECT_TRUE(sleeper.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(marker) == "1.5\n"; }, 10000))
        << "the new copy started";
    // The old tree is removed by a separate process in its own time, so the test polls. Five
    // entries are the folder itself, APPID, bin and the two files in bin.
    EXPECT_TRUE(QTest::qWaitFor([&] { return allEntries(dir.filePath("apps")).size() == 5; }, 5000));
    EXPECT_EQ(allEntries(dir.filePath("apps")),
              (QStringList {"vornhelm", "vornhelm/APPID", "vornhelm/bin", "vornhelm/bin/vornhelm",
                            "vornhelm/bin/vornhelm_sound.so"}))
        << "the old tree is gone";
    EXPECT_EQ(allEntries(downloads()), QStringList()) << "the download is gone";
}

TEST_F(UpdateInstallTest, ABadTreeOrAFailedSwapKeepsTheOriginal)
{
    const QString root = dir.filePath("apps/vornhelm");
    writeFile(root + "/bin/vornhelm", "old", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(root + "/APPID", "com.brakwel.Vornhelm\n");
    // Taken before any attempt; after each one the listing must be the same, which also rules out
    // a stage left beside the installation.
    const QStringList original = allEntries(dir.filePath("apps"));
    struct Case
    {
        const char* name;
        QList<Entry> tree;
    };
    // The first tree has the right id but no program, the second a program but a foreign id, so
    // each of the two checks is needed.
    const Case cases[] = {
        {"no program",
         {{"vornhelm-1.5/", {}, AE_IFDIR, 0755}, {"vornhelm-1.5/APPID", "com.brakwel.Vornhelm\n"}}},
        {"another application", releaseTree(dir.filePath("m"), "org.other.App\n")},
    };
    for (const Case& c : cases) {
        makeUpdater("tarball", root, QCoreApplication::applicationPid());
        installAndWait(serve(tarball(c.tree), "1.5", "tarball"));
        EXPECT_EQ(failure(), "The download doesn’t contain Vornhelm.") << c.name;
        EXPECT_EQ(allEntries(dir.filePath("apps")), original) << c.name << ": no stage is left";
        EXPECT_EQ(allEntries(downloads()), QStringList()) << c.name;
    }

    // One side of the exchange doesn't exist, so it must fail and leave the other side untouched.
    const auto failed = exchangeFolders(dir.filePath("apps/missing"), root);
    EXPECT_FALSE(failed);
    EXPECT_EQ(allEntries(dir.filePath("apps")), original);
    EXPECT_EQ(readFile(root + "/bin/vornhelm"), "old");
}

TEST_F(UpdateInstallTest, AppImageIsReplacedByRenameAndACalledOffQuitStopsTheWaiter)
{
    const QString image = dir.filePath("Applications/Vornhelm.AppImage");
    writeFile(image, "old image", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Renaming a new file over the path changes the inode there, while rewriting the old file
    // would keep it.
    const auto inode = [&image] {
        struct stat info
        { };
        ::stat(QFile::encodeName(image).constData(), &info);
        return info.st_ino;
    };
    const ino_t before = inode();
    // The waiter waits for this test process, which outlives the grace time.
    makeUpdater("appimage", image, QCoreApplication::applicationPid());
    // The length is given because the text contains a zero byte, at which a plain conversion would
    // stop: 1 + 3 + 4 + 3 = 11. The literal is split because the E and the A would otherwise be
    // read as further hex digits of the escapes before them.
    QByteArray body("\x7f"
                    "ELF\x02\x01\x01\x00"
                    "AI\x02",
                    11);
    body += QByteArray(4096, 'x');
    QSignalSpy quit(updater.get(), &Updater::quitRequested);
    installAndWait(serve(body, "1.5", "appimage"));
    EXPECT_EQ(updater->state(), Updater::State(Updater::Installing {})) << qPrintable(failure());
    EXPECT_EQ(readFile(image), body);
    EXPECT_NE(inode(), before) << "renamed over, not rewritten";
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(image).constData(), &info), 0);
    // The old file was 0700, so this mode isn't copied from it.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(allEntries(dir.filePath("Applications")), QStringList {"Vornhelm.AppImage"});
    EXPECT_EQ(quit.count(), 1);

    // Moves the manual clock ten seconds on without the application quitting, which turns
    // Installing into a failure.
    clock.advance(10'000);
    EXPECT_EQ(failure(), "Quit Vornhelm to finish the update.");
    // pgrep finds processes by their whole command line, one id per line. Looking for this test's
    // own image path in each one keeps a waiter from another test run from counting, and a process
    // that has just ended reads as empty and doesn't count either.
    const auto waiterRuns = [&] {
        QProcess ps;
        ps.start("pgrep", {"-f", "vornhelm-update"});
        ps.waitForFinished();
        const QList<QByteArray> waiting = ps.readAllStandardOutput().split('\n');
        return std::any_of(waiting.begin(), waiting.end(), [&](const QByteArray& pid) {
            return !pid.isEmpty()
                && readFile("/proc/" + QString::fromLatin1(pid) + "/cmdline")
                       .contains(QFile::encodeName(image));
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !waiterRuns(); }, 10000)) << "the waiter was stopped";

    // Not an AppImage: refused before anything is replaced.
    writeFile(image, "old image", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    makeUpdater("appimage", image, QCoreApplication::applicationPid());
    // Digest, signature and version are right here, so only the look at the content can refuse it.
    installAndWait(serve("#!/bin/sh\necho hi\n", "1.5", "appimage"));
    EXPECT_EQ(failure(), "The download doesn’t contain Vornhelm.");
    EXPECT_EQ(readFile(image), "old image");
}

TEST(UpdateSwapScript, WaitsForTheSameProcessOnly)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    // Stands in for the new program; the marker shows that the waiter started it.
    writeFile(dir.filePath("start"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath("old/bin"));
    // A start time that is not the live process's: that process counts as gone.
    const auto waiter = startRelaunchWaiter("/bin/sh", QCoreApplication::applicationPid(), "1",
                                            dir.filePath("old"), dir.filePath("start"));
    ASSERT_TRUE(waiter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000));
    // Checked without waiting: the old folder has to be gone by the time the new copy runs.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("old")));
    EXPECT_FALSE(processStartTime(QCoreApplication::applicationPid()).isEmpty());
    // Far above the highest process id Linux gives out, so no process can have it, and the missing
    // start time comes back as empty.
    EXPECT_TRUE(processStartTime(0x7ffffff0).isEmpty());
}

} // namespace
