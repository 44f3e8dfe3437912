/*
 * Tests the storing, reading, moving and deleting of session passwords against a real keyring,
 * reached through QtKeychain. The store answers through callbacks, so waitRead() and waitDone()
 * run the event loop until the callback has come and hand back its result. writeRaw() goes round
 * the store to plant items it wouldn't write itself, such as those of the former service or
 * invalid UTF-8. The case without a keyring runs in a child process, and the last test covers the
 * pure helper functions.
 */
#include "core/model/SessionPasswords.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace {

// Waits, serving the event loop, for an asynchronous read.
std::optional<QString> waitRead(const std::function<void(SessionPasswords::ReadDone)>& start)
{
    bool done = false;
    std::optional<QString> result;
    start([&](std::optional<QString> password) {
        result = password;
        done = true;
    });
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. After a timeout the result is no value, the same as for an absent password, and only
    // this failure tells them apart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    return result;
}

bool waitDone(const std::function<void(SessionPasswords::Done)>& start)
{
    bool done = false;
    bool ok = false;
    start([&](bool result) {
        ok = result;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    return ok;
}

// Items written straight through QtKeychain, as the former product left them.
void writeRaw(const QString& service, const QUuid& id, const QByteArray& data)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(keychainAccount(id));
    // Binary, so that a test can store bytes that are no valid text.
    job->setBinaryData(data);
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    // The job deletes itself once it has finished: read its result in the handler.
    QObject::connect(job, &QKeychain::Job::finished, job, [&] {
        done = true;
        error = job->error();
        errorText = job->errorString();
    });
    job->start();
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    ASSERT_EQ(error, QKeychain::NoError) << errorText.toStdString();
}

class SessionPasswordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
    }

    // Looks in the one service named and nowhere else, so tests can see where an item lies.
    // password() below asks the way the program does and may move an item as it reads.
    std::optional<QString> read(const QUuid& id, const QString& service)
    {
        return waitRead([&](auto done) { store.readKeychainPassword(id, service, &context, done); });
    }
    std::optional<QString> password(const QUuid& id)
    {
        return waitRead([&](auto done) { store.sessionPassword(id, &context, done); });
    }

    // The context is declared after the store and is therefore destroyed before it.
    SessionPasswords store;
    QObject context;
};

} // namespace

TEST_F(SessionPasswordsTest, SaveReadAndDelete)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(password(id), std::nullopt);
    EXPECT_EQ(read(id, sessionPasswordService), std::nullopt); // the read wrote nothing

    EXPECT_TRUE(waitDone(
        [&](auto done) { store.saveSessionPassword(QStringLiteral("pä$$ wörd"), id, &context, done); }));
    EXPECT_EQ(password(id), QStringLiteral("pä$$ wörd"));
    EXPECT_TRUE(waitDone(
        [&](auto done) { store.saveSessionPassword(QStringLiteral("second"), id, &context, done); }));
    EXPECT_EQ(password(id), QStringLiteral("second"));
    // Empty is a password too.
    EXPECT_TRUE(waitDone([&](auto done) { store.saveSessionPassword(QString(), id, &context, done); }));
    // Compares with an optional holding an empty text, so a result without a value would fail
    // here.
    EXPECT_EQ(password(id), QString());

    EXPECT_TRUE(waitDone([&](auto done) { store.deleteSessionPassword(id, &context, done); }));
    EXPECT_EQ(password(id), std::nullopt);
    // Deleting what is not there is no error.
    EXPECT_TRUE(waitDone([&](auto done) { store.deleteSessionPassword(id, &context, done); }));
    // Absent items, whether read or deleted, must not count as a keyring that can't be reached.
    EXPECT_FALSE(store.hasReportedUnavailable());
}

TEST_F(SessionPasswordsTest, HiddenLogonStepsHaveItemsBesideThePassword)
{
    const QUuid id = QUuid::createUuid();
    const QUuid step = QUuid::createUuid();
    // A fresh read on each call, so the same check can be repeated after each change.
    const auto stepText
        = [&] { return waitRead([&](auto done) { store.logonStep(id, step, &context, done); }); };
    EXPECT_EQ(stepText(), std::nullopt);
    EXPECT_TRUE(
        waitDone([&](auto done) { store.saveSessionPassword(QStringLiteral("login"), id, &context, done); }));
    EXPECT_TRUE(waitDone(
        [&](auto done) { store.saveLogonStep(QStringLiteral("enable s3cret"), id, step, &context, done); }));
    EXPECT_EQ(stepText(), QStringLiteral("enable s3cret"));
    EXPECT_EQ(password(id), QStringLiteral("login"));
    // The step's account is the session's account, then "/step/", then the step's UUID in capitals
    // without braces. The prefix keeps a step apart from the password of its session.
    EXPECT_EQ(logonStepAccount(id, step),
              keychainAccount(id) + "/step/" + step.toString(QUuid::WithoutBraces).toUpper());

    EXPECT_TRUE(waitDone([&](auto done) { store.deleteLogonStep(id, step, &context, done); }));
    EXPECT_EQ(stepText(), std::nullopt);
    // Deleting the step must leave the password alone, though both belong to the same session.
    EXPECT_EQ(password(id), QStringLiteral("login"));
    EXPECT_TRUE(waitDone([&](auto done) { store.deleteSessionPassword(id, &context, done); }));
}

TEST_F(SessionPasswordsTest, FormerItemsAreMovedOver)
{
    const QUuid id = QUuid::createUuid();
    writeRaw(formerSessionPasswordService, id, "from-pelzix");
    // This read does the move: nothing lies under the current service, so the former item is
    // returned, written to the current service and removed from the former one. The two reads
    // below check both ends of that.
    EXPECT_EQ(password(id), QStringLiteral("from-pelzix"));
    EXPECT_EQ(read(id, sessionPasswordService), QStringLiteral("from-pelzix"));
    EXPECT_EQ(read(id, formerSessionPasswordService), std::nullopt);
    // The former item is gone by now, so this answer comes from the current service.
    EXPECT_EQ(password(id), QStringLiteral("from-pelzix"));
}

TEST_F(SessionPasswordsTest, CurrentWinsAndDeleteRemovesBoth)
{
    const QUuid id = QUuid::createUuid();
    writeRaw(formerSessionPasswordService, id, "old");
    writeRaw(sessionPasswordService, id, "new");
    EXPECT_EQ(password(id), QStringLiteral("new"));
    EXPECT_EQ(read(id, formerSessionPasswordService), QStringLiteral("old")); // stays until deleted
    // Both have to go. If the former item stayed, the next password() would find nothing current
    // and bring the old password back.
    EXPECT_TRUE(waitDone([&](auto done) { store.deleteSessionPassword(id, &context, done); }));
    EXPECT_EQ(read(id, sessionPasswordService), std::nullopt);
    EXPECT_EQ(read(id, formerSessionPasswordService), std::nullopt);
}

TEST_F(SessionPasswordsTest, InvalidUtf8ReadsAsAbsentAndIsReplacedFromTheFormerService)
{
    const QUuid id = QUuid::createUuid();
    // The space after \xfe is needed: b, a and d are hex digits and would otherwise be taken into
    // the escape.
    writeRaw(sessionPasswordService, id, "\xff\xfe bad");
    EXPECT_EQ(read(id, sessionPasswordService), std::nullopt);
    EXPECT_EQ(password(id), std::nullopt);
    writeRaw(formerSessionPasswordService, id, "good");
    // An unreadable current item counts as absent, so it doesn't hide the former one, and the move
    // then overwrites it.
    EXPECT_EQ(password(id), QStringLiteral("good"));
    EXPECT_EQ(read(id, sessionPasswordService), QStringLiteral("good"));
}

TEST_F(SessionPasswordsTest, CallbacksOfAGoneContextAreDropped)
{
    const QUuid id = QUuid::createUuid();
    bool called = false;
    {
        // The context dies at the end of this block, before the event loop has run, so the answer
        // finds its receiver gone.
        QObject gone;
        store.sessionPassword(id, &gone, [&](auto) { called = true; });
    }
    // A read that starts after it finishes in order, so the first one has been answered by then.
    EXPECT_EQ(password(id), std::nullopt);
    EXPECT_FALSE(called);
}

// Runs in a child process whose session bus does not exist (see the test below).
TEST(SessionPasswordsWithoutKeyring, Child)
{
    // In an ordinary run the variable is unset and the test passes at once without checking
    // anything; UserIsToldOnce sets it for the child.
    if (qEnvironmentVariableIsEmpty("VORNHELM_KEYRING_CHILD"))
        return;
    SessionPasswords store;
    QSignalSpy spy(&store, &SessionPasswords::keyringUnavailable);
    const QUuid id = QUuid::createUuid();
    // With a null context the callback must still be called, here to report the failure;
    // waitDone() would otherwise time out.
    EXPECT_FALSE(
        waitDone([&](auto done) { store.saveSessionPassword(QStringLiteral("x"), id, nullptr, done); }));
    EXPECT_EQ(waitRead([&](auto done) { store.sessionPassword(id, nullptr, done); }), std::nullopt);
    EXPECT_FALSE(waitDone([&](auto done) { store.deleteSessionPassword(id, nullptr, done); }));
    ASSERT_EQ(spy.count(), 1); // once per run, not per call
    EXPECT_TRUE(spy.first().first().toString().contains(QStringLiteral("cannot be saved")));
}

// A process of its own is needed because Qt connects to the session bus once per process and keeps
// that connection, so changing the address here would come too late.
TEST(SessionPasswordsWithoutKeyring, UserIsToldOnce)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORNHELM_KEYRING_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
    child.setProcessEnvironment(environment);
    // Puts standard error into the same output, so a failing child's messages show up in the
    // assertions below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SessionPasswordsWithoutKeyring.Child")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone isn't enough: gtest normally also ends with 0 when the filter matches no
    // test, for example after Child was renamed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(SessionPasswordsHelpers, Sha256HexAndQueries)
{
    const QByteArray digest = QCryptographicHash::hash("abc", QCryptographicHash::Sha256);
    const QStringList hex = sha256Hex(digest);
    ASSERT_EQ(hex.size(), 32);
    EXPECT_EQ(hex.join(QString()),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Edge values for the formatting: 10 needs a leading zero, 0 must not end the data, and 255 is
    // negative where char is signed but must still give "ff". The length is passed because of the
    // zero byte.
    const char bytes[] = {10, 0, char(255)};
    EXPECT_EQ(sha256Hex(QByteArrayView(bytes, 3)), QStringList({"0a", "00", "ff"}));

    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c2a3b-0d4e-4f5a-9b8c-7d6e5f4a3b2c}"));
    // Capitals and no braces, whatever the case of the input. Stored items are found by this exact
    // text, so another form would lose them.
    EXPECT_EQ(keychainAccount(id), QStringLiteral("6F1C2A3B-0D4E-4F5A-9B8C-7D6E5F4A3B2C"));
    EXPECT_EQ(keychainPasswordQuery(keychainAccount(id), sessionPasswordService),
              (KeychainPasswordQuery {QStringLiteral("com.brakwel.Vornhelm"), keychainAccount(id)}));
}
