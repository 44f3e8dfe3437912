#include "core/platform/ResourceScript.h"
#include "core/session/SerialTransport.h"
#include "core/update/UpdateArchive.h"
#include "core/update/UpdateSignature.h"

#include "MappedLibraries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

// OpenSSL is opened by the first call into it, from whichever thread makes it; every call then reaches
// the real function with its arguments intact.
TEST(LateLibrariesTest, OpenSSLOpensWithItsFirstCallFromAnyThread)
{
    EXPECT_FALSE(libraryMapped("libcrypto")) << "OpenSSL loaded at start";
    EXPECT_FALSE(libraryMapped("libssl"));

    std::vector<QString> digests(8);
    std::vector<std::thread> threads;
    for (QString& digest : digests) {
        threads.emplace_back([&digest] {
            Sha256Stream stream;
            stream.add(QByteArray("ab"));
            stream.add(QByteArray("c"));
            digest = stream.finishHex();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const QString& digest : digests)
        EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(libraryMapped("libcrypto"));

    // RFC 8032's first Ed25519 test vector (empty message), then the same with one bit changed.
    const QByteArray key
        = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    QByteArray signature = QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490"
                                               "1555fb8821590a33bacc61e39701cf9b46bd25bf5"
                                               "f0595bbe24655141438e7a100b");
    EXPECT_TRUE(verifyUpdateSignature(key, signature, QByteArray()));
    signature[10] = char(signature[10] ^ 1);
    EXPECT_FALSE(verifyUpdateSignature(key, signature, QByteArray()));
}

// Qt Qml, the scripts' engine, is opened by the first script, from whichever thread runs it; numbers,
// texts and thrown errors then pass between the program and the engine unchanged.
TEST(LateLibrariesTest, QtQmlOpensWithTheFirstScript)
{
#ifndef VORNHELM_QML_LATE_BOUND
    GTEST_SKIP() << "Qt Qml is linked as usual in this build";
#endif
    EXPECT_FALSE(libraryMapped("libQt6Qml")) << "Qt Qml loaded at start";

    ResourceScript::Outcome joined;
    std::thread worker([&joined] {
        joined = ResourceScript::callOnce(
            QStringLiteral("var Probe = { join: function (a, b) { return a + '+' + b; } };"),
            QStringLiteral("Probe"), QStringLiteral("join"), {QStringLiteral("x"), QStringLiteral("y")},
            std::chrono::seconds(5));
    });
    worker.join();
    EXPECT_EQ(joined.result, QStringLiteral("x+y"));
    EXPECT_EQ(joined.exception, std::nullopt);
    EXPECT_TRUE(libraryMapped("libQt6Qml"));

    ResourceScript script(QStringLiteral("var Probe = { scale: function (x, k) { return x * k; },"
                                         " fail: function () { throw new Error('no'); } };"),
                          QStringLiteral("Probe"));
    ASSERT_TRUE(script.isLoaded());
    const std::optional<QJSValue> scaled = script.call(QStringLiteral("scale"), {QJSValue(1.5), QJSValue(4)});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->toNumber(), 6.0);
    EXPECT_FALSE(script.call(QStringLiteral("fail")));
    EXPECT_TRUE(script.lastException().value_or(QString()).contains(QStringLiteral("no")));
}
