#include "core/breaktime/BreakPreset.h"
#include "core/breaktime/AwayMessage.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString dnd = QStringLiteral("Do Not Disturb — Work in Progress");

BreakPreset preset(const QString& message, const QString& custom, qint64 minutes, const QString& background)
{
    BreakPreset p;
    p.name = QStringLiteral("P");
    p.message = message;
    p.custom = custom;
    p.minutes = minutes;
    p.background = background;
    return p;
}

TEST(BreakPresetTest, SignTextAndSummaryFollowTheTables)
{
    struct Case
    {
        BreakPreset preset;
        QString sign;
        QString summary;
    };
    const QList<Case> cases {
        {preset("dnd", "", 0, "none"), dnd, dnd + " · plain dark"},
        {preset("change", "", 0, "starfield"), "Change in Progress — Please Don’t Touch",
         "Change in Progress — Please Don’t Touch · Starfield"},
        {preset("brb", "", 10, "starfield"), "Be Right Back", "Be Right Back · back in 10 min · Starfield"},
        {preset("lunch", "", 60, "aurora"), "At Lunch", "At Lunch · back in 60 min · Aurora"},
        {preset("hidden", "", 0, "surprise"), "", "no sign · Surprise Me"},
        // A message that names no kind reads as dnd.
        {preset("coffee", "", 0, "none"), dnd, dnd + " · plain dark"},
        // The sign trims; the summary keeps the text as typed.
        {preset("custom", "  Upgrading core-sw1 \n", 5, "clock"), "Upgrading core-sw1",
         "“  Upgrading core-sw1 \n” · back in 5 min · Clock"},
        {preset("custom", "   ", 0, "none"), dnd, "“   ” · plain dark"},
        {preset("custom", "", 0, "none"), dnd, "“…” · plain dark"},
        // No return time below one minute.
        {preset("brb", "", 0, "none"), "Be Right Back", "Be Right Back · plain dark"},
        {preset("brb", "", -5, "none"), "Be Right Back", "Be Right Back · plain dark"},
        // An unknown background is its own title; "none" is not its table title.
        {preset("dnd", "", 0, "disco"), dnd, dnd + " · disco"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.preset.signText(), c.sign) << qPrintable(c.preset.message);
        EXPECT_EQ(c.preset.summary(), c.summary) << qPrintable(c.preset.message);
    }
    EXPECT_EQ(BreakPreset::backgroundTitle("none"), "None (plain dark)");
    EXPECT_EQ(BreakPreset::artBackgrounds(),
              (QStringList {"starfield", "codeRain", "fishTank", "aurora", "network", "lavaLamp", "clock"}));
    EXPECT_EQ(awayMessageTitle(AwayMessage::hidden), "No Sign (Background Only)");
}

TEST(BreakPresetTest, DefaultsAreEightInOrderWithIdsFixedForTheProcess)
{
    const QList<BreakPreset>& presets = BreakPreset::defaults();
    QStringList names;
    QStringList summaries;
    for (const BreakPreset& p : presets) {
        names << p.name;
        summaries << p.summary();
        EXPECT_TRUE(p.custom.isEmpty());
    }
    EXPECT_EQ(names,
              (QStringList {"Do Not Disturb", "Change in Progress — Don’t Touch", "Be Right Back · 10 min",
                            "At Lunch · 60 min", "Screen Saver: Clock", "Screen Saver: Fish Tank",
                            "Screen Saver: Network Map", "Screen Saver: Surprise Me"}));
    EXPECT_EQ(summaries[0], dnd + " · plain dark");
    EXPECT_EQ(summaries[2], "Be Right Back · back in 10 min · Starfield");
    EXPECT_EQ(summaries[7], "no sign · Surprise Me");
    EXPECT_EQ(BreakPreset::defaults()[3].id, presets[3].id);
    EXPECT_NE(presets[0].id, presets[1].id);
}

TEST(BreakPresetTest, JsonIsCompleteAndReadStrictly)
{
    BreakPreset p = preset("custom", "Back at 3", 15, "lavaLamp");
    const QJsonObject object = p.toJson();
    EXPECT_EQ(object.keys(), (QStringList {"background", "custom", "id", "message", "minutes", "name"}));
    EXPECT_EQ(object["id"].toString(), p.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(object["minutes"].isDouble());
    EXPECT_EQ(BreakPreset::fromJson(object), p);

    // Unknown texts are kept as they are.
    QJsonObject odd = object;
    odd["message"] = "coffee";
    odd["background"] = "disco";
    ASSERT_TRUE(BreakPreset::fromJson(odd));
    EXPECT_EQ(BreakPreset::fromJson(odd)->message, "coffee");
    EXPECT_EQ(BreakPreset::fromJson(odd)->background, "disco");

    const QList<std::pair<QString, QJsonValue>> broken {
        {"custom", QJsonValue::Undefined},
        {"minutes", "10"},
        {"minutes", 1.5},
        {"id", "not-a-uuid"},
        {"name", 3},
        {"background", QJsonValue::Null},
    };
    for (const auto& [key, value] : broken) {
        QJsonObject bad = object;
        if (value.isUndefined())
            bad.remove(key);
        else
            bad[key] = value;
        EXPECT_FALSE(BreakPreset::fromJson(bad)) << qPrintable(key);
    }
}

class BreakPresetStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};

    QList<QUuid> ids(const QList<BreakPreset>& presets)
    {
        QList<QUuid> list;
        for (const BreakPreset& p : presets)
            list << p.id;
        return list;
    }
};

TEST_F(BreakPresetStoreTest, AbsentEmptyOrUnreadableShowDefaultsAndWriteNothing)
{
    {
        BreakPresetStore store(defaults);
        EXPECT_EQ(store.presets(), BreakPreset::defaults());
        EXPECT_FALSE(defaults.contains(BreakPresetStore::presetsKey));
    }
    defaults.set(BreakPresetStore::presetsKey, QByteArray("[]"));
    {
        BreakPresetStore store(defaults);
        EXPECT_EQ(store.presets(), BreakPreset::defaults());
        EXPECT_EQ(defaults.data(BreakPresetStore::presetsKey), QByteArray("[]")) << "kept until changed";
    }
    // One object without "custom" spoils the whole list.
    QJsonObject good = preset("brb", "", 5, "clock").toJson();
    QJsonObject bad = good;
    bad.remove("custom");
    const QByteArray unreadable = QJsonDocument(QJsonArray {good, bad}).toJson(QJsonDocument::Compact);
    defaults.set(BreakPresetStore::presetsKey, unreadable);
    BreakPresetStore store(defaults);
    EXPECT_EQ(store.presets(), BreakPreset::defaults());
    EXPECT_EQ(defaults.data(BreakPresetStore::presetsKey), unreadable);
    EXPECT_FALSE(defaults.contains(BreakPresetStore::unreadableKey));

    // The first change sets the unreadable value aside before it overwrites it.
    QList<BreakPreset> list = store.presets();
    list.removeFirst();
    store.setPresets(list);
    EXPECT_EQ(defaults.data(BreakPresetStore::unreadableKey), unreadable);
    EXPECT_EQ(BreakPresetStore::decode(*defaults.data(BreakPresetStore::presetsKey)), list);
}

TEST_F(BreakPresetStoreTest, StoredListLoadsInOrderAndSavesCompact)
{
    const QList<BreakPreset> mine {preset("lunch", "", 30, "disco"), preset("custom", "hi", 0, "none")};
    defaults.set(BreakPresetStore::presetsKey, BreakPresetStore::encode(mine));
    BreakPresetStore store(defaults);
    EXPECT_EQ(store.presets(), mine);

    QSignalSpy published(&store, &BreakPresetStore::presetsChanged);
    QList<BreakPreset> changed = mine;
    changed.swapItemsAt(0, 1);
    store.setPresets(changed);
    EXPECT_EQ(published.count(), 1);
    const QByteArray saved = *defaults.data(BreakPresetStore::presetsKey);
    EXPECT_FALSE(saved.contains('\n'));
    EXPECT_FALSE(saved.contains(": "));
    EXPECT_EQ(BreakPresetStore::decode(saved), changed);
    EXPECT_EQ(BreakPresetStore(defaults).presets(), changed);
}

TEST_F(BreakPresetStoreTest, RestoringGivesTheDefaultsUnderNewIdsEachTime)
{
    BreakPresetStore store(defaults);
    store.restoreDefaults();
    const QList<BreakPreset> first = store.presets();
    store.restoreDefaults();
    const QList<BreakPreset> second = store.presets();
    ASSERT_EQ(first.size(), 8);
    for (qsizetype i = 0; i < 8; ++i) {
        BreakPreset a = first[i];
        BreakPreset b = second[i];
        EXPECT_NE(a.id, b.id);
        EXPECT_NE(a.id, BreakPreset::defaults()[i].id);
        a.id = b.id = BreakPreset::defaults()[i].id;
        EXPECT_EQ(a, BreakPreset::defaults()[i]);
        EXPECT_EQ(b, BreakPreset::defaults()[i]);
    }
    EXPECT_EQ(BreakPresetStore::decode(*defaults.data(BreakPresetStore::presetsKey)), second);
}

} // namespace
