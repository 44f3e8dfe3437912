/*
 * Runs the system's ssh client against a test sshd and lets it fetch its answers through the
 * askpass server. The environment from clientEnvironment names the built executable as the askpass
 * program, which forwards ssh's question to the handler registered for that token. The handlers
 * run in the event loop that runClient keeps turning while ssh works. They capture local variables
 * by reference, so the tests remove them from the server, which comes from testAskPass(), before
 * those variables go away.
 */
#include "core/session/AskPassServer.h"

#include "ProcessServices.h"
#include "SshServer.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ClientRun
{
    int exitCode = -1;
    // Holds standard output and error together, so ssh's own messages appear when a check fails.
    QString output;
};

ClientRun runClient(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess ssh;
    ssh.setProcessEnvironment(environment);
    ssh.setProcessChannelMode(QProcess::MergedChannels);
    // As the SFTP client does: no terminal, standard input a pipe.
    ssh.start(QStringLiteral("/usr/bin/ssh"), arguments);
    EXPECT_TRUE(ssh.waitForStarted(10000));
    // Gives ssh the end of its input at once, so it cannot sit waiting for more.
    ssh.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ssh.state() == QProcess::NotRunning; }, 60000));
    return {ssh.exitCode(), QString::fromUtf8(ssh.readAll())};
}

} // namespace

TEST(AskPassWithSsh, ThePassphraseOfAKeyIsAnsweredByTheHandler)
{
    SshServer sshd;
    QString error;
    ASSERT_TRUE(sshd.start(&error)) << error.toStdString();
    const QString key = sshd.folder() + QStringLiteral("/locked_ed25519");
    ASSERT_TRUE(SshServer::generateKey(key, QStringLiteral("correct horse")));
    ASSERT_TRUE(sshd.authorizeKey(key + QStringLiteral(".pub")));

    AskPassServer& server = testAskPass();
    ASSERT_TRUE(server.isListening());
    QStringList prompts;
    server.registerHandler(QStringLiteral("e2e"),
                           [&](const AskPassServer::Prompt& prompt, AskPassServer::Reply reply) {
                               prompts.append(prompt.text);
                               reply(QStringLiteral("correct horse"));
                           });
    const QProcessEnvironment environment
        = server.clientEnvironment(QStringLiteral("e2e"), QStringLiteral(VORNHELM_EXECUTABLE));
    // IdentitiesOnly keeps other keys of an agent out, and publickey alone rules out a password
    // login, so getting in depends on unlocking the key given here.
    const QStringList arguments = sshd.clientOptions()
        + QStringList {"-T",
                       "-o",
                       "IdentitiesOnly=yes",
                       "-o",
                       "PreferredAuthentications=publickey",
                       "-i",
                       key,
                       "-l",
                       sshd.userName(),
                       "--",
                       sshd.host(),
                       "echo askpass-$((20+22))"};
    const ClientRun run = runClient(arguments, environment);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The remote shell does the sum, so "askpass-42" proves that the command ran; the command text
    // itself contains no such string.
    EXPECT_TRUE(run.output.contains(QStringLiteral("askpass-42"))) << run.output.toStdString();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().contains(QStringLiteral("passphrase"))) << prompts.first().toStdString();

    // A wrong answer, then a refusal: the client gives up without logging in.
    prompts.clear();
    // Registering the same token again puts this handler in place of the first.
    server.registerHandler(
        QStringLiteral("e2e"), [&](const AskPassServer::Prompt& prompt, AskPassServer::Reply reply) {
            prompts.append(prompt.text);
            // The prompt was appended just before, so a size of 1 means the first question. It
            // gets a wrong passphrase and later ones are refused.
            reply(prompts.size() == 1 ? std::optional<QString>(QStringLiteral("wrong")) : std::nullopt);
        });
    const ClientRun refused = runClient(arguments, environment);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(refused.output.contains(QStringLiteral("askpass-42")));
    // ssh asks again after a wrong passphrase; the exact number of attempts is left to the client.
    EXPECT_GE(prompts.size(), 2);
    server.removeHandler(QStringLiteral("e2e"));
}

TEST(AskPassWithSsh, AnUnknownHostKeyIsAskedAbout)
{
    SshServer sshd;
    QString error;
    ASSERT_TRUE(sshd.start(&error)) << error.toStdString();
    // With no known hosts file the server's key is unknown, which makes ssh ask.
    QFile::remove(sshd.knownHostsFile());

    AskPassServer& server = testAskPass();
    QStringList prompts;
    server.registerHandler(QStringLiteral("hostkey"),
                           [&](const AskPassServer::Prompt& prompt, AskPassServer::Reply reply) {
                               prompts.append(prompt.text);
                               reply(QStringLiteral("yes"));
                           });
    QStringList arguments = sshd.clientOptions();
    // The option is changed in place because ssh keeps the first value it gets for an option; an
    // "ask" appended later would have no effect.
    arguments.replaceInStrings(QStringLiteral("StrictHostKeyChecking=yes"),
                               QStringLiteral("StrictHostKeyChecking=ask"));
    arguments
        += QStringList {"-T", "-i", sshd.clientKey(), "-l", sshd.userName(), "--", sshd.host(), "echo in"};
    const ClientRun run = runClient(
        arguments, server.clientEnvironment(QStringLiteral("hostkey"), QStringLiteral(VORNHELM_EXECUTABLE)));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // One prompt in total means that the host key was the only question and the client key needed
    // no passphrase.
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().contains(QStringLiteral("authenticity"))) << prompts.first().toStdString();
    // Accepting the key makes ssh write the file that was removed above.
    EXPECT_TRUE(QFile::exists(sshd.knownHostsFile()));
    server.removeHandler(QStringLiteral("hostkey"));
}
