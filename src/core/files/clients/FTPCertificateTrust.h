#pragma once

#include "core/files/clients/FTPChannel.h"
#include "core/platform/HexDigest.h"
#include "core/platform/SettingKeys.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Defaults;

// The file browser's prompt operation: a question and a secret flag in, the answer or nothing
// (cancelled) out. Flag true asks for a secret (a password); flag false asks a yes/no decision whose
// positive answer is "yes". It blocks the calling thread until the user has answered on the main
// thread, so it is only ever called from worker threads.
using FTPPrompt = std::function<std::optional<QString>(const QString& question, bool secret)>;

// Certificates of FTPS servers that the user accepted, trusted on first use: the settings key
// "ftpTrustedCertificates" maps "host:port" (the host as entered) to the SHA-256 fingerprint of the
// accepted leaf certificate (hex pairs joined by ":").
//
// Threads: check() runs on the handshake's worker thread. It reads the stored entries there without
// waiting for the main thread; an acceptance is written on the settings' own (main) thread and
// waited for, as the question before it was, so the main thread must not wait for a handshake. One
// process-wide lock serialises the read-change-write of an acceptance, so two connections accepting
// at once lose no entry. The question itself is asked outside the lock.
class FTPCertificateTrust
{
public:
    static inline const QString& settingsKey = settingKeys::ftpTrustedCertificates.name;

    explicit FTPCertificateTrust(Defaults& defaults);

    // Called for a certificate that the system does not trust for the host (the chain and the name
    // are checked first by the TLS layer). True when the fingerprint is already stored for
    // host:port, or the user answers "yes" (any letter case) to the question; the fingerprint is
    // then stored. Any other answer, or none, refuses and stores nothing.
    bool check(const ServerCertificate& certificate, const QString& host, int port, const FTPPrompt& ask);

    // "AB:CD:…", 95 characters.
    static QString fingerprint(const QByteArray& der);
    // The stored entries, on any thread; a value that is not a map of texts counts as empty.
    QMap<QString, QString> trusted() const;

private:
    void store(const QString& key, const QString& fingerprint);

    Defaults& m_defaults;
};
