/*
 * Runs the importer over fixture files of several terminal programs and compares the sessions it
 * finds. Most checks go through readFiles, whose ImportResult is flattened by line and lines into
 * readable strings, so a whole file is compared in one step. Details that those strings leave out,
 * such as jump hosts, key files and serial settings, are looked up by session name. The password
 * test uses answerText instead, to search the importer's raw answer for saved secrets.
 */
#include "CompiledImporter.h"
#include "QtPrinters.h"

#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"
#include "core/session/SSHArguments.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// VORNHELM_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
// Fixtures are thus found whatever the working directory.
QString fixture(const QString& name)
{
    return QStringLiteral(VORNHELM_SOURCE_DIR "/tests/core/import/fixtures/terminals/") + name;
}

// One found session as a line: name, protocol, host (or serial line and speed), port, user, folder.
QString line(const Session& s)
{
    // A serial session has no host, so its device and speed stand in, as in COM3@9600. For a web
    // session value(0) gives the first address, or an empty string when there is none.
    const QString where = s.proto == ConnProtocol::serial
        ? s.serial.device + u'@' + QString::number(s.serial.baud)
        : s.proto == ConnProtocol::web ? s.webAddresses.value(0)
                                       : s.host;
    return QStringLiteral("%1 | %2 %3 %4 %5 | %6")
        .arg(s.name, toText(s.proto), where)
        .arg(s.port)
        .arg(s.username, s.folder);
}

// Skipped entries follow all sessions, wherever they stood in the file, so expected lists must end
// with them. Order within each group is compared too.
QStringList lines(const ImportResult& r)
{
    QStringList out;
    for (const Session& s : r.sessions)
        out << line(s);
    for (const auto& s : r.skipped)
        out << QStringLiteral("skipped %1 — %2").arg(s.name, s.reason);
    return out;
}

} // namespace

TEST(TerminalImportTest, EachProgramsFilesGiveTheirSessions)
{
    struct Case
    {
        const char* chosen;
        const char* source;
        int needPassword;
        QStringList expected;
    };
    // The chosen path may be a folder: SecureCRT/Config is one, and its sessions take their
    // folders from the directories below Sessions. needPassword is compared exactly.
    const QList<Case> cases {
        {"putty-sessions.reg",
         "PuTTY",
         0,
         {"core sw1 | ssh 192.0.2.11 2222 netops | PuTTY", "old router | telnet 192.0.2.12 23 admin | PuTTY",
          "console com3 | serial COM3@9600 0  | PuTTY", "behind proxy | ssh 198.51.100.20 22  | PuTTY",
          "via jump | ssh 198.51.100.21 22  | PuTTY",
          "skipped Café (lab) — Not a protocol Vornhelm knows (rlogin)."}},
        {".putty",
         "PuTTY",
         0,
         {"edge fw1 | ssh 203.0.113.5 22 secops | PuTTY", "lab/box | raw lab.example.net 2323  | PuTTY"}},
        {"MobaXterm.ini",
         "MobaXterm",
         1,
         {"core-sw1 | ssh 192.0.2.21 22 netops | MobaXterm",
          "spine1 | ssh 192.0.2.22 2222  | Datacenter/Core",
          "old-sw | telnet 192.0.2.23 23  | Datacenter/Core",
          "jump-host | rdp 192.0.2.24 3389 winops | Datacenter/Windows",
          "kvm | vnc 192.0.2.25 5901  | Datacenter/Windows",
          "files | sftp 192.0.2.26 22 backup | Datacenter/Windows",
          "console | serial COM4@115200 0  | Datacenter/Windows",
          "skipped wsl-ubuntu — Not a protocol Vornhelm knows (WSL)."}},
        {"lab.mxtsessions",
         "MobaXterm",
         0,
         {"r1 | ssh 198.51.100.31 22 lab | Lab/Routers",
          "ftp-store | ftp 198.51.100.32 21 anon | Lab/Routers"}},
        {"confCons.xml",
         "mRemoteNG",
         1,
         {"access-sw2 | ssh 192.0.2.41 22 netops | Branch & Office/Floor 2",
          "printer | web https://192.0.2.42:8443/ 8443  | Branch & Office/Floor 2",
          "terminal-server | rdp 192.0.2.43 3389 admin | Branch & Office",
          "legacy-ups | telnet 192.0.2.44 23  | mRemoteNG", "vnc-lab | vnc 192.0.2.46 5900  | mRemoteNG",
          "skipped citrix-farm — Not a protocol Vornhelm knows (ICA)."}},
        {"mremoteng-export.csv",
         "mRemoteNG",
         1,
         {"dist-rtr1 | ssh 198.51.100.51 22 netops | Sites/North",
          "raw-console | raw 198.51.100.52 2001  | Sites"}},
        {"SecureCRT/Config",
         "SecureCRT",
         1,
         {"core-rtr1 | ssh 192.0.2.61 22 netops | Datacenter/Core",
          "old-switch | telnet 192.0.2.62 23  | Datacenter",
          "bench-console | serial /dev/ttyUSB0@115200 0  | Lab",
          "skipped modem — Not a protocol Vornhelm knows (TAPI)."}},
        {"securecrt-export.xml",
         "SecureCRT",
         1,
         {"west-fw | ssh 203.0.113.71 2222 secops | Branches/West",
          "east-sw | telnet 203.0.113.72 23  | Branches"}},
        {"termius.csv",
         "Termius",
         1,
         {"web-1 | ssh 203.0.113.81 22 deploy | Production/Web", "bastion | ssh 203.0.113.82 2200  | Termius",
          "skipped mosh-box — Not a protocol Vornhelm knows (mosh)."}},
        {"termius_ssh_config",
         "SSH config",
         0,
         {"web-1 | ssh 203.0.113.81 22 deploy | Imported from ssh config",
          "bastion | ssh 203.0.113.82 2200  | Imported from ssh config"}},
    };
    // One importer reads every case in turn, so anything carried over from an earlier file would
    // show up as a difference in a later one.
    CompiledImporter w;
    for (const Case& c : cases) {
        // Adds the file's name to each failure message, as the checks below are the same for every
        // case.
        SCOPED_TRACE(c.chosen);
        const ImportResult r = w.readFiles({fixture(QString::fromUtf8(c.chosen))});
        EXPECT_EQ(r.source, QString::fromUtf8(c.source));
        EXPECT_EQ(lines(r), c.expected);
        EXPECT_EQ(r.needPassword, c.needPassword);
        EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join(u'\n').toStdString();
    }
}

TEST(TerminalImportTest, DetailsTheSessionsKeep)
{
    CompiledImporter w;
    const ImportResult putty = w.readFiles({fixture(QStringLiteral("putty-sessions.reg"))});
    // A local proxy command is kept as written, where the preview flags it.
    const Session* proxied = named(putty, QStringLiteral("behind proxy"));
    // Stops the test here if the session is missing, before the pointer is used.
    ASSERT_NE(proxied, nullptr);
    EXPECT_EQ(proxied->extraOptions,
              QStringLiteral("ProxyCommand plink.exe -nc %host:%port jump.example.net"));
    // Only the option's name is reported, without the command that follows it.
    EXPECT_EQ(localCommandOptions(proxied->extraOptions), QStringList {QStringLiteral("ProxyCommand")});
    EXPECT_EQ(named(putty, QStringLiteral("via jump"))->jumpHost,
              QStringLiteral("hop@jump.example.net:3000"));
    // The proxy became jumpHost, written user@host:port, so it must not also remain as an extra
    // option.
    EXPECT_TRUE(named(putty, QStringLiteral("via jump"))->extraOptions.isEmpty());
    EXPECT_EQ(named(putty, QStringLiteral("core sw1"))->identityFile,
              QStringLiteral("C:\\Users\\netops\\keys\\core.ppk"));
    const SerialSettings serial = named(putty, QStringLiteral("console com3"))->serial;
    EXPECT_EQ(serial.flow, FlowControl::xonXoff);
    EXPECT_EQ(serial.dataBits, 8);
    EXPECT_EQ(serial.stopBits, 1);

    const ImportResult mremote = w.readFiles({fixture(QStringLiteral("confCons.xml"))});
    EXPECT_EQ(named(mremote, QStringLiteral("terminal-server"))->rdp.domain, QStringLiteral("CORP"));
    EXPECT_EQ(named(mremote, QStringLiteral("access-sw2"))->notes, QStringLiteral("Closet B"));

    // A file with full-file encryption gives only the note.
    const ImportResult encrypted = w.readFiles({fixture(QStringLiteral("confCons-encrypted.xml"))});
    // Both halves matter: no sessions may come out, and the user must be told why.
    EXPECT_TRUE(encrypted.sessions.isEmpty());
    EXPECT_EQ(encrypted.notes,
              QStringList {QStringLiteral(
                  "This mRemoteNG file is encrypted: export it without full-file encryption.")});

    // SecureCRT's ports are hex: "00000016" is 22.
    const ImportResult secureCRT
        = w.readFiles({fixture(QStringLiteral("SecureCRT/Config/Sessions/Datacenter/Core/core-rtr1.ini"))});
    // Guards the indexing below, which needs one session to be there.
    ASSERT_EQ(secureCRT.sessions.size(), 1);
    // Read as decimal, the port would come out as 16.
    EXPECT_EQ(secureCRT.sessions[0].port, 22);
    // Chosen as a single file, the session gets the program's name as its folder. The same file
    // reached through SecureCRT/Config gives Datacenter/Core.
    EXPECT_EQ(secureCRT.sessions[0].folder, QStringLiteral("SecureCRT"));
    // Chosen below its Sessions folder, the folders are the chosen folder's.
    const ImportResult datacenter
        = w.readFiles({fixture(QStringLiteral("SecureCRT/Config/Sessions/Datacenter"))});
    // The chosen folder's own name stays at the front of the path, so these two lines equal the
    // ones from the whole Config folder. The session in Lab and the skipped modem lie outside it.
    EXPECT_EQ(lines(datacenter),
              (QStringList {"core-rtr1 | ssh 192.0.2.61 22 netops | Datacenter/Core",
                            "old-switch | telnet 192.0.2.62 23  | Datacenter"}));
}

TEST(TerminalImportTest, SavedPasswordsAreCountedAndNeverCarried)
{
    CompiledImporter w;
    // Each secret is the text as it stands in the fixture. If a fixture changes, its entry here
    // must change too, or the search below would pass without testing anything.
    const struct
    {
        const char* file;
        const char* secret;
    } files[] = {
        {"MobaXterm.ini", "ENCRYPTED-made-up"},
        {"confCons.xml", "bWFkZS11cC1lbmNyeXB0ZWQtc2VjcmV0"},
        {"mremoteng-export.csv", "bWFkZS11cC1jc3Y="},
        {"SecureCRT/Config/Sessions/Datacenter/Core/core-rtr1.ini", "7b3f8c0a-made-up"},
        {"securecrt-export.xml", "made-up-encrypted-password-text"},
        {"termius.csv", "made-up-termius-pass"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QString path = fixture(QString::fromUtf8(f.file));
        // The raw answer is searched rather than an ImportResult, so a secret in any field would
        // be found, even one that the result type has no place for.
        const QString answer = w.answerText({{QFileInfo(path).fileName(), QString::fromUtf8(readAll(path))}});
        // An empty answer would pass the search for the secret, so it is ruled out first.
        EXPECT_FALSE(answer.isEmpty());
        EXPECT_FALSE(answer.contains(QString::fromUtf8(f.secret)));
        // A missing or non-numeric count reads as 0 and fails, as does an answer that is not a
        // JSON object. One is enough here, since exact counts are compared in the first test.
        EXPECT_GE(
            QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("needPassword")).toInt(),
            1);
    }
}

TEST(TerminalImportTest, FilesOfSeveralKindsTogether)
{
    CompiledImporter w;
    QTemporaryDir folder;
    QFile csv(folder.filePath(QStringLiteral("devices.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("name,host\nr9,192.0.2.99\n");
    // Flushes the rows to disk before the importer opens the file by name.
    csv.close();
    const ImportResult r = w.readFiles({fixture(QStringLiteral("putty-sessions.reg")), csv.fileName()});
    // With files of different kinds no single program can be named, so the source stays empty.
    EXPECT_EQ(r.source, QString());
    // Five sessions from the PuTTY file, whose skipped rlogin entry does not count, and one from
    // the CSV.
    EXPECT_EQ(r.sessions.size(), 5 + 1);
    EXPECT_NE(named(r, QStringLiteral("core sw1")), nullptr);
    // Finding a name from each file shows that the results were merged and neither file replaced
    // the other.
    EXPECT_NE(named(r, QStringLiteral("r9")), nullptr);
}
