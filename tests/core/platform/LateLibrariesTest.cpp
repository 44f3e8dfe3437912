#include "core/session/SerialTransport.h"
#include "core/update/UpdateArchive.h"

#include "MappedLibraries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Libraries that only an update or a serial session needs come with the first use of their module,
// not with the program.
TEST(LateLibrariesTest, ArchiveAndSerialLibrariesLoadWithTheirFirstUse)
{
    EXPECT_FALSE(libraryMapped("libarchive")) << "linked into the program instead of its module";
    EXPECT_FALSE(libraryMapped("libQt6SerialPort")) << "linked into the program instead of its module";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile junk(dir.filePath("junk.tar.gz"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a tarball");
    junk.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const auto unpacked = unpackUpdateTarball(junk.fileName(), dir.filePath("out"));
    ASSERT_FALSE(unpacked);
    EXPECT_TRUE(unpacked.error().startsWith("The download couldn’t be unpacked ("))
        << unpacked.error().toStdString();
    EXPECT_TRUE(libraryMapped("libarchive"));

    // Whatever this computer has, the listing holds only device paths.
    for (const auto& port : SerialTransport::availablePorts())
        EXPECT_TRUE(port.path.startsWith("/dev/")) << port.path.toStdString();
    EXPECT_TRUE(libraryMapped("libQt6SerialPort"));
}
