#include "core/commands/Templates.h"
#include "core/platform/Defaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Templates, FillsEachBlankOnceFromTheOriginalText)
{
    struct Case
    {
        QString text;
        QHash<QString, QString> values;
        QString filled;
    };
    const Case cases[] = {
        {"interface {port}", {{"port", "  Gi1/0/1\t"}}, "interface Gi1/0/1"},
        {"show {port} | include {port}", {{"port", "Te1"}}, "show Te1 | include Te1"},
        {"vlan {vlan}\n name {name}", {{"vlan", "20"}}, "vlan 20\n name {name}"},
        {"ping {host} {count}", {{"count", " "}}, "ping {host} "},
        {"banner {text}", {{"text", "\nline\n"}}, "banner \nline\n"},
        // A value holding another blank is not filled again, in either order.
        {"{a} {b}", {{"a", "{b}"}, {"b", "{a}"}}, "{b} {a}"},
        {"{vlan}{vlan}", {{"vlan", "{vlan}"}}, "{vlan}{vlan}"},
        {"{1} {port}", {{"1", "x"}, {"port", "p"}}, "{1} p"},
        {"", {{"a", "b"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillTemplateBlanks(c.text, c.values), c.filled) << c.text.toStdString();
}

TEST(Templates, NamesAndEmptyBlanks)
{
    const QString thirtyOne = "a" + QString(30, 'b');
    const QList<std::pair<QString, bool>> names {
        {"vlan", true},    {"vlan id", true},        {"port-2", true}, {"a_b", true}, {"Größe", true},
        {"é", false},      {"1port", false},         {" port", false}, {"", false},   {"a.b", false},
        {thirtyOne, true}, {thirtyOne + "c", false}, {"ab\n", false},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(isTemplateBlankName(name), valid) << name.toStdString();
    const QList<std::pair<QString, bool>> empties {
        {"a {} b", true}, {"{ }", true},    {"{\n}", true}, {"{\t \n }", true},
        {"{1}", false},   {"{ x }", false}, {"{", false},   {"}{", false},
    };
    for (const auto& [text, empty] : empties)
        EXPECT_EQ(hasEmptyTemplateBlank(text), empty) << text.toStdString();
}

TEST(Templates, ValuesAreKeptPerCommand)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    EXPECT_TRUE(loadTemplateValues(defaults, first).isEmpty());
    saveTemplateValues(defaults, first, {{"port", " Gi1/0/1 "}});
    saveTemplateValues(defaults, second, {{"vlan", "20"}});
    saveTemplateValues(defaults, first, {{"vlan", "30"}});
    EXPECT_EQ(loadTemplateValues(defaults, first), (QHash<QString, QString> {{"vlan", "30"}}));
    EXPECT_EQ(loadTemplateValues(defaults, second), (QHash<QString, QString> {{"vlan", "20"}}));
    // Kept under the upper-case UUID text, and read back after a restart.
    Defaults reread(dir.filePath("settings.json"));
    const QVariantMap stored = reread.object("templateValues").toMap();
    EXPECT_TRUE(stored.contains(second.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_EQ(loadTemplateValues(reread, second).value("vlan"), "20");

    // Anything but an object of objects of texts reads as empty, and the next save mends it.
    for (const QVariant& bad : {QVariant("text"), QVariant(QVariantList {1, 2}),
                                QVariant(QVariantMap {{first.toString(QUuid::WithoutBraces).toUpper(), 5}}),
                                QVariant(QVariantMap {{first.toString(QUuid::WithoutBraces).toUpper(),
                                                       QVariantMap {{"port", 7}}}})}) {
        defaults.set("templateValues", bad);
        EXPECT_TRUE(loadTemplateValues(defaults, first).isEmpty());
    }
    defaults.set("templateValues", "text");
    saveTemplateValues(defaults, first, {{"port", "1"}});
    EXPECT_EQ(loadTemplateValues(defaults, first).value("port"), "1");
}

} // namespace
