/*
 * Pins down how a monitor configuration turns into JSON and back, what the store does with a value
 * it cannot decode, and how a rule is built from loosely typed script values. Some tests work on
 * MonitorConfig and MonitorRule alone; the others go through MonitorConfigStore over a settings
 * file in a temporary directory. There the value under "monitorConfig" is the meeting point: save
 * writes it, load decodes it, and the tests also read or plant it directly through Defaults.
 */
#include "core/monitoring/MonitorConfig.h"
#include "core/monitoring/MonitorConfigStore.h"
#include "core/platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bytes that are not JSON, or not an object, give an empty object, so bad input shows up as
// missing keys in the expectations.
QJsonObject parse(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

TEST(MonitorConfigTest, DefaultsWhenNothingIsStored)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    MonitorConfigStore store(defaults, dir.filePath("aside"));
    const MonitorConfig config = store.load();
    EXPECT_TRUE(config.watched.isEmpty());
    EXPECT_EQ(config.interval, 60);
    EXPECT_EQ(config.failAfter, 2);
    EXPECT_TRUE(config.notify);
    EXPECT_TRUE(config.sound);
    EXPECT_FALSE(config.syslogOn);
    EXPECT_EQ(config.syslogPort, 514);
    EXPECT_FALSE(config.syslogTCP);
    EXPECT_TRUE(config.syslogSave);
    // Rules never stored are absent, which is a different state from a stored empty list.
    EXPECT_FALSE(config.rules.has_value());
}

TEST(MonitorConfigTest, RoundTripThroughTheStore)
{
    QTemporaryDir dir;
    MonitorConfig config;
    config.watched = {QUuid::createUuid(), QUuid::createUuid()};
    config.interval = 30;
    config.failAfter = 3;
    config.notify = false;
    config.syslogOn = true;
    config.syslogPort = 5514;
    config.syslogTCP = true;
    MonitorRule words;
    words.name = "Link";
    words.pattern = "link down";
    words.level = "critical";
    // Together the two rules cover the optional fields both ways: the first sets only a pattern,
    // this one sets a severity bound and a host.
    MonitorRule bounded;
    bounded.name = "Severe";
    bounded.maxSeverity = 2;
    bounded.host = "core-*";
    bounded.on = false;
    config.rules = QList<MonitorRule> {words, bounded};
    {
        // The inner scope destroys this Defaults before another opens the same file, so the load
        // at the end has to come from disk.
        Defaults defaults(dir.filePath("settings.json"));
        MonitorConfigStore(defaults, dir.filePath("aside")).save(config);
        // Stored as a data value holding UTF-8 JSON.
        const auto bytes = defaults.data("monitorConfig");
        ASSERT_TRUE(bytes);
        const QJsonObject object = parse(*bytes);
        // QUuid writes lower-case digits, so the expected text is raised to upper case, the stored
        // form of ids.
        EXPECT_EQ(object.value("watched").toArray().at(0).toString(),
                  config.watched.first().toString(QUuid::WithoutBraces).toUpper());
        const QJsonObject rule = object.value("rules").toArray().at(0).toObject();
        // Unset optionals must leave no key at all, not a null.
        EXPECT_FALSE(rule.contains("maxSeverity"));
        EXPECT_FALSE(rule.contains("host"));
        EXPECT_EQ(rule.value("pattern").toString(), "link down");
    }
    Defaults reopened(dir.filePath("settings.json"));
    EXPECT_EQ(MonitorConfigStore(reopened, dir.filePath("aside")).load(), config);
}

TEST(MonitorConfigTest, AbsentRulesWriteNoKeyAndEmptyRulesStayEmpty)
{
    MonitorConfig config;
    EXPECT_FALSE(config.toJson().contains("rules"));
    config.rules = QList<MonitorRule> {};
    const auto decoded = MonitorConfig::fromBytes(config.toBytes());
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->rules.has_value());
    EXPECT_TRUE(decoded->rules->isEmpty());
    // Absent equals only absent.
    EXPECT_NE(*decoded, MonitorConfig());
}

TEST(MonitorConfigTest, StrictDecoding)
{
    // The default configuration has no "rules" key, so the rules cases below insert one rather
    // than replace it.
    const QJsonObject good = MonitorConfig().toJson();
    struct Case
    {
        const char* what;
        std::function<void(QJsonObject&)> change;
        bool decodes;
        // Looked at only when the object decodes.
        bool rulesPresent;
    };
    // A null list reads as absent and an empty one as present. A missing key or a wrongly typed
    // value, even inside one rule, refuses the whole configuration. JSON has a single number type,
    // so 1.5 has to be refused by its value.
    const Case cases[] = {
        {"unchanged", [](QJsonObject&) {}, true, false},
        {"rules null", [](QJsonObject& o) { o.insert("rules", QJsonValue::Null); }, true, false},
        {"rules empty", [](QJsonObject& o) { o.insert("rules", QJsonArray {}); }, true, true},
        {"no syslogTCP", [](QJsonObject& o) { o.remove("syslogTCP"); }, false, false},
        {"interval as text", [](QJsonObject& o) { o.insert("interval", "60"); }, false, false},
        {"interval fractional", [](QJsonObject& o) { o.insert("interval", 1.5); }, false, false},
        {"watched holds a non-id", [](QJsonObject& o) { o.insert("watched", QJsonArray {"x"}); }, false,
         false},
        {"rule without on",
         [](QJsonObject& o) {
             // Id, name and level are all given, which leaves the missing "on" as the sole reason
             // to refuse.
             o.insert("rules", QJsonArray {QJsonObject {{"id", "a"}, {"name", "n"}, {"level", "major"}}});
         },
         false, false},
        {"rule with null optionals",
         [](QJsonObject& o) {
             o.insert("rules",
                      QJsonArray {QJsonObject {{"id", "a"},
                                               {"name", "n"},
                                               {"level", "major"},
                                               {"on", true},
                                               {"pattern", QJsonValue::Null},
                                               {"host", QJsonValue::Null}}});
         },
         true, true},
        {"rule maxSeverity as text",
         [](QJsonObject& o) {
             o.insert(
                 "rules",
                 QJsonArray {QJsonObject {
                     {"id", "a"}, {"name", "n"}, {"level", "major"}, {"on", true}, {"maxSeverity", "3"}}});
         },
         false, false},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy, so no change leaks into the next.
        QJsonObject object = good;
        c.change(object);
        const auto decoded = MonitorConfig::fromJson(object);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.what;
        if (decoded) {
            EXPECT_EQ(decoded->rules.has_value(), c.rulesPresent) << c.what;
        }
    }
}

TEST(MonitorConfigTest, UnreadableStoredValueGivesDefaultsAndIsCopiedAsideBeforeTheNextSave)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    MonitorConfig stored;
    stored.watched = {QUuid::createUuid()};
    // Still valid JSON with a readable watched id, but one required key is gone. Were the fields
    // decoded leniently, the id would survive and the comparison with the defaults would fail.
    QJsonObject object = stored.toJson();
    object.remove("syslogTCP");
    const QByteArray bytes = QJsonDocument(object).toJson();
    defaults.set("monitorConfig", bytes);

    MonitorConfigStore store(defaults, dir.filePath("aside"));
    const MonitorConfig loaded = store.load();
    EXPECT_EQ(loaded, MonitorConfig()); // the whole defaults, not the readable fields
    EXPECT_EQ(defaults.data("monitorConfig"), bytes); // untouched until a save

    MonitorConfig changed = loaded;
    changed.interval = 90;
    store.save(changed);
    ASSERT_FALSE(store.asidePath().isEmpty());
    QFile aside(store.asidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bytes);
    // The mask leaves the group and other read bits; zero means neither may read the copy.
    EXPECT_EQ(aside.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(MonitorConfig::fromBytes(*defaults.data("monitorConfig")), changed);

    // Only once.
    store.save(changed);
    // The first save replaced the bad value with one that decodes, so the second has nothing to
    // set aside.
    EXPECT_EQ(QDir(dir.filePath("aside")).entryList(QDir::Files).size(), 1);
}

TEST(MonitorRuleTest, FromScriptObjectTakesOnlyWellTypedValues)
{
    const MonitorRule loose = MonitorRule::fromScriptObject(
        {{"name", "Link"}, {"pattern", "/down/"}, {"level", 3}, {"host", "router"}});
    // A missing id stays empty here, unlike in a default-constructed rule, which gets a fresh one.
    EXPECT_EQ(loose.id, QString());
    EXPECT_EQ(loose.name, "Link");
    EXPECT_EQ(loose.pattern, QStringLiteral("/down/"));
    // The number 3 is no level name, so the level falls back to "major".
    EXPECT_EQ(loose.level, "major");
    EXPECT_TRUE(loose.on);
    EXPECT_FALSE(loose.maxSeverity);
    // The host is not taken even though it is a proper string.
    EXPECT_FALSE(loose.host);

    // Script numbers are doubles: 2.0 is whole and becomes 2, while 2.5 is dropped rather than
    // rounded.
    EXPECT_EQ(MonitorRule::fromScriptObject({{"maxSeverity", 2.0}}).maxSeverity, 2);
    EXPECT_FALSE(MonitorRule::fromScriptObject({{"maxSeverity", 2.5}}).maxSeverity);
    EXPECT_FALSE(MonitorRule::fromScriptObject({{"maxSeverity", "2"}}).maxSeverity);
    EXPECT_FALSE(MonitorRule::fromScriptObject({{"on", false}}).on);
    // Zero is a number, not a boolean, so it does not switch the rule off.
    EXPECT_TRUE(MonitorRule::fromScriptObject({{"on", 0}}).on);
}

TEST(MonitorRuleTest, FreshRulesHaveUpperCaseIds)
{
    const MonitorRule a;
    const MonitorRule b;
    EXPECT_NE(a.id, b.id);
    // 32 hex digits and 4 hyphens, without braces.
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_EQ(a.id, a.id.toUpper());
    EXPECT_EQ(qHash(a), qHash(MonitorRule(a)));
}

} // namespace
