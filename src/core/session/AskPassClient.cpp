/*
 * Carries one question from an SSH client to the running application and turns the reply into
 * output and an exit status. The environment check passes the process arguments on to the client
 * function, which connects, checks the peer, sends one JSON line and waits without a time limit
 * for one line back. The failures it checks for all end the process through one function. Nothing
 * reaches standard output before a reply with a true "ok" has been parsed.
 */
#include "core/session/AskPassClient.h"

#include "core/session/AskPassProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail()
{
    // _Exit runs no static destructors or exit handlers, so the helper leaves at once with just
    // the status.
    std::_Exit(1);
}

} // namespace

void runAskPassClient(const QByteArray& socketPath, const QByteArray& token, const QStringList& arguments)
{
    const QString prompt = arguments.join(u' ');
    const char* promptKind = std::getenv("SSH_ASKPASS_PROMPT");
    const bool confirm = promptKind && std::strcmp(promptKind, "confirm") == 0;

    // Zeroed first, so that the copied path is followed by a NUL; the size check below keeps at
    // least one byte free for it.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path that does not fit is refused rather than cut short to some other path.
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
        fail();
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail();
    // Only the user's own application hears the question (and gives the answer).
    if (!peerIsSameUser(fd))
        fail();

    const QJsonObject request {{QStringLiteral("token"), QString::fromUtf8(token)},
                               {QStringLiteral("prompt"), prompt},
                               {QStringLiteral("confirm"), confirm}};
    writeAllToSocket(fd, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');

    const std::optional<QString> line = readAskPassLine(fd);
    if (!line)
        fail();
    QJsonParseError error {};
    const QJsonDocument reply = QJsonDocument::fromJson(line->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !reply.isObject())
        fail();
    const QJsonObject object = reply.object();
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    // A missing or non-boolean "ok" counts as a refusal.
    if (!ok.isBool() || !ok.toBool())
        fail();
    const QJsonValue answer = object.value(QStringLiteral("answer"));
    if (!confirm && answer.isString()) {
        const QByteArray out = answer.toString().toUtf8() + '\n';
        qsizetype done = 0;
        while (done < out.size()) {
            // A pipe may take only part of the bytes, so writing goes on from `done` until all are
            // out.
            const ssize_t written = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
            if (written <= 0)
                fail();
            done += written;
        }
    }
    std::_Exit(0);
}

void runAskPassClientIfRequested(int argc, char** argv)
{
    const char* socketPath = std::getenv("VORNHELM_ASKPASS_SOCKET");
    const char* token = std::getenv("VORNHELM_ASKPASS_TOKEN");
    // Both variables are needed; with either one unset this returns and the program starts
    // normally.
    if (!socketPath || !token)
        return;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    runAskPassClient(QByteArray(socketPath), QByteArray(token), arguments);
}
