#include "core/harness/DemoTranscripts.h"

#include <QList>

#include <algorithm>
#include <initializer_list>

namespace {

const QString crlf = QStringLiteral("\r\n");

QString coloured(const char* sgr, const QString& text)
{
    return QStringLiteral("\x1b[") + QLatin1String(sgr) + u'm' + text + QStringLiteral("\x1b[0m");
}
QString dim(const QString& text)
{
    return coloured("2", text);
}
QString green(const QString& text)
{
    return coloured("1;32", text);
}
QString red(const QString& text)
{
    return coloured("1;31", text);
}
QString blue(const QString& text)
{
    return coloured("1;34", text);
}
QString cyan(const QString& text)
{
    return coloured("36", text);
}
QString yellow(const QString& text)
{
    return coloured("33", text);
}

// A field of a table and the width it takes on screen (its colour sequences take none).
struct Cell
{
    QString text;
    qsizetype width;
};
Cell plain(const QString& text)
{
    return {text, text.size()};
}
Cell paint(QString (*colour)(const QString&), const QString& text)
{
    return {colour(text), text.size()};
}

// Each field starts at its column, or one blank after the field before when that one is too long.
QString row(std::initializer_list<qsizetype> columns, std::initializer_list<Cell> cells)
{
    QString line;
    qsizetype at = 0;
    auto column = columns.begin();
    for (const Cell& cell : cells) {
        if (at > 0) {
            const qsizetype blanks = std::max<qsizetype>(1, *column - at);
            line += QString(blanks, u' ');
            at += blanks;
        }
        line += cell.text;
        at += cell.width;
        ++column;
    }
    return line + crlf;
}

Cell linkState(const QString& state)
{
    return state == u"up" ? paint(&green, state) : paint(&red, state);
}

} // namespace

const QString& coreSwitchTranscript()
{
    static const QString text = [] {
        const QString prompt = green(QStringLiteral("core-sw1#"));
        QString t = dim(QStringLiteral("Connecting: ssh -l admin 10.10.0.2")) + crlf + crlf;
        t += QStringLiteral("core-sw1 \u2014 Data Center core switch. Authorized access only.") + crlf + crlf;

        t += prompt + QStringLiteral(" show ip interface brief") + crlf;
        const auto interfaceColumns
            = {qsizetype(0), qsizetype(23), qsizetype(39), qsizetype(43), qsizetype(50), qsizetype(72)};
        t += row(interfaceColumns,
                 {plain(QStringLiteral("Interface")), plain(QStringLiteral("IP-Address")),
                  plain(QStringLiteral("OK?")), plain(QStringLiteral("Method")),
                  plain(QStringLiteral("Status")), plain(QStringLiteral("Protocol"))});
        struct Interface
        {
            const char* name;
            const char* address;
            const char* method;
            const char* status;
            const char* protocol;
        };
        const Interface interfaces[] = {
            {"Vlan1", "unassigned", "unset", "administratively down", "down"},
            {"Vlan10", "10.10.10.1", "NVRAM", "up", "up"},
            {"Vlan20", "10.10.20.1", "NVRAM", "up", "up"},
            {"Vlan30", "10.10.30.1", "NVRAM", "up", "up"},
            {"GigabitEthernet1/0/1", "unassigned", "unset", "up", "up"},
            {"GigabitEthernet1/0/2", "unassigned", "unset", "up", "up"},
            {"GigabitEthernet1/0/3", "unassigned", "unset", "down", "down"},
            {"GigabitEthernet1/0/24", "10.10.0.2", "NVRAM", "up", "up"},
            {"TenGigabitEthernet1/1/1", "unassigned", "unset", "up", "up"},
        };
        for (const Interface& i : interfaces)
            t += row(interfaceColumns,
                     {plain(QString::fromLatin1(i.name)), plain(QString::fromLatin1(i.address)),
                      plain(QStringLiteral("YES")), plain(QString::fromLatin1(i.method)),
                      linkState(QString::fromLatin1(i.status)), linkState(QString::fromLatin1(i.protocol))});

        t += prompt + QStringLiteral(" show vlan brief") + crlf + crlf;
        const auto vlanColumns = {qsizetype(0), qsizetype(5), qsizetype(38), qsizetype(48)};
        t += row(vlanColumns,
                 {plain(QStringLiteral("VLAN")), plain(QStringLiteral("Name")),
                  plain(QStringLiteral("Status")), plain(QStringLiteral("Ports"))});
        t += QStringLiteral("---- -------------------------------- --------- -------------------------------")
            + crlf;
        struct Vlan
        {
            const char* id;
            const char* name;
            const char* ports;
        };
        const Vlan vlans[] = {
            {"1", "default", "Gi1/0/3, Gi1/0/4"},
            {"10", "SERVERS", "Gi1/0/1, Gi1/0/2, Gi1/0/5"},
            {"20", "VOICE", "Gi1/0/6, Gi1/0/7, Gi1/0/8"},
            {"30", "CAMERAS", "Gi1/0/9, Gi1/0/10"},
        };
        for (const Vlan& v : vlans) {
            const QString name = QString::fromLatin1(v.name);
            t += row(vlanColumns,
                     {plain(QString::fromLatin1(v.id)),
                      qstrcmp(v.id, "1") == 0 ? plain(name) : paint(&cyan, name),
                      plain(QStringLiteral("active")), plain(QString::fromLatin1(v.ports))});
        }

        t += prompt + QStringLiteral(" show version | include uptime") + crlf;
        t += QStringLiteral("core-sw1 uptime is 41 weeks, 2 days, 7 hours, 12 minutes") + crlf;
        return t + prompt;
    }();
    return text;
}

const QString& edgeRouterTranscript()
{
    static const QString text = [] {
        const QString prompt = green(QStringLiteral("edge-rtr1#"));
        QString t = dim(QStringLiteral("Connecting: ssh -l admin 203.0.113.1 (all ciphers)")) + crlf;
        t += prompt + QStringLiteral(" show ip bgp summary") + crlf;
        t += QStringLiteral("Neighbor        V    AS MsgRcvd MsgSent   Up/Down  State/PfxRcd") + crlf;
        t += QStringLiteral("198.51.100.1    4 64500  120544  118230  6w2d     ")
            + green(QStringLiteral("942811")) + crlf;
        return t + prompt;
    }();
    return text;
}

const QString& serverShellTranscript()
{
    static const QString text = [] {
        const QString prompt
            = green(QStringLiteral("deploy@web-01")) + u':' + blue(QStringLiteral("~")) + u'$';
        const auto command
            = [&prompt](const char* line) { return prompt + u' ' + QLatin1String(line) + crlf; };
        const auto line = [](const QString& text) { return text + crlf; };
        QString t = command("uptime");
        t += line(QStringLiteral(" 10:42:17 up 128 days,  3:11,  2 users,  load average: 0.21, 0.18, 0.12"));
        t += command("df -h /");
        t += line(QStringLiteral("Filesystem      Size  Used Avail Use% Mounted on"));
        t += line(QStringLiteral("/dev/nvme0n1p1   97G   38G   59G  40% /"));
        t += command("ls -l /var/www");
        t += line(QStringLiteral("total 28"));
        t += line(QStringLiteral("drwxr-xr-x 6 www-data www-data 4096 Oct  4 21:18 ")
                  + blue(QStringLiteral("html")));
        t += line(QStringLiteral("drwxr-xr-x 2 www-data www-data 4096 Oct  5 10:31 ")
                  + blue(QStringLiteral("logs")));
        t += line(QStringLiteral("drwxr-xr-x 9 www-data www-data 4096 Oct  2 09:02 ")
                  + blue(QStringLiteral("releases")));
        t += line(QStringLiteral("-rwxr-xr-x 1 deploy   deploy    812 Sep 14 16:40 ")
                  + green(QStringLiteral("deploy.sh")));
        t += command("sudo systemctl status nginx --no-pager | head -3");
        t += line(
            green(QStringLiteral("\u25CF"))
            + QStringLiteral(" nginx.service - A high performance web server and a reverse proxy server"));
        t += line(QStringLiteral("     Loaded: loaded (/lib/systemd/system/nginx.service; enabled)"));
        t += line(QStringLiteral("     Active: ") + green(QStringLiteral("active (running)"))
                  + QStringLiteral(" since Mon 2026-09-28 07:31:02 UTC; 1 week 0 days ago"));
        t += command("tail -n 3 /var/log/nginx/access.log");
        t += line(yellow(QStringLiteral("203.0.113.44"))
                  + QStringLiteral(" - - [05/Oct/2026:10:41:58] \"GET / HTTP/2.0\" 200 5124"));
        t += line(yellow(QStringLiteral("198.51.100.23"))
                  + QStringLiteral(" - - [05/Oct/2026:10:42:03] \"GET /download/ HTTP/2.0\" 200 1830"));
        t += line(yellow(QStringLiteral("203.0.113.9"))
                  + QStringLiteral(" - - [05/Oct/2026:10:42:11] \"POST /api/v1/orders HTTP/2.0\" 201 412"));
        return t + prompt;
    }();
    return text;
}
