#include "gui/platform/RemoteDesktopHandOff.h"

#include "core/model/Session.h"
#include "core/model/SessionPasswords.h"

#include "ManualWaitScheduler.h"
#include "TestEnvironment.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

// QDesktopServices calls open by its name as a string, so it must stay a slot with this name and a
// QUrl parameter. Q_OBJECT in a .cpp file is also why the .moc file is included at the end.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

Session rdpSession()
{
    Session session;
    session.proto = ConnProtocol::rdp;
    session.host = QStringLiteral("ts1.corp.example");
    session.port = 3389;
    return session;
}

// The last line gets its line break too, so a text that lacks the final one does not match.
QString crlf(std::initializer_list<const char*> lines)
{
    QString text;
    for (const char* line : lines)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

// A folder on PATH with fake RDP clients that write their arguments to a file.
class FakeClients
{
public:
    // PATH is replaced, not extended, so clients installed on the machine cannot be found. This
    // holds for the whole process until the destructor puts the old value back.
    FakeClients()
    {
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", m_folder.path().toLocal8Bit());
    }
    ~FakeClients() { qputenv("PATH", m_savedPath); }

    void add(const QString& name)
    {
        QFile file(m_folder.path() + u'/' + name);
        file.open(QIODevice::WriteOnly);
        // Writes one argument per line to a file named after the script with ".args" added. The
        // shell is given by its full path because PATH holds nothing but this folder.
        file.write("#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        // Closed before it can be started: the content must be on disk, and Linux refuses to run a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The arguments the client was started with, once it has run.
    QStringList arguments(const QString& name) const
    {
        const QString path = m_folder.path() + u'/' + name + QStringLiteral(".args");
        // Waits for content and not just for the file, because the shell creates it before printf
        // writes to it. A client started with no arguments would leave it empty and use up the ten
        // seconds.
        QTest::qWaitFor([&] { return QFile::exists(path) && QFileInfo(path).size() > 0; }, 10000);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_savedPath;
};

// Goes by the bus address alone and does not ask whether a keyring answers there.
bool keyringAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Turns the callback into a wait. ASSERT_TRUE needs a function returning void, and a failure
// leaves only this helper: the calling test goes on.
void savePassword(SessionPasswords& passwords, const QUuid& id, const QString& password)
{
    bool done = false;
    passwords.saveSessionPassword(password, id, nullptr, [&](bool) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
}

class HandOffTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the probe answering yes, openVNC does not depend on a viewer being installed. The
        // clipboard gets a known text so that a test can tell whether it was touched.
        handOff.setVncHandlerProbe([] { return true; });
        QDesktopServices::setUrlHandler(QStringLiteral("vnc"), &catcher, "open");
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // The handler is registered for the whole process and points at this fixture's catcher, so it
    // must be removed before the catcher is destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("vnc")); }

    SessionPasswords passwords;
    QTemporaryDir dataFolder;
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    // Built from the three members above it, so it has to be declared after them.
    RemoteDesktopHandOff handOff {passwords, dataFolder.path(), clock};
    UrlCatcher catcher;
};

} // namespace

TEST(RdpFile, GoldenTexts)
{
    Session plain = rdpSession();
    EXPECT_EQ(rdpFileText(plain),
              crlf({"full address:s:ts1.corp.example", "screen mode id:i:1", "desktopwidth:i:1920",
                    "desktopheight:i:1080", "session bpp:i:32", "dynamic resolution:i:1", "use multimon:i:0",
                    "redirectclipboard:i:1", "audiomode:i:0", "connection type:i:7", "networkautodetect:i:1",
                    "autoreconnection enabled:i:1", "authentication level:i:2",
                    "prompt for credentials on client:i:0"}));

    // Differs from the plain session in most settings: port 3390 is appended to the address where
    // 3389 was left out, and full screen turns the mode from 1 to 2. The user name and drive
    // lines, absent above, come last.
    Session full = rdpSession();
    full.port = 3390;
    full.username = QStringLiteral("admin");
    full.rdp.domain = QStringLiteral("CORP");
    full.rdp.fullScreen = true;
    full.rdp.width = 1280;
    full.rdp.height = 720;
    full.rdp.multiMonitor = true;
    full.rdp.redirectClipboard = false;
    full.rdp.redirectDrives = true;
    EXPECT_EQ(
        rdpFileText(full),
        crlf({"full address:s:ts1.corp.example:3390", "screen mode id:i:2", "desktopwidth:i:1280",
              "desktopheight:i:720", "session bpp:i:32", "dynamic resolution:i:1", "use multimon:i:1",
              "redirectclipboard:i:0", "audiomode:i:0", "connection type:i:7", "networkautodetect:i:1",
              "autoreconnection enabled:i:1", "authentication level:i:2",
              "prompt for credentials on client:i:0", "username:s:CORP\\admin", "drivestoredirect:s:*"}));
}

TEST(RdpFile, UserNamesAndControlCharacters)
{
    // The domain is put in front of a bare user name only. A name that already has an "@" or a
    // backslash is kept as it is, and an empty user gives an empty result even when a domain is
    // set.
    const struct
    {
        const char* domain;
        const char* user;
        const char* expected;
    } cases[] = {
        {"CORP", "admin", "CORP\\admin"},
        {"CORP", "admin@corp.example", "admin@corp.example"},
        {"CORP", "OTHER\\admin", "OTHER\\admin"},
        {"", "admin", "admin"},
        {"CORP", "", ""},
    };
    for (const auto& c : cases) {
        Session session = rdpSession();
        session.rdp.domain = QString::fromUtf8(c.domain);
        session.username = QString::fromUtf8(c.user);
        EXPECT_EQ(rdpUserName(session), QString::fromUtf8(c.expected)) << c.domain << " " << c.user;
        // *c.expected is the first character, zero for an empty string, so the line must be
        // present exactly when there is a name to write.
        EXPECT_EQ(rdpFileText(session).contains(QStringLiteral("username:s:")), *c.expected != 0);
    }

    // Each setting takes one line, so a line break kept inside a value would start another
    // setting. The breaks are dropped and the rest of the text stays within its own line.
    Session hostile = rdpSession();
    hostile.host = QStringLiteral("ts1\r\nalternate shell:s:cmd.exe");
    hostile.username = QStringLiteral("bob\ndrivestoredirect:s:*");
    const QStringList lines = rdpFileText(hostile).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The 14 lines of a plain session and the user name: the breaks in the values added none.
    EXPECT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.first(), QStringLiteral("full address:s:ts1alternate shell:s:cmd.exe"));
    EXPECT_EQ(lines.last(), QStringLiteral("username:s:bobdrivestoredirect:s:*"));
    EXPECT_FALSE(rdpFileText(hostile).contains(u'\n' + QStringLiteral("alternate")));
}

TEST(VncAddress, BuiltFromTheSession)
{
    // Port 5900 is left out and any other is written. The IPv6 address gets brackets so that its
    // colons are not taken for a port, while an empty host or one with a space and a slash gives
    // no address.
    const struct
    {
        const char* host;
        int port;
        const char* user;
        const char* expected; // empty: no address
    } cases[] = {
        {"10.0.0.9", 5900, "", "vnc://10.0.0.9"},
        {"mac-mini.lab", 5901, "", "vnc://mac-mini.lab:5901"},
        {"mac-mini.lab", 5900, "bob", "vnc://bob@mac-mini.lab"},
        {"fe80::1", 5900, "", "vnc://[fe80::1]"},
        {"bad host/name", 5900, "", ""},
        {"", 5900, "", ""},
    };
    for (const auto& c : cases) {
        Session session;
        session.proto = ConnProtocol::vnc;
        session.host = QString::fromUtf8(c.host);
        session.port = c.port;
        session.username = QString::fromUtf8(c.user);
        const auto url = vncUrl(session);
        if (*c.expected)
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(c.expected)) << c.host;
        else
            EXPECT_FALSE(url.has_value()) << c.host;
    }
}

TEST_F(HandOffTest, RdpFileGoesToTheFirstClientFound)
{
    FakeClients clients;
    Session session = rdpSession();
    EXPECT_EQ(handOff.openRDP(session).error().title, QStringLiteral("No RDP client is installed"));
    // The client is looked for before anything is written, so a failed start leaves no file
    // behind.
    EXPECT_FALSE(QFile::exists(handOff.rdpFilePath(session)));

    clients.add(QStringLiteral("remmina"));
    ASSERT_TRUE(handOff.openRDP(session).has_value());
    const QString path = handOff.rdpFilePath(session);
    // The file is named after the session's id, so opening the same session again replaces its
    // file instead of adding another.
    EXPECT_EQ(QFileInfo(path).fileName(), session.id.toString(QUuid::WithoutBraces).toUpper() + ".rdp");
    EXPECT_EQ(clients.arguments(QStringLiteral("remmina")), QStringList({"-c", path}));

    // Both clients are now on PATH and this one is taken, so the choice follows a fixed preference
    // and not which was added first. It gets the path alone, where the other needed "-c" before
    // it.
    clients.add(QStringLiteral("xfreerdp"));
    // A new port changes the text, so the comparison below fails if the file from the first start
    // is still there.
    session.port = 3391;
    ASSERT_TRUE(handOff.openRDP(session).has_value());
    EXPECT_EQ(clients.arguments(QStringLiteral("xfreerdp")), QStringList({path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), rdpFileText(session)); // replaced
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask removes the file type bits. The file is for its owner alone, and so is its folder,
    // checked next.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No saved password: the clipboard was left alone.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(HandOffTest, VncAddressGoesToTheDesktopHandler)
{
    Session session;
    session.proto = ConnProtocol::vnc;
    session.host = QStringLiteral("10.1.2.3");
    session.port = 5902;
    session.username = QStringLiteral("viewer");
    ASSERT_TRUE(handOff.openVNC(session).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 5000));
    EXPECT_EQ(catcher.urls, QList<QUrl>({QUrl(QStringLiteral("vnc://viewer@10.1.2.3:5902"))}));

    // With no handler the call must fail with a message that names a client to install.
    handOff.setVncHandlerProbe([] { return false; });
    const auto missing = handOff.openVNC(session);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("remmina")));
    // Gives a URL opened by mistake the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(catcher.urls.size(), 1);
}

TEST_F(HandOffTest, PasswordStaysOnTheClipboardForAWhile)
{
    if (!keyringAvailable())
        GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
    Session session;
    session.proto = ConnProtocol::vnc;
    session.host = QStringLiteral("10.1.2.3");
    session.savePassword = true;
    savePassword(passwords, session.id, QStringLiteral("vnc-secret"));
    QClipboard* clipboard = QGuiApplication::clipboard();

    ASSERT_TRUE(handOff.openVNC(session).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 20000));
    EXPECT_EQ(clipboard->text(), QStringLiteral("vnc-secret")); // there before the viewer opens
    // A hint that clipboard managers which honour it use to keep the text out of their history.
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // One millisecond short of the limit the password is still there, and the next one clears it,
    // which pins the delay exactly.
    clock->advance(RemoteDesktopHandOff::clipboardClearMs - 1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("vnc-secret"));
    clock->advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard->text().isEmpty(); }, 5000));

    // Something copied meanwhile is not cleared.
    ASSERT_TRUE(handOff.openVNC(session).has_value());
    // The catcher is never emptied during the test, so each opening waits for the next count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() == 2; }, 20000));
    EXPECT_EQ(clipboard->text(), QStringLiteral("vnc-secret"));
    clipboard->setText(QStringLiteral("copied by the user"));
    // The time runs out, but the clipboard no longer holds the password, so the newer text is left
    // alone.
    clock->advance(RemoteDesktopHandOff::clipboardClearMs);
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied by the user"));

    // A password kept empty is still put there; with savePassword off nothing is.
    savePassword(passwords, session.id, QString());
    // A text that must disappear: finding the clipboard empty afterwards shows that the empty
    // password really was put there.
    clipboard->setText(QStringLiteral("x"));
    ASSERT_TRUE(handOff.openVNC(session).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() == 3; }, 20000));
    EXPECT_EQ(clipboard->text(), QString());
    // The keyring entry still exists, so the flag alone keeps the hand-off away from the
    // clipboard, both at the opening and after the delay.
    session.savePassword = false;
    clipboard->setText(QStringLiteral("kept"));
    ASSERT_TRUE(handOff.openVNC(session).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() == 4; }, 20000));
    clock->advance(RemoteDesktopHandOff::clipboardClearMs);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
}

#include "RemoteDesktopHandOffTest.moc"
