#include "core/games/GameScores.h"
#include "core/platform/Defaults.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GameScoresTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    GameScores scores {defaults};

    std::optional<QString> stored() const { return defaults.string(GameScores::key); }
};

// A JSON object text of exactly `bytes` UTF-8 bytes, made mostly of two-byte characters.
QString objectOfBytes(int bytes)
{
    const QString head = QStringLiteral("{\"note\":\"");
    const QString tail = QStringLiteral("\"}");
    QString text = head;
    int size = int(head.toUtf8().size() + tail.toUtf8().size());
    while (size + 2 <= bytes) {
        text += QChar(0x00E9);
        size += 2;
    }
    if (size < bytes)
        text += QLatin1Char('x');
    return text + tail;
}

TEST_F(GameScoresTest, StoresOnlyTextOfAJsonObjectBelowTheLimit)
{
    const QString nineThousandNineHundredNinetyNine = objectOfBytes(9999);
    const QString tenThousand = objectOfBytes(10000);
    ASSERT_EQ(nineThousandNineHundredNinetyNine.toUtf8().size(), 9999);
    ASSERT_EQ(tenThousand.toUtf8().size(), 10000);

    const struct
    {
        QVariant message;
        bool kept;
    } cases[] = {
        {nineThousandNineHundredNinetyNine, true},
        {tenThousand, false},
        {QStringLiteral("[]"), false},
        {QStringLiteral("42"), false},
        {QStringLiteral("\"text\""), false},
        {QStringLiteral("{\"best\":"), false},
        {QStringLiteral(""), false},
        {QVariant(QJsonObject {{"best", 3}}), false},
        {QVariant(42), false},
        {QVariant(), false},
        // Kept as it came, spaces and all.
        {QStringLiteral("{ \"best\" : { \"snake\" : 4 } }"), true},
    };
    for (const auto& c : cases) {
        defaults.set(GameScores::key, QStringLiteral("{\"before\":1}"));
        EXPECT_EQ(scores.store(c.message), c.kept) << c.message.toString().left(40).toStdString();
        EXPECT_EQ(stored(), c.kept ? c.message.toString() : QStringLiteral("{\"before\":1}"))
            << c.message.toString().left(40).toStdString();
    }
}

TEST_F(GameScoresTest, ReadsWhatParsesAndLeavesTheRestStored)
{
    EXPECT_EQ(scores.read(), "{}");

    // A hand-edited text that is not JSON reads as empty and stays until a valid save replaces it.
    defaults.set(GameScores::key, QStringLiteral("best=4"));
    EXPECT_EQ(scores.read(), "{}");
    EXPECT_EQ(stored(), "best=4");
    EXPECT_FALSE(scores.store(QStringLiteral("[1]")));
    EXPECT_EQ(stored(), "best=4");
    EXPECT_TRUE(scores.store(QStringLiteral("{\"sound\":true}")));
    EXPECT_EQ(scores.read(), "{\"sound\":true}");

    // An array passes reading unchanged, as does any object.
    defaults.set(GameScores::key, QStringLiteral("[1, 2]"));
    EXPECT_EQ(scores.read(), "[1, 2]");
    defaults.set(GameScores::key, 42);
    EXPECT_EQ(scores.read(), "{}");

    // What was stored is there after a restart.
    EXPECT_TRUE(scores.store(QStringLiteral("{\"best\":{\"pong\":17}}")));
    Defaults again(dir.filePath("settings.json"));
    EXPECT_EQ(GameScores(again).read(), "{\"best\":{\"pong\":17}}");
}

} // namespace
