/*
 * Turns a session into the argument list for ssh, for a terminal or for SFTP, and into a command
 * text for a POSIX shell. optionArguments() builds all options; sshArguments() adds the host,
 * while sftpFrom() first drops the forwards from a copy and then asks for the sftp subsystem. The
 * overloads that take a catalogue wrap it in a source, so both kinds follow one path and the
 * source is called only when algorithms are chosen. Extra options pass through optionLines(),
 * which localCommandOptions() also uses to find keywords that make ssh run local commands.
 */
#include "core/session/SSHArguments.h"

#include "core/model/HostAddress.h"
#include "core/model/Session.h"
#include "core/session/SSHAlgorithmCatalog.h"

#include <QDir>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/types.h>

namespace {

QString option(const QString& keyword, const QString& value)
{
    return keyword + u'=' + value;
}

void appendOption(QStringList& arguments, const QString& keyword, const QString& value)
{
    arguments << QStringLiteral("-o") << option(keyword, value);
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Text made of blanks only moves start up to end, which leaves the second loop nothing to do
    // and gives an empty string.
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// A forward's destination: an IPv6 address goes in brackets, since its colons would split the field.
QString forwardHost(const QString& host)
{
    const QString bare = connectionHost(trimSpacesAndTabs(host));
    // A colon marks an IPv6 address: ::1 is written as [::1], so that "8080:[::1]:80" still splits
    // into three fields.
    return bare.contains(u':') ? u'[' + bare + u']' : host;
}

// The meaningful lines of an extra-options text: trimmed, without empty and comment lines.
QStringList optionLines(const QString& extraOptions)
{
    QStringList lines;
    for (const QString& raw : splitLinesAnyBreak(extraOptions)) {
        const QString line = trimSpacesAndTabs(raw);
        // Only a # at the start of a line makes a comment; one further on stays part of the value.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        lines.append(line);
    }
    return lines;
}

// Everything but the host: shared by the interactive and the SFTP command lines.
QStringList optionArguments(const Session& session, const SSHAlgorithmSource& source)
{
    QStringList arguments;
    // The default port is left out, so a Port line in the user's ssh configuration still applies.
    if (session.port != 22)
        arguments << QStringLiteral("-p") << QString::number(session.port);
    if (!session.username.isEmpty())
        arguments << QStringLiteral("-l") << session.username;
    if (!session.identityFile.isEmpty())
        arguments << QStringLiteral("-i") << expandTilde(session.identityFile);

    // The automatic method adds nothing and leaves the choice and order of methods to the client.
    switch (session.auth) {
    case SSHAuthMethod::auto_:
        break;
    case SSHAuthMethod::password:
        // Many servers ask for the password through keyboard-interactive, so it is accepted as a
        // second way; switching public keys off keeps the client from offering any.
        appendOption(arguments, QStringLiteral("PreferredAuthentications"),
                     QStringLiteral("password,keyboard-interactive"));
        appendOption(arguments, QStringLiteral("PubkeyAuthentication"), QStringLiteral("no"));
        break;
    case SSHAuthMethod::publicKey:
        appendOption(arguments, QStringLiteral("PreferredAuthentications"), QStringLiteral("publickey"));
        // Restricts the client to the configured key, since offering all the agent's keys can use
        // up the attempts a server allows. Without a key file the option is left out, so that the
        // agent's keys remain usable.
        if (!session.identityFile.isEmpty())
            appendOption(arguments, QStringLiteral("IdentitiesOnly"), QStringLiteral("yes"));
        break;
    case SSHAuthMethod::keyboardInteractive:
        appendOption(arguments, QStringLiteral("PreferredAuthentications"),
                     QStringLiteral("keyboard-interactive,password"));
        break;
    }

    switch (session.hostKeyPolicy) {
    case HostKeyPolicy::ask:
        appendOption(arguments, QStringLiteral("StrictHostKeyChecking"), QStringLiteral("ask"));
        break;
    case HostKeyPolicy::acceptNew:
        appendOption(arguments, QStringLiteral("StrictHostKeyChecking"), QStringLiteral("accept-new"));
        break;
    case HostKeyPolicy::off:
        appendOption(arguments, QStringLiteral("StrictHostKeyChecking"), QStringLiteral("no"));
        // With /dev/null as the user's list, accepted keys are not kept and no earlier entry there
        // can clash with a changed key.
        appendOption(arguments, QStringLiteral("UserKnownHostsFile"), QStringLiteral("/dev/null"));
        break;
    }

    // The catalogue is only needed (and only waited for) when the session chooses algorithms.
    if (session.algorithms.mode != AlgorithmMode::openSSHDefault) {
        // Static because a reference to it is used below. Without a source this empty catalogue
        // yields no names, so no algorithm option is written.
        static const SSHAlgorithmCatalog none;
        const SSHAlgorithmCatalog& algorithms = source ? source() : none;
        for (const AlgorithmKind kind : allCases<AlgorithmKind>()) {
            const QString keyword = SSHAlgorithmCatalog::configKeyword(kind);
            if (session.algorithms.mode == AlgorithmMode::allSupported) {
                // No selection stands for everything supported, with the client's defaults first
                // to keep its preferred order.
                const QStringList names = algorithms.effectiveAlgorithms(kind, std::nullopt);
                if (!names.isEmpty())
                    appendOption(arguments, keyword, names.join(u','));
            } else {
                // Names this client does not know leave nothing to offer: then its defaults, as for
                // an empty list, since "Ciphers=" with no names stops the client.
                const QStringList stored = session.algorithms.enabled.value(toText(kind));
                const QStringList names
                    = stored.isEmpty() ? QStringList() : algorithms.effectiveAlgorithms(kind, stored);
                if (!names.isEmpty())
                    appendOption(arguments, keyword, names.join(u','));
            }
        }
    }

    // The interval is multiplied by the count: with 30 seconds and 4 unanswered messages the
    // client gives up after about two minutes. Zero adds neither option.
    if (session.keepAliveSeconds > 0) {
        appendOption(arguments, QStringLiteral("ServerAliveInterval"),
                     QString::number(session.keepAliveSeconds));
        appendOption(arguments, QStringLiteral("ServerAliveCountMax"), QStringLiteral("4"));
    }
    if (session.connectTimeout > 0)
        appendOption(arguments, QStringLiteral("ConnectTimeout"), QString::number(session.connectTimeout));
    if (session.compression)
        arguments << QStringLiteral("-C");
    if (session.agentForwarding)
        arguments << QStringLiteral("-A");
    if (session.x11Forwarding)
        arguments << QStringLiteral("-X");

    // A jump host of blanks only counts as none, since "-J" needs a value.
    const QString jump = trimSpacesAndTabs(session.jumpHost);
    if (!jump.isEmpty())
        arguments << QStringLiteral("-J") << jump;

    for (const PortForward& forward : session.forwards) {
        switch (forward.type) {
        case ForwardType::local:
        case ForwardType::remote:
            // Bind port 8080 to db port 5432 gives "-L 8080:db:5432". No listening address is
            // written, so ssh's own rule for it applies.
            arguments << (forward.type == ForwardType::local ? QStringLiteral("-L") : QStringLiteral("-R"))
                      << QStringLiteral("%1:%2:%3")
                             .arg(forward.bindPort)
                             .arg(forwardHost(forward.destHost))
                             .arg(forward.destPort);
            break;
        case ForwardType::dynamic:
            // A dynamic forward has no fixed destination, because each SOCKS request names its
            // own.
            arguments << QStringLiteral("-D") << QString::number(forward.bindPort);
            break;
        }
    }

    // These come last on purpose: for most keywords ssh keeps the first value it meets, so the
    // session's own settings win over a repeated one here.
    for (const QString& line : optionLines(session.extraOptions))
        arguments << QStringLiteral("-o") << line;
    return arguments;
}

} // namespace

QString abbreviateTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the comparison, so with home /home/anna the path /home/annabel stays
    // whole while /home/anna/.ssh becomes ~/.ssh.
    if (home != u"/" && path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString expandTilde(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~bob/keys" the slash is at 4, so the user is "bob" and the rest "/keys"; without a
    // slash the name runs to the end of the text.
    const QString user = path.mid(1, (slash < 0 ? path.size() : slash) - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    const QByteArray name = user.toLocal8Bit();
    // getpwnam() returns storage that a later call may overwrite, so the folder is copied at once.
    // An unknown user leaves the path unchanged.
    if (const passwd* entry = getpwnam(name.constData()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir) + rest;
    return path;
}

namespace {

SSHAlgorithmSource sourceOf(const SSHAlgorithmCatalog& catalog)
{
    // The written return type keeps the lambda from returning a copy. It holds only a reference,
    // so the catalogue has to outlive the source.
    return [&catalog]() -> const SSHAlgorithmCatalog& { return catalog; };
}

} // namespace

QStringList sshArguments(const Session& session, const SSHAlgorithmCatalog& catalog)
{
    return sshArguments(session, sourceOf(catalog));
}

QStringList sshArguments(const Session& session, const SSHAlgorithmSource& algorithms)
{
    QStringList arguments = optionArguments(session, algorithms);
    // "--" ends the options, so a host that starts with a dash is not read as one.
    arguments << QStringLiteral("--") << connectionHost(session.host);
    return arguments;
}

namespace {

QStringList sftpFrom(const Session& session, const SSHAlgorithmSource& algorithms)
{
    // Changes are made to a copy, so the caller's session keeps its forwards. A second connection
    // would otherwise try to bind ports that the terminal's connection already holds.
    Session copy = session;
    copy.forwards.clear();
    copy.agentForwarding = false;
    copy.x11Forwarding = false;
    QStringList arguments = optionArguments(copy, algorithms);
    // ClearAllForwardings also drops forwards set in configuration files, which clearing the copy
    // cannot reach. "-T" asks for no terminal, and "-s" makes the last word a subsystem name
    // instead of a command.
    arguments << QStringLiteral("-T") << QStringLiteral("-o") << QStringLiteral("ClearAllForwardings=yes")
              << QStringLiteral("-s") << QStringLiteral("--") << connectionHost(session.host)
              << QStringLiteral("sftp");
    return arguments;
}

QString commandText(const QStringList& arguments)
{
    QStringList words {QStringLiteral("ssh")};
    // Each argument is quoted by itself, so the shell splits the text back into the same list.
    for (const QString& argument : arguments)
        words.append(shellQuoted(argument));
    return words.join(u' ');
}

} // namespace

QStringList sftpArguments(const Session& session, const SSHAlgorithmCatalog& catalog)
{
    return sftpFrom(session, sourceOf(catalog));
}

QStringList sftpArguments(const Session& session, const SSHAlgorithmSource& algorithms)
{
    return sftpFrom(session, algorithms);
}

QString sshCommandText(const Session& session, const SSHAlgorithmCatalog& catalog)
{
    return commandText(sshArguments(session, catalog));
}

QString sshCommandText(const Session& session, const SSHAlgorithmSource& algorithms)
{
    return commandText(sshArguments(session, algorithms));
}

QString shellQuoted(const QString& argument)
{
    // Characters that no POSIX shell treats specially anywhere in a word.
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
            || u == u'_' || u == u'.' || u == u'/' || u == u':' || u == u'=' || u == u'@' || u == u'%'
            || u == u'+';
    };
    // An empty argument is not plain: it must become '' or the shell would lose the word.
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), plain))
        return argument;
    QString quoted = argument;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped one and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QStringList localCommandOptions(const QString& extraOptions)
{
    static const QStringList commandKeywords {QStringLiteral("proxycommand"), QStringLiteral("localcommand"),
                                              QStringLiteral("permitlocalcommand"),
                                              QStringLiteral("knownhostscommand")};
    // ssh accepts blanks or an equals sign after a keyword, so "ProxyCommand=nc" and "ProxyCommand
    // nc" both give ProxyCommand as the first word.
    static const QRegularExpression separator(QStringLiteral("[ \t=]+"));
    QStringList found;
    for (const QString& line : optionLines(extraOptions)) {
        const QStringList words = line.split(separator, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // Keywords are compared in lower case, as ssh ignores their case, but the result keeps the
        // user's spelling.
        const QString keyword = words.first().toLower();
        if (commandKeywords.contains(keyword)) {
            found.append(words.first());
        } else if (keyword == QLatin1String("match")) {
            // A Match line runs a command only through its exec criterion, which may follow
            // others: "Match host a exec test" is reported as "Match exec". The break reports such
            // a line once.
            for (const QString& word : words.mid(1)) {
                const QString criterion = word.toLower();
                if (criterion == QLatin1String("exec") || criterion.startsWith(QLatin1String("!exec"))) {
                    found.append(words.first() + QStringLiteral(" exec"));
                    break;
                }
            }
        }
    }
    return found;
}
