/*
 * Checks how bar buttons and whole bars survive the way from JSON to objects and back, and how a
 * default bar is built from a command list. One valid button text is the starting point, and the
 * tests change one key at a time in its encoded form, so a refusal can be traced to that key. The
 * last test feeds commands in and compares the buttons that come out.
 */
#include "core/model/CommandBar.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonValue parse(const char* text)
{
    // The brackets let a bare value such as null be parsed too, since QJsonDocument accepts just
    // an array or an object at the top level.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

const char* kButton = R"({"id":"9B2F0C1E-1D7A-4C36-9E0B-5A7F7E3B8C11","label":"","text":"show clock",
    "appendEnter":true,"lineDelayMs":0,"color":"blue"})";

TEST(CommandBar, ButtonDecodingIsStrictExceptForTheLink)
{
    const auto plain = BarButton::fromJson(parse(kButton));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->commandID);
    EXPECT_FALSE(plain->toJson().contains("commandID"));
    EXPECT_EQ(BarButton::fromJson(plain->toJson()), plain);

    QJsonObject linked = plain->toJson();
    // A null link counts as no link, so the result equals the button without the key.
    linked.insert("commandID", QJsonValue::Null);
    EXPECT_EQ(BarButton::fromJson(linked), plain);
    linked.insert("commandID", "0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(BarButton::fromJson(linked));
    EXPECT_EQ(BarButton::fromJson(linked)->commandID,
              QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    linked.insert("commandID", "not a uuid");
    EXPECT_FALSE(BarButton::fromJson(linked));
    // A valid link goes back in first, so that the unknown key alone is under test.
    linked.insert("commandID", "0f8fad5b-d9cb-469f-a165-70867728950e");
    linked.insert("unknown", 1);
    EXPECT_TRUE(BarButton::fromJson(linked));

    for (const char* key : {"id", "label", "text", "appendEnter", "lineDelayMs", "color"}) {
        QJsonObject missing = plain->toJson();
        missing.remove(key);
        EXPECT_FALSE(BarButton::fromJson(missing)) << key;
    }
    QJsonObject wrong = plain->toJson();
    // 1.5 is a JSON number but no whole one, and it is refused rather than rounded.
    wrong.insert("lineDelayMs", 1.5);
    EXPECT_FALSE(BarButton::fromJson(wrong));
}

TEST(CommandBar, OneBadButtonFailsTheBar)
{
    CommandBar bar;
    bar.name = "Lab";
    bar.visible = false;
    bar.buttons = {*BarButton::fromJson(parse(kButton)), BarButton {}};
    EXPECT_EQ(CommandBar::fromJson(bar.toJson()), bar);
    EXPECT_EQ(bar.toJson().keys(), (QStringList {"buttons", "id", "name", "visible"}));

    QJsonObject o = bar.toJson();
    QJsonArray buttons = o.value("buttons").toArray();
    QJsonObject second = buttons[1].toObject();
    // The first button stays intact; the second one, lacking its color, is enough to refuse the
    // bar.
    second.remove("color");
    buttons[1] = second;
    o.insert("buttons", buttons);
    EXPECT_FALSE(CommandBar::fromJson(o));
    EXPECT_FALSE(CommandBar::fromJson(parse(R"({"id":"9B2F0C1E-1D7A-4C36-9E0B-5A7F7E3B8C11","name":"x",
        "visible":true})")));
}

TEST(CommandBar, DefaultBarHoldsTheMarkedCommandsInOrder)
{
    // With no command marked, there is still one visible bar, just without buttons.
    const QList<CommandBar> none = CommandBar::makeDefaultBars({CommandItem {}, CommandItem {}});
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].name, "Main");
    EXPECT_TRUE(none[0].visible);
    EXPECT_TRUE(none[0].buttons.isEmpty());

    // Command 1 stays unmarked, so three commands give two buttons and the second button links to
    // command 2.
    QList<CommandItem> commands(3);
    commands[0].inButtonBar = true;
    commands[0].text = "a";
    commands[0].lineDelayMs = 40;
    commands[0].charDelayMs = 9;
    commands[0].appendEnter = false;
    commands[2].inButtonBar = true;
    commands[2].text = "c";
    const QList<CommandBar> bars = CommandBar::makeDefaultBars(commands);
    ASSERT_EQ(bars.size(), 1);
    ASSERT_EQ(bars[0].buttons.size(), 2);
    const BarButton& first = bars[0].buttons[0];
    EXPECT_EQ(first.text, "a");
    EXPECT_EQ(first.lineDelayMs, 40);
    EXPECT_FALSE(first.appendEnter);
    EXPECT_EQ(first.label, "");
    EXPECT_EQ(first.color, "");
    EXPECT_EQ(first.commandID, commands[0].id);
    EXPECT_EQ(bars[0].buttons[1].commandID, commands[2].id);
}

} // namespace
