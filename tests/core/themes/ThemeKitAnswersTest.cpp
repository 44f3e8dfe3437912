#include "core/themes/CustomThemeStore.h"

#include "core/platform/Defaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// The kit keeps what it worked out for each part between calls; its answers must still be those of
// a kit that works everything out at every call. The fixture holds such answers (written by the
// kit before it kept anything), for themes in an order where one colour changes from one to the
// next, and for themes that are not themes at all (null answers: the call throws).
TEST(ThemeKitAnswers, ResolveAndWarningsGiveTheSameTextsInEitherOrder)
{
    QFile file(QStringLiteral(VORNHELM_SOURCE_DIR "/tests/core/themes/fixtures/themekit-answers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_FALSE(cases.isEmpty());

    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    CustomThemeStore::Services services;
    services.defaults = &defaults;
    CustomThemeStore store(services);
    ASSERT_TRUE(store.hasKit());

    QList<int> order(cases.size());
    std::iota(order.begin(), order.end(), 0);
    for (const bool reversed : {false, true}) {
        if (reversed)
            std::reverse(order.begin(), order.end());
        for (const int i : order) {
            const QJsonObject c = cases.at(i).toObject();
            const QString theme = c.value(QLatin1String("theme")).toString();
            for (const char* method : {"resolveJSON", "warningsJSON"}) {
                const QJsonValue expected = c.value(QLatin1String(method));
                const auto answer = store.callKit(QLatin1String(method), {theme});
                if (expected.isNull())
                    EXPECT_FALSE(answer) << method << " " << theme.toStdString();
                else
                    EXPECT_EQ(answer.value_or(QStringLiteral("(none)")).toStdString(),
                              expected.toString().toStdString())
                        << method << " " << theme.toStdString() << (reversed ? " (reversed)" : "");
            }
        }
    }
}

} // namespace
