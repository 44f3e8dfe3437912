/*
 * Decides whether a certificate is accepted, from one map in the settings and the user's answer.
 * decideServerTrust looks up the stored fingerprint, asks only when it does not match, and stores
 * a yes. A second record, held in memory until the process ends, lists just the origins accepted
 * so far.
 */
#include "core/session/WebTrust.h"

#include "core/platform/Defaults.h"
#include "core/platform/HexDigest.h"
#include "core/platform/SettingKeys.h"

#include <QCryptographicHash>
#include <QSet>
#include <QSslCertificate>
#include <QVariantMap>

namespace {

const QString& storeKey = settingKeys::webTrustedCertificates.name;

QSet<QString>& acceptedInProcess()
{
    static QSet<QString> accepted;
    return accepted;
}

} // namespace

QString webCertificateFingerprint(const QByteArray& der)
{
    if (der.isEmpty())
        return {};
    return sha256HexPairs(QCryptographicHash::hash(der, QCryptographicHash::Sha256)).join(QLatin1Char(':'));
}

QString webCertificateSummary(const QByteArray& der)
{
    const QSslCertificate certificate(der, QSsl::Der);
    return certificate.isNull() ? QString() : certificate.subjectDisplayName();
}

std::optional<QString> trustedWebFingerprint(const Defaults& store, const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    const QVariant value = store.object(storeKey);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant entry = value.toMap().value(key);
    if (entry.typeId() != QMetaType::QString || entry.toString().isEmpty())
        return std::nullopt;
    return entry.toString();
}

void rememberWebFingerprint(Defaults& store, const QString& key, const QString& fingerprint)
{
    if (key.isEmpty() || fingerprint.isEmpty())
        return;
    const QVariant value = store.object(storeKey);
    // A setting of another type is replaced by a new map; trustedWebFingerprint() finds nothing in
    // it either.
    QVariantMap map = value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    map.insert(key, fingerprint);
    store.set(storeKey, map);
}

WebTrustDecision decideServerTrust(const QString& key, const QString& fingerprint, Defaults& store,
                                   const std::function<bool(bool changed)>& ask)
{
    if (fingerprint.isEmpty())
        return {};
    const std::optional<QString> trusted = trustedWebFingerprint(store, key);
    // An empty optional equals no string, so an unknown origin goes on to the question.
    if (trusted == fingerprint)
        return {true, true};
    // Without a callback the answer is no. ask gets true when a different fingerprint is stored,
    // false when none is.
    if (!ask || !ask(trusted.has_value()))
        return {};
    rememberWebFingerprint(store, key, fingerprint);
    return {true, true};
}

void noteAcceptedWebCertificate(const QString& key)
{
    if (!key.isEmpty())
        acceptedInProcess().insert(key);
}

bool wasWebCertificateAccepted(const QString& key)
{
    return !key.isEmpty() && acceptedInProcess().contains(key);
}
