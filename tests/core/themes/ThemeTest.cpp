/*
 * Checks colour themes from their JSON form to their effect on a terminal, and the store that
 * keeps the user's own schemes on disk. The Theme tests look up built-ins, decode JSON and turn a
 * theme into terminal colours, where a dark or light background decides how selected text looks.
 * The store tests share a temporary folder and a Defaults object, drive updates, renames and
 * reloads through ThemeStore, and watch its signals. Broken files and failed saves must end as
 * notices while the store stays usable, and an unreadable file must survive under another name.
 */
#include "core/themes/Theme.h"
#include "core/themes/ThemeStore.h"

#include "core/platform/Defaults.h"
#include "core/terminal/TerminalScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts from a complete built-in so that cursor, selection, foreground and all 16 palette entries
// are filled in. The default background is dark, which matters to the selection tests: they expect
// the foreground 0x4FE39A as selection background.
Theme userTheme(const QString& name, quint32 background = 0x101820)
{
    Theme t = Theme::builtIns().at(4);
    t.name = name;
    t.background = background;
    return t;
}

// A file that can't be opened reads as empty, so a comparison with non-empty expected content
// still fails.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because gtest's fatal assertions need that. A failed ASSERT leaves just this
// helper; the calling test carries on.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class ThemeStoreTest : public ::testing::Test
{
protected:
    // Must stay declared before defaults, whose initialiser asks it for a path. gtest builds a new
    // fixture for each test, so no settings or schemes carry over from one test to the next.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    QString storePath() const { return dir.filePath("color-schemes.json"); }
};

} // namespace

TEST(Theme, BuiltInsInMenuOrderWithFullPalettes)
{
    const QList<Theme>& all = Theme::builtIns();
    ASSERT_EQ(all.size(), 22);
    EXPECT_EQ(all.first().name, "Vornhelm OLED");
    EXPECT_EQ(all.last().name, "Monochrome");
    for (const Theme& t : all)
        EXPECT_EQ(t.ansi.size(), 16) << t.name.toStdString();
    const Theme dracula = Theme::named("Dracula", {});
    EXPECT_EQ(dracula.foreground, 0x8BE9FDu);
    EXPECT_EQ(dracula.background, 0x282A36u);
    EXPECT_EQ(dracula.ansi.at(1), 0xFF5555u);
    EXPECT_EQ(Theme::named("Solarized Light", {}).ansi.at(15), 0xFDF6E3u);
}

TEST(Theme, NamedSearchesBuiltInsFirstThenUserSchemesThenFallsBack)
{
    // The two backgrounds differ from the built-ins', so the colour found tells which list the
    // answer came from, even where the name is the same.
    const QList<Theme> custom {userTheme("Mine", 0x123456), userTheme("Forest", 0x654321)};
    EXPECT_EQ(Theme::named("Mine", custom).background, 0x123456u);
    // A user scheme stored under a built-in's name is never found.
    EXPECT_EQ(Theme::named("Forest", custom).background, 0x13261Bu);
    // An empty or unknown name gives the first built-in instead of an error, so a setting that
    // names a deleted scheme still yields a theme.
    EXPECT_EQ(Theme::named("", custom).name, "Vornhelm OLED");
    EXPECT_EQ(Theme::named("Deleted long ago", custom).name, "Vornhelm OLED");
}

TEST(Theme, JsonRoundTripAndStrictDecoding)
{
    const Theme t = userTheme("Lab");
    const QJsonObject json = t.toJson();
    EXPECT_EQ(json.value("foreground").toInteger(), 0x4FE39A);
    EXPECT_EQ(Theme::fromJson(json), t);

    // No key is optional: leaving out any one of the six refuses the whole theme.
    for (const char* key : {"name", "foreground", "background", "cursor", "selection", "ansi"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(key));
        EXPECT_FALSE(Theme::fromJson(missing)) << key;
    }
    QJsonObject wrongType = json;
    // Colours are JSON numbers. A string is refused even when its text spells a valid colour.
    wrongType.insert("cursor", "0x39FF88");
    EXPECT_FALSE(Theme::fromJson(wrongType));
    QJsonObject badEntry = json;
    badEntry.insert("ansi", QJsonArray {1, "two"});
    EXPECT_FALSE(Theme::fromJson(badEntry));
    QJsonObject shortPalette = json;
    // Decoding checks the type of the entries but not how many there are. The length counts later,
    // when the theme is applied, so a palette of 3 loads and keeps its 3 entries.
    shortPalette.insert("ansi", QJsonArray {1, 2, 3});
    ASSERT_TRUE(Theme::fromJson(shortPalette));
    EXPECT_EQ(Theme::fromJson(shortPalette)->ansi.size(), 3);
}

TEST(Theme, TerminalColorsSelectInverseOnDarkAndWithSelectionOnLight)
{
    // On a dark background the selection swaps the theme's own colours: its background is the
    // foreground 8BE9FD and its text the background 282A36. The theme's selection colour plays no
    // part.
    const TerminalColors dracula = Theme::named("Dracula", {}).terminalColors();
    EXPECT_EQ(dracula.selectionBackground, QColor(0x8B, 0xE9, 0xFD));
    EXPECT_EQ(dracula.selectionForeground, QColor(0x28, 0x2A, 0x36));
    ASSERT_EQ(dracula.palette.size(), 16);
    EXPECT_EQ(dracula.palette.at(2), QColor(0x50, 0xFA, 0x7B));
    EXPECT_EQ(dracula.cursor, QColor(0xF8, 0xF8, 0xF2));

    // On a light background the theme's selection colour is used and the selected text keeps the
    // normal foreground.
    const TerminalColors light = Theme::named("Solarized Light", {}).terminalColors();
    EXPECT_EQ(light.selectionBackground, QColor(0xEE, 0xE8, 0xD5));
    EXPECT_EQ(light.selectionForeground, QColor(0x65, 0x7B, 0x83));

    // A palette that is not 16 long leaves the terminal's palette alone; the rest still applies.
    Theme odd = userTheme("Odd");
    odd.ansi.removeLast();
    const TerminalColors colors = odd.terminalColors();
    EXPECT_TRUE(colors.palette.isEmpty());
    EXPECT_EQ(colors.foreground, QColor(0x4F, 0xE3, 0x9A));
    EXPECT_EQ(colors.background, QColor(0x10, 0x18, 0x20));
}

TEST(Theme, LuminanceOfExactlyHalfCountsAsLight)
{
    // A colour whose luminance is exactly one half.
    std::optional<quint32> half;
    // The weights add up to 1000, so one half is 1000 * 255 / 2 = 127500. Whole numbers keep the
    // comparison exact. The search stops at red 0, green 204, blue 68: 587 * 204 + 114 * 68 =
    // 119748 + 7752 = 127500.
    for (quint32 r = 0; r < 256 && !half; ++r)
        for (quint32 g = 0; g < 256 && !half; ++g)
            for (quint32 b = 0; b < 256 && !half; ++b)
                if (299 * r + 587 * g + 114 * b == 127500)
                    half = (r << 16) | (g << 8) | b;
    ASSERT_TRUE(half);
    Theme t = userTheme("Half", *half);
    t.selection = 0x112233;
    EXPECT_EQ(t.terminalColors().selectionBackground, QColor(0x11, 0x22, 0x33));
    // Subtracting 1 touches only blue, since the colour found has blue 68. The sum drops by 114 to
    // 127386, just under half, and the selection turns to the foreground as on any dark
    // background.
    t.background = *half - 1; // a shade darker in blue
    EXPECT_EQ(t.terminalColors().selectionBackground, QColor(0x4F, 0xE3, 0x9A));
}

TEST_F(ThemeStoreTest, SaveAndLoadRoundTripWithChangeAnnouncement)
{
    {
        // The inner scope destroys this store before the next one is built, so what the second
        // store holds can only have come from the file.
        ThemeStore store(dir.path(), defaults);
        QSignalSpy changed(&store, &ThemeStore::themesChanged);
        store.update(userTheme("Lab"));
        store.update(userTheme("Core"));
        EXPECT_EQ(changed.count(), 2);
    }
    ThemeStore reloaded(dir.path(), defaults);
    ASSERT_EQ(reloaded.custom().size(), 2);
    EXPECT_EQ(reloaded.custom().at(0), userTheme("Lab"));
    EXPECT_EQ(reloaded.custom().at(1).name, "Core");
    EXPECT_FALSE(readFile(storePath()).contains('\n')) << "written compact";
    EXPECT_EQ(QFile(storePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_FALSE(reloaded.takeNotice());

    // Removing the last scheme leaves a file with an empty array, not an absent file.
    reloaded.setCustom({});
    reloaded.save();
    EXPECT_EQ(readFile(storePath()), "[]");
}

TEST_F(ThemeStoreTest, UpdateRefusesBuiltInsReplacesInPlaceAndRenames)
{
    ThemeStore store(dir.path(), defaults);
    QSignalSpy changed(&store, &ThemeStore::themesChanged);
    QSignalSpy reassigned(&store, &ThemeStore::themeReassigned);

    // A built-in's name is refused without a signal or a write, since lookup would never reach
    // such a scheme.
    store.update(userTheme("Dracula"));
    EXPECT_TRUE(store.custom().isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(storePath()));

    store.update(userTheme("A"));
    store.update(userTheme("B"));
    // The same name replaces the entry where it stands: still two schemes, with A at index 0.
    store.update(userTheme("A", 0x222222));
    ASSERT_EQ(store.custom().size(), 2);
    EXPECT_EQ(store.custom().at(0).background, 0x222222u);

    // Rename in place: references follow, the default setting too, and the file is written once.
    defaults.set("defaultTheme", "A");
    // Resets the count so that the single signal expected below belongs to the rename alone.
    changed.clear();
    store.update(userTheme("A renamed"), QStringLiteral("A"));
    EXPECT_EQ(store.custom().at(0).name, "A renamed");
    ASSERT_EQ(reassigned.count(), 1);
    EXPECT_EQ(reassigned.at(0).at(0).toString(), "A");
    EXPECT_EQ(reassigned.at(0).at(1).toString(), "A renamed");
    EXPECT_EQ(defaults.string("defaultTheme"), "A renamed");
    EXPECT_EQ(changed.count(), 1);

    // An old name that no user scheme has: a plain add by the theme's own name.
    store.update(userTheme("C"), QStringLiteral("nothing"));
    EXPECT_EQ(store.custom().size(), 3);
    EXPECT_EQ(reassigned.count(), 1);
}

TEST_F(ThemeStoreTest, ReassignMovesTheUnsetDefaultOnlyFromTheFirstBuiltIn)
{
    ThemeStore store(dir.path(), defaults);
    // An unset default stands for the first built-in. Moving some other theme must therefore leave
    // it unset, while moving "Vornhelm OLED" must write the new name.
    store.reassignTheme("Other", "Forest");
    EXPECT_FALSE(defaults.string("defaultTheme"));
    store.reassignTheme("Vornhelm OLED", "Forest");
    EXPECT_EQ(defaults.string("defaultTheme"), "Forest");
}

TEST_F(ThemeStoreTest, UniqueNameCountsPastBuiltInsAndUserSchemes)
{
    ThemeStore store(dir.path(), defaults);
    // Numbering starts at 2 and goes up until neither list has the name: "Forest" is a built-in,
    // and once "Forest 2" is stored the answer is "Forest 3". A free name comes back unchanged.
    EXPECT_EQ(store.uniqueName("Forest"), "Forest 2");
    store.update(userTheme("Forest 2"));
    EXPECT_EQ(store.uniqueName("Forest"), "Forest 3");
    EXPECT_EQ(store.uniqueName("Brand new"), "Brand new");
}

TEST_F(ThemeStoreTest, UnreadableFileIsMovedAsideAndReportedOnce)
{
    struct Case
    {
        const char* label;
        QByteArray content;
    };
    const QJsonObject good = userTheme("Good").toJson();
    QJsonObject bad = good;
    bad.remove("ansi");
    // The last case has a good entry beside a bad one. One bad entry makes the whole file
    // unreadable, so the good one isn't loaded either.
    const Case cases[] = {
        {"not JSON", "{[garbage"},
        {"one object, not an array", QJsonDocument(good).toJson()},
        {"one bad entry", QJsonDocument(QJsonArray {good, bad}).toJson()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder of its own per case, so that the search for moved files finds exactly one.
        QTemporaryDir folder;
        const QString path = folder.filePath("color-schemes.json");
        writeFile(path, c.content);
        ThemeStore store(folder.path(), defaults);
        EXPECT_TRUE(store.custom().isEmpty());
        const QStringList aside = QDir(folder.path()).entryList({"color-schemes.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(folder.filePath(aside.first())), c.content);
        const auto notice = store.takeNotice();
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->contains(aside.first()));
        EXPECT_FALSE(store.takeNotice());

        // Saving afterwards writes a new file and must not touch the copy set aside, which holds
        // the user's only data.
        store.update(userTheme("New"));
        EXPECT_EQ(readFile(folder.filePath(aside.first())), c.content);
    }
}

TEST(Theme, ApplyToTerminalInstallsPaletteDefaultsCursorAndSelection)
{
    TerminalScreen screen(80, 24);
    QSignalSpy damaged(&screen, &TerminalScreen::damaged);
    Theme::applyToTerminalView(Theme::named("Dracula", {}), screen);
    const TerminalPalette& p = screen.palette();
    EXPECT_EQ(p.ansi[1], 0xFF5555u);
    EXPECT_EQ(p.ansi[15], 0xFFFFFFu);
    EXPECT_EQ(p.foreground, 0x8BE9FDu);
    EXPECT_EQ(p.background, 0x282A36u);
    EXPECT_EQ(p.cursor, 0xF8F8F2u);
    EXPECT_EQ(p.selection, 0x8BE9FDu) << "dark background: inverse selection";
    // All colours go in as one change, so the screen asks for a single repaint.
    EXPECT_EQ(damaged.count(), 1);

    // A palette of 15 keeps the screen's palette but still sets the other colours.
    Theme odd = Theme::named("Solarized Light", {});
    odd.ansi.removeLast();
    Theme::applyToTerminalView(odd, screen);
    // Still Dracula's red from the first call, next to the background and selection of the light
    // theme.
    EXPECT_EQ(screen.palette().ansi[1], 0xFF5555u);
    EXPECT_EQ(screen.palette().background, 0xFDF6E3u);
    EXPECT_EQ(screen.palette().selection, 0xEEE8D5u);
}

TEST_F(ThemeStoreTest, FailedSavesAndAFileThatIsNoRegularFileBecomeNotices)
{
    // A plain file stands where the store expects its folder, so no scheme file can be written
    // below it and both saves fail.
    writeFile(dir.filePath("taken"), "a file where the data folder belongs");
    ThemeStore store(dir.filePath("taken"), defaults);
    QSignalSpy notices(&store, &ThemeStore::noticeRaised);
    store.update(userTheme("Lab"));
    store.update(userTheme("Core"));
    ASSERT_EQ(notices.count(), 1) << "one notice per run";
    EXPECT_TRUE(notices.at(0).at(0).toString().contains("color-schemes.json"));

    // Reading /dev/zero never reaches an end, so the store has to look at the kind of file before
    // it reads. The link itself is moved away, which leaves the path free.
    ASSERT_TRUE(QFile::link("/dev/zero", storePath()));
    ThemeStore zero(dir.path(), defaults);
    EXPECT_TRUE(zero.custom().isEmpty());
    const auto notice = zero.takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains("not a regular file"));
    EXPECT_FALSE(QFileInfo(storePath()).exists()) << "set aside";
}
