// The import of ~/.ssh/config: any file text, read as the session sidebar's import reads it.
// HOME points into a folder of the fuzzer's own, so Include lines find nothing of the user's.
#include "core/session/SSHConfigImport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
    setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QDir::homePath() + QStringLiteral("/.ssh/config");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const QList<Session> sessions = sshConfigSessions(path, Session());
    for (const Session& s : sessions)
        (void)s.toJson();
    return 0;
}
