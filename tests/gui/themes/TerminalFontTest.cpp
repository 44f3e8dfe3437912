/*
 * Checks how a terminal font is built from a family, a size and the stored weight, and which
 * families are offered as monospaced. Values that cannot be used are replaced rather than refused:
 * a bad weight, a tiny size or an unknown family each has its own fallback. Results depend on the
 * fonts installed, so the tests look up a suitable family first and skip or adapt without one.
 */
#include "core/themes/TerminalFont.h"

#include "core/platform/Defaults.h"
#include "core/platform/FontPoints.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TerminalFontTest : public ::testing::Test
{
protected:
    // Must come before `defaults`, whose file path is taken from it.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
};

// An installed family with the given fixed-pitch property, if the machine has one.
std::optional<QString> installedFamily(bool fixedPitch)
{
    // Families without styles are passed over, because a caller goes on to look through the styles
    // for a medium weight.
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) == fixedPitch && !QFontDatabase::styles(family).isEmpty())
            return family;
    return std::nullopt;
}

} // namespace

TEST_F(TerminalFontTest, WeightSettingAcceptsOnlyThreeValues)
{
    struct Case
    {
        QVariant stored;
        int weight;
    };
    // Values are matched exactly, not rounded or clamped: 450 and 700 both become 500, as does a
    // missing value.
    const Case cases[] = {{QVariant(), 500}, {450, 500}, {400, 400}, {500, 500}, {600, 600}, {700, 500}};
    for (const Case& c : cases) {
        defaults.set("fontWeight", c.stored);
        EXPECT_EQ(terminalFontWeight(defaults), c.weight) << c.stored.toString().toStdString();
    }
}

TEST_F(TerminalFontTest, SizesOfFourPointsOrLessBecomeThirteen)
{
    EXPECT_DOUBLE_EQ(terminalFont("", 4, defaults).pointSizeF(), qtPointSize(13));
    EXPECT_DOUBLE_EQ(terminalFont("", -1, defaults).pointSizeF(), qtPointSize(13));
    // NaN fails every comparison, so a check written as "size <= 4" would let it through; it has
    // to fall back like the small sizes.
    EXPECT_DOUBLE_EQ(terminalFont("", std::nan(""), defaults).pointSizeF(), qtPointSize(13));
    EXPECT_DOUBLE_EQ(terminalFont("", 4.5, defaults).pointSizeF(), qtPointSize(4.5));
    EXPECT_DOUBLE_EQ(terminalFont("", 18, defaults).pointSizeF(), qtPointSize(18));
}

TEST_F(TerminalFontTest, EmptyOrUnknownFamilyGivesTheSystemFixedFontAtTheWeight)
{
    const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    defaults.set("fontWeight", 600);
    for (const QString& family : {QString(), QStringLiteral("No Such Font Family 123")}) {
        const QFont font = terminalFont(family, 12, defaults);
        EXPECT_EQ(font.family(), system);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
    }
    defaults.set("fontWeight", 400);
    EXPECT_EQ(terminalFont("", 12, defaults).weight(), QFont::Normal);
}

TEST_F(TerminalFontTest, InstalledFamilyIsUsedAndFallsBackToItsRegularMember)
{
    const auto family = installedFamily(true);
    if (!family)
        GTEST_SKIP() << "no fixed-pitch font installed";
    // Common terminal families have no medium member: the default weight 500 takes the regular one.
    bool hasMedium = false;
    for (const QString& style : QFontDatabase::styles(*family))
        hasMedium = hasMedium || QFontDatabase::weight(*family, style) == QFont::Medium;
    const QFont font = terminalFont(*family, 15, defaults);
    // QFontInfo reports the font really matched, while QFont would only repeat the family asked
    // for.
    EXPECT_EQ(QFontInfo(font).family(), *family);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), qtPointSize(15));
    EXPECT_EQ(font.weight(), hasMedium ? QFont::Medium : QFont::Normal);
}

TEST_F(TerminalFontTest, MonospacedFamiliesKeepOnlyFixedPitchOnesInDatabaseOrder)
{
    const QStringList& families = monospacedFontFamilies();
    // Equal addresses show that the list is built once and handed out by reference.
    EXPECT_EQ(&families, &monospacedFontFamilies());
    // Starting at -1 lets index 0 pass. Strictly rising indexes also rule out duplicates and names
    // the database does not know, for which indexOf gives -1.
    qsizetype last = -1;
    const QStringList all = QFontDatabase::families();
    for (const QString& f : families) {
        EXPECT_TRUE(QFontDatabase::isFixedPitch(f)) << f.toStdString();
        const qsizetype index = all.indexOf(f);
        EXPECT_GT(index, last);
        last = index;
    }
    if (const auto proportional = installedFamily(false)) {
        EXPECT_FALSE(families.contains(*proportional));
        // Still returned when asked for by name.
        EXPECT_EQ(QFontInfo(terminalFont(*proportional, 12, defaults)).family(), *proportional);
    }
}
