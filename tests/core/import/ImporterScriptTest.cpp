#include "CompiledImporter.h"
#include "QtPrinters.h"

#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"
#include "core/session/SSHArguments.h"
#include "core/session/SSHConfigImport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(VORNHELM_SOURCE_DIR "/tests/core/import/fixtures/") + name;
}

QStringList skippedNames(const ImportResult& result)
{
    QStringList names;
    for (const auto& s : result.skipped)
        names << s.name;
    return names;
}

// What a program prints; fails the test when it does not run.
QByteArray output(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

} // namespace

TEST(ImporterScriptTest, CSVRowsBecomeSessions)
{
    CompiledImporter w;
    const ImportResult t = w.readFiles({fixture(QStringLiteral("template.csv"))});
    EXPECT_EQ(t.source, QStringLiteral("CSV"));
    ASSERT_EQ(t.sessions.size(), 3);
    EXPECT_EQ(t.sessions[0].name, QStringLiteral("core-sw1"));
    EXPECT_EQ(t.sessions[0].folder, QStringLiteral("Datacenter/Core"));
    EXPECT_EQ(t.sessions[0].host, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(t.sessions[0].username, QStringLiteral("admin"));
    EXPECT_EQ(t.sessions[0].notes, QStringLiteral("Core switch"));
    EXPECT_EQ(t.sessions[2].proto, ConnProtocol::telnet);
    EXPECT_EQ(t.sessions[2].port, 23);
    EXPECT_EQ(t.sessions[2].folder, QStringLiteral("Lab"));

    // Quoting, a byte-order mark, headers in any case and aliases, default ports.
    const QString quoted
        = QStringLiteral("\uFEFFName,Hostname,User,Group,Type,Port,Description\r\n"
                         "\"core, sw1\",10.0.0.1,admin,\"Site \"\"A\"\"\",SSH2,,\"two\r\nlines\"\r\n"
                         "gopher-box,10.0.0.2,,Lab,gopher,70,\r\n"
                         "r2,10.0.0.3,,Lab,telnet,abc,\r\n"
                         ",,,,,,\r\n");
    const ImportResult q = w.parse({{QStringLiteral("devices.csv"), quoted}});
    ASSERT_EQ(q.sessions.size(), 2);
    EXPECT_EQ(q.sessions[0].name, QStringLiteral("core, sw1"));
    EXPECT_EQ(q.sessions[0].folder, QStringLiteral("Site \"A\""));
    EXPECT_EQ(q.sessions[0].notes, QStringLiteral("two\r\nlines"));
    EXPECT_EQ(q.sessions[0].proto, ConnProtocol::ssh);
    EXPECT_EQ(q.sessions[0].port, 22);
    EXPECT_EQ(q.sessions[1].port, 23);
    ASSERT_EQ(q.skipped.size(), 1);
    EXPECT_EQ(q.skipped[0].name, QStringLiteral("gopher-box"));
    EXPECT_EQ(q.skipped[0].reason, QStringLiteral("Not a protocol Vornhelm knows."));
}

TEST(ImporterScriptTest, SecretsAmongTheFilesAppearNowhere)
{
    CompiledImporter w;
    const QString key
        = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n"
                         "-----END OPENSSH PRIVATE KEY-----\n");
    const QString csv = QStringLiteral("name,host,password\nr1,10.0.0.1,Sup3rS3cret!\nr2,10.0.0.2,\n");
    const QList<std::pair<QString, QString>> files {{QStringLiteral(".ssh/id_ed25519"), key},
                                                    {QStringLiteral("devices.csv"), csv}};
    const ImportResult result = w.parse(files);
    EXPECT_EQ(result.sessions.size(), 2);
    EXPECT_EQ(result.needPassword, 1);
    EXPECT_EQ(result.source, QStringLiteral("CSV"));
    EXPECT_EQ(skippedNames(result), QStringList {QStringLiteral(".ssh/id_ed25519")});
    EXPECT_EQ(result.skipped[0].reason, QStringLiteral("Not a format Vornhelm reads."));
    const QString answer = w.answerText(files);
    EXPECT_FALSE(answer.contains(QStringLiteral("Sup3rS3cret")));
    EXPECT_FALSE(answer.contains(QStringLiteral("b3BlbnNzaC1rZXkt")));
    EXPECT_FALSE(answer.contains(QStringLiteral("PRIVATE KEY")));
}

TEST(ImporterScriptTest, ABackupReadsBackWhatWasSaved)
{
    CompiledImporter w;
    Session ssh(w.defaults);
    ssh.name = QStringLiteral("core-sw1");
    ssh.folder = QStringLiteral("Datacenter/Core");
    ssh.host = QStringLiteral("10.0.0.1");
    ssh.port = 2222;
    ssh.username = QStringLiteral("admin");
    ssh.jumpHost = QStringLiteral("bastion");
    ssh.notes = QStringLiteral("Rack 4\nunit 12");
    ssh.keepAliveSeconds = 45;
    ssh.savePassword = true;
    Session serial(w.defaults);
    serial.name = QStringLiteral("console");
    serial.proto = ConnProtocol::serial;
    serial.serial.device = QStringLiteral("/dev/ttyUSB0");
    serial.serial.baud = 115200;
    const QJsonObject backup {
        {QStringLiteral("app"), QStringLiteral("Vornhelm for Linux 1.0")},
        {QStringLiteral("sessions"), QJsonArray {ssh.toJson(), serial.toJson()}},
        {QStringLiteral("commands"),
         QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("Version")},
                                  {QStringLiteral("group"), QStringLiteral("Cisco/Show")},
                                  {QStringLiteral("text"), QStringLiteral("show version")},
                                  {QStringLiteral("appendEnter"), false}}}},
        {QStringLiteral("bars"),
         QJsonArray {
             QJsonObject {{QStringLiteral("name"), QStringLiteral("Core")},
                          {QStringLiteral("visible"), true},
                          {QStringLiteral("buttons"),
                           QJsonArray {QJsonObject {{QStringLiteral("label"), QStringLiteral("ver")},
                                                    {QStringLiteral("text"), QStringLiteral("show version")},
                                                    {QStringLiteral("appendEnter"), true}}}}}}},
        {QStringLiteral("cheatSheets"),
         QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("OSPF")},
                                  {QStringLiteral("text"), QStringLiteral("show ip ospf")}}}},
    };
    const QString text = w.call(QStringLiteral("backupJSON"),
                                QString::fromUtf8(QJsonDocument(backup).toJson(QJsonDocument::Compact)));
    const ImportResult result = w.parse({{QStringLiteral("Vornhelm backup 2026-03-04.vornhelm"), text}});
    EXPECT_EQ(result.source, QStringLiteral("Vornhelm backup"));
    ASSERT_EQ(result.sessions.size(), 2);
    for (const Session* original : {&ssh, &serial}) {
        const Session* read = named(result, original->name);
        ASSERT_NE(read, nullptr);
        Session expected = *original;
        expected.id = read->id;
        expected.savePassword = false;
        EXPECT_EQ(*read, expected) << original->name.toStdString();
    }
    EXPECT_EQ(result.needPassword, 1);
    ASSERT_EQ(result.commands.size(), 1);
    EXPECT_EQ(result.commands[0].group, QStringLiteral("Cisco/Show"));
    EXPECT_EQ(result.commands[0].text, QStringLiteral("show version"));
    EXPECT_FALSE(result.commands[0].appendEnter);
    ASSERT_EQ(result.bars.size(), 1);
    ASSERT_EQ(result.bars[0].buttons.size(), 1);
    EXPECT_EQ(result.bars[0].buttons[0].label, QStringLiteral("ver"));
    EXPECT_EQ(result.cheatSheets,
              (QList<ImportResult::CheatSheet> {{QStringLiteral("OSPF"), QStringLiteral("show ip ospf")}}));

    // A newer format is read as far as it goes, with a note.
    QJsonObject newer = QJsonDocument::fromJson(text.toUtf8()).object();
    newer[QStringLiteral("version")] = 7;
    const ImportResult later
        = w.parse({{QStringLiteral("new.vornhelm"), QString::fromUtf8(QJsonDocument(newer).toJson())}});
    EXPECT_EQ(later.sessions.size(), 2);
    ASSERT_EQ(later.notes.size(), 1);
    EXPECT_TRUE(later.notes[0].startsWith(QStringLiteral("new.vornhelm ")));
}

TEST(ImporterScriptTest, SSHConfigAgreesWithSSHAndTheMenuReader)
{
    CompiledImporter w;
    const QString path = fixture(QStringLiteral("ssh_config"));
    const ImportResult result = w.readFiles({path});
    EXPECT_EQ(result.source, QStringLiteral("SSH config"));
    const QStringList concrete {"core-sw1", "core", "edge-fw1", "bastion", "inner", "legacy", "r1.lab"};
    QStringList names;
    for (const Session& s : result.sessions)
        names << s.name;
    EXPECT_EQ(names, concrete);

    const QString localUser
        = QString::fromUtf8(output(QStringLiteral("id"), {QStringLiteral("-un")})).trimmed();
    const QList<Session> menu = sshConfigSessions(path, Session());
    for (const QString& name : concrete) {
        const Session* s = named(result, name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->folder, sshConfigImportFolder());
        QHash<QString, QString> g;
        for (const QByteArray& line : output(QStringLiteral("ssh"), {"-G", "-F", path, name}).split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                g.insert(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)));
        }
        EXPECT_EQ(s->host, g.value(QStringLiteral("hostname"))) << name.toStdString();
        EXPECT_EQ(s->username.isEmpty() ? localUser : s->username, g.value(QStringLiteral("user")))
            << name.toStdString();
        EXPECT_EQ(QString::number(s->port), g.value(QStringLiteral("port"))) << name.toStdString();
        const auto oracle
            = std::find_if(menu.begin(), menu.end(), [&](const Session& m) { return m.name == name; });
        ASSERT_NE(oracle, menu.end()) << name.toStdString();
        EXPECT_EQ(s->host, oracle->host);
        EXPECT_EQ(s->username, oracle->username);
        EXPECT_EQ(s->port, oracle->port);
        EXPECT_EQ(s->jumpHost, oracle->jumpHost);
    }
    EXPECT_EQ(named(result, QStringLiteral("inner"))->jumpHost, QStringLiteral("bastion"));
    EXPECT_EQ(localCommandOptions(named(result, QStringLiteral("legacy"))->extraOptions),
              QStringList {QStringLiteral("ProxyCommand")});
    EXPECT_TRUE(named(result, QStringLiteral("core"))->extraOptions.isEmpty());
    EXPECT_EQ(skippedNames(result),
              (QStringList {"Host *", "Host *.lab", "Host !skip.lab", "Match (ssh_config)"}));
    EXPECT_EQ(result.skipped[0].reason, QStringLiteral("A pattern, not one host."));
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_TRUE(result.notes[0].startsWith(QStringLiteral("ssh_config includes other files")));
}

namespace {

// What ansible-inventory makes of an inventory: each host's connection values, and each group's
// hosts (directly or through its children).
struct Inventory
{
    QMap<QString, QJsonObject> hostVars;
    QMap<QString, QSet<QString>> groupHosts;
};

Inventory ansibleInventory(const QString& path)
{
    const QJsonObject list
        = QJsonDocument::fromJson(output(QStringLiteral("ansible-inventory"),
                                         {QStringLiteral("-i"), path, QStringLiteral("--list")}))
              .object();
    Inventory inventory;
    const QJsonObject vars
        = list.value(QStringLiteral("_meta")).toObject().value(QStringLiteral("hostvars")).toObject();
    std::function<QSet<QString>(const QString&)> hosts = [&](const QString& group) {
        QSet<QString> found;
        const QJsonObject g = list.value(group).toObject();
        for (const QJsonValue& h : g.value(QStringLiteral("hosts")).toArray())
            found.insert(h.toString());
        for (const QJsonValue& c : g.value(QStringLiteral("children")).toArray())
            found.unite(hosts(c.toString()));
        return found;
    };
    for (const QString& group : list.keys())
        if (group != QStringLiteral("_meta") && group != QStringLiteral("all"))
            inventory.groupHosts.insert(group, hosts(group));
    for (const QString& host : hosts(QStringLiteral("all")))
        inventory.hostVars.insert(host, vars.value(host).toObject());
    return inventory;
}

// The sessions agree with the inventory: one per host, with its address, port, user and protocol,
// each in a folder whose every group holds it.
void expectSameAsAnsible(const ImportResult& result, const Inventory& inventory)
{
    QStringList names;
    for (const Session& s : result.sessions)
        names << s.name;
    names.sort();
    EXPECT_EQ(names, QStringList(inventory.hostVars.keys()));
    for (const Session& s : result.sessions) {
        const QJsonObject vars = inventory.hostVars.value(s.name);
        const bool telnet
            = vars.value(QStringLiteral("ansible_connection")).toString() == QStringLiteral("telnet");
        EXPECT_EQ(s.proto, telnet ? ConnProtocol::telnet : ConnProtocol::ssh) << s.name.toStdString();
        EXPECT_EQ(s.host, vars.value(QStringLiteral("ansible_host")).toString(s.name))
            << s.name.toStdString();
        EXPECT_EQ(s.port, vars.value(QStringLiteral("ansible_port")).toInt(telnet ? 23 : 22))
            << s.name.toStdString();
        EXPECT_EQ(s.username, vars.value(QStringLiteral("ansible_user")).toString()) << s.name.toStdString();
        for (const QString& group : s.folder.split(u'/'))
            EXPECT_TRUE(inventory.groupHosts.value(group).contains(s.name))
                << s.name.toStdString() << " in " << group.toStdString();
    }
}

} // namespace

TEST(ImporterScriptTest, AnsibleInventoriesAgreeWithAnsible)
{
    CompiledImporter w;
    for (const QString& name : {QStringLiteral("hosts.ini"), QStringLiteral("inventory.yml")}) {
        SCOPED_TRACE(name.toStdString());
        const ImportResult result = w.readFiles({fixture(name)});
        EXPECT_EQ(result.source, QStringLiteral("Ansible inventory"));
        expectSameAsAnsible(result, ansibleInventory(fixture(name)));
    }
    const ImportResult ini = w.readFiles({fixture(QStringLiteral("hosts.ini"))});
    EXPECT_EQ(named(ini, QStringLiteral("web02.lab"))->folder, QStringLiteral("prod/web"));
    EXPECT_EQ(named(ini, QStringLiteral("db-b.lab"))->folder, QStringLiteral("prod/db"));
    const ImportResult yml = w.readFiles({fixture(QStringLiteral("inventory.yml"))});
    EXPECT_EQ(named(yml, QStringLiteral("db1"))->folder, QStringLiteral("dc/db"));

    // What inventoryJSON writes reads back in ansible the same: hosts, addresses, groups.
    QJsonArray sessions;
    for (const Session& s : ini.sessions)
        sessions.append(s.toJson());
    Session noAddress(w.defaults);
    noAddress.name = QStringLiteral("console");
    noAddress.proto = ConnProtocol::serial;
    sessions.append(noAddress.toJson());
    const QString text = w.call(QStringLiteral("inventoryJSON"),
                                QString::fromUtf8(QJsonDocument(sessions).toJson(QJsonDocument::Compact)));
    const QString written = w.dir.filePath(QStringLiteral("written.ini"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    const Inventory back = ansibleInventory(written);
    EXPECT_EQ(back.hostVars.size(), ini.sessions.size());
    for (const Session& s : ini.sessions) {
        const QJsonObject vars = back.hostVars.value(s.name);
        EXPECT_EQ(vars.value(QStringLiteral("ansible_host")).toString(s.name), s.host)
            << s.name.toStdString();
        EXPECT_EQ(vars.value(QStringLiteral("ansible_port")).toInt(22), s.port) << s.name.toStdString();
        const QString group = QString(s.folder).replace(u'/', u'_');
        EXPECT_TRUE(back.groupHosts.value(group).contains(s.name)) << group.toStdString();
    }
    const ImportResult reread = w.readFiles({written});
    EXPECT_EQ(reread.sessions.size(), ini.sessions.size());
    EXPECT_EQ(w.call(QStringLiteral("inventoryJSON"), QStringLiteral("[]")), QString());
}

TEST(ImporterScriptTest, RecapRowsComeFromTheLastRecap)
{
    CompiledImporter w;
    const QString text = QStringLiteral(
        "PLAY RECAP *********\nold1 : ok=1 changed=0 unreachable=0 failed=3 skipped=0\n\n"
        "TASK [ping] ****\nok: [r1]\n\n"
        "PLAY RECAP *********************************************************************\n"
        "\x1b[0;33mr1\x1b[0m                         : \x1b[0;32mok=3   \x1b[0m changed=1    "
        "\x1b[1;31munreachable=1\x1b[0m failed=1    skipped=0    rescued=0    ignored=0\n"
        "r2.lab                     : ok=4    changed=0    unreachable=0    failed=0    skipped=1\n\n"
        "user@host:~$ ");
    EXPECT_EQ(QJsonDocument::fromJson(w.call(QStringLiteral("recapJSON"), text).toUtf8()).array(),
              (QJsonArray {QJsonObject {{"host", "r1"}, {"failed", 1}, {"unreachable", 1}},
                           QJsonObject {{"host", "r2.lab"}, {"failed", 0}, {"unreachable", 0}}}));
    EXPECT_EQ(w.call(QStringLiteral("recapJSON"), QStringLiteral("no recap here\n")), QStringLiteral("[]"));
}

TEST(ImporterScriptTest, SourceNamesOneFormatOnly)
{
    CompiledImporter w;
    const QString csv = QString::fromUtf8(readAll(fixture(QStringLiteral("template.csv"))));
    EXPECT_EQ(w.parse({{QStringLiteral("a.csv"), csv}, {QStringLiteral("b.csv"), csv}}).source,
              QStringLiteral("CSV"));
    const ImportResult mixed
        = w.readFiles({fixture(QStringLiteral("template.csv")), fixture(QStringLiteral("hosts.ini"))});
    EXPECT_EQ(mixed.source, QString());
    EXPECT_EQ(mixed.sessions.size(), 3 + 10);
    EXPECT_EQ(w.parse({{QStringLiteral("notes.txt"), QStringLiteral("just words")}}).skipped.size(), 1);
}
