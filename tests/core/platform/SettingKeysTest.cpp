/*
 * Checks reading settings through typed keys, each carrying a name and a default, from a Defaults
 * store in a temporary directory. A read gives the key's default when the name is absent and
 * otherwise converts what is stored. The second test covers the font size, where a stored value
 * can be turned down as well.
 */
#include "core/platform/SettingKeys.h"

#include "core/platform/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SettingKeysTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Must stay below dir: members are built in order and the path comes from it. In reverse
    // order, the store is gone before its directory is removed.
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
};

// Absent keys read as their default, present ones as Defaults reads them, whatever the default.
TEST_F(SettingKeysTest, TypedReadsFallBackOnlyWhenAbsent)
{
    // With true as the default, a failed conversion, which gives false, can be told from a
    // fallback.
    const SettingKey<bool> onByDefault {QStringLiteral("onByDefault"), true};
    EXPECT_TRUE(setting(defaults, onByDefault));
    defaults.set(onByDefault.name, false);
    EXPECT_FALSE(setting(defaults, onByDefault));
    defaults.set(onByDefault.name, QStringLiteral("no"));
    EXPECT_FALSE(setting(defaults, onByDefault));
    defaults.set(onByDefault.name, QStringList {"x"}); // not convertible: false, as Defaults reads it
    EXPECT_FALSE(setting(defaults, onByDefault));
    defaults.remove(onByDefault.name);
    EXPECT_TRUE(setting(defaults, onByDefault));

    const SettingKey<double> width {QStringLiteral("width"), 580};
    EXPECT_EQ(setting(defaults, width), 580);
    defaults.set(width.name, 0.0); // a stored 0 is a value, not "unset"
    EXPECT_EQ(setting(defaults, width), 0);
    // Text is converted to the number, blanks around it included.
    defaults.set(width.name, QStringLiteral(" 612.5 "));
    EXPECT_EQ(setting(defaults, width), 612.5);

    const SettingKey<qint64> delay {QStringLiteral("delay"), 25};
    EXPECT_EQ(setting(defaults, delay), 25);
    defaults.set(delay.name, 40);
    EXPECT_EQ(setting(defaults, delay), 40);

    const SettingKey<QString> mode {QStringLiteral("mode"), QStringLiteral("collapsible")};
    EXPECT_EQ(setting(defaults, mode), QStringLiteral("collapsible"));
    defaults.set(mode.name, QString());
    EXPECT_EQ(setting(defaults, mode), QString()); // empty is not absent
    defaults.set(mode.name, true); // a text stored as another type reads as the default
    EXPECT_EQ(setting(defaults, mode), QStringLiteral("collapsible"));

    // The default holds an element so that a stored empty list can be told from an absent one.
    const SettingKey<QStringList> ids {QStringLiteral("ids"), {QStringLiteral("a")}};
    EXPECT_EQ(setting(defaults, ids), QStringList {QStringLiteral("a")});
    defaults.set(ids.name, QStringList());
    EXPECT_EQ(setting(defaults, ids), QStringList());
}

TEST_F(SettingKeysTest, DefaultFontSizeBelowTheSmallestMeansTheDefault)
{
    // The bound is inclusive: 8.0 is kept while 7.9 gives 14. An invalid variant, text that is no
    // number and a negative size give 14 too.
    const struct
    {
        QVariant stored;
        double size;
    } cases[] = {
        {QVariant(), 14}, {7.9, 14}, {8.0, 8}, {20.0, 20}, {QStringLiteral("x"), 14}, {-3.0, 14},
    };
    for (const auto& c : cases) {
        defaults.set(settingKeys::defaultFontSize.name, c.stored);
        EXPECT_EQ(storedDefaultFontSize(defaults), c.size) << c.stored.toString().toStdString();
    }
}

} // namespace
