/*
 * Writes small files into a temporary directory and checks what readTextFile gives back for each:
 * the decoded text, or no value when it refuses. One test varies the bytes, the other the size and
 * kind of file. Each test's files go when its QTemporaryDir leaves scope.
 */
#include "QtPrinters.h"

#include "core/import/ReadTextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    // Closed by its destructor on return, so the bytes are on disk before the caller reads the
    // path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(ReadTextFileTest, DecodesByByteOrderMarkThenUtf8ThenLatin1)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        std::optional<QString> text;
    };
    const QString sample = QStringLiteral("show ip route € 😀");
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : sample) {
        // The euro sign is 0x20AC: AC 20 in little-endian order, 20 AC in big-endian.
        const char16_t u = c.unicode();
        le += char(u & 0xFF);
        le += char(u >> 8);
        be += char(u >> 8);
        be += char(u & 0xFF);
    }
    // D8 00 opens a surrogate pair that 00 41 cannot finish. A final E9 is an incomplete UTF-8
    // sequence, hence Latin-1. An empty file still gives a value.
    const QList<Case> cases {
        {"UTF-16 LE", le, sample},
        {"UTF-16 BE", be, sample},
        {"UTF-16 LE, odd length", le + 'x', std::nullopt},
        {"UTF-16 BE, lone surrogate", QByteArray("\xFE\xFF\xD8\x00\x00\x41", 6), std::nullopt},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + sample.toUtf8(), sample},
        {"UTF-8", sample.toUtf8(), sample},
        {"Latin-1", QByteArray("caf\xE9"), QStringLiteral("café")},
        {"empty", QByteArray(), QString()},
    };
    QTemporaryDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(readTextFile(written(dir, QString::fromLatin1(c.what), c.bytes)), c.text) << c.what;
}

TEST(ReadTextFileTest, OnlyRegularFilesBelowTheSizeLimit)
{
    QTemporaryDir dir;
    // Sparse files: the size is what counts, not the disk used.
    for (const qint64 size : {maxTextFileBytes - 1, maxTextFileBytes}) {
        const QString path = dir.filePath(QString::number(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        file.close();
        const auto text = readTextFile(path);
        if (size < maxTextFileBytes) {
            ASSERT_TRUE(text);
            // The resized file reads as zero bytes, each decoding to one character.
            EXPECT_EQ(text->size(), size);
        } else {
            EXPECT_FALSE(text);
        }
    }
    EXPECT_FALSE(readTextFile(dir.path()));
    EXPECT_FALSE(readTextFile(dir.filePath(QStringLiteral("absent"))));
    // A named pipe with no writer would block a plain read.
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(readTextFile(pipe));
}

} // namespace
