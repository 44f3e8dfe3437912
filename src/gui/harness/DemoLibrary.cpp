/*
 * Builds the demo sessions, commands and groups, and writes them as JSON stores into a freshly
 * made data folder, together with the window settings. The list functions only return values;
 * seedScreenshotData does the writing. Its order matters: the old folder goes first, the new one
 * must be made successfully, and only then are settings and stores touched. The application model
 * has to load after this, or it would read what was there before.
 */
#include "gui/harness/DemoLibrary.h"

#include "core/harness/ScreenshotMode.h"
#include "core/model/DataStores.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/SettingKeys.h"
#include "gui/harness/HarnessCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by the web-01 terminal session and the web-01 files session, so that both point at the
// same machine.
const QString webHost = QStringLiteral("web-01.example.net");
const QString databaseHost = QStringLiteral("db-01.example.net");

// Removes whatever is at `path` without following a link: a link or file goes as such, a folder
// with its content (links inside it are removed, not followed).
void removeWithoutFollowing(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    { };
    // Nothing at the path, or nothing that can be examined, leaves nothing to remove; making the
    // folder afterwards decides whether seeding goes on.
    if (::lstat(native.constData(), &st) != 0)
        return;
    // lstat describes a link itself, so a link to a folder is not a directory here and goes to
    // unlink, which removes the link alone. With stat it would count as a folder, and
    // removeRecursively would delete the content of its target.
    if (S_ISDIR(st.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
}

void writeJson(const QString& folder, const QString& name, const QJsonArray& list)
{
    // The result is not passed on, so a store that fails to write does not stop the ones after it.
    writeFileAtomically(QDir(folder).filePath(name), QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

QList<Session> demoSessions(const Defaults& defaults)
{
    struct Row
    {
        const char* name;
        const char* folder;
        ConnProtocol proto;
        QString host;
        int port;
        const char* username;
        const char* theme;
    };
    // The default scenes look up core-sw1, edge-rtr1, web-01 and web-01 files by these exact
    // names. After a rename here alone, openDemoTab finds no session and that tab is left out of
    // the pictures.
    const Row rows[] = {
        {"core-sw1", "Data Center/Core", ConnProtocol::ssh, QStringLiteral("10.10.0.2"), 22, "admin",
         "Traditional"},
        {"core-sw2", "Data Center/Core", ConnProtocol::ssh, QStringLiteral("10.10.0.3"), 22, "admin",
         "Traditional"},
        {"edge-rtr1", "Data Center/Core", ConnProtocol::ssh, QStringLiteral("203.0.113.1"), 22, "admin",
         "Traditional"},
        {"web-01", "Data Center/Servers", ConnProtocol::ssh, webHost, 22, "deploy", "Midnight Blue"},
        {"db-01", "Data Center/Servers", ConnProtocol::ssh, databaseHost, 22, "deploy", "Traditional"},
        {"web-01 files", "Data Center/Servers", ConnProtocol::sftp, webHost, 22, "deploy", "Traditional"},
        {"Core Switch Console", "Field/Console", ConnProtocol::serial, QString(), 0, "admin", "Traditional"},
        {"Branch firewall", "Field/Branches", ConnProtocol::ssh, QStringLiteral("198.51.100.7"), 22, "admin",
         "Traditional"},
        {"Office PC", "Remote Desktop", ConnProtocol::rdp, QStringLiteral("10.20.0.15"), 3389, "jordan.lee",
         "Traditional"},
    };
    QList<Session> sessions;
    for (const Row& row : rows) {
        // Starts from the values the settings give a new session; the fields not assigned below
        // keep them.
        Session session(defaults);
        session.name = QString::fromUtf8(row.name);
        session.folder = QString::fromUtf8(row.folder);
        session.proto = row.proto;
        session.host = row.host;
        session.port = row.port;
        session.username = QString::fromUtf8(row.username);
        session.themeName = QString::fromUtf8(row.theme);
        // These two get every supported algorithm; the other sessions keep the mode they were
        // constructed with.
        if (session.name == u"edge-rtr1" || session.name == u"Branch firewall")
            session.algorithms.mode = AlgorithmMode::allSupported;
        // The serial row has an empty host and port 0, as its connection is described by the
        // device and baud rate instead.
        if (session.proto == ConnProtocol::serial) {
            session.serial.device = QStringLiteral("/dev/ttyUSB0");
            session.serial.baud = 9600;
        }
        sessions << session;
    }
    return sessions;
}

QList<CommandItem> demoCommands()
{
    struct Row
    {
        const char* name;
        const char* group;
        const char* text;
        bool inButtonBar;
    };
    // Groups are paths with a slash between levels. The order of the rows is the order in the
    // store, and the manual-order setting made in seedScreenshotData keeps it. One row has an
    // empty name and is known only by its text.
    const Row rows[] = {
        {"No paging", "Cisco", "terminal length 0", false},
        {"Interfaces brief", "Cisco/Switching", "show ip interface brief", true},
        {"VLAN summary", "Cisco/Switching", "show vlan brief", true},
        {"Trunk ports", "Cisco/Switching", "show interfaces trunk", false},
        {"MAC table", "Cisco/Switching", "show mac address-table", false},
        {"", "Cisco/Switching", "show clock", true},
        {"Spanning tree", "Cisco/Switching", "show spanning-tree summary", false},
        {"Routes", "Cisco/Routing", "show ip route", true},
        {"OSPF neighbors", "Cisco/Routing", "show ip ospf neighbor", false},
        {"BGP summary", "Cisco/Routing", "show ip bgp summary", false},
        // Its own line break as well as the Enter added after it.
        {"Save config", "Cisco", "copy running-config startup-config\n", true},
        {"System info", "Linux", "uname -a && uptime", false},
        {"Disk usage", "Linux", "df -h", false},
        {"Listening ports", "Linux", "ss -tulpn", false},
    };
    QList<CommandItem> commands;
    for (const Row& row : rows) {
        CommandItem command;
        command.name = QString::fromUtf8(row.name);
        command.group = QString::fromUtf8(row.group);
        command.text = QString::fromUtf8(row.text);
        command.appendEnter = true;
        command.lineDelayMs = 0;
        command.charDelayMs = 0;
        command.useSteps = false;
        command.inButtonBar = row.inButtonBar;
        commands << command;
    }
    return commands;
}

QStringList demoCommandGroups()
{
    // Cisco has no entry of its own, though two commands sit directly in it; it appears here only
    // as the parent part of two paths.
    return {QStringLiteral("Cisco/Switching"), QStringLiteral("Cisco/Routing"), QStringLiteral("Linux")};
}

// Deletes everything in the data folder before writing, so it must never be given a folder whose
// content matters. When the new folder cannot be made it returns before any setting is changed.
bool seedScreenshotData(Defaults& defaults, const QString& dataFolder)
{
    removeWithoutFollowing(dataFolder);
    if (const auto made = Folders::ownPrivateFolder(dataFolder); !made) {
        shotLog(QStringLiteral("demo data not seeded: ") + made.error());
        return false;
    }

    // The monitoring window starts from its built-in configuration.
    defaults.remove(settingKeys::monitorConfig.name);
    // The stores are new on every start: the model adds its demo commands and bar again, and keeps
    // the stored order of sessions and commands, so every start shows the same library.
    defaults.remove(settingKeys::demoSetSeeded.name);
    defaults.set(settingKeys::sessionsManualOrder.name, true);
    defaults.set(settingKeys::commandsManualOrder.name, true);

    QJsonArray sessions;
    // Built after the removals above and from the same settings object, which supplies each
    // session's starting values.
    for (const Session& session : demoSessions(defaults))
        sessions.append(session.toJson());
    writeJson(dataFolder, DataStores::sessionsFile, sessions);
    QJsonArray commands;
    for (const CommandItem& command : demoCommands())
        commands.append(command.toJson());
    writeJson(dataFolder, DataStores::commandsFile, commands);
    // An empty list: the session folders in the pictures come from the folder path inside each
    // session.
    writeJson(dataFolder, DataStores::sessionFoldersFile, QJsonArray());
    writeJson(dataFolder, DataStores::commandGroupsFile, QJsonArray::fromStringList(demoCommandGroups()));

    // The default scenes take their first three pictures before they change the look, so those
    // show the dark look and the left-hand session panel chosen here.
    defaults.set(settingKeys::appearance.name, QStringLiteral("dark"));
    defaults.set(settingKeys::panelLayout.name, QStringLiteral("combinedLeft"));
    defaults.set(settingKeys::panelSideTab.name, QStringLiteral("sessions"));
    defaults.set(settingKeys::commandPanelMode.name, QStringLiteral("docked"));
    defaults.set(settingKeys::composeMode.name, QStringLiteral("collapsible"));
    // One path per line, with a parent listed as well as its children. Linux is not in the list.
    defaults.set(settingKeys::expandedCommandGroups.name,
                 QStringLiteral("Cisco\nCisco/Switching\nCisco/Routing"));
    // The same form for sessions; Field/Branches and Remote Desktop are not in the list.
    defaults.set(settingKeys::expandedSessionFolders.name,
                 QStringLiteral("Data Center\nData Center/Core\nData Center/Servers\nField\nField/Console"));
    defaults.set(settingKeys::themeNamesMigrated1.name, true);
    defaults.set(settingKeys::migratedFromPelzix.name, true);
    defaults.set(settingKeys::composeHeight.name, 210.0);
    defaults.set(settingKeys::transferQueueHeight.name, 150.0);
    defaults.set(settingKeys::composeDraft.name, QStringLiteral(""));
    return true;
}

void seedScreenshotData()
{
    // The two arguments select the overload above. Its result is dropped, so the start goes on
    // even when seeding failed.
    seedScreenshotData(Defaults::shared(), screenshotDataFolder());
}
