#pragma once

#include <QByteArray>
#include <QString>

// Certificates made with the openssl command for TLS tests, once per process, in a private
// temporary folder: a test CA, leaves signed by it, and self-signed leaves. Every leaf but
// `otherName` names "localhost" and 127.0.0.1.
namespace TLSTestCertificates {

struct Pair
{
    QString certificateFile;
    QString keyFile;
    QByteArray certificate; // PEM
    QByteArray key; // PEM
};

// The test CA's certificate (PEM): add it as a trust anchor to trust `caSigned` and `otherName`.
QByteArray caCertificate();
Pair caSigned();
// Signed by the test CA for "other.example" only.
Pair otherName();
// Two different self-signed "localhost" certificates.
Pair selfSignedA();
Pair selfSignedB();
// Self-signed with neither a common name nor an organisation.
Pair withoutName();

} // namespace TLSTestCertificates
