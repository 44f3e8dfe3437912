#include "core/session/SSHAlgorithmCatalog.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Map = QMap<AlgorithmKind, QStringList>;

QString writeScript(const QString& name, const QByteArray& body)
{
    const QString path = TestEnvironment::home() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(SSHAlgorithmCatalog, ReadsTheInstalledClient)
{
    const SSHAlgorithmCatalog catalog = SSHAlgorithmCatalog::load();
    for (const AlgorithmKind kind : allCases<AlgorithmKind>()) {
        const QStringList supported = catalog.supported(kind);
        EXPECT_FALSE(supported.isEmpty()) << toText(kind).toStdString();
        EXPECT_FALSE(catalog.defaults(kind).isEmpty()) << toText(kind).toStdString();
        for (const QString& name : supported)
            EXPECT_FALSE(name.contains(u' ')) << name.toStdString();
    }
    EXPECT_TRUE(catalog.supported(AlgorithmKind::cipher).contains(QStringLiteral("aes256-ctr")));
    EXPECT_TRUE(catalog.defaults(AlgorithmKind::kex).contains(QStringLiteral("curve25519-sha256")));
    // Every default the client offers is one it supports.
    for (const QString& name : catalog.defaults(AlgorithmKind::mac))
        EXPECT_TRUE(catalog.supported(AlgorithmKind::mac).contains(name)) << name.toStdString();
    EXPECT_TRUE(catalog.version().startsWith(QStringLiteral("OpenSSH_")));
    EXPECT_FALSE(catalog.version().endsWith(u'\n'));
}

TEST(SSHAlgorithmCatalog, ErrorOutputNeverBecomesAnAlgorithm)
{
    // A client that knows only "cipher" and fails every other query with a message.
    const QString program = writeScript(QStringLiteral("fake-ssh"), R"(
if [ "$1" = "-Q" ] && [ "$2" = "cipher" ]; then printf 'aes128-ctr\nchacha20-poly1305@openssh.com\n'; exit 0; fi
if [ "$1" = "-V" ]; then echo "OpenSSH_0.0 test" >&2; exit 0; fi
echo "Unsupported query \"$2\"" >&2
exit 255
)");
    const SSHAlgorithmCatalog catalog = SSHAlgorithmCatalog::load(program);
    EXPECT_EQ(catalog.supported(AlgorithmKind::cipher),
              QStringList({QStringLiteral("aes128-ctr"), QStringLiteral("chacha20-poly1305@openssh.com")}));
    EXPECT_TRUE(catalog.supported(AlgorithmKind::kex).isEmpty());
    EXPECT_TRUE(catalog.supported(AlgorithmKind::pubkey).isEmpty());
    EXPECT_TRUE(catalog.defaults(AlgorithmKind::cipher).isEmpty());
    EXPECT_EQ(catalog.version(), QStringLiteral("OpenSSH_0.0 test"));

    const SSHAlgorithmCatalog missing = SSHAlgorithmCatalog::load(QStringLiteral("/nonexistent/ssh"));
    for (const AlgorithmKind kind : allCases<AlgorithmKind>())
        EXPECT_TRUE(missing.supported(kind).isEmpty());
    EXPECT_TRUE(missing.version().isEmpty());
}

TEST(SSHAlgorithmCatalog, ParsesDefaultsOfConfigOutput)
{
    const Map defaults = SSHAlgorithmCatalog::parseDefaults(QStringLiteral("user bob\r\n"
                                                                           "ciphers a,,b,c\n"
                                                                           "macs\n"
                                                                           "KexAlgorithms x,y\n"
                                                                           "  hostkeyalgorithms h1,h2\x0b"
                                                                           "pubkeyacceptedalgorithms p1\n"));
    EXPECT_EQ(defaults.value(AlgorithmKind::cipher),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(defaults.contains(AlgorithmKind::mac)); // a key alone
    EXPECT_FALSE(defaults.contains(AlgorithmKind::kex)); // capitals are not the client's output
    EXPECT_EQ(defaults.value(AlgorithmKind::hostKey),
              QStringList({QStringLiteral("h1"), QStringLiteral("h2")}));
    EXPECT_EQ(defaults.value(AlgorithmKind::pubkey), QStringList({QStringLiteral("p1")}));
}

TEST(SSHAlgorithmCatalog, EffectiveAlgorithmsPutDefaultsFirst)
{
    const auto list
        = [](const char* text) { return QString::fromLatin1(text).split(u',', Qt::SkipEmptyParts); };
    const SSHAlgorithmCatalog catalog = SSHAlgorithmCatalog::fromLists(
        {{AlgorithmKind::cipher, list("y,z,x")}}, {{AlgorithmKind::cipher, list("x,y,w")}});
    struct Case
    {
        std::optional<QStringList> selection;
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, list("x,y,z")}, // everything supported: defaults first, then the rest
        {list("z,x"), list("x,z")},
        {list("w"), list("w")}, // a default missing from the supported list is kept
        {list("q,r"), {}}, // names in neither list are dropped
        {QStringList(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog.effectiveAlgorithms(AlgorithmKind::cipher, c.selection), c.expected)
            << (c.selection ? c.selection->join(u',').toStdString() : "none");
    EXPECT_TRUE(catalog.effectiveAlgorithms(AlgorithmKind::mac, std::nullopt).isEmpty());
}

TEST(SSHAlgorithmCatalog, SharedCatalogReachesTheMainThreadWithoutBlocking)
{
    QObject context;
    bool called = false;
    QString version;
    SSHAlgorithmCatalog::whenLoaded(&context, [&](const SSHAlgorithmCatalog& catalog) {
        called = true;
        version = catalog.version();
    });
    // Never called synchronously, even when loading has finished already.
    EXPECT_FALSE(called);
    EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 20000));
    EXPECT_EQ(version, SSHAlgorithmCatalog::shared().version());
    EXPECT_FALSE(version.isEmpty());
    EXPECT_EQ(&SSHAlgorithmCatalog::shared(), &SSHAlgorithmCatalog::shared());

    // A context that is gone by then is never called.
    bool lateCalled = false;
    {
        QObject gone;
        SSHAlgorithmCatalog::whenLoaded(&gone, [&](const SSHAlgorithmCatalog&) { lateCalled = true; });
    }
    // Loaded, the answer is posted at once: delivering what is posted delivers it.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(lateCalled);
}

TEST(SSHAlgorithmCatalog, ContextGoneWhileTheClientIsAskedIsNeverCalled)
{
    // In a process of its own, so that loading starts here and the context goes while "ssh -Q" runs.
    bool goneCalled = false;
    {
        QObject gone;
        SSHAlgorithmCatalog::whenLoaded(&gone, [&](const SSHAlgorithmCatalog&) { goneCalled = true; });
    }
    // Hand-offs arrive in the order they were asked for: once this one is in, the other was dropped.
    QObject living;
    bool livingCalled = false;
    SSHAlgorithmCatalog::whenLoaded(&living, [&](const SSHAlgorithmCatalog&) { livingCalled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return livingCalled; }, 20000));
    EXPECT_FALSE(goneCalled);
}
