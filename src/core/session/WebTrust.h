#pragma once
// Certificates of web devices that the user chose to trust. The setting `webTrustedCertificates`
// maps an origin key (webOriginKey: https://10.0.0.1:443) to the SHA-256 fingerprint of the
// server's own certificate, 32 upper-case hex pairs joined by ":". Main thread (the settings').

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class Defaults;

// "AB:CD:…" (95 characters) of a certificate's DER encoding; empty for none.
QString webCertificateFingerprint(const QByteArray& der);
// The one-line name of the certificate's subject; empty when it has none.
QString webCertificateSummary(const QByteArray& der);

// The fingerprint trusted for an origin; none for an empty key or a bad entry (which is ignored
// alone: the other entries stay).
std::optional<QString> trustedWebFingerprint(const Defaults& store, const QString& key);
// Sets or replaces one entry, keeping the others; nothing is stored under an empty key.
void rememberWebFingerprint(Defaults& store, const QString& key, const QString& fingerprint);

struct WebTrustDecision
{
    bool accept = false;
    // Accepted through the user's own exception (a stored match or a new "Trust"): the badge shows.
    bool exceptionUsed = false;
    bool operator==(const WebTrustDecision&) const = default;
};

// A certificate the system does not trust: accepted when exactly this fingerprint is stored for the
// origin, else when the user trusts it now (`ask` gets whether another fingerprint was trusted
// before, and answers true for "Trust"); then it is stored. Without a fingerprint it is refused;
// under an empty key nothing matches and nothing is stored, so the user is asked every time.
WebTrustDecision decideServerTrust(const QString& key, const QString& fingerprint, Defaults& store,
                                   const std::function<bool(bool changed)>& ask);

// Certificates accepted in this process: the engine accepts them again without asking, so a later
// page of the same origin learns from here that the user's exception is in use.
void noteAcceptedWebCertificate(const QString& key);
bool wasWebCertificateAccepted(const QString& key);
