/*
 * Decides whether a certificate that the system rejected may be used, by comparing its fingerprint
 * with the one stored for the host and port, and otherwise by asking the user. `check` reads the
 * stored map on the calling thread, asks without holding a lock, and passes a "yes" on to `store`.
 * `store` reads the map again on the settings' thread before writing, since the copy that `check`
 * read may be out of date by the time the user answers.
 */
#include "core/files/clients/FTPCertificateTrust.h"

#include "core/platform/Defaults.h"

#include <QCryptographicHash>
#include <QThread>
#include <QVariantMap>

#include <mutex>

namespace {

std::mutex& storeLock()
{
    static std::mutex lock;
    return lock;
}

// Runs `work` on the settings' thread and waits for it; only writes need that.
template<typename Work>
void onSettingsThread(Defaults& defaults, Work work)
{
    // A blocking queued call to the current thread would wait for itself forever, so there the
    // work runs directly.
    if (QThread::currentThread() == defaults.thread())
        work();
    else
        QMetaObject::invokeMethod(&defaults, work, Qt::BlockingQueuedConnection);
}

QMap<QString, QString> readTrusted(const Defaults& defaults)
{
    QMap<QString, QString> result;
    const QVariant value = defaults.objectOnAnyThread(FTPCertificateTrust::settingsKey);
    if (value.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // A single entry that is not text discards the whole map, so the servers in it count as
        // unknown.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

} // namespace

FTPCertificateTrust::FTPCertificateTrust(Defaults& defaults)
    : m_defaults(defaults)
{ }

QString FTPCertificateTrust::fingerprint(const QByteArray& der)
{
    return sha256HexPairs(QCryptographicHash::hash(der, QCryptographicHash::Sha256)).join(QLatin1Char(':'));
}

QMap<QString, QString> FTPCertificateTrust::trusted() const
{
    return readTrusted(m_defaults);
}

bool FTPCertificateTrust::check(const ServerCertificate& certificate, const QString& host, int port,
                                const FTPPrompt& ask)
{
    // Without its bytes a certificate has no fingerprint of its own: all such certificates would
    // share the hash of empty input.
    if (certificate.der.isEmpty())
        return false;
    const QString print = fingerprint(certificate.der);
    const QString key = host + QLatin1Char(':') + QString::number(port);
    const QMap<QString, QString> stored = trusted();
    const auto known = stored.constFind(key);
    if (known != stored.constEnd() && *known == print)
        return true;

    const QString summary
        = certificate.subjectSummary.isEmpty() ? QStringLiteral("unknown") : certificate.subjectSummary;
    const QString reason = certificate.reason.isEmpty() ? QStringLiteral("not trusted") : certificate.reason;
    QString question;
    // An entry exists but differs, as a match returned above: the user sees a warning instead of
    // the first-use question.
    if (known != stored.constEnd()) {
        question = QStringLiteral("WARNING: the certificate for ") + key
            + QStringLiteral(" has CHANGED since you last connected (") + summary
            + QStringLiteral("). This can mean someone is intercepting the connection.\n\n"
                             "New SHA-256 fingerprint:\n")
            + print + QStringLiteral("\n\nTrust the new certificate?");
    } else {
        question = QStringLiteral("The server ") + key
            + QStringLiteral(" uses a certificate this computer doesn’t trust (") + summary
            + QStringLiteral(").\n") + reason + QStringLiteral("\n\nSHA-256 fingerprint:\n") + print
            + QStringLiteral("\n\nTrust this certificate and remember it for this server?");
    }
    if (!ask)
        return false;
    const std::optional<QString> answer = ask(question, false);
    // Letter case is ignored but nothing is trimmed: "YES" accepts, "y" and "yes " refuse.
    if (!answer || answer->toLower() != QLatin1String("yes"))
        return false;
    store(key, print);
    return true;
}

void FTPCertificateTrust::store(const QString& key, const QString& fingerprint)
{
    // Held across the read and the write. Otherwise two acceptances could both read the old map,
    // and the later write would drop the other's entry.
    std::lock_guard guard(storeLock());
    onSettingsThread(m_defaults, [&] {
        QMap<QString, QString> entries = readTrusted(m_defaults);
        entries.insert(key, fingerprint);
        QVariantMap map;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            map.insert(it.key(), it.value());
        m_defaults.set(settingsKey, map);
    });
}
