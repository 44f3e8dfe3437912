/*
 * Feeds single lines of FTP directory listings to the parser and compares the entry that comes
 * back, field by field, with a table. A row holds the raw line, the format to read it as and the
 * expected values; a null name means that the line must yield no entry. The table runs in two time
 * zones, first without and then with a server time offset, against a fixed "now", so that dates
 * without a year resolve the same way on every run. A separate test covers joining folder and
 * name, and names that contain slashes.
 */
#include "core/files/clients/FTPListingParser.h"

#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/pub");

// A row may stop after any field from name on, but check() still compares the defaults when an
// entry is expected: leaving out owner demands an empty owner.
struct Expected
{
    const char* line;
    bool mlsd;
    const char* name; // nullptr: no entry
    // File type and permission bits together, in octal: 0100640 is a regular file with mode 0640,
    // 0040755 a folder, 0120777 a symbolic link.
    quint32 permissions = 0;
    quint64 size = 0;
    // yyyy-MM-dd HH:mm:ss; "" for none. UTC for MLSD lines, the clock's zone for LIST lines.
    const char* modified = "";
    const char* owner = "";
    const char* group = "";
};

// Unusable values don't reject a line, they fall back: mode 0999 isn't octal and gives the file
// default 0644, while size=-1 and "big" give 0. In LIST modes a lowercase s counts as x, so
// rwsr-xr-x is 0755, and an uppercase T as no x, so rwxrwxrwT is 0776. The set-ID and sticky bits
// themselves are dropped.
const Expected kCases[] = {
    {"type=file;size=1024;modify=20240115093000;unix.mode=0640;unix.owner=alice;unix.group=staff; report "
     "final.txt",
     true, "report final.txt", 0100640, 1024, "2024-01-15 09:30:00", "alice", "staff"},
    {"type=dir;modify=20240301120000.250; backups", true, "backups", 0040755, 0, "2024-03-01 12:00:00"},
    {"type=OS.unix=slink:/pub/releases/7;unix.mode=0777; current", true, "current", 0120777},
    {"Type=FILE;Size=12;UNIX.UID=1001; a.txt", true, "a.txt", 0100644, 12, "", "1001"},
    {"type=cdir; /pub", true, nullptr},
    {"type=pdir; ..", true, nullptr},
    {"size=5;modify=bad; b.bin", true, "b.bin", 0100644, 5},
    {"type=file;unix.mode=+0600;unix.uid=5;unix.gid=6;unix.group=grp; x", true, "x", 0100600, 0, "", "5",
     "grp"},
    {"type=file;unix.mode=0999;size=-1;; y", true, "y", 0100644, 0},
    {"nospace", true, nullptr},
    {"drwxr-xr-x 2 alice staff 4096 Mar 1 2023 backups", false, "backups", 0040755, 4096,
     "2023-03-01 00:00:00", "alice", "staff"},
    {"-rw-r--r-- 1 ftp ftp 1234 Jun 5 12:30 my file.txt", false, "my file.txt", 0100644, 1234,
     "2024-06-05 12:30:00", "ftp", "ftp"},
    {"-rw-r--r-- 1 ftp ftp 99 Dec 31 23:59 old.log", false, "old.log", 0100644, 99, "2023-12-31 23:59:00",
     "ftp", "ftp"},
    {"-rw-r--r-- 1 ftp ftp 99 Jun 16 09:00 tomorrow.log", false, "tomorrow.log", 0100644, 99,
     "2024-06-16 09:00:00", "ftp", "ftp"},
    {"lrwxrwxrwx 1 root root 11 Jan 5 2023 current -> releases/7", false, "current", 0120777, 11,
     "2023-01-05 00:00:00", "root", "root"},
    {"-rwsr-xr-x 1 root wheel 5000 Jul 4 2020 tool", false, "tool", 0100755, 5000, "2020-07-04 00:00:00",
     "root", "wheel"},
    {"drwxrwxrwT 2 root root 0 Jul 4 2020 drop", false, "drop", 0040776, 0, "2020-07-04 00:00:00", "root",
     "root"},
    {"-rw-r--r-- 1 1234 Jan 5 2023 file", false, "file", 0100644, 1234, "2023-01-05 00:00:00"},
    {"-rw-r--r-- 1 alice 1234 Jan 5 2023 file", false, "file", 0100644, 1234, "2023-01-05 00:00:00", "alice"},
    {"total 12", false, nullptr},
    {"drwxr-xr-x 2 alice staff 4096 Mar 1 12:00 .", false, nullptr},
    {"drwxr-xr-x 2 alice staff 4096 Mar 1 12:00 ..", false, nullptr},
    {"-rw-r--r-- 1 ftp ftp 1 January 5 2023 f", false, nullptr},
    {"-rw-r--r-- 1 ftp ftp 1 jan. 5 2023 f", false, nullptr},
    {"-rw-r--r-- 1 ftp ftp 1 Jan 5", false, nullptr},
    {"-rw-r--r- 1 ftp ftp 1 Jan 5 2023 f", false, nullptr},
    // A name that repeats earlier tokens is cut by position, not found by its text.
    {"-rw-r--r-- 1 ftp ftp 7 Jan 5 2023 ftp", false, "ftp", 0100644, 7, "2023-01-05 00:00:00", "ftp", "ftp"},
    {"-rw-r--r-- 1 ftp ftp 7 Jan 5 2023 Jan  5 2023", false, "Jan  5 2023", 0100644, 7, "2023-01-05 00:00:00",
     "ftp", "ftp"},
    {"-rw-r--r-- 1 ftp ftp 7 Jan 5 2023   lead", false, "lead", 0100644, 7, "2023-01-05 00:00:00", "ftp",
     "ftp"},
    {"-rw-r--r-- 1 ftp ftp big Jan 5 2023 f", false, "f", 0100644, 0, "2023-01-05 00:00:00", "ftp", "ftp"},
    {"01-15-24  09:30AM  <DIR>  Old Reports", false, "Old Reports", 0040755, 0, "2024-01-15 09:30:00"},
    {"01-15-2024  09:30PM  1048576 data.bin", false, "data.bin", 0100644, 1048576, "2024-01-15 21:30:00"},
    {"01-15-2024  12:05AM  12 midnight.bin", false, "midnight.bin", 0100644, 12, "2024-01-15 00:05:00"},
    {"01-15-2024  09:30PM  many data.bin", false, "data.bin", 0100644, 0, "2024-01-15 21:30:00"},
    {"01-15-2024  09:30PM  <DIR>  ..", false, nullptr},
};

class ListingParser : public ::testing::TestWithParam<const char*>
{
protected:
    QTimeZone zone() const { return QTimeZone(QByteArray(GetParam())); }
    ListingClock clock() const
    {
        // LIST lines with a time but no year are dated relative to this moment. "Dec 31 23:59"
        // becomes 2023, as in 2024 it would lie half a year ahead, but "Jun 16 09:00", only 23
        // hours ahead, stays in 2024.
        return ListingClock {QDateTime(QDate(2024, 6, 15), QTime(10, 0), zone()), zone()};
    }
};

void check(const Expected& c, const std::optional<RemoteEntry>& entry, const QTimeZone& zone, double offset)
{
    SCOPED_TRACE(c.line);
    if (!c.name) {
        EXPECT_FALSE(entry.has_value());
        return;
    }
    // A failed ASSERT leaves only check(), so the calling loop still goes on to the next row.
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, QString::fromUtf8(c.name));
    EXPECT_EQ(entry->path, kFolder + QLatin1Char('/') + QString::fromUtf8(c.name));
    EXPECT_EQ(entry->permissions, c.permissions) << std::oct << entry->permissions;
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->owner, QString::fromUtf8(c.owner));
    EXPECT_EQ(entry->group, QString::fromUtf8(c.group));
    if (!*c.modified) {
        EXPECT_FALSE(entry->modified.has_value());
        return;
    }
    // This parse yields a time in the machine's own zone, so only its date and clock time are kept
    // and put into the right zone.
    QDateTime expected
        = QDateTime::fromString(QString::fromLatin1(c.modified), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    expected = QDateTime(expected.date(), expected.time(), c.mlsd ? QTimeZone::utc() : zone);
    ASSERT_TRUE(entry->modified.has_value());
    // QDateTime compares instants, not zones. With an offset of 7200, a row that says 09:30:00
    // expects 11:30:00.
    EXPECT_EQ(*entry->modified, expected.addSecs(qint64(offset)))
        << entry->modified->toString(Qt::ISODate).toStdString();
}

} // namespace

TEST_P(ListingParser, Lines)
{
    for (const Expected& c : kCases)
        check(c, parseListingLine(QString::fromUtf8(c.line), c.mlsd, kFolder, 0, clock()), zone(), 0);
}

TEST_P(ListingParser, OffsetIsAddedToEveryTime)
{
    for (double offset : {7200.0, -5400.0}) {
        for (const Expected& c : kCases)
            check(c, parseListingLine(QString::fromUtf8(c.line), c.mlsd, kFolder, offset, clock()), zone(),
                  offset);
    }
}

// LIST times are the server's wall clock read in the local zone; MLSD times are UTC whatever the zone.
INSTANTIATE_TEST_SUITE_P(TimeZones, ListingParser, ::testing::Values("Europe/Berlin", "America/New_York"));

// Joining the root folder and "a" must give "/a", not "//a".
TEST(ListingParserPaths, FolderWithTrailingSlashAndUnsafeNames)
{
    const auto root = parseMLSDLine(QStringLiteral("type=file; a"), QStringLiteral("/"), 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->path, QStringLiteral("/a"));
    EXPECT_TRUE(root->hasSafeName());

    // A server can send names that would walk out of a local folder: kept, but marked.
    for (const QString& line :
         {QStringLiteral("type=file; ../../etc/passwd"), QStringLiteral("type=dir; a/b")}) {
        const auto e = parseMLSDLine(line, kFolder, 0);
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->hasSafeName()) << line.toStdString();
    }
    const auto list = parseLISTLine(QStringLiteral("-rw-r--r-- 1 a b 1 Jan 5 2023 x/../../y"), kFolder, 0);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->hasSafeName());
}
