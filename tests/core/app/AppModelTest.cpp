/*
 * Runs AppModel start-up against a temporary data folder and settings file, then compares the
 * model with what is left on disk. A test first puts flags, settings or store files in place,
 * calls start(), and then looks at the libraries, bars and notices through the model or opens the
 * files again with a fresh DataStores. The preparation has to come before start(), because
 * loading, one-time migration, sorting and seeding are done by the time the constructor returns.
 * Sessions assigned later are stored on a writer thread, so a test calls waitForWrites() before
 * reading them back.
 */
#include "core/app/AppModel.h"
#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"
#include "core/themes/ThemeStore.h"
#include "core/waitclock/WaitHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An empty result stands for a file that cannot be opened as well as for an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves this helper but not the
// calling test. The file is closed on return, so a model started next sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Settings that mark one-time start-up steps as done. A first start leaves them all true; setting
// them beforehand makes start-up skip those steps. Inserting the demo session is not covered by
// them: it still happens with the whole list set.
const char* kFlags[] = {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                        "themeNamesMigrated2", "defaultThemeKept1",   "defaultThemeKept2",
                        "templatesSeeded",     "demoSetSeeded",       "migratedFromPelzix"};

// GoogleTest builds a new fixture for each test, so no test sees another's files. dir has to stay
// the first member: the settings path and the data folder are derived from it, and it must outlive
// both.
class AppModelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("config/settings.json")};
    QString folder = dir.filePath("data");

    // QFile does not create missing directories, so writeFile() would fail in a test that prepares
    // a store before the first start.
    void SetUp() override { QDir().mkpath(folder); }

    // Each call builds a new model over the same settings and folder, so a second call plays the
    // part of a restart. The last argument is the former product's settings file, which does not
    // exist unless a test writes it.
    std::unique_ptr<AppModel> start()
    {
        return std::make_unique<AppModel>(defaults, folder, dir.filePath("Pelzix/settings.json"));
    }
    QString store(const QString& name) const { return QDir(folder).filePath(name); }
    // For tests that want the stores loaded as they are, without the one-time sorting, renaming
    // and seeding.
    void setFlags()
    {
        for (const char* flag : kFlags)
            defaults.set(flag, true);
    }
    // The default host "h" is not the demo host, so start-up adds the demo session beside such a
    // session. Pass "demo" in any letter case to keep it out.
    Session session(const char* name, const char* folderPath = "Sessions", const char* host = "h")
    {
        Session s(defaults);
        s.name = QString::fromUtf8(name);
        s.folder = QString::fromUtf8(folderPath);
        s.host = QString::fromUtf8(host);
        return s;
    }
    // The compact format serves as a marker: a store rewritten by the program is indented, so
    // compact text that is still there proves that no write took place.
    void writeSessions(const QList<Session>& sessions,
                       QJsonDocument::JsonFormat format = QJsonDocument::Indented)
    {
        writeFile(store("sessions.json"), QJsonDocument(json::array(sessions, [](const Session& s) {
                                              return s.toJson();
                                          })).toJson(format));
    }
};

QStringList names(const QList<Session>& sessions)
{
    QStringList list;
    for (const Session& s : sessions)
        list.append(s.name);
    return list;
}

// Joins group and title, so one list comparison checks order, grouping and naming together.
QStringList titles(const QList<CommandItem>& commands)
{
    QStringList list;
    for (const CommandItem& c : commands)
        list.append(c.group + ": " + c.title());
    return list;
}

// No store, setting or flag exists here, so every seed and default applies. The later tests change
// one part of this starting point at a time.
TEST_F(AppModelTest, FirstStartSeedsTheLibrary)
{
    auto model = start();
    EXPECT_TRUE(model->loaded());
    EXPECT_TRUE(model->sheetRequests().storeNotices().isEmpty());

    ASSERT_EQ(model->sessionLibrary().sessions().size(), 1);
    const Session& demo = model->sessionLibrary().sessions()[0];
    EXPECT_EQ(demo.name, "Demo switch");
    EXPECT_EQ(demo.folder, "Try it");
    EXPECT_EQ(demo.proto, ConnProtocol::telnet);
    EXPECT_EQ(demo.host, "demo");
    EXPECT_EQ(demo.port, 23);

    // Nine starter commands come first, sorted by title across both groups, then three templates
    // and nine demo commands in seeding order. The seeds are not sorted in, so the first demo
    // command has index 9 + 3 = 12, which the button check below relies on.
    EXPECT_EQ(titles(model->commandLibrary().commands()),
              (QStringList {"Linux: Disk usage",
                            "Cisco: Interfaces brief",
                            "Linux: Listening ports",
                            "Cisco: No paging",
                            "Cisco: Save config",
                            "Cisco: Show run",
                            "Cisco: Show version",
                            "Linux: System info",
                            "Linux: Top processes",
                            "Templates: Interface description",
                            "Templates: Add a VLAN",
                            "Templates: Show one interface",
                            "Demo switch: Show version",
                            "Demo switch: IP interfaces",
                            "Demo switch: Port status",
                            "Demo switch: VLANs",
                            "Demo switch: Running config",
                            "Demo switch: One port",
                            "Demo switch: Describe a port",
                            "Demo switch: Add a VLAN",
                            "Demo switch: Save config"}));

    // ASSERT rather than EXPECT, because the lines below index into the list and would read past
    // its end if a bar were missing.
    ASSERT_EQ(model->buttonBars().bars().size(), 2);
    const CommandBar& main = model->buttonBars().bars()[0];
    EXPECT_EQ(main.name, "Main");
    EXPECT_TRUE(main.visible);
    QStringList mainTexts;
    for (const BarButton& b : main.buttons)
        mainTexts.append(b.text);
    EXPECT_EQ(mainTexts,
              (QStringList {"show ip interface brief", "show running-config", "uname -a && uptime"}));
    const CommandBar& demoBar = model->buttonBars().bars()[1];
    EXPECT_EQ(demoBar.name, "Demo switch");
    EXPECT_FALSE(demoBar.visible);
    // One button for each of the nine demo commands, in the same order: button 0 points to command
    // 12, and button 8 carries the text of the last one, Save config.
    ASSERT_EQ(demoBar.buttons.size(), 9);
    EXPECT_EQ(demoBar.buttons[0].label, "Show version");
    EXPECT_EQ(demoBar.buttons[0].commandID, model->commandLibrary().commands()[12].id);
    EXPECT_EQ(demoBar.buttons[8].text, "write memory");
    // The session refers to its bar by id, so the bar must keep its id when it is stored and
    // loaded.
    EXPECT_EQ(demo.buttonBarID, demoBar.id);

    // "combinedLeft" is the layout for a user without stored sessions; one who already has
    // sessions gets "split".
    EXPECT_EQ(defaults.string("panelLayout"), "combinedLeft");
    for (const char* flag : kFlags)
        EXPECT_TRUE(defaults.boolean(flag)) << flag;
    // A new user gets the new-user look: the demo session does not make them an existing user.
    for (const char* key : {"defaultTheme", "fontWeight", "appearance"})
        EXPECT_FALSE(defaults.contains(key)) << key;

    // What is on disk is what the model holds, settings included.
    const Defaults settingsOnDisk(defaults.filePath());
    EXPECT_EQ(settingsOnDisk.string("panelLayout"), "combinedLeft");
    for (const char* flag : kFlags)
        EXPECT_TRUE(settingsOnDisk.boolean(flag)) << flag;
    // A separate DataStores has nothing in memory from the model, so these comparisons go through
    // the files themselves.
    DataStores reader(folder);
    EXPECT_EQ(reader.readSessions(defaults), model->sessionLibrary().sessions());
    EXPECT_EQ(reader.readCommands(), model->commandLibrary().commands());
    EXPECT_EQ(reader.readBars(), model->buttonBars().bars());
    // Neither list was assigned during start-up, so no file is created for it.
    EXPECT_FALSE(QFileInfo::exists(store("session-folders.json")));
    EXPECT_FALSE(QFileInfo::exists(store("command-groups.json")));
}

TEST_F(AppModelTest, SecondStartChangesNothing)
{
    auto first = start();
    const QByteArray sessions = readFile(store("sessions.json"));
    const QByteArray commands = readFile(store("commands.json"));
    const QByteArray bars = readFile(store("button-bars.json"));
    // Key names alone are compared, which shows that the second start adds no setting and removes
    // none.
    const QStringList settings = defaults.keys();

    auto second = start();
    EXPECT_EQ(second->sessionLibrary().sessions(), first->sessionLibrary().sessions());
    EXPECT_EQ(second->commandLibrary().commands(), first->commandLibrary().commands());
    EXPECT_EQ(second->buttonBars().bars(), first->buttonBars().bars());
    EXPECT_EQ(readFile(store("sessions.json")), sessions);
    EXPECT_EQ(readFile(store("commands.json")), commands);
    EXPECT_EQ(readFile(store("button-bars.json")), bars);
    EXPECT_EQ(defaults.keys(), settings);
}

// A stored session without any flags is what makes this an existing user.
TEST_F(AppModelTest, ExistingUserGetsSplitPanelsAndCanonicalRecents)
{
    writeSessions({session("core1")});
    const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    defaults.set("recentSessions",
                 QStringList {id, "not an id", "{0F8FAD5B-D9CB-469F-A165-70867728950E}", id});
    defaults.set("favoriteSessions", QStringList {id});
    auto model = start();
    EXPECT_EQ(defaults.string("panelLayout"), "split");
    // Four entries go in and two remain, both the same id. Text that is no id is dropped, but a
    // repeated id may stay in the list. The cleaned list is also written back, in upper case.
    EXPECT_EQ(model->sessionLibrary().recentIDs().size(), 2);
    EXPECT_EQ(defaults.stringList("recentSessions"), QStringList({id.toUpper(), id.toUpper()}));
    EXPECT_EQ(model->sessionLibrary().favoriteIDs(), QList<QUuid> {QUuid::fromString(id)});
    // The favourites are read, not rewritten.
    EXPECT_EQ(defaults.stringList("favoriteSessions"), QStringList {id});

    // A layout that is already stored wins over the one start-up would choose. The model itself is
    // dropped at once, since the settings are what is checked.
    defaults.set("panelLayout", QStringLiteral("custom"));
    start();
    EXPECT_EQ(defaults.string("panelLayout"), "custom");
}

TEST_F(AppModelTest, FormerProductsRecentsAreTakenOverBeforeTheSecondRead)
{
    {
        // The inner block ends this Defaults before the model opens the same path.
        Defaults former(dir.filePath("Pelzix/settings.json"));
        former.set("recentSessions", QStringList {"0f8fad5b-d9cb-469f-a165-70867728950e"});
    }
    auto model = start();
    ASSERT_EQ(model->sessionLibrary().recentIDs().size(), 1);
    // The former settings held the id in lower case. Upper case here shows that the value was
    // taken over first and then went through the read that stores the canonical form.
    EXPECT_EQ(defaults.stringList("recentSessions"), QStringList {"0F8FAD5B-D9CB-469F-A165-70867728950E"});
}

// The flags keep templates and demo commands out, and the host "demo" keeps the demo session out,
// so the lists can be compared exactly.
TEST_F(AppModelTest, UnreadableStoreIsSetAsideAndTheRestLoads)
{
    setFlags();
    writeSessions({session("core1", "Lab", "demo")});
    // JSON cut off in the middle of a string, as after an interrupted write. The other two files
    // are valid and must load in spite of it.
    writeFile(store("commands.json"), "[{\"name\": \"half a file");
    writeFile(store("session-folders.json"), "[\"Lab/Empty\"]");
    auto model = start();

    EXPECT_EQ(names(model->sessionLibrary().sessions()), QStringList {"core1"});
    EXPECT_EQ(model->sessionLibrary().savedSessionFolders(), QStringList {"Lab/Empty"});
    // The starter library stands in, and is stored at the end of start-up.
    EXPECT_EQ(model->commandLibrary().commands().size(), CommandLibrary::starterCommands().size());
    EXPECT_EQ(DataStores(folder).readCommands(), model->commandLibrary().commands());
    // The suffix after "unreadable-" varies, hence the wildcard. The damaged bytes are kept
    // unchanged under the new name, so the user's data is not lost when commands.json is written
    // again.
    const QStringList aside = QDir(folder).entryList({"commands.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QDir(folder).filePath(aside[0])), "[{\"name\": \"half a file");
    ASSERT_EQ(model->sheetRequests().storeNotices().size(), 1);
    EXPECT_TRUE(model->sheetRequests().storeNotices()[0].contains("commands.json"));

    QSignalSpy cleared(&model->sheetRequests(), &SheetRequests::storeNoticesChanged);
    model->sheetRequests().clearStoreNotices();
    EXPECT_TRUE(model->sheetRequests().storeNotices().isEmpty());
    EXPECT_EQ(cleared.count(), 1);
    // Told once per run: the same text again is not shown again.
    model->sheetRequests().addStoreNotice(aside[0]);
    model->sheetRequests().addStoreNotice(aside[0]);
    EXPECT_EQ(model->sheetRequests().storeNotices(), QStringList {aside[0]});
    model->sheetRequests().clearStoreNotices();
    // Clearing empties the list but not the memory of what was told, so a text that was shown and
    // dismissed stays away.
    model->sheetRequests().addStoreNotice(aside[0]);
    EXPECT_TRUE(model->sheetRequests().storeNotices().isEmpty());
}

// No AppModel is built here: takeStoreNotices() is called without one, on stores that find the
// damaged files as they are constructed. The notices follow the order of the calls, which the two
// index checks depend on.
TEST_F(AppModelTest, SetAsideSchemeAndWaitHistoryFilesJoinTheStoreNotices)
{
    writeFile(store(ThemeStore::fileName), "{ not json");
    writeFile(store(WaitHistoryStore::fileName), "[1, 2");
    ThemeStore themes(folder, defaults);
    WaitHistoryStore history(folder);
    SheetRequests requests;
    AppModel::takeStoreNotices(requests, themes);
    AppModel::takeStoreNotices(requests, history);
    ASSERT_EQ(requests.storeNotices().size(), 2);
    EXPECT_TRUE(requests.storeNotices()[0].contains(ThemeStore::fileName));
    EXPECT_TRUE(requests.storeNotices()[1].contains(WaitHistoryStore::fileName));
    // Each store tells once.
    AppModel::takeStoreNotices(requests, themes);
    AppModel::takeStoreNotices(requests, history);
    EXPECT_EQ(requests.storeNotices().size(), 2);
}

// With all flags set there is no reason to rewrite the sessions, so the file must stay the same
// byte for byte, although the model holds one session more than the file.
TEST_F(AppModelTest, NothingIsWrittenBeforeLoadingEnds)
{
    setFlags();
    // Compact text: any rewrite would show as pretty-printed.
    writeSessions({session("core1")}, QJsonDocument::Compact);
    const QByteArray before = readFile(store("sessions.json"));
    auto model = start();

    // The demo session was inserted in memory only; it is stored with the next write.
    EXPECT_EQ(names(model->sessionLibrary().sessions()), (QStringList {"Demo switch", "core1"}));
    EXPECT_EQ(readFile(store("sessions.json")), before);
    EXPECT_FALSE(QFileInfo::exists(store("session-folders.json")));
    EXPECT_FALSE(QFileInfo::exists(store("command-groups.json")));
    // The two unconditional writes at the end of start-up.
    EXPECT_TRUE(QFileInfo::exists(store("button-bars.json")));
    EXPECT_TRUE(QFileInfo::exists(store("commands.json")));

    // After start-up every assignment writes its store.
    model->sessionLibrary().setSavedSessionFolders({"Lab"});
    EXPECT_EQ(DataStores(folder).readStringList("session-folders.json"), QStringList {"Lab"});
    // Assigning the list it already has still writes. Until then the file held core1 alone;
    // afterwards it holds the demo session too, hence two.
    model->sessionLibrary().setSessions(model->sessionLibrary().sessions());
    // Written on the store's writer thread.
    model->stores().waitForWrites();
    EXPECT_EQ(DataStores(folder).readSessions(defaults)->size(), 2);
}

// Letter case is ignored and digits compare as numbers: "switch 2" comes before "Switch 10"
// because 2 < 10, where a plain text comparison would put "Switch 10" first. The host "DEMO" on
// Beta keeps the demo session out of the list.
TEST_F(AppModelTest, OneTimeSortUsesTheOrderPeopleExpect)
{
    writeSessions(
        {session("Switch 10"), session("switch 2"), session("alpha"), session("Beta", "S", "DEMO")});
    defaults.set("commandsManualOrder", true);
    auto model = start();
    EXPECT_EQ(names(model->sessionLibrary().sessions()),
              (QStringList {"alpha", "Beta", "switch 2", "Switch 10"}));
    // Stored in that order by the writer thread, so a large library does not hold up the window.
    model->stores().waitForWrites();
    EXPECT_EQ(names(*DataStores(folder).readSessions(defaults)), names(model->sessionLibrary().sessions()));

    // With the flag set, the stored order stays, demo session first.
    defaults.set("demoSetSeeded", true);
    // The flag that stops the sort was set by the first start. Waiting for the writer above also
    // keeps that model's write from landing on top of this file.
    writeSessions({session("b"), session("a")});
    auto again = start();
    EXPECT_EQ(names(again->sessionLibrary().sessions()), (QStringList {"Demo switch", "b", "a"}));
}

// The demo session is decided anew on each start from the hosts in the list, even with every flag
// set. "DeMo" counts as a demo host because letter case is ignored.
TEST_F(AppModelTest, DemoSessionReturnsUnlessSomeHostIsDemo)
{
    setFlags();
    writeSessions({session("core1")});
    EXPECT_EQ(start()->sessionLibrary().sessions().size(), 2);
    writeSessions({session("mine", "Sessions", "DeMo")});
    EXPECT_EQ(names(start()->sessionLibrary().sessions()), QStringList {"mine"});
}

// Each name is looked up once and the result is not looked up again. "Classic Green" becomes
// "Traditional" and stays so, although a stored "Traditional" becomes "Gray / Black"; applying the
// renames one after another would turn both into "Gray / Black".
TEST_F(AppModelTest, ThemeNamesAreRenamedOnceFirstMatchWins)
{
    QList<Session> sessions {session("a"), session("b"), session("c"), session("d"), session("e")};
    sessions[0].themeName = "Traditional";
    sessions[1].themeName = "Classic Green";
    sessions[2].themeName = "SecureCRT Classic";
    sessions[3].themeName = "PZ Dark";
    sessions[4].themeName = "Other";
    writeSessions(sessions);
    defaults.set("defaultTheme", QStringLiteral("Classic Green"));
    auto model = start();
    QStringList themes;
    // The one-letter names pick out the five sessions written above and pass over the demo session
    // that start-up adds.
    for (const Session& s : model->sessionLibrary().sessions())
        if (s.name.size() == 1)
            themes.append(s.themeName);
    EXPECT_EQ(themes,
              (QStringList {"Gray / Black", "Traditional", "Classic Light", "Vornhelm Dark", "Other"}));
    // The default theme setting goes through the same renaming as the sessions.
    EXPECT_EQ(defaults.string("defaultTheme"), "Traditional");
    // Existing users keep the look they had.
    EXPECT_EQ(defaults.integer("fontWeight"), 400);
    EXPECT_EQ(defaults.string("appearance"), "dark");
}

TEST_F(AppModelTest, SeedsRespectWhatIsThere)
{
    // Without this flag the stored commands would be sorted, and the indexes 3 and 4 below would
    // not have to hold.
    defaults.set("commandsManualOrder", true);
    // The same text as a template, but in another group. Templates are matched by text wherever
    // they are, so that template is not added.
    CommandItem sameTemplate;
    sameTemplate.group = "Mine";
    sameTemplate.text = "show interface {port}";
    // The text of a demo command outside the demo group. It does not count as that command, so the
    // demo set still adds its own.
    CommandItem demoElsewhere;
    demoElsewhere.group = "Cisco";
    demoElsewhere.text = "show vlan brief";
    // A demo command's text inside the demo group. It is reused under its own name and id, and the
    // last demo button points to it and takes the label "Mine".
    CommandItem demoInGroup;
    demoInGroup.group = "Demo switch";
    demoInGroup.name = "Mine";
    demoInGroup.text = "write memory";
    const QList<CommandItem> existing {sameTemplate, demoElsewhere, demoInGroup};
    writeFile(store("commands.json"),
              QJsonDocument(json::array(existing, [](const CommandItem& c) { return c.toJson(); })).toJson());
    auto model = start();

    const QList<CommandItem>& commands = model->commandLibrary().commands();
    // Two templates (the third's text exists), eight new demo commands (one reused).
    ASSERT_EQ(commands.size(), 3 + 2 + 8);
    EXPECT_EQ(commands[3].name, "Interface description");
    EXPECT_EQ(commands[4].name, "Add a VLAN");
    EXPECT_EQ(model->buttonBars().bars().last().buttons.last().commandID, demoInGroup.id);
    EXPECT_EQ(model->buttonBars().bars().last().buttons.last().label, "Mine");
}

// An empty array is a valid store, unlike a missing or damaged file: the starter commands do not
// stand in, and the file keeps its text.
TEST_F(AppModelTest, EmptyCommandStoreMeansNoCommands)
{
    setFlags();
    writeFile(store("commands.json"), "[]");
    auto model = start();
    EXPECT_TRUE(model->commandLibrary().commands().isEmpty());
    // No bar store: the default bar, with nothing on it.
    ASSERT_EQ(model->buttonBars().bars().size(), 1);
    EXPECT_TRUE(model->buttonBars().bars()[0].buttons.isEmpty());
    EXPECT_EQ(readFile(store("commands.json")), "[]");
}

TEST_F(AppModelTest, DerivedPathLists)
{
    setFlags();
    auto model = start();
    // Also removes the demo session. With no session and no saved folder left, the list falls back
    // to "Sessions"; as soon as there is another folder, that entry is gone.
    model->sessionLibrary().setSessions({});
    EXPECT_EQ(model->sessionLibrary().allSessionFolders(), QStringList {"Sessions"});
    model->sessionLibrary().setSessions({session("x", "Lab/Core")});
    EXPECT_EQ(model->sessionLibrary().allSessionFolders(), (QStringList {"Lab", "Lab/Core"}));
    // Parts are trimmed, empty parts and empty paths dropped, and missing parents added: " Site 10
    // / Rack " gives "Site 10" and "Site 10/Rack". "Lab//Core/" becomes "Lab/Core", which the
    // session already supplies, so it appears once.
    model->sessionLibrary().setSavedSessionFolders({" Site 10 / Rack ", "site 2", "", "Lab//Core/"});
    EXPECT_EQ(model->sessionLibrary().allSessionFolders(),
              (QStringList {"Lab", "Lab/Core", "site 2", "Site 10", "Site 10/Rack"}));

    // Unlike the folders, command groups have no fallback entry: no commands and no saved paths
    // give an empty list.
    model->commandLibrary().setCommands({});
    model->commandLibrary().setSavedGroupPaths({});
    EXPECT_TRUE(model->commandLibrary().allCommandGroups().isEmpty());
    CommandItem command;
    command.group = "Cisco/IOS";
    model->commandLibrary().setCommands({command});
    model->commandLibrary().setSavedGroupPaths({"Arista"});
    EXPECT_EQ(model->commandLibrary().allCommandGroups(), (QStringList {"Arista", "Cisco", "Cisco/IOS"}));
}

TEST_F(AppModelTest, PublishedFieldsSignalTheirChanges)
{
    setFlags();
    auto model = start();
    EXPECT_EQ(model->tabsAndWindows().activeWindowID(), mainWindowID);
    EXPECT_EQ(mainWindowID.toString(QUuid::WithoutBraces), "00000000-0000-0000-0000-000000000001");
    EXPECT_TRUE(model->sheetRequests().showCommandManager());

    // Three assignments but two signals: setting an equal session again is silent, and clearing it
    // counts as a change.
    QSignalSpy editing(&model->sheetRequests(), &SheetRequests::editingSessionChanged);
    model->sheetRequests().setEditingSession(model->sessionLibrary().sessions()[0]);
    model->sheetRequests().setEditingSession(model->sessionLibrary().sessions()[0]);
    model->sheetRequests().setEditingSession(std::nullopt);
    EXPECT_EQ(editing.count(), 2);

    QSignalSpy recents(&model->sessionLibrary(), &SessionLibrary::recentIDsChanged);
    const QUuid id = QUuid::createUuid();
    model->sessionLibrary().setRecentIDs({id});
    EXPECT_EQ(recents.count(), 1);
    EXPECT_EQ(defaults.stringList("recentSessions"), QStringList {json::uuidText(id)});
    // The same id twice is stored twice; the setter does not remove duplicates.
    model->sessionLibrary().setFavoriteIDs({id, id});
    EXPECT_EQ(defaults.stringList("favoriteSessions")->size(), 2);
}

} // namespace
