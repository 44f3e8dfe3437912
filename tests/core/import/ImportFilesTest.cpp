#include "FixtureScripts.h"
#include "QtPrinters.h"

#include "core/import/ImportEngine.h"
#include "core/platform/ScriptSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Answers with one skipped entry per file: its name, and its text as the reason.
const QString kEcho
    = QStringLiteral("var VornhelmImport = { parseJSON: function (list) { var files = JSON.parse(list);"
                     " return JSON.stringify({ source: 'echo', skipped: files.map(function (f) { return { "
                     "name: f.name, reason: f.text }; }),"
                     " notes: [String(files.length), list.slice(0, 1) + list.slice(-1)] }); } };");

// How many files went in, and the last one's name.
const QString kCount = QStringLiteral(
    "var VornhelmImport = { parseJSON: function (list) { var files = JSON.parse(list);"
    " return JSON.stringify({ source: String(files.length), notes: [files[files.length - 1].name] }); } };");

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList names(const ImportResult& r)
{
    QStringList list;
    for (const auto& s : r.skipped)
        list.append(s.name);
    return list;
}

TEST(ImportFilesTest, GathersTheFilesAnImporterReads)
{
    ImportWorld world;
    world.scripts.setImporter(kEcho);
    const QString root = world.dir.filePath(QStringLiteral("chosen"));
    const QString sessions = root + QStringLiteral("/Sessions");
    write(sessions + QStringLiteral("/a.ini"), "[a]\n");
    write(sessions + QStringLiteral("/Lab/r1.xml"), "<r1 \"q\"/>\n\t\\\x01\x1f\r");
    write(sessions + QStringLiteral("/notes.pdf"), "%PDF");
    write(sessions + QStringLiteral("/config"), "Host r1");
    write(sessions + QStringLiteral("/.hidden/B.INI"), "b");
    write(sessions + QStringLiteral("/.hidden/key.pem"), "secret");
    write(root + QStringLiteral("/elsewhere/linked.ini"), "never");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere"), sessions + QStringLiteral("/folder-link")));
    ASSERT_TRUE(
        QFile::link(root + QStringLiteral("/elsewhere/linked.ini"), sessions + QStringLiteral("/link.ini")));

    const ImportResult r
        = importFiles(world.services, {sessions + u'/', sessions + QStringLiteral("/notes.pdf")}).result();
    EXPECT_EQ(r.source, QStringLiteral("echo"));
    QStringList found = names(r);
    ASSERT_FALSE(found.isEmpty());
    // A file chosen by itself is read whatever its extension, under its own name, after the folder.
    EXPECT_EQ(found.takeLast(), QStringLiteral("notes.pdf"));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (QStringList {QStringLiteral("Sessions/.hidden/B.INI"), QStringLiteral("Sessions/Lab/r1.xml"),
                            QStringLiteral("Sessions/a.ini"), QStringLiteral("Sessions/config")}));
    for (const auto& s : r.skipped) {
        if (s.name == QStringLiteral("Sessions/Lab/r1.xml")) {
            EXPECT_EQ(s.reason, QStringLiteral("<r1 \"q\"/>\n\t\\\x01\x1f\r"));
        }
    }
    EXPECT_EQ(r.notes, (QStringList {QStringLiteral("5"), QStringLiteral("[]")}));

    // Nothing chosen: the script still gets an empty list.
    const ImportResult none = importFiles(world.services, {}).result();
    EXPECT_TRUE(none.skipped.isEmpty());
    EXPECT_EQ(none.notes, (QStringList {QStringLiteral("0"), QStringLiteral("[]")}));
}

TEST(ImportFilesTest, TheFileCountStopsAWalkButNotTheNextLocation)
{
    ImportWorld world;
    world.scripts.setImporter(kCount);
    const QString many = world.dir.filePath(QStringLiteral("many"));
    QDir().mkpath(many);
    for (int i = 0; i < importer::maxFiles + 5; ++i) {
        QFile file(many + QStringLiteral("/%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    write(world.dir.filePath(QStringLiteral("next/a.ini")), "a");
    write(world.dir.filePath(QStringLiteral("next/b.ini")), "b");
    const ImportResult r
        = importFiles(world.services, {many, world.dir.filePath(QStringLiteral("next"))}).result();
    // 20,001 from the first folder, then one from the next before the count stops it too.
    EXPECT_EQ(r.source, QString::number(importer::maxFiles + 2));
    EXPECT_EQ(r.notes,
              (QStringList {QStringLiteral("next/a.ini"),
                            QStringLiteral("Stopped reading after %1 files.").arg(importer::maxFiles + 2)}));
}

TEST(ImportFilesTest, TheTotalSizeStopsEveryWalk)
{
    ImportWorld world;
    world.scripts.setImporter(kCount);
    world.services.maxListCharacters = 1000;
    for (int i = 0; i < 6; ++i)
        write(world.dir.filePath(QStringLiteral("big/%1.txt").arg(i)), QByteArray(300, 'x'));
    write(world.dir.filePath(QStringLiteral("later.txt")), "later");
    const ImportResult r = importFiles(world.services,
                                       {world.dir.filePath(QStringLiteral("big")),
                                        world.dir.filePath(QStringLiteral("later.txt"))})
                               .result();
    EXPECT_EQ(r.source, QStringLiteral("4"));
    EXPECT_EQ(r.notes,
              (QStringList {QStringLiteral("big/3.txt"), QStringLiteral("Stopped reading after 4 files.")}));
}

TEST(ImportFilesTest, TheCompiledInImporterNeverQuotesWhatItCannotRead)
{
    ImportWorld world;
    const CompiledInScripts scripts;
    world.services.scripts = &scripts;
    write(world.dir.filePath(QStringLiteral(".ssh/id_ed25519")),
          "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n");
    const ImportResult r = importFiles(world.services, {world.dir.filePath(QStringLiteral(".ssh"))}).result();
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_EQ(r.skipped.first().name, QStringLiteral(".ssh/id_ed25519"));
    EXPECT_FALSE(r.skipped.first().reason.contains(QLatin1String("PRIVATE")));
    EXPECT_FALSE(r.notes.join(u' ').contains(QLatin1String("PRIVATE")));
    EXPECT_TRUE(r.sessions.isEmpty());
}

TEST(ImportFilesTest, TwoImportsAtOnceGetTheirOwnResults)
{
    ImportWorld world;
    // Slow enough that the two calls overlap.
    world.scripts.setImporter(QStringLiteral(
        "var VornhelmImport = { parseJSON: function (list) { var files = JSON.parse(list); var x = 0;"
        " for (var i = 0; i < 3000000; i++) x += i % 3;"
        " return JSON.stringify({ source: files[0].text, skipped: [{ name: files[0].name }] }); } };"));
    write(world.dir.filePath(QStringLiteral("one/a.ini")), "first");
    write(world.dir.filePath(QStringLiteral("two/b.ini")), "second");
    auto first = importFiles(world.services, {world.dir.filePath(QStringLiteral("one"))});
    auto second = importFiles(world.services, {world.dir.filePath(QStringLiteral("two"))});
    const ImportResult a = first.result();
    const ImportResult b = second.result();
    EXPECT_EQ(a.source, QStringLiteral("first"));
    EXPECT_EQ(names(a), QStringList {QStringLiteral("one/a.ini")});
    EXPECT_EQ(b.source, QStringLiteral("second"));
    EXPECT_EQ(names(b), QStringList {QStringLiteral("two/b.ini")});
}

} // namespace
