/*
 * Runs one table of folder operations over sessions and over commands, which share the
 * FolderedList template but follow different FolderRules. Each row goes through run twice, once
 * per record type, and run rebuilds the same four records, applies the operation and turns the
 * resulting change into text. The table holds separate expectations for both types, so a row shows
 * where their rules part. A change that assigns nothing to a list stays distinct from one that
 * assigns an empty list.
 */
#include "core/model/FolderRules.h"

#include <gtest/gtest.h>

namespace {

enum class Op {
    all,
    count,
    add,
    rename,
    remove,
    moveTo,
    moveBefore,
    moveAfter,
    sort
};

// One operation on the same four records and two saved folders, with what it assigns to the
// sessions and to the commands: "folder:name" records and folders joined by ",", nullptr when the
// operation assigns nothing to that list. For `all` and `count` the folders column holds the answer.
struct Case
{
    const char* what;
    Op op;
    const char* path;
    const char* other; // the new path, or the name of the target record
    // Names of the records to move; run turns them into ids, as the records are made anew for each
    // run.
    QStringList moved;
    const char* sessionItems;
    const char* sessionFolders;
    const char* commandItems;
    const char* commandFolders;
};

template<typename T>
T record(const QString& name, const QString& folder)
{
    T item;
    item.name = name;
    // The folder goes through FolderRules because the two record types need not keep it in a field
    // of the same name.
    FolderRules<T>::folder(item) = folder;
    return item;
}

template<typename T>
QList<T> records(const QList<std::pair<const char*, const char*>>& list)
{
    QList<T> items;
    for (const auto& [name, folder] : list)
        items.append(record<T>(QString::fromUtf8(name), QString::fromUtf8(folder)));
    return items;
}

// Gives a C string for EXPECT_STREQ, which treats two null pointers as equal and null as different
// from "". The result points into keep, so keep must live, unchanged, until the comparison is
// done.
const char* text(const std::optional<QString>& value, QByteArray& keep)
{
    if (!value)
        return nullptr;
    keep = value->toUtf8();
    return keep.constData();
}

template<typename T>
std::pair<std::optional<QString>, std::optional<QString>> run(const Case& c)
{
    // "c" is stored with spaces around its parts: only the rules that normalise see it in "S/x".
    const QList<T> items = records<T>({{"b", "S"}, {"z", "S/x"}, {"c", " S / x "}, {"d", "T"}});
    // Neither saved folder holds a record: S/e has a parent that is in use, and U stands alone.
    const QStringList saved {QStringLiteral("S/e"), QStringLiteral("U")};
    const FolderedList<T> list(items, saved);
    const QString path = QString::fromUtf8(c.path);
    const QString other = QString::fromUtf8(c.other);
    QSet<QUuid> ids;
    for (const T& item : items) {
        if (c.moved.contains(item.name))
            ids.insert(item.id);
    }
    // The target is found by name. Rows without a target leave this at end(), so just the two
    // moveBeside operations may dereference it, and their rows must name one of the records.
    const auto target = std::find_if(items.begin(), items.end(), [&](const T& t) { return t.name == other; });

    typename FolderedList<T>::Change change;
    switch (c.op) {
    case Op::all:
        // There is no change to report here, so the answer takes the place of the folders and the
        // items stay unset.
        return {std::nullopt, list.allFolders().join(',')};
    case Op::count:
        return {std::nullopt, QString::number(list.countUnder(path))};
    case Op::add:
        change = list.addFolder(path);
        break;
    case Op::rename:
        change = list.renameFolder(path, other);
        break;
    case Op::remove:
        change = list.deleteFolder(path);
        break;
    case Op::moveTo:
        change = list.moveToFolder(ids, path);
        break;
    case Op::moveBefore:
    case Op::moveAfter:
        change = list.moveBeside(ids, *target, c.op == Op::moveAfter);
        break;
    case Op::sort:
        change = list.sortFolder(path);
        break;
    }
    std::optional<QString> itemText;
    if (change.items) {
        QStringList parts;
        for (const T& item : *change.items)
            parts.append(FolderRules<T>::folder(item) + ':' + item.name);
        // The folder is printed as stored, so " S / x " keeps its spaces and shows whether an
        // operation rewrote it.
        itemText = parts.join(',');
    }
    std::optional<QString> folderText;
    if (change.folders)
        folderText = change.folders->join(',');
    return {itemText, folderText};
}

// Counting under S gives 3 for sessions, as " S / x " normalises to S/x, but 2 for commands, which
// compare the stored text. Renaming S to R therefore leaves command c alone, and both types turn
// S/e into R/e and append R. Deleting a folder moves its sessions to the parent, or to "Sessions"
// at the top level, but drops its commands. Moves place records next to the target in list order
// and copy its folder as stored. Sorting S/x swaps z and c within their own two places.
const Case kCases[] = {
    {"all folders with ancestors, sorted",
     Op::all,
     "",
     "",
     {},
     nullptr,
     "S,S/e,S/x,T,U",
     nullptr,
     "S,S/e,S/x,T,U"},
    {"count compares normalised or as stored", Op::count, "S", "", {}, nullptr, "3", nullptr, "2"},
    {"add a new folder, normalised", Op::add, " V / w ", "", {}, nullptr, "S/e,U,V/w", nullptr, "S/e,U,V/w"},
    {"add an existing folder", Op::add, "S / x", "", {}, nullptr, nullptr, nullptr, nullptr},
    {"add a blank folder", Op::add, " / ", "", {}, nullptr, nullptr, nullptr, nullptr},
    {"rename rewrites sessions normalised, commands inside only",
     Op::rename,
     "S",
     "R",
     {},
     "R:b,R/x:z,R/x:c,T:d",
     "R/e,U,R",
     "R:b,R/x:z, S / x :c,T:d",
     "R/e,U,R"},
    {"rename merges into an existing folder",
     Op::rename,
     "S/e",
     "U",
     {},
     "S:b,S/x:z,S/x:c,T:d",
     "U",
     "S:b,S/x:z, S / x :c,T:d",
     "U"},
    {"rename into itself", Op::rename, "S", "S/y", {}, nullptr, nullptr, nullptr, nullptr},
    {"rename to the same", Op::rename, "S", " S ", {}, nullptr, nullptr, nullptr, nullptr},
    {"rename to blank", Op::rename, "S", "", {}, nullptr, nullptr, nullptr, nullptr},
    {"delete a subfolder: sessions to the parent, commands deleted",
     Op::remove,
     "S/x",
     "",
     {},
     "S:b,S:z,S:c,T:d",
     "S/e,U",
     "S:b, S / x :c,T:d",
     "S/e,U"},
    {"delete a top folder: sessions to the default",
     Op::remove,
     "S",
     "",
     {},
     "Sessions:b,Sessions:z,Sessions:c,T:d",
     "U",
     " S / x :c,T:d",
     "U"},
    {"move into a folder after its last record",
     Op::moveTo,
     " S/x ",
     "",
     {"d"},
     "S:b,S/x:z, S / x :c,S/x:d",
     nullptr,
     "S:b,S/x:z, S / x :c,S/x:d",
     nullptr},
    {"move into a blank folder", Op::moveTo, "", "", {"d"}, nullptr, nullptr, nullptr, nullptr},
    {"move before a target, into its folder as stored",
     Op::moveBefore,
     "",
     "c",
     {"b", "d"},
     "S/x:z, S / x :b, S / x :d, S / x :c",
     nullptr,
     "S/x:z, S / x :b, S / x :d, S / x :c",
     nullptr},
    {"move after a target",
     Op::moveAfter,
     "",
     "b",
     {"d"},
     "S:b,S:d,S/x:z, S / x :c",
     nullptr,
     "S:b,S:d,S/x:z, S / x :c",
     nullptr},
    {"move onto one of the moved", Op::moveAfter, "", "b", {"b"}, nullptr, nullptr, nullptr, nullptr},
    {"move nothing", Op::moveAfter, "", "b", {}, nullptr, nullptr, nullptr, nullptr},
    {"sort exactly one folder in place",
     Op::sort,
     "S/x",
     "",
     {},
     "S:b, S / x :c,S/x:z,T:d",
     nullptr,
     "S:b, S / x :c,S/x:z,T:d",
     nullptr},
};

TEST(FolderedListTest, OperationsOnSessionsAndCommands)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // One buffer for each of the four texts, since the pointers from text() refer to them.
        QByteArray k1, k2, k3, k4;
        const auto [sessionItems, sessionFolders] = run<Session>(c);
        EXPECT_STREQ(text(sessionItems, k1), c.sessionItems);
        EXPECT_STREQ(text(sessionFolders, k2), c.sessionFolders);
        // The same row on commands, with records and ids of its own, so nothing carries over from
        // the sessions.
        const auto [commandItems, commandFolders] = run<CommandItem>(c);
        EXPECT_STREQ(text(commandItems, k3), c.commandItems);
        EXPECT_STREQ(text(commandFolders, k4), c.commandFolders);
    }
}

TEST(FolderedListTest, DefaultFolderAndLiesIn)
{
    const QList<Session> noSessions;
    const QList<CommandItem> noCommands;
    const QStringList none;
    // Sessions have a default folder even when there are no records, while commands start with no
    // group at all.
    EXPECT_EQ(SessionFolders(noSessions, none).allFolders(), QStringList {"Sessions"});
    EXPECT_TRUE(CommandGroups(noCommands, none).allFolders().isEmpty());

    EXPECT_TRUE(SessionFolders::liesIn("a/b", "a"));
    EXPECT_TRUE(SessionFolders::liesIn("a", "a"));
    // A common beginning is not enough: "ab" starts with "a", but lying inside needs the slash, as
    // in "a/b".
    EXPECT_FALSE(SessionFolders::liesIn("ab", "a"));
    EXPECT_FALSE(SessionFolders::liesIn("a", "a/b"));
}

} // namespace
