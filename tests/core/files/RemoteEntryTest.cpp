/*
 * Checks the small helpers for remote entries and errors with fixed inputs and no server: mode
 * strings, parent paths, equality, file kinds, name checks and error texts.
 */
#include "core/files/clients/RemoteEntry.h"
#include "core/files/clients/RemoteError.h"

#include <gtest/gtest.h>

// The type is read from the top four bits as one value. An unknown type such as 0xE000 shows "-",
// like a regular file or no type at all. The set-user-ID and sticky bits leave the string
// unchanged: 04755 still ends in rwxr-xr-x.
TEST(RemoteEntry, UnixModeString)
{
    const struct
    {
        quint32 mode;
        const char* text;
    } cases[] = {
        {0x4000 | 0755, "drwxr-xr-x"},  {0x8000 | 0644, "-rw-r--r--"},
        {0xA000 | 0777, "lrwxrwxrwx"},  {0, "----------"},
        {0x8000 | 04755, "-rwxr-xr-x"}, {0xE000 | 0777, "-rwxrwxrwx"},
        {0x1000 | 0600, "prw-------"},  {0x2000 | 0620, "crw--w----"},
        {0x6000 | 0660, "brw-rw----"},  {0xC000 | 01777, "srwxrwxrwx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unixModeString(c.mode), QString::fromLatin1(c.text)) << std::oct << c.mode;
}

TEST(RemoteEntry, ParentPath)
{
    // A trailing slash is ignored, so /etc/ssh/ has the parent /etc. The root is its own parent,
    // and a relative path with no slash inside gives ".".
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},    {"/etc", "/"}, {"/etc/ssh", "/etc"}, {"/etc/ssh/", "/etc"},
        {"docs", "."}, {"", "."},     {"a/b", "a"},         {"//", "/"},
    };
    for (const auto& [path, parent] : cases)
        EXPECT_EQ(remoteParentPath(QString::fromLatin1(path)), QString::fromLatin1(parent)) << path;
}

TEST(RemoteEntry, IdentityIsPathButEqualityTakesEveryField)
{
    RemoteEntry a;
    a.name = QStringLiteral("f");
    a.path = QStringLiteral("/f");
    a.modified = QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc());
    RemoteEntry b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.modified.reset();
    EXPECT_EQ(a.path, b.path);
    EXPECT_NE(a, b);
    // Starts again from an equal copy, so that the size is the only difference being tested.
    b = a;
    b.size = 1;
    EXPECT_NE(a, b);
}

TEST(RemoteEntry, KindsComeFromTheTypeBitsOnly)
{
    RemoteEntry e;
    e.permissions = 0040755;
    EXPECT_TRUE(e.isDirectory());
    EXPECT_FALSE(e.isSymlink());
    e.permissions = 0120777;
    EXPECT_TRUE(e.isSymlink());
    EXPECT_FALSE(e.isDirectory());
    // 0140000 contains the folder bit 0040000, so testing that bit alone would say yes; the whole
    // type field has to be compared.
    e.permissions = 0140755; // a socket shares bits with a folder but is not one
    EXPECT_FALSE(e.isDirectory());
}

TEST(RemoteEntry, SafeNamesAreOnePathComponent)
{
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("../etc"), QStringLiteral("/"), QString(QChar(0)),
                                QStringLiteral("x") + QChar(0) + QStringLiteral("y")})
        EXPECT_FALSE(isSafeRemoteName(name)) << name.toStdString();
    // Only the exact names "." and ".." are refused, so "..." passes. A backslash is an ordinary
    // character in a remote name.
    for (const QString& name :
         {QStringLiteral("a"), QStringLiteral("..."), QStringLiteral(".hidden"), QStringLiteral("a b"),
          QStringLiteral("a\\b"), QStringLiteral("r\u00e9sum\u00e9")})
        EXPECT_TRUE(isSafeRemoteName(name)) << name.toStdString();
}

// A server's own message wins over the built-in text for a status, and a status without a text
// shows its number. Cancellation is judged by the kind of error: an FTP error that merely reads
// "Cancelled" does not count.
TEST(RemoteError, TextsAndCancellation)
{
    EXPECT_EQ(RemoteError(SFTPError::cancelled()).text(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(RemoteError(SFTPError::cancelled()).isCancelled());
    EXPECT_FALSE(RemoteError(FTPError {QStringLiteral("Cancelled"), false}).isCancelled());
    EXPECT_EQ(RemoteError(SFTPError::status(2)).text(), QStringLiteral("No such file or folder"));
    EXPECT_EQ(RemoteError(SFTPError::status(2, QStringLiteral("nope"))).text(), QStringLiteral("nope"));
    EXPECT_EQ(RemoteError(SFTPError::status(0)).text(), QStringLiteral("Error 0"));
    EXPECT_EQ(RemoteError(SFTPError::status(99)).text(), QStringLiteral("Error 99"));
    EXPECT_EQ(RemoteError(SFTPError::protocolError(QStringLiteral("short packet"))).text(),
              QStringLiteral("SFTP protocol error: short packet"));
    EXPECT_EQ(RemoteError(SFTPError::disconnected(QStringLiteral("gone"))).text(), QStringLiteral("gone"));
    EXPECT_EQ(RemoteError(FTPError {QStringLiteral("Login failed: no"), false}).text(),
              QStringLiteral("Login failed: no"));
}
