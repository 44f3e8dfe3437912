#include "TestAppModel.h"

#include "core/import/AnsibleHelpers.h"
#include "core/import/ImportEngine.h"
#include "core/platform/ScriptSource.h"

#include <gtest/gtest.h>

namespace {

using AnsibleHelpers::FailedHost;
using AnsibleHelpers::FailedHostsAnswer;
using AnsibleHelpers::RecapRow;
using Button = FailedHostsAnswer::Button;

const char* recap
    = "TASK [save] ****\nfatal: [sw1.lab.example]: FAILED!\n\n"
      "PLAY RECAP *********************************************************************\n"
      "sw1.lab.example            : ok=3    changed=0    unreachable=0    failed=2    skipped=0\n"
      "core-sw2                   : ok=1    changed=0    unreachable=1    failed=1    skipped=0\n"
      "10.0.0.9                   : ok=1    changed=0    unreachable=0    failed=1    skipped=0\n"
      "good                       : ok=5    changed=1    unreachable=0    failed=0    skipped=0\n";

// A world with the compiled-in importer script, a tab whose text the test writes, and hooks that
// record the alerts and the clipboard and answer the dialog as told.
struct AnsibleWorld
{
    TestAppModel app;
    CompiledInScripts scripts;
    ImportServices services {scripts, Session()};
    QStringList alerts;
    std::optional<QString> clipboard;
    QList<FailedHost> shown;
    QString message;
    FailedHostsAnswer answer;
    QList<QSet<QUuid>> toRunOnMany;
    // The tab with the recap: reselected before each command, as tabs opened since take the selection.
    std::shared_ptr<TerminalSession> recapTab;

    AnsibleHelpers::Hooks hooks()
    {
        AnsibleHelpers::Hooks h;
        h.alert = [this](const QString& text) { alerts << text; };
        h.askFailedHosts
            = [this](const QString& m, const QString& informative, const QList<FailedHost>& hosts) {
                  message = m;
                  EXPECT_EQ(informative, "From the last PLAY RECAP in this tab.");
                  shown = hosts;
                  return answer;
              };
        h.copyText = [this](const QString& text) { clipboard = text; };
        return h;
    }
    Session add(const QString& name, const QString& host, ConnProtocol proto = ConnProtocol::ssh)
    {
        Session s = app.make(name);
        s.host = host;
        s.proto = proto;
        QList<Session> all = app.model->sessionLibrary().sessions();
        all.append(s);
        app.model->sessionLibrary().setSessions(all);
        return s;
    }
    void openTab(const QString& text, ConnProtocol proto = ConnProtocol::ssh)
    {
        Session s = app.make("ansible-runner");
        s.proto = proto;
        s.host = "runner";
        app.model->tabsAndWindows().openSession(s);
        recapTab = app.model->tabsAndWindows().selectedTab(app.model->tabsAndWindows().activeWindowID());
        if (recapTab)
            recapTab->receive(QString(text).replace("\n", "\r\n").toUtf8());
        app.opened.clear();
    }
    void show()
    {
        if (recapTab)
            app.model->tabsAndWindows().selectTab(recapTab->id(), recapTab->windowID());
        AnsibleHelpers::showFailedHosts(app.model->tabsAndWindows(), app.model->sessionLibrary().sessions(),
                                        services, hooks(),
                                        [this](const QSet<QUuid>& ids) { toRunOnMany << ids; });
    }
};

TEST(AnsibleHelpers, DecodesTheRecapAnswerKeyByKey)
{
    const QList<std::pair<QString, QList<RecapRow>>> table = {
        {R"([{"host":"a","failed":2,"unreachable":0},{"host":"b","failed":0,"unreachable":1}])",
         {{"a", 2, 0}, {"b", 0, 1}}},
        {R"([{"failed":"3","unreachable":1.5,"host":7}])", {{"", 0, 0}}},
        {R"([{"host":"a"},5])", {}},
        {R"({"host":"a"})", {}},
        {"not json", {}},
        {"[]", {}},
    };
    for (const auto& [json, rows] : table)
        EXPECT_EQ(AnsibleHelpers::decodeRecap(json), rows) << json.toStdString();

    AnsibleWorld w;
    EXPECT_EQ(
        AnsibleHelpers::recapRows(w.services, recap),
        QList<RecapRow>({{"sw1.lab.example", 2, 0}, {"core-sw2", 1, 1}, {"10.0.0.9", 1, 0}, {"good", 0, 0}}));
    EXPECT_TRUE(AnsibleHelpers::recapRows(w.services, "no recap here\n").isEmpty());
    // An earlier run's recap in the same scrollback is not read.
    EXPECT_EQ(
        AnsibleHelpers::recapRows(w.services, QString("PLAY RECAP ***\nold : ok=1 failed=3\n\n") + recap)
            .size(),
        4);
}

TEST(AnsibleHelpers, MatchesANameFirstThenAnAddressThenTheShortName)
{
    AnsibleWorld w;
    const Session byHost = w.add("edge", "CORE-SW2");
    const Session byName = w.add("Core-Sw2", "10.1.1.2");
    const Session shortName = w.add("SW1", "10.1.1.1");
    const QList<Session> all = w.app.model->sessionLibrary().sessions();
    EXPECT_EQ(AnsibleHelpers::matchSession("core-sw2", all)->id, byName.id) << "a name beats an earlier host";
    EXPECT_EQ(AnsibleHelpers::matchSession("sw1.lab.example", all)->id, shortName.id);
    EXPECT_EQ(AnsibleHelpers::matchSession("10.1.1.2", all)->id, byName.id);
    EXPECT_EQ(AnsibleHelpers::matchSession("Edge", all)->id, byHost.id);
    EXPECT_FALSE(AnsibleHelpers::matchSession("sw9.lab", all));
}

TEST(AnsibleHelpers, AlertsWhenThereIsNothingToOffer)
{
    {
        AnsibleWorld w;
        w.show();
        EXPECT_EQ(w.alerts, QStringList({"Open the tab where ansible-playbook ran."}));
    }
    for (const ConnProtocol proto : {ConnProtocol::web, ConnProtocol::sftp}) {
        AnsibleWorld w;
        w.openTab(recap, proto);
        w.show();
        EXPECT_EQ(w.alerts, QStringList({"Open the tab where ansible-playbook ran."}))
            << toText(proto).toStdString();
    }
    const QList<std::pair<QString, QString>> table = {
        {"$ ls\n",
         "No PLAY RECAP was found in this tab. Run ansible-playbook here first (or make sure it’s still "
         "in the scrollback)."},
        {"PLAY RECAP ****\nsw1 : ok=2 changed=0 unreachable=0 failed=0\n",
         "All 1 host in the last PLAY RECAP finished without failures."},
        {"PLAY RECAP ****\nsw1 : ok=2 failed=0\nsw2 : ok=1 failed=0\n",
         "All 2 hosts in the last PLAY RECAP finished without failures."},
    };
    for (const auto& [text, alert] : table) {
        AnsibleWorld w;
        w.openTab(text);
        w.show();
        EXPECT_EQ(w.alerts, QStringList({alert})) << text.toStdString();
        EXPECT_TRUE(w.shown.isEmpty());
    }
}

TEST(AnsibleHelpers, TheDialogsAnswers)
{
    // Two failed hosts name the same session; one has none.
    const auto world = [](AnsibleWorld& w) {
        w.add("sw1", "10.0.0.1");
        w.add("other", "10.0.0.9");
        w.openTab(QString(recap).replace("core-sw2", "SW1"));
    };
    {
        AnsibleWorld w;
        world(w);
        w.answer = {Button::openTabs, {true, true, true}};
        w.show();
        EXPECT_EQ(w.message, "Ansible — 3 of 4 hosts failed");
        ASSERT_EQ(w.shown.size(), 3);
        EXPECT_EQ(w.shown[0].title(), "sw1.lab.example — failed 2 · session sw1");
        EXPECT_EQ(w.shown[1].title(), "SW1 — unreachable · session sw1") << "unreachable wins";
        EXPECT_EQ(w.shown[2].title(), "10.0.0.9 — failed 1 · session other");
        EXPECT_EQ(w.app.opened, QStringList({"tab sw1", "tab sw1", "tab other"}));
        EXPECT_TRUE(w.alerts.isEmpty());
    }
    {
        AnsibleWorld w;
        world(w);
        w.answer = {Button::runOnMany, {true, true, false}};
        w.show();
        ASSERT_EQ(w.toRunOnMany.size(), 1);
        EXPECT_EQ(w.toRunOnMany[0], QSet<QUuid>({w.app.idOf("sw1")}))
            << "once, and the unticked host left out";
        EXPECT_TRUE(w.app.opened.isEmpty());
    }
    {
        AnsibleWorld w;
        world(w);
        w.answer = {Button::copyNames, {true, false, true}};
        w.show();
        EXPECT_EQ(w.clipboard, "sw1.lab.example\n10.0.0.9\n");
        w.answer = {Button::copyNames, {false, false, false}};
        w.show();
        EXPECT_EQ(w.clipboard, "\n");
        w.answer = {Button::cancel, {true, true, true}};
        w.clipboard.reset();
        w.show();
        EXPECT_FALSE(w.clipboard);
        EXPECT_TRUE(w.app.opened.isEmpty());
    }
    {
        // Hosts without a session: the others open, then the count; none at all opens nothing.
        AnsibleWorld w;
        w.add("sw1", "10.0.0.1");
        w.openTab(recap);
        w.answer = {Button::openTabs, {true, true, true}};
        w.show();
        EXPECT_EQ(w.app.opened, QStringList({"tab sw1"}));
        EXPECT_EQ(w.alerts, QStringList({"2 hosts have no session in Vornhelm."}));
        w.alerts.clear();
        w.app.opened.clear();
        w.answer = {Button::runOnMany, {true, false, true}};
        w.show();
        EXPECT_EQ(w.alerts, QStringList({"1 host has no session in Vornhelm."}));
        w.alerts.clear();
        w.answer = {Button::openTabs, {false, true, true}};
        w.show();
        EXPECT_EQ(w.alerts,
                  QStringList({"None of these hosts has a session in Vornhelm yet. Import your inventory in "
                               "File ▸ Import first."}));
        EXPECT_TRUE(w.app.opened.isEmpty());
    }
}

TEST(AnsibleHelpers, CopyInventory)
{
    AnsibleWorld w;
    const Session a = w.add("core sw1", "10.0.0.1");
    Session b = w.add("edge", "");
    AnsibleHelpers::copyInventory({b}, w.services, w.hooks());
    EXPECT_FALSE(w.clipboard) << "the clipboard stays as it was";
    EXPECT_EQ(w.alerts, QStringList({"No sessions with an address in this folder."}));
    AnsibleHelpers::copyInventory({}, w.services, w.hooks());
    EXPECT_FALSE(w.clipboard);
    AnsibleHelpers::copyInventory({a, b}, w.services, w.hooks());
    ASSERT_TRUE(w.clipboard);
    EXPECT_TRUE(w.clipboard->contains("core_sw1 ansible_host=10.0.0.1")) << w.clipboard->toStdString();
}

} // namespace
