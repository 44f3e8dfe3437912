/*
 * Checks how cheat sheet text is split into headings, commands and gaps, how a search filters
 * sheets, and how a text file becomes a sheet.
 */
#include "core/bars/CheatRules.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CheatRules, LinesSearchAndImport)
{
    const auto kinds = [](const QString& text) {
        QStringList shown;
        // The brackets make leading spaces and a trailing carriage return visible in the
        // comparison.
        for (const cheat::Line& line : cheat::lines(text))
            shown.append(line.kind == cheat::Line::Kind::gap           ? "gap"
                             : line.kind == cheat::Line::Kind::heading ? "# " + line.text
                                                                       : "[" + line.text + "]");
        return shown;
    };
    // Command lines keep their spaces and carriage return. A line of blanks is a gap, and so is
    // the empty piece after the final line break.
    EXPECT_EQ(kinds("## word\n#\n \t\n  show ip route \nshow run\r\n"),
              QStringList({"# word", "# ", "gap", "[  show ip route ]", "[show run\r]", "gap"}));
    // Only the leading marks are removed; a "#" inside the heading stays.
    EXPECT_EQ(kinds(" ### OSPF # 2 "), QStringList({"# OSPF # 2"}));

    CheatSheet ospf = cheat::newSheet();
    ospf.name = "Routing";
    ospf.text = "show ip ospf neighbor";
    CheatSheet other = cheat::newSheet();
    other.name = "OSPF notes";
    other.text = "x";
    CheatSheet none = cheat::newSheet();
    const QList<CheatSheet> all {ospf, other, none};
    const auto found = [&](const QString& search) {
        QStringList list;
        for (const CheatSheet& s : cheat::filtered(all, search))
            list.append(s.name);
        return list.join(",");
    };
    // The search is trimmed and ignores case. Routing is found through its text and OSPF notes
    // through its name.
    EXPECT_EQ(found("  OSPF\t"), "Routing,OSPF notes");
    EXPECT_EQ(found("ospf NOTES"), "OSPF notes");
    EXPECT_EQ(found(""), "Routing,OSPF notes,New Cheat Sheet");
    EXPECT_EQ(found("bgp"), "");

    QTemporaryDir dir;
    QFile md(dir.filePath("ospf.basics.md"));
    ASSERT_TRUE(md.open(QIODevice::WriteOnly));
    md.write("# OSPF\nshow ip ospf\n");
    md.close();
    const auto sheet = cheat::importFile(md.fileName());
    ASSERT_TRUE(sheet);
    // Just the last suffix is removed, so the earlier dot stays in the name.
    EXPECT_EQ(sheet->name, "ospf.basics");
    EXPECT_EQ(sheet->text, "# OSPF\nshow ip ospf\n");
    EXPECT_FALSE(sheet->starter);
    EXPECT_EQ(sheet->folder, "");
    QFile latin(dir.filePath("latin.txt"));
    ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
    // In UTF-8 the byte E9 must be followed by two continuation bytes; a line break follows here,
    // so the file is refused.
    latin.write("caf\xe9\n");
    latin.close();
    EXPECT_FALSE(cheat::importFile(latin.fileName())) << "not UTF-8";
    EXPECT_FALSE(cheat::importFile(dir.path())) << "a folder";
}

} // namespace
