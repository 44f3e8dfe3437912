/*
 * Tests colour parsing and theme JSON on their own, then a theme store that gets its presets,
 * resolved colours, warnings and file conversions from a script kit. The store tests share a
 * fixture holding temporary settings, a scripted answer to the file choosers and a record of
 * applied looks. Some run with the store's default kit, others with a small inline script or with
 * none, so that bad replies, refusals and endless loops can be produced at will. Stored settings
 * are prepared before a store is constructed, and the chooser's answer is set before each import
 * or export.
 */
#include "core/themes/CustomTheme.h"
#include "core/themes/CustomThemeStore.h"

#include "core/platform/Defaults.h"
#include "core/platform/ResourceScript.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so settings, files and recorded looks don't carry
// over. Keep `dir` declared before `defaults`: members are initialised in declaration order, and
// the settings path is taken from `dir`.
struct StoreFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    // Both choosers return this value as it stands when they are called, so a test can change it
    // between calls on the same store. Empty plays the part of a cancelled dialog.
    std::optional<QString> chosen;
    QList<AppAppearance> looks;

    // With no argument `makeKit` stays an empty function, and the store still reports a kit. The
    // lambdas capture the fixture, not copies of its members, so a store must not outlive it; the
    // tests keep their stores as locals.
    CustomThemeStore::Services services(std::function<std::unique_ptr<ResourceScript>()> kit = {})
    {
        CustomThemeStore::Services s;
        s.defaults = &defaults;
        s.makeKit = std::move(kit);
        s.applyLook = [this](AppAppearance look) { looks.append(look); };
        s.chooseImportFile = [this] { return chosen; };
        s.chooseExportFile = [this](const QString&) { return chosen; };
        return s;
    }

    static std::unique_ptr<ResourceScript> noKit()
    {
        return ResourceScript::fromResource(":/no-such-kit.js", CustomThemeStore::kitGlobal);
    }

    // The file is closed when `f` goes out of scope, so the bytes are written out before a store
    // opens the returned path. An existing file of that name is replaced.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TEST(CSSColor, ReadsHexAndRgbaTextsAndWritesHex)
{
    // Apart from the rgba form with four numbers, the text is read as one hexadecimal number,
    // without expanding short forms: "#abc" is 0x000abc, hence red 0x00, green 0x0a, blue 0xbc.
    // "#1ff8800aa" has nine digits, which overflow 32 bits, and gives black.
    const struct
    {
        QString text;
        QColor expected;
    } cases[] = {
        {"#1e1e1e", QColor(30, 30, 30)},
        {"  #FF8800 \n", QColor(255, 136, 0)},
        {"ff8800", QColor(255, 136, 0)},
        {"+ff8800", QColor(255, 136, 0)},
        {"rgba(255, 0, 0, 0.5)", QColor::fromRgbF(1, 0, 0, 0.5f)},
        // Three numbers: read as hexadecimal, which it is not.
        {"rgba(255, 0, 0)", Qt::black},
        {" rgba(255, 0, 0, 0.5)", Qt::black},
        {"#abc", QColor(0x00, 0x0a, 0xbc)},
        {"red", Qt::black},
        {"", Qt::black},
        {"#1ff8800aa", Qt::black},
        // Bits above 23 are ignored.
        {"#12345678", QColor(0x34, 0x56, 0x78)},
        // Out of range: clamped, never wrapped.
        {"rgba(300, 0, 0, 2)", QColor::fromRgbF(1, 0, 0, 1)},
        {"rgba(-20, 0, 0, -1)", QColor::fromRgbF(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const QColor got = parseCSSColor(c.text);
        // Comparing `rgba()` brings both sides to 8 bits per channel, so colours built from
        // integers and from floats can be equal. Alpha is included.
        EXPECT_EQ(got.rgba(), c.expected.rgba()) << c.text.toStdString();
    }
    // Half intensity rounds up: 0.5 of 255 is 127.5, written as 80 in hexadecimal. The next two
    // lines cover a colour held as HSV and an invalid one, which comes out black.
    EXPECT_EQ(cssHexString(QColor::fromRgbF(1, 0.5f, 0)), "#ff8000");
    EXPECT_EQ(cssHexString(QColor::fromHsvF(0, 0, 0.5f)), "#808080");
    EXPECT_EQ(cssHexString(QColor()), "#000000");
}

TEST(CustomThemeJson, KeepsNullPartsAndRequiresTheCoreKeys)
{
    CustomTheme theme;
    theme.name = "Lab";
    theme.parts.insert("panels", ThemeColors {"#101010", "#eeeeee", "#34c759"});
    theme.parts.insert("compose", std::nullopt);
    const auto back = CustomTheme::fromJsonText(theme.toJsonText());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, theme);
    // A part has three states: colours, null, or no key at all. This makes sure that a null part
    // comes back as a key and isn't dropped.
    EXPECT_TRUE(back->parts.contains("compose"));
    EXPECT_FALSE(back->terminal);
    EXPECT_FALSE(QJsonDocument::fromJson(theme.toJsonText()).object().contains("terminal"));

    theme.terminal = "Dracula";
    EXPECT_EQ(CustomTheme::fromJsonText(theme.toJsonText())->terminal, "Dracula");
    // In order: no parts, a fractional version, a part lacking some of its colours, an array at
    // the root, and text that isn't JSON.
    for (const char* broken :
         {R"({"type":"t","version":1,"name":"x"})", R"({"type":"t","version":1.5,"name":"x","parts":{}})",
          R"({"type":"t","version":1,"name":"x","parts":{"panels":{"background":"#000"}}})", R"([1])",
          "nope"})
        EXPECT_FALSE(CustomTheme::fromJsonText(broken)) << broken;
}

TEST_F(StoreFixture, KitResolvesPartsPresetsAndFiles)
{
    CustomThemeStore store(services());
    ASSERT_TRUE(store.hasKit());
    QStringList names;
    for (const CustomTheme& t : store.presets())
        names << t.name;
    for (const char* name : {"Vornhelm Light", "Vornhelm OLED", "Midnight Blue"})
        EXPECT_TRUE(names.contains(name)) << name;
    // Nothing stored: the first preset.
    EXPECT_EQ(store.theme().name, names.first());
    EXPECT_EQ(store.resolved().keys(),
              (QStringList {"buttonbar", "commands", "compose", "panels", "sessions"}));

    // Parts without colours of their own follow "panels"; dark follows the background.
    CustomTheme theme;
    theme.parts.insert("panels", ThemeColors {"#fafafa", "#111111", "#0a84ff"});
    theme.parts.insert("compose", ThemeColors {"#0b1f3a", "#e6edf3", "#58a6ff"});
    theme.parts.insert("sessions", std::nullopt);
    store.setTheme(theme);
    EXPECT_FALSE(store.resolved()["panels"].dark);
    EXPECT_EQ(store.resolved()["sessions"].background, QColor("#fafafa"));
    EXPECT_TRUE(store.resolved()["compose"].dark);
    EXPECT_EQ(store.resolved()["compose"].accent, QColor("#58a6ff"));
    // The accent for the whole theme is that of "panels", not the "#58a6ff" of "compose"; likewise
    // one dark part doesn't make the theme dark.
    EXPECT_EQ(store.accentColor(), QColor("#0a84ff"));
    EXPECT_FALSE(store.isDark());
    EXPECT_TRUE(store.warnings().isEmpty());
    theme.parts.insert("buttonbar", ThemeColors {"#ffffff", "#eeeeee", "#34c759"});
    store.setTheme(theme);
    EXPECT_EQ(store.warnings().size(), 1);

    // Export, then import the file back: null parts and all.
    chosen = dir.filePath("Lab.vorntheme");
    // No message means success here. The theme is then reset, so that the parts compared below can
    // only have come from the file.
    EXPECT_EQ(store.exportThemeFile(), std::nullopt);
    store.setTheme(CustomTheme());
    // The name in the message comes from the theme, not from the file, which is called Lab.
    EXPECT_EQ(store.importThemeFile(), "Imported “My theme”.");
    EXPECT_EQ(store.theme().parts, theme.parts);

    // Apply stores the theme and switches the look.
    store.apply(store.theme());
    EXPECT_EQ(defaults.string("appearance"), "custom");
    EXPECT_EQ(looks, QList<AppAppearance> {AppAppearance::custom});
    // The second store shares nothing with the first but `defaults`, so an equal theme must have
    // been read from the settings.
    CustomThemeStore again(services());
    EXPECT_EQ(again.theme(), store.theme());
}

TEST_F(StoreFixture, ResolveRepliesAreCheckedPartByPart)
{
    const QString kit = R"(var VornhelmThemeKit = {
        presetsJSON: function () { return "[]"; },
        resolveJSON: function () { return JSON.stringify({ panels: { background: "#101010", accent: 7 },
                                                            compose: { dark: false, text: "#eeeeee" } }); },
        fromFileJSON: function () { return JSON.stringify({ error: "Not today.", theme: { type: "t", version: 1, name: "x", parts: {} } }); },
        warningsJSON: function () { return "[1]"; },
        toFileJSON: function () { return ""; }
    };)";
    CustomThemeStore store(
        services([&] { return std::make_unique<ResourceScript>(kit, CustomThemeStore::kitGlobal); }));
    EXPECT_EQ(store.theme(), CustomTheme());
    const PartColors panels = store.resolved()["panels"];
    EXPECT_TRUE(panels.dark);
    // The accent in the reply is the number 7, not a colour text. It turns black by itself, while
    // the valid background beside it is kept.
    EXPECT_EQ(panels.accent, QColor(Qt::black));
    EXPECT_EQ(panels.background, QColor("#101010"));
    EXPECT_FALSE(store.resolved()["compose"].dark);
    // "error" wins over "theme", and the theme stays.
    store.setTheme([] {
        CustomTheme t;
        t.name = "Kept";
        return t;
    }());
    EXPECT_EQ(store.importFileText("{}"), "Not today.");
    EXPECT_EQ(store.theme().name, "Kept");
    // The kit's reply is a list holding a number, which yields no warning text.
    EXPECT_TRUE(store.warnings().isEmpty());
    // An empty export text writes nothing over the file.
    const QString path = writeFile("old.vorntheme", "what was there");
    chosen = path;
    EXPECT_EQ(store.exportThemeFile(), "Export failed");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "what was there");
}

TEST_F(StoreFixture, WithoutAKitNothingResolvesAndFilesAreRefused)
{
    CustomThemeStore store(services(&StoreFixture::noKit));
    EXPECT_FALSE(store.hasKit());
    EXPECT_TRUE(store.presets().isEmpty());
    EXPECT_EQ(store.theme(), CustomTheme());
    EXPECT_TRUE(store.resolved().isEmpty());
    EXPECT_TRUE(store.isDark());
    EXPECT_FALSE(store.accentColor());
    EXPECT_EQ(store.importFileText("{}"), "That file couldn’t be read.");
    chosen = writeFile("x.vorntheme", "{}");
    // The file exists and holds valid JSON, so the refusal comes from the lack of a kit.
    EXPECT_EQ(store.importThemeFile(), "That file couldn’t be read.");
    const QString target = dir.filePath("out.vorntheme");
    chosen = target;
    EXPECT_EQ(store.exportThemeFile(), "Export failed");
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(StoreFixture, OutsideFilesAndStoredValuesAreHandledSafely)
{
    // An undecodable saved list is kept aside before a save writes over it.
    defaults.set("savedThemes", QByteArray("[{\"broken\":"));
    // The constructor itself sets the undecodable bytes aside, so they have to be in the settings
    // before this line.
    CustomThemeStore store(services());
    EXPECT_TRUE(store.saved().isEmpty());
    EXPECT_EQ(defaults.data("savedThemes.unreadable"), QByteArray("[{\"broken\":"));
    store.setSaved({store.theme()});
    EXPECT_EQ(defaults.data("savedThemes.unreadable"), QByteArray("[{\"broken\":"));

    // More than 1 MB is refused before the kit sees it; cancel and non-UTF-8 say nothing.
    chosen = writeFile("big.vorntheme", QByteArray(2 * 1024 * 1024, ' '));
    EXPECT_EQ(store.importThemeFile(), "That file is too large for a theme.");
    // A lone 0xe9 followed by a quote is not valid UTF-8.
    chosen = writeFile("latin1.vorntheme", QByteArray("{\"name\":\"\xe9\"}"));
    const CustomTheme before = store.theme();
    EXPECT_EQ(store.importThemeFile(), std::nullopt);
    chosen.reset();
    EXPECT_EQ(store.importThemeFile(), std::nullopt);
    EXPECT_EQ(store.theme(), before);

    // Slashes become hyphens, while leading dots and control characters are dropped. A name of
    // just "/" therefore ends as "-" and doesn't fall back to "Untitled".
    const struct
    {
        QString name;
        QString proposed;
    } names[] = {{"Blue/Green", "Blue-Green.vorntheme"},
                 {"", "Untitled.vorntheme"},
                 {"..hidden", "hidden.vorntheme"},
                 {QString("a\nb\tc"), "abc.vorntheme"},
                 {"/", "-.vorntheme"}};
    for (const auto& n : names)
        EXPECT_EQ(CustomThemeStore::proposedExportName(n.name), n.proposed) << n.name.toStdString();
}

TEST_F(StoreFixture, ALoopingKitCallIsInterruptedAndTheStoreStillAnswers)
{
    const QString kit = R"(var VornhelmThemeKit = {
        presetsJSON: function () { return "[]"; },
        resolveJSON: function (t) { if (JSON.parse(t).name === "loop") { for (;;) {} }
                                    return JSON.stringify({ panels: { background: "#202020" } }); },
        fromFileJSON: function () { for (;;) {} },
        warningsJSON: function () { return "[]"; },
        toFileJSON: function () { return "x"; }
    };)";
    CustomThemeStore store(services([&] {
        // The limit of 200 milliseconds is what ends the endless loops in the script, and being
        // short it keeps the test quick.
        return std::make_unique<ResourceScript>(kit, CustomThemeStore::kitGlobal,
                                                std::chrono::milliseconds(200));
    }));
    // Resolving loops only for a theme named "loop", so the store starts with known colours that
    // the interrupted call could have lost.
    EXPECT_EQ(store.resolved()["panels"].background, QColor("#202020"));
    CustomTheme looping;
    looping.name = "loop";
    store.setTheme(looping);
    // The previous colours stay.
    EXPECT_EQ(store.resolved()["panels"].background, QColor("#202020"));
    EXPECT_EQ(store.importFileText("{}"), "That file couldn’t be read.");
    CustomTheme fine;
    store.setTheme(fine);
    EXPECT_EQ(store.resolved()["panels"].background, QColor("#202020"));
    EXPECT_EQ(store.warnings(), QStringList());
}

} // namespace
