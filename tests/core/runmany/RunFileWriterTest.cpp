#include "core/runmany/RunFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Content viewing memory of its own (held by `keep`) and texts; `memory` sees when it is let go.
RunFileWriter::Content content(const QList<QByteArray>& texts, qsizetype keptBytes,
                               std::weak_ptr<const void>* memory = nullptr)
{
    RunFileWriter::Content c;
    auto kept = std::make_shared<QByteArray>(keptBytes, 'k');
    for (const QByteArray& text : texts) {
        c.own.append(text);
        c.pieces.append(c.own.back());
        if (keptBytes > 0)
            c.pieces.append(QByteArrayView(*kept).first(keptBytes / 2));
    }
    c.keep = kept;
    if (memory)
        *memory = c.keep;
    return c;
}

QByteArray expected(const QList<QByteArray>& texts, qsizetype keptBytes)
{
    QByteArray all;
    for (const QByteArray& text : texts)
        all += text + (keptBytes > 0 ? QByteArray(keptBytes / 2, 'k') : QByteArray());
    return all;
}

} // namespace

// Files written ahead are nowhere to be seen until placed, then hold their bytes under their name,
// for the owner only; their memory is let go once written.
TEST(RunFileWriter, FilesWrittenAheadAppearOnlyWhenPlaced)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> texts;
        qsizetype kept;
    };
    const QList<Case> cases = {
        {"empty", {}, 0},
        {"texts only", {"Device: sw1\n", "=== show clock ===\n", "\n"}, 0},
        {"texts and megabytes kept elsewhere", {"head\n", "\n=== show run ===\n"}, 6 << 20},
    };
    QTemporaryDir dir;
    const QString ahead = dir.filePath("Runs");
    ASSERT_TRUE(QDir().mkpath(ahead));
    RunFileWriter writer(ahead);
    QList<int> files;
    QList<std::weak_ptr<const void>> memories;
    for (const Case& c : cases) {
        std::weak_ptr<const void> memory;
        files.append(writer.write(content(c.texts, c.kept, &memory)));
        memories.append(memory);
    }
    const QString folder = ahead + "/2024-05-01 09-30-00";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(entries(ahead), QStringList {"2024-05-01 09-30-00"});
        const QString path = folder + "/" + QString::number(i) + ".txt";
        QString error;
        EXPECT_EQ(writer.place(files[i], path, &error), RunFileWriter::Placed::placed) << error.toStdString();
        EXPECT_TRUE(memories[i].expired());
        EXPECT_EQ(read(path), expected(cases[i].texts, cases[i].kept));
        EXPECT_EQ(QFileInfo(path).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_TRUE(writer.take(files[i]).pieces.isEmpty());
    }
}

// Where no file can be written ahead, the content comes back whole for the caller to write; files
// never placed leave nothing behind.
TEST(RunFileWriter, WhatIsNotWrittenAheadComesBackAndNothingIsLeftBehind)
{
    QTemporaryDir dir;
    {
        RunFileWriter writer(dir.filePath("missing"));
        const int file = writer.write(content({"head\n", "tail\n"}, 100));
        QString error;
        EXPECT_EQ(writer.place(file, dir.filePath("a.txt"), &error), RunFileWriter::Placed::notWritten);
        const RunFileWriter::Content back = writer.take(file);
        QByteArray joined;
        for (const QByteArrayView piece : back.pieces)
            joined += piece;
        EXPECT_EQ(joined, expected({"head\n", "tail\n"}, 100));
    }
    {
        RunFileWriter writer(dir.path());
        writer.write(content({"unplaced\n"}, 1 << 20));
        writer.write(content({"unplaced too\n"}, 0));
    }
    EXPECT_EQ(entries(dir.path()), QStringList {});
}

// A name on another file system cannot take a link: the written bytes are copied there.
TEST(RunFileWriter, ANameOnAnotherFileSystemGetsACopy)
{
    QTemporaryDir here;
    QTemporaryDir other(QStringLiteral("/dev/shm/runfilewriter-XXXXXX"));
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(here.path()).device())
        GTEST_SKIP() << "no second file system";
    RunFileWriter writer(here.path());
    const int file = writer.write(content({"across\n"}, 4096));
    const QString path = other.filePath("copy.txt");
    QString error;
    EXPECT_EQ(writer.place(file, path, &error), RunFileWriter::Placed::placed) << error.toStdString();
    EXPECT_EQ(read(path), expected({"across\n"}, 4096));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}
