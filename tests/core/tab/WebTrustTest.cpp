/*
 * Checks how trust in a web server's certificate is decided and remembered. A fingerprint stored
 * under the origin key settles the matter silently; otherwise a callback is asked, and a yes
 * stores the new fingerprint if there is a key. The fixture gives each test two different
 * certificates, a settings store of its own and a callback that notes its questions, so a silent
 * decision can be told from an asked one.
 */
#include "core/session/WebTrust.h"
#include "core/platform/Defaults.h"

#include "TLSTestCertificates.h"

#include <QSslCertificate>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// The test certificates are PEM text, while the functions under test take DER bytes.
QByteArray der(const TLSTestCertificates::Pair& pair)
{
    return QSslCertificate(pair.certificate, QSsl::Pem).toDer();
}

struct WebTrustTest : ::testing::Test
{
    QTemporaryDir dir;
    Defaults store {dir.filePath("settings.json")};
    const QString a = webCertificateFingerprint(der(TLSTestCertificates::selfSignedA()));
    const QString b = webCertificateFingerprint(der(TLSTestCertificates::selfSignedB()));
    // One entry for each question, holding its changed flag: false when nothing was stored for the
    // key, true when another fingerprint was.
    QList<bool> asked;

    // The user's answer to the next question.
    std::function<bool(bool)> answer(bool trust)
    {
        return [this, trust](bool changed) {
            asked << changed;
            return trust;
        };
    }
};

TEST_F(WebTrustTest, FingerprintsAreColonJoinedUpperCaseHexPairs)
{
    // 32 bytes, the length of a SHA-256 digest, give 64 digits, and the 31 colons between the
    // pairs make 95.
    ASSERT_EQ(a.size(), 95);
    EXPECT_EQ(a, a.toUpper());
    EXPECT_EQ(a.count(':'), 31);
    EXPECT_NE(a, b);
    EXPECT_TRUE(webCertificateFingerprint({}).isEmpty());
    EXPECT_FALSE(webCertificateSummary(der(TLSTestCertificates::selfSignedA())).isEmpty());
    EXPECT_TRUE(webCertificateSummary("not a certificate").isEmpty());
}

TEST_F(WebTrustTest, AStoredMatchIsAcceptedAndAnotherFingerprintAsksAsChanged)
{
    const QString key = "https://10.0.0.1:443";
    // First visit: the new-certificate question; Cancel stores nothing and asks again next time.
    EXPECT_EQ(decideServerTrust(key, a, store, answer(false)), (WebTrustDecision {false, false}));
    EXPECT_FALSE(trustedWebFingerprint(store, key));
    EXPECT_EQ(decideServerTrust(key, a, store, answer(true)), (WebTrustDecision {true, true}));
    EXPECT_EQ(trustedWebFingerprint(store, key), a);
    // Both questions came as new ones, because the refusal in between left nothing stored to
    // compare with.
    EXPECT_EQ(asked, (QList<bool> {false, false}));

    // Later: silently, with the badge.
    asked.clear();
    // The callback would say no here, so the acceptance can come from the store alone.
    EXPECT_EQ(decideServerTrust(key, a, store, answer(false)), (WebTrustDecision {true, true}));
    EXPECT_TRUE(asked.isEmpty());

    // Replaced certificate: the changed question; Cancel keeps the old one.
    EXPECT_EQ(decideServerTrust(key, b, store, answer(false)), (WebTrustDecision {false, false}));
    EXPECT_EQ(trustedWebFingerprint(store, key), a);
    EXPECT_EQ(decideServerTrust(key, b, store, answer(true)), (WebTrustDecision {true, true}));
    EXPECT_EQ(trustedWebFingerprint(store, key), b);
    EXPECT_EQ(asked, (QList<bool> {true, true}));

    // Another port of the same device is its own entry; no fingerprint is refused unasked.
    asked.clear();
    EXPECT_EQ(decideServerTrust("https://10.0.0.1:8443", a, store, answer(true)).accept, true);
    EXPECT_EQ(trustedWebFingerprint(store, key), b);
    EXPECT_EQ(decideServerTrust(key, QString(), store, answer(true)), (WebTrustDecision {false, false}));
    // The one question is from port 8443. The empty fingerprint was refused although the callback
    // would have said yes.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(WebTrustTest, NothingIsStoredUnderAnEmptyKeyAndABadEntryStandsAlone)
{
    // Without a key there is no place to store the answer, so it holds for this one decision.
    EXPECT_TRUE(decideServerTrust(QString(), a, store, answer(true)).accept);
    EXPECT_TRUE(decideServerTrust(QString(), a, store, answer(true)).accept);
    EXPECT_EQ(asked.size(), 2) << "asked every time";
    EXPECT_FALSE(store.contains("webTrustedCertificates"));

    // A number and a list stand beside a valid entry. Values of the wrong type must read as absent
    // without spoiling their neighbours.
    store.set(
        "webTrustedCertificates",
        QVariantMap {{"https://a:443", a}, {"https://bad:443", 42}, {"https://b:443", QVariantList {1}}});
    EXPECT_EQ(trustedWebFingerprint(store, "https://a:443"), a);
    EXPECT_FALSE(trustedWebFingerprint(store, "https://bad:443"));
    rememberWebFingerprint(store, "https://c:443", b);
    // Adding an entry means writing the map back, which must not drop what it already held.
    EXPECT_EQ(trustedWebFingerprint(store, "https://a:443"), a) << "the others stay";
    EXPECT_EQ(trustedWebFingerprint(store, "https://c:443"), b);
}

} // namespace
