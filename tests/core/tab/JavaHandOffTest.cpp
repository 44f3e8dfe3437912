/*
 * Checks how JavaHandOff offers a device for Java's list of exception sites and how it passes a
 * launch file to Java. The fixture keeps the folders and settings in a temporary directory and
 * replaces the dialogs and the program start by lambdas, which record the call and, where a choice
 * is needed, return the answer held in a field. A test sets those fields, makes the call and
 * compares the records. What was already asked is stored in the defaults, which objects made by
 * the same test share.
 */
#include "core/session/JavaHandOff.h"
#include "core/platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct JavaHandOffTest : ::testing::Test
{
    QTemporaryDir dir;
    // Must follow dir, from which its path is built.
    Defaults defaults {dir.filePath("settings.json")};
    QStringList questions;
    bool add = true;
    QStringList started;
    bool startWorks = true;
    QStringList revealed;
    QStringList openedURLs;
    int missingAlerts = 0;
    JavaHandOffServices::MissingChoice missingChoice = JavaHandOffServices::MissingChoice::cancel;
    JavaHandOffServices::Choice confirmChoice = JavaHandOffServices::Choice::openWithJava;

    // Points the settings into the temporary directory, so a Java installation on the machine has
    // no influence. The system file and the launcher are named but not created; the deployment
    // folder is made because nothing is offered without it.
    void SetUp() override
    {
        defaults.set("javaDeploymentFolder", dir.filePath("deployment"));
        defaults.set("javaSystemDeploymentFile", dir.filePath("system/deployment.config"));
        defaults.set("javaWebStartLauncher", dir.filePath("missing-javaws"));
        QDir().mkpath(dir.filePath("deployment"));
    }

    // Gives a new object over the same defaults. The lambdas read the fields when they are called,
    // so changing add also affects an object made earlier.
    JavaHandOff handOff()
    {
        JavaHandOffServices s;
        s.confirmHandOff = [this](const QString&, const QString&) { return confirmChoice; };
        s.askException = [this](const QString& site) {
            questions << site;
            return add;
        };
        s.javaMissing = [this](const QString&) {
            ++missingAlerts;
            return missingChoice;
        };
        s.reveal = [this](const QString& file) { revealed << file; };
        s.openURL = [this](const QUrl& url) { openedURLs << url.toString(); };
        s.start = [this](const QString& program, const QStringList& arguments) {
            // Nothing is run: program and arguments are joined with blanks into one string, which
            // the tests compare.
            started << program + " " + arguments.join(" ");
            return startWorks;
        };
        return JavaHandOff(defaults, s);
    }

    // "(none)" tells a file that was not written from one that is empty.
    QString list() const
    {
        QFile file(dir.filePath("deployment/security/exception.sites"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("(none)");
    }

    void writeList(const QByteArray& text)
    {
        QDir().mkpath(dir.filePath("deployment/security"));
        QFile file(dir.filePath("deployment/security/exception.sites"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(JavaHandOffTest, SitesAreWrittenAsJavaListsThem)
{
    EXPECT_EQ(JavaHandOff::exceptionSite("https://10.0.0.1:443"), "https://10.0.0.1");
    EXPECT_EQ(JavaHandOff::exceptionSite("http://10.0.0.1:80"), "http://10.0.0.1");
    EXPECT_EQ(JavaHandOff::exceptionSite("https://10.0.0.1:8443"), "https://10.0.0.1:8443");
    // Port 443 is dropped after http as well, so the port is not compared with the default of its
    // own scheme.
    EXPECT_EQ(JavaHandOff::exceptionSite("http://10.0.0.1:443"), "http://10.0.0.1");
}

TEST_F(JavaHandOffTest, EachDeviceIsOfferedOnceAndAddedAsOneLine)
{
    JavaHandOff java = handOff();
    // Add creates the folder and the file.
    EXPECT_FALSE(java.offerJavaException("https://10.0.0.1:443"));
    EXPECT_EQ(questions, (QStringList {"https://10.0.0.1"}));
    EXPECT_EQ(list(), "https://10.0.0.1\n");
    // Asked once per origin.
    java.offerJavaException("https://10.0.0.1:443");
    EXPECT_EQ(questions.size(), 1);
    // Not Now is remembered.
    add = false;
    java.offerJavaException("http://10.0.0.2:80");
    java.offerJavaException("http://10.0.0.2:80");
    EXPECT_EQ(questions, (QStringList {"https://10.0.0.1", "http://10.0.0.2"}));
    // The memory of what was asked keeps the full key with its port, while the question and the
    // list file use the short form.
    EXPECT_EQ(defaults.stringList("javaExceptionAsked"),
              (QStringList {"https://10.0.0.1:443", "http://10.0.0.2:80"}));
    EXPECT_EQ(list(), "https://10.0.0.1\n");

    // Already listed in another case or with blanks: not asked, but handled.
    add = true;
    // Upper case, blanks around the entry and a CR LF must not hide a site that is already listed.
    writeList("  HTTPS://10.0.0.3:8443  \r\nhttps://other");
    java.offerJavaException("https://10.0.0.3:8443");
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(defaults.stringList("javaExceptionAsked")->contains("https://10.0.0.3:8443"));
    // A list without a final line break gets one before the new line.
    java.offerJavaException("https://10.0.0.4:443");
    // The old content stays byte for byte, with its blanks and CR LF; just the missing line break
    // and the new line are added.
    EXPECT_EQ(list(), "  HTTPS://10.0.0.3:8443  \r\nhttps://other\nhttps://10.0.0.4\n");
    // No key: nothing.
    java.offerJavaException(QString());
    // Three in total: the first, second and fourth device. The third was already listed, and the
    // empty key asks nothing.
    EXPECT_EQ(questions.size(), 3);
}

TEST_F(JavaHandOffTest, WithoutAUserFolderOrUnderASystemFileNothingIsAskedOrWritten)
{
    JavaHandOff java = handOff();
    // Without the folder the offer must do nothing, and above all not create the folder itself.
    QDir(dir.filePath("deployment")).removeRecursively();
    java.offerJavaException("https://10.0.0.1:443");
    EXPECT_FALSE(QDir(dir.filePath("deployment")).exists());

    QDir().mkpath(dir.filePath("deployment"));
    QDir().mkpath(dir.filePath("system"));
    // An empty system file is enough: its existence alone stops the offer, although the user
    // folder is back.
    QFile system(dir.filePath("system/deployment.config"));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.close();
    java.offerJavaException("https://10.0.0.1:443");
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(list(), "(none)");
    // A device nobody was asked about is not remembered as asked, so the offer stays open once the
    // obstacle is gone.
    EXPECT_FALSE(defaults.contains("javaExceptionAsked"));
}

TEST_F(JavaHandOffTest, AListThatCannotBeReadIsLeftAsItIs)
{
    // A folder where the file should be: there, but not readable as a list.
    QDir().mkpath(dir.filePath("deployment/security/exception.sites"));
    JavaHandOff java = handOff();
    const auto problem = java.offerJavaException("https://10.0.0.1:443");
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains("exception list could not be read"));
    // The problem is reported before the question, so the user is not asked to approve an entry
    // that could not be written.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("deployment/security/exception.sites")).isDir());
}

TEST_F(JavaHandOffTest, TheLauncherGetsExactlyTheFileElseTheAlert)
{
    const QString file = dir.filePath("console.jnlp");
    QFile launch(file);
    ASSERT_TRUE(launch.open(QIODevice::WriteOnly));
    launch.close();
    // Without the user folder no exception question is due, which leaves the launch alone to be
    // tested.
    QDir(dir.filePath("deployment")).removeRecursively();

    // Without Java: the alert; Show File and Get OpenWebStart do what they say.
    missingChoice = JavaHandOffServices::MissingChoice::showFile;
    EXPECT_FALSE(handOff().handOff(file, "https://10.0.0.1:443").opened);
    EXPECT_EQ(missingAlerts, 1);
    EXPECT_EQ(revealed, (QStringList {file}));
    missingChoice = JavaHandOffServices::MissingChoice::getOpenWebStart;
    defaults.set("openWebStartAddress", "https://example.test/openwebstart");
    handOff().handOff(file, "https://10.0.0.1:443");
    EXPECT_EQ(openedURLs, (QStringList {"https://example.test/openwebstart"}));
    EXPECT_TRUE(started.isEmpty());

    // A launcher on PATH gets the one path.
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    QFile javaws(bin + "/javaws");
    ASSERT_TRUE(javaws.open(QIODevice::WriteOnly));
    javaws.write("#!/bin/sh\n");
    javaws.close();
    // The search through PATH takes a file only if it may be executed.
    javaws.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH belongs to the whole process. It is put back right after the call and before any check,
    // so later tests see the old value.
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    // While this setting names a missing file the result is the alert; without it the launcher is
    // looked for on PATH.
    defaults.remove("javaWebStartLauncher");
    const JavaHandOff::Result result = handOff().handOff(file, "https://10.0.0.1:443");
    qputenv("PATH", path);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(started, (QStringList {bin + "/javaws " + file}));
    // Still the two alerts from before: a launcher that is found raises none.
    EXPECT_EQ(missingAlerts, 2);

    // Cancel opens nothing; a link in the file's place is never handed over.
    confirmChoice = JavaHandOffServices::Choice::cancel;
    EXPECT_FALSE(handOff().handOff(file, "https://10.0.0.1:443").opened);
    confirmChoice = JavaHandOffServices::Choice::openWithJava;
    // PATH is restored by now, so the launcher is named directly. The refusal below is then due to
    // the link and not to a missing launcher.
    defaults.set("javaWebStartLauncher", bin + "/javaws");
    QFile::remove(file);
    QFile::link("/etc/passwd", file);
    EXPECT_FALSE(handOff().handOff(file, "https://10.0.0.1:443").opened);
    // The single start is the one from PATH; neither the cancelled call nor the link added
    // another.
    EXPECT_EQ(started.size(), 1);
}

} // namespace
