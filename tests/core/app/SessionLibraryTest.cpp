/*
 * Runs a session library inside a quiet app model whose settings and data sit in a temporary
 * directory, and checks what becomes of the session list, the folders, the web addresses and the
 * secrets. The fixture starts the model, swaps the password hooks for ones that only log, and
 * empties the list, so a test begins with a known order. Results are read from three sides: the
 * library's own lists, the stores reopened from disk, and counts of the change signal. Reading
 * sessions back from disk has to wait for pending writes first. The web address key test needs no
 * model and stands apart from the fixture.
 */
#include "core/app/SessionLibrary.h"
#include "TestAppModel.h"
#include "core/app/AppModel.h"
#include "core/model/JsonRead.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as an empty array, so a caller can't tell it from an empty
// file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SessionLibraryTest : public ::testing::Test
{
protected:
    // Declaration order matters: defaults takes its path from dir, and destruction runs backwards,
    // so the model goes first and the directory last.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    // Log of hook calls in order, such as "save pw 1a2b" or "remove 1a2b", where the last part is
    // the first four characters of the session's id text.
    QStringList passwordCalls;

    void SetUp() override
    {
        model = startQuietAppModel(defaults, dir);
        // The hooks are filled by position, save first and remove second. The step hooks get no
        // function here; the keyring test installs its own set.
        model->sessionLibrary().setPasswordHooks({
            [this](const QString& password, const QUuid& id) {
                passwordCalls.append("save " + password + " " + json::uuidText(id).left(4));
            },
            [this](const QUuid& id) { passwordCalls.append("remove " + json::uuidText(id).left(4)); },
        });
        model->sessionLibrary().setSessions({});
    }

    // The session is in no list until a test hands it to the library. The default folder is also
    // the one that sessions fall back to when a top-level folder is deleted.
    Session make(const char* name, const char* folder = "Sessions")
    {
        Session s(defaults);
        s.name = QString::fromUtf8(name);
        s.folder = QString::fromUtf8(folder);
        return s;
    }
    // Replaces the whole list with newly made sessions in the given order. Tests look their ids up
    // later with idOf().
    void setSessions(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        QList<Session> sessions;
        for (const auto& [name, folder] : list)
            sessions.append(make(name, folder));
        model->sessionLibrary().setSessions(sessions);
    }
    // One "folder:name" text per session in library order. The folder is not trimmed, so stray
    // spaces show up in the comparison.
    QStringList layout() const
    {
        QStringList list;
        for (const Session& s : model->sessionLibrary().sessions())
            list.append(s.folder + ":" + s.name);
        return list;
    }
    // Takes the first session with that name and gives a null id when there is none, unlike
    // named(), which throws.
    QUuid idOf(const char* name) const
    {
        for (const Session& s : model->sessionLibrary().sessions())
            if (s.name == QString::fromUtf8(name))
                return s.id;
        return {};
    }
    // The reference points into the library's list, so tests copy the session before they edit it
    // or need it beyond a change of the list.
    const Session& named(const char* name) const
    {
        for (const Session& s : model->sessionLibrary().sessions())
            if (s.name == QString::fromUtf8(name))
                return s;
        throw std::runtime_error("no such session");
    }
    // Reads through a second DataStores on the same directory, so the result comes from disk and
    // not from the model's memory. Without the wait it could see the file before the latest write.
    // The sessions file must be readable, because the result is dereferenced directly.
    QList<Session> stored()
    {
        model->stores().waitForWrites();
        return *DataStores(dir.filePath("data")).readSessions(defaults);
    }
};

TEST_F(SessionLibraryTest, SaveDuplicateAndDelete)
{
    setSessions({{"a", "S"}, {"Core", "S"}, {"c", "S"}});
    Session added = make("new");
    added.savePassword = true;
    model->sessionLibrary().saveSession(added, QString("pw"));
    // Saving matches by id, not by name: the second save replaces the entry that the first one
    // appended, so the list holds four sessions and not five.
    added.name = "renamed";
    model->sessionLibrary().saveSession(added, QString());
    EXPECT_EQ(layout(), (QStringList {"S:a", "S:Core", "S:c", "Sessions:renamed"}));
    EXPECT_EQ(stored(), model->sessionLibrary().sessions());
    const QString tag = json::uuidText(added.id).left(4);
    // An empty password leaves the stored one alone; savePassword off removes it.
    EXPECT_EQ(passwordCalls, QStringList {"save pw " + tag});
    added.savePassword = false;
    model->sessionLibrary().saveSession(added);
    EXPECT_EQ(passwordCalls.last(), "remove " + tag);

    Session core = named("Core");
    core.savePassword = true;
    passwordCalls.clear();
    // The copy gets a new id and keeps the folder, but starts with savePassword off and triggers
    // no hook. It goes to the end of the list, behind a session of another folder.
    model->sessionLibrary().duplicateSession(core);
    const Session& copy = model->sessionLibrary().sessions().last();
    EXPECT_EQ(copy.name, "Core copy");
    EXPECT_NE(copy.id, core.id);
    EXPECT_FALSE(copy.savePassword);
    EXPECT_EQ(copy.folder, "S");
    EXPECT_TRUE(passwordCalls.isEmpty());

    model->sessionLibrary().setFavoriteIDs({idOf("a"), idOf("c")});
    model->sessionLibrary().setRecentIDs({idOf("a")});
    const QUuid a = idOf("a");
    // Deleting drops the id from the favorites, in memory and in the settings, but leaves it in
    // the recent list. The password is removed even though savePassword was off.
    model->sessionLibrary().deleteSession(named("a"));
    EXPECT_EQ(model->sessionLibrary().favoriteIDs(), QList<QUuid> {idOf("c")});
    EXPECT_EQ(model->sessionLibrary().recentIDs(), QList<QUuid> {a});
    EXPECT_EQ(passwordCalls, QStringList {"remove " + json::uuidText(a).left(4)});
    EXPECT_EQ(defaults.stringList("favoriteSessions"), QStringList {json::uuidText(idOf("c"))});

    model->sessionLibrary().deleteSessions({idOf("c"), idOf("Core"), QUuid::createUuid()});
    EXPECT_EQ(layout(), (QStringList {"Sessions:renamed", "S:Core copy"}));
    EXPECT_TRUE(model->sessionLibrary().favoriteIDs().isEmpty());
    // One call for "a" and three for the list above: the remove hook also runs for the random id
    // that matches no session.
    EXPECT_EQ(passwordCalls.size(), 4);
}

TEST_F(SessionLibraryTest, AddingFolders)
{
    setSessions({{"x", "Site"}});
    // Path parts are trimmed and empty ones dropped, which gives "Lab/Core". Of the calls below,
    // "Lab" is already implied by that path, "" and "/" leave no name, and "Site" exists through
    // session x, so none adds an entry.
    model->sessionLibrary().addSessionFolder(" Lab / Core /");
    model->sessionLibrary().addSessionFolder("Lab");
    model->sessionLibrary().addSessionFolder("");
    model->sessionLibrary().addSessionFolder("/");
    model->sessionLibrary().addSessionFolder("Site");
    EXPECT_EQ(model->sessionLibrary().savedSessionFolders(), QStringList {"Lab/Core"});
    // Read without waitForWrites(), so the folder list has to be on disk by the time
    // addSessionFolder() returns.
    EXPECT_EQ(DataStores(dir.filePath("data")).readStringList("session-folders.json"),
              QStringList {"Lab/Core"});
}

TEST_F(SessionLibraryTest, RenamingFolders)
{
    setSessions({{"a", "Lab"}, {"b", "Lab/Core"}, {"c", "Labs"}, {"d", " Other "}, {"e", "Site"}});
    model->sessionLibrary().setSavedSessionFolders({"Lab/Empty", "Labs/x"});
    QSignalSpy changes(&model->sessionLibrary(), &SessionLibrary::sessionsChanged);

    // Three renames that must do nothing and send no signal: into the folder's own subfolder, to
    // the same name once trimmed, and to a path with no name in it.
    model->sessionLibrary().renameSessionFolder("Lab", "Lab/Old");
    model->sessionLibrary().renameSessionFolder("Lab", " Lab ");
    model->sessionLibrary().renameSessionFolder("Lab", " / ");
    EXPECT_EQ(changes.count(), 0);

    // Renaming onto an existing folder merges the two. Only whole path parts match, so "Lab/Core"
    // becomes "Site/Core" while "Labs" stays. The pass also trims folders it does not rename, as "
    // Other " shows, and sends one signal for the whole change.
    model->sessionLibrary().renameSessionFolder("Lab", "Site");
    EXPECT_EQ(layout(), (QStringList {"Site:a", "Site/Core:b", "Labs:c", "Other:d", "Site:e"}));
    QStringList folders = model->sessionLibrary().savedSessionFolders();
    // Sorted because the order of the saved folders is not part of this check.
    folders.sort();
    EXPECT_EQ(folders, (QStringList {"Labs/x", "Site", "Site/Empty"}));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(stored(), model->sessionLibrary().sessions());
}

TEST_F(SessionLibraryTest, DeletingFoldersFlattensToTheParent)
{
    setSessions({{"a", "Lab"}, {"b", "Lab/Core"}, {"c", "Lab/Core/Edge"}, {"d", "Labs"}});
    model->sessionLibrary().setSavedSessionFolders({"Lab/Core/Empty", "Lab/Corex", "Labs"});
    // Sessions at any depth below the deleted folder land directly in its parent: "Lab/Core/Edge"
    // becomes "Lab", not "Lab/Edge". Saved folders below it vanish, while "Lab/Corex" stays
    // because it only shares leading letters.
    model->sessionLibrary().deleteSessionFolder("Lab/Core");
    EXPECT_EQ(layout(), (QStringList {"Lab:a", "Lab:b", "Lab:c", "Labs:d"}));
    EXPECT_EQ(model->sessionLibrary().savedSessionFolders(), (QStringList {"Lab/Corex", "Labs"}));
    // A top-level folder has no parent, so its sessions move to "Sessions".
    model->sessionLibrary().deleteSessionFolder("Lab");
    EXPECT_EQ(layout(), (QStringList {"Sessions:a", "Sessions:b", "Sessions:c", "Labs:d"}));
}

TEST_F(SessionLibraryTest, MovingSessions)
{
    setSessions(
        {{"1", "A"}, {"2", "Lab"}, {"3", "B"}, {"4", "Lab/Core"}, {"5", "Lab"}, {"6", "C"}, {"7", "D"}});
    // The moved sessions go behind the last one that is exactly in "Lab", which is 5; "Lab/Core"
    // does not count. They keep their library order, 1 before 7, although the ids were given the
    // other way round.
    model->sessionLibrary().moveSessionsToFolder({idOf("7"), idOf("1")}, " Lab ");
    EXPECT_EQ(layout(), (QStringList {"Lab:2", "B:3", "Lab/Core:4", "Lab:5", "Lab:1", "Lab:7", "C:6"}));
    // No session is in "Empty" yet, so there is no neighbour to follow and the session goes to the
    // end. A path without a name, as in the next move, changes nothing.
    model->sessionLibrary().moveSessionsToFolder({idOf("3")}, "Empty");
    EXPECT_EQ(layout().last(), "Empty:3");
    model->sessionLibrary().moveSessionsToFolder({idOf("3")}, " / ");
    EXPECT_EQ(layout().last(), "Empty:3");

    QSignalSpy changes(&model->sessionLibrary(), &SessionLibrary::sessionsChanged);
    // A move that includes its own target is refused as a whole, so 6 stays put too. Unknown ids
    // alone also change nothing, and neither call sends a signal.
    model->sessionLibrary().moveSessions({idOf("2"), idOf("6")}, named("2"), true);
    model->sessionLibrary().moveSessions({QUuid::createUuid()}, named("2"), true);
    EXPECT_EQ(changes.count(), 0);
    Session target = named("4");
    target.folder = " Lab/Core ";
    // False puts the sessions before the target, true behind it. The target is found by id, but
    // its folder is taken as passed, spaces included, so 2 and 6 get " Lab/Core " while the stored
    // 4 keeps "Lab/Core".
    model->sessionLibrary().moveSessions({idOf("6"), idOf("2")}, target, false);
    EXPECT_EQ(
        layout(),
        (QStringList {" Lab/Core :2", " Lab/Core :6", "Lab/Core:4", "Lab:5", "Lab:1", "Lab:7", "Empty:3"}));
    // The order is now 2, 6, 4, 5, 1, 7, 3. Placing 3 behind 5, which has index 3, puts it at
    // index 4.
    model->sessionLibrary().moveSessions({idOf("3")}, named("5"), true);
    EXPECT_EQ(layout()[4], "Lab:3");
}

TEST_F(SessionLibraryTest, SortingOneFolder)
{
    setSessions({{"R10", "Lab"}, {"z", "Lab/Core"}, {"r2", " Lab"}, {"a", "Other"}, {"R1", "Lab"}});
    // Only the slots held by the folder's own sessions, 0, 2 and 4, are refilled; the subfolder
    // and "Other" keep their places. Names compare without case and by number, so the order is R1,
    // r2, R10. " Lab" counts as "Lab" but keeps its spelling.
    model->sessionLibrary().sortSessionFolder("Lab");
    EXPECT_EQ(layout(), (QStringList {"Lab:R1", "Lab/Core:z", " Lab:r2", "Other:a", "Lab:R10"}));
}

TEST_F(SessionLibraryTest, SSHConfigImportAddsOnlyNewHosts)
{
    const QString config = dir.filePath("ssh_config");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Host core1\n  HostName 10.0.0.1\n  User admin\nHost edge\n  Port 2222\nHost *\n  User x\n");
    // Closing flushes the text, so the import finds the complete file.
    file.close();
    const int first = model->sessionLibrary().importSSHConfig(config);
    // The list began empty, so this count is also the library's size. It must cover at least core1
    // and edge. Importing the same file again finds its hosts present and adds none, and a missing
    // file counts as zero.
    EXPECT_GE(first, 2);
    EXPECT_EQ(model->sessionLibrary().importSSHConfig(config), 0);
    EXPECT_EQ(model->sessionLibrary().sessions().size(), first);
    EXPECT_EQ(model->sessionLibrary().importSSHConfig(dir.filePath("missing")), 0);
}

TEST(WebAddresses, KeysAndDisplayTexts)
{
    // Two addresses count as the same when their keys match. Host and path ignore case, a trailing
    // slash is dropped, and so is a port that is the scheme's default: 443 goes for https but
    // stays for http. The 4430 row makes sure that the port is compared as a whole and not by its
    // leading digits.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } keys[] = {
        {"https://Switch1:443/", "https://switch1", true},
        {"http://switch1:80", "http://switch1/", true},
        {"https://switch1:4430", "https://switch1", false},
        {"https://switch1:8443", "https://switch1", false},
        {"http://switch1:443", "http://switch1", false},
        {"https://switch1/a/", "https://switch1/a", true},
        {"https://switch1/A", "https://switch1/a", true},
    };
    for (const auto& k : keys)
        EXPECT_EQ(webAddressKey(QUrl(k.a)) == webAddressKey(QUrl(k.b)), k.same) << k.a << " " << k.b;

    // The shown text drops the scheme and all trailing slashes, but keeps an explicit port such as
    // 8080. Unlike the key, it preserves the case of the path.
    const struct
    {
        const char* url;
        const char* text;
    } texts[] = {
        {"https://10.0.0.1/", "10.0.0.1"},
        {"http://switch1:8080/admin/", "switch1:8080/admin"},
        {"https://switch1///", "switch1"},
        {"https://Switch1/Path", "switch1/Path"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(webAddressDisplayText(QUrl(t.url)), t.text) << t.url;
}

TEST_F(SessionLibraryTest, WebAddressesOfSessions)
{
    Session ssh = make("core");
    ssh.host = "10.0.0.5";
    model->sessionLibrary().setSessions({ssh});
    // With an empty list the session offers an address made from its host. Adding another one
    // writes that implied address into the list first, or it would be lost once the list is no
    // longer empty.
    model->sessionLibrary().addWebAddress(QUrl("https://10.0.0.5:8443/"), ssh.id);
    EXPECT_EQ(model->sessionLibrary().sessions()[0].webAddresses,
              (QStringList {"https://10.0.0.5", "https://10.0.0.5:8443/"}));

    Session sw = make("sw");
    sw.webAddresses = {"HTTPS://SWITCH1:443", "http://switch1:80", "not a url"};
    model->sessionLibrary().setSessions({sw});
    QSignalSpy changes(&model->sessionLibrary(), &SessionLibrary::sessionsChanged);
    model->sessionLibrary().addWebAddress(QUrl("https://switch1/"), sw.id);
    EXPECT_EQ(changes.count(), 0);
    // Removal also goes by key, so the entry with port 80 matches. The https entry has another
    // key, and the other texts keep their exact spelling, even the one that is no URL.
    model->sessionLibrary().removeWebAddress(QUrl("http://switch1/"), sw.id);
    EXPECT_EQ(model->sessionLibrary().sessions()[0].webAddresses,
              (QStringList {"HTTPS://SWITCH1:443", "not a url"}));
    model->sessionLibrary().addWebAddress(QUrl("https://x"), QUuid::createUuid());
    // The one signal comes from the removal; adding to an unknown id sends none.
    EXPECT_EQ(changes.count(), 1);

    // A session that only offers its host keeps an empty list.
    model->sessionLibrary().setSessions({ssh});
    model->sessionLibrary().removeWebAddress(QUrl("https://10.0.0.5"), ssh.id);
    EXPECT_TRUE(model->sessionLibrary().sessions()[0].webAddresses.isEmpty());
}

TEST_F(SessionLibraryTest, WebSessionsToOpenAndTheirSource)
{
    Session web = make("portal");
    web.proto = ConnProtocol::web;
    web.webAddresses = {"https://a.example", "https://b.example/admin/"};
    web.networkProfile = QUuid::createUuid();
    model->sessionLibrary().setSessions({web});

    // Without a URL the session itself is opened, with its id unchanged.
    EXPECT_EQ(SessionLibrary::webSessionFor(web, std::nullopt), web);
    // With a URL the result is a new session for that page alone: it is named after the display
    // text, points back through webSourceID and has no network profile. It is not added to the
    // library, which still holds one session.
    const auto derived = SessionLibrary::webSessionFor(web, QUrl("https://b.example/admin/"));
    ASSERT_TRUE(derived);
    EXPECT_NE(derived->id, web.id);
    EXPECT_EQ(derived->name, "b.example/admin");
    EXPECT_EQ(derived->webAddresses, QStringList {"https://b.example/admin/"});
    EXPECT_EQ(derived->webSourceID, web.id);
    EXPECT_FALSE(derived->networkProfile);
    EXPECT_EQ(model->sessionLibrary().sessions().size(), 1);

    // Deriving from a derived session keeps the first source's id. The one in between is not in
    // the library, so a link to it could not be resolved by sourceSession().
    const auto second = SessionLibrary::webSessionFor(*derived, QUrl("https://c.example"));
    EXPECT_EQ(second->webSourceID, web.id);
    EXPECT_EQ(model->sessionLibrary().sourceSession(*second), web);
    EXPECT_EQ(model->sessionLibrary().sourceSession(web), web);
    // A session that is not in the library and has no source there gives no result.
    EXPECT_FALSE(model->sessionLibrary().sourceSession(make("unsaved")));

    Session bare = make("bare");
    bare.proto = ConnProtocol::web;
    // There is no URL, no address and no host to open, so no session comes back.
    EXPECT_FALSE(SessionLibrary::webSessionFor(bare, std::nullopt));
}

} // namespace

// A theme rename has to reach the library, the store and the open tabs. The quick session is in no
// list, so only the pass over the tabs can update it.
TEST_F(SessionLibraryTest, RenamedSchemeFollowsSessionsAndTabs)
{
    Session a = make("a"), b = make("b"), quick = make("quick");
    a.themeName = "Mine";
    b.themeName = "Other";
    quick.themeName = "Mine";
    model->sessionLibrary().setSessions({a, b});
    // A saved session's tab and a quick connection that was never saved.
    const TabServices services = model->tabsAndWindows().tabServices();
    model->tabsAndWindows().setTabs(
        {TerminalSession::create(a, services), TerminalSession::create(quick, services)});

    model->reassignTheme("Mine", "Mine 2");

    EXPECT_EQ(named("a").themeName, "Mine 2");
    EXPECT_EQ(named("b").themeName, "Other");
    EXPECT_EQ(stored().at(0).themeName, "Mine 2");
    for (const auto& tab : model->tabsAndWindows().tabs())
        EXPECT_EQ(tab->session().themeName, "Mine 2");
}

TEST_F(SessionLibraryTest, HiddenLogonStepTextsLiveInTheKeyring)
{
    // A keyring of its own: accounts to texts; it may refuse writes.
    QHash<QString, QString> keyring;
    bool keyringWorks = false;
    // The key joins session and step id. A duplicated session keeps its step ids, so the session
    // part is what separates the two texts.
    const auto account = [](const QUuid& session, const QUuid& step) {
        return json::uuidText(session) + "/" + json::uuidText(step);
    };
    SessionLibrary::PasswordHooks hooks;
    // Reports the outcome through done before returning, so a test can check the effect right
    // after the call. The hooks refer to locals of this test and must not run once it has ended.
    hooks.saveStep
        = [&](const QString& text, const QUuid& id, const QUuid& step, std::function<void(bool)> done) {
              if (keyringWorks)
                  keyring.insert(account(id, step), text);
              done(keyringWorks);
          };
    hooks.copyStep = [&](const QUuid& from, const QUuid& to, const QUuid& step) {
        if (keyring.contains(account(from, step)))
            keyring.insert(account(to, step), keyring.value(account(from, step)));
    };
    hooks.removeStep = [&](const QUuid& id, const QUuid& step) { keyring.remove(account(id, step)); };
    model->sessionLibrary().setPasswordHooks(hooks);

    // An older version's store: the secret in clear. A failed keyring write leaves it as it was.
    Session s = make("core1");
    // The third value is the text to send and the last one marks the step as hidden. Only hidden
    // steps go to the keyring.
    const ExpectSend secret {QUuid::createUuid(), "Password:", "enable-s3cret", true};
    const ExpectSend plain {QUuid::createUuid(), "#", "terminal length 0", false};
    s.logonSteps = {secret, plain};
    model->sessionLibrary().setSessions({s});
    // The hook reports false here, so the text has to stay in the store; clearing it before a
    // confirmed write would lose the only copy.
    model->sessionLibrary().moveHiddenStepsToKeyring();
    EXPECT_EQ(stored()[0].logonSteps[0].send, "enable-s3cret");
    keyringWorks = true;
    // The second attempt succeeds: the step stays hidden with an empty text in the store, and the
    // plain step is untouched.
    model->sessionLibrary().moveHiddenStepsToKeyring();
    EXPECT_EQ(keyring.value(account(s.id, secret.id)), "enable-s3cret");
    const Session kept = stored()[0];
    EXPECT_TRUE(kept.logonSteps[0].hidden);
    EXPECT_TRUE(kept.logonSteps[0].send.isEmpty());
    EXPECT_EQ(kept.logonSteps[1].send, "terminal length 0");
    // Searches the raw file, which would also reveal the text outside the field checked above. The
    // earlier stored() call has already waited for the writes.
    EXPECT_FALSE(readAll(dir.filePath("data/sessions.json")).contains("enable-s3cret"));

    // Saving with a new text replaces it; the copy has a text of its own; deleting removes both.
    Session edited = named("core1");
    edited.logonSteps[0].send = "new-s3cret";
    model->sessionLibrary().saveSession(edited);
    EXPECT_EQ(keyring.value(account(s.id, secret.id)), "new-s3cret");
    EXPECT_TRUE(stored()[0].logonSteps[0].send.isEmpty());
    model->sessionLibrary().duplicateSession(named("core1"));
    const QUuid copyID = idOf("core1 copy");
    EXPECT_EQ(keyring.value(account(copyID, secret.id)), "new-s3cret");
    // A step that is no longer hidden keeps its text in the store and leaves the keyring.
    Session shown = named("core1 copy");
    shown.logonSteps[0].hidden = false;
    shown.logonSteps[0].send = "visible";
    // Saving the step as visible removes only the copy's entry. The one for core1 remains until
    // that session is deleted, which then leaves the keyring empty.
    model->sessionLibrary().saveSession(shown);
    EXPECT_FALSE(keyring.contains(account(copyID, secret.id)));
    model->sessionLibrary().deleteSession(named("core1"));
    EXPECT_TRUE(keyring.isEmpty());
}
