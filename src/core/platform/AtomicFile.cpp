#include "core/platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeFileAtomically(path, QList<QByteArrayView> {bytes}, error);
}

bool writeFileAtomically(const QString& path, const QList<QByteArrayView>& pieces, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: a short write shows in write()'s count. Through the buffer it can go unnoticed at
    // commit(), which would then put a truncated file in place of the good one.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        for (const QByteArrayView piece : pieces) {
            ok = file.write(piece.data(), piece.size()) == piece.size();
            if (!ok)
                break;
        }
        if (ok)
            ok = file.commit();
        else
            file.cancelWriting();
    }
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

QString setAsideUnreadable(const QString& path)
{
    const QString stem = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, aside) ? aside : QString();
}
