/*
 * Checks that sound effects come from a module loaded at run time, so that Qt Multimedia enters
 * the process only with the first effect. One test follows an effect from its creation until its
 * sound is decoded; the other asks for a module and a function that do not exist and reads the
 * reason.
 */
#include "core/platform/SoundEffects.h"
#include "core/platform/LoadableModule.h"

#include "MappedLibraries.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

TEST(SoundEffectsTest, AudioLibrariesLoadWithTheFirstEffect)
{
    // Holds only while nothing in this process has made an effect yet, so it has to come first.
    EXPECT_FALSE(libraryMapped("libQt6Multimedia")) << "linked into the program instead of its module";
    QObject owner;
    const QUrl glass(QStringLiteral("qrc:/sounds/glass.wav"));
    QObject* effect = makeSoundEffect(glass, &owner);
    ASSERT_NE(effect, nullptr);
    // The class is known here by name alone, and its properties are read by name, so the test
    // itself needs nothing from Qt Multimedia.
    EXPECT_STREQ(effect->metaObject()->className(), "QSoundEffect");
    EXPECT_EQ(effect->property("source").toUrl(), glass);
    EXPECT_EQ(effect->parent(), &owner);
    EXPECT_TRUE(libraryMapped("libQt6Multimedia"));
    playSoundEffect(effect);
    playSoundEffect(nullptr);

    // Qt's sample cache decodes on a thread of its own and its exit-time teardown deadlocks or
    // crashes when that thread is still busy, so the test ends only once the sound is decoded.
    constexpr int loading = 1;
    // Keeps a sound that never finishes loading from hanging the test; the check after the loop
    // then fails.
    const QDeadlineTimer deadline(10000);
    while (effect->property("status").toInt() == loading && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(effect->property("status").toInt(), loading);
}

TEST(SoundEffectsTest, MissingModuleOrFunctionGivesNullAndTheReason)
{
    LoadableModule missing(QStringLiteral("vornhelm_missing.so"));
    EXPECT_EQ(missing.resolve("vornhelmMakeSoundEffect"), nullptr);
    EXPECT_FALSE(missing.failure().isEmpty());
    EXPECT_FALSE(missing.loaded());

    LoadableModule sound(QStringLiteral("vornhelm_sound.so"));
    // The module loads but lacks the function. The reason lasts until a lookup succeeds, which
    // clears it.
    EXPECT_EQ(sound.resolve("noSuchFunction"), nullptr);
    EXPECT_FALSE(sound.failure().isEmpty());
    EXPECT_NE(sound.resolve("vornhelmMakeSoundEffect"), nullptr);
    EXPECT_TRUE(sound.failure().isEmpty());
    EXPECT_TRUE(sound.loaded());
}
