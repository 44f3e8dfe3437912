/*
 * Tests reading a whole store file against the kinds of entries a path can lead to. There are
 * three answers: the bytes, an empty optional for a missing file, and an error with a text for
 * anything refused.
 */
#include "core/platform/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(StoreFile, ReadsRegularFilesOnlyAndNoneLargerThanTheLimit)
{
    QTemporaryDir dir;
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    QFile regular(path("regular.json"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("[1,2]");
    regular.close();
    QFile sparse(path("huge.json")); // a hole: no disk space taken
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // One byte past the limit, the smallest size that must be refused.
    ASSERT_TRUE(sparse.resize(maxStoreBytes + 1));
    sparse.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.json")).constData(), 0600), 0);
    // The device reports size 0 yet never ends, so a check of the size alone would let it through.
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.json")));
    ASSERT_TRUE(QFile::link(path("regular.json"), path("link.json")));
    ASSERT_TRUE(QDir().mkdir(path("folder.json")));

    struct Case
    {
        const char* name;
        qint64 limit;
        // Empty in the missing row because there is no file; in the refused rows it is not
        // compared.
        std::optional<QByteArray> bytes; // when read
        bool refused;
    };
    // Links are followed, and what they lead to decides. The five bytes of regular.json pass under
    // the normal limit but are refused under 4.
    const std::vector<Case> cases {
        {"missing.json", maxStoreBytes, std::nullopt, false},
        {"regular.json", maxStoreBytes, "[1,2]", false},
        {"link.json", maxStoreBytes, "[1,2]", false},
        {"regular.json", 4, std::nullopt, true},
        {"huge.json", maxStoreBytes, std::nullopt, true},
        {"fifo.json", maxStoreBytes, std::nullopt, true},
        {"zero.json", maxStoreBytes, std::nullopt, true},
        {"folder.json", maxStoreBytes, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto result = readStoreFile(path(c.name), c.limit);
        EXPECT_EQ(!result.has_value(), c.refused) << c.name;
        if (result)
            EXPECT_EQ(*result, c.bytes) << c.name;
        else
            EXPECT_FALSE(result.error().isEmpty()) << c.name;
    }
}
