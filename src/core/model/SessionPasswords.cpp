/*
 * Reads, writes and deletes secrets in the user's keyring through asynchronous QtKeychain jobs.
 * The public methods wrap the caller's callback with guarded(), work out an account name and hand
 * both to readItem(), writeItem() or deleteAccount(), which each start one job and answer from its
 * finished signal. Moving a password from the former service and deleting it under both are chains
 * in which each step starts from the previous one's callback. The only state is the flag that
 * limits the unreachable-keyring message to one per object.
 */
#include "core/model/SessionPasswords.h"

#include <QPointer>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace {

// Runs a callback for its owner: later, on the main thread, and only while the owner exists.
template<typename... Args>
std::function<void(Args...)> guarded(QObject* context, std::function<void(Args...)> done)
{
    // An empty callback becomes a no-op, because the job handlers call theirs without a check and
    // calling an empty std::function throws.
    if (!done)
        return [](Args...) {};
    if (!context)
        return done;
    // QPointer turns null when the object is destroyed, so the test at call time also covers an
    // owner that vanished while the job was running.
    QPointer<QObject> alive(context);
    return [alive, done = std::move(done)](Args... args) {
        if (alive)
            done(std::move(args)...);
    };
}

// The job owns itself: with auto-delete on it goes away after finishing, so callers must not
// delete it or keep the pointer beyond their finished handler.
template<typename JobType>
JobType* makeJob(const QString& service, const QString& account)
{
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    // Without a usable keyring the job fails instead of storing the secret in plain text.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

} // namespace

KeychainPasswordQuery keychainPasswordQuery(const QString& account, const QString& service)
{
    return {service, account};
}

// The text is the lookup key of items already stored, so another case or added braces would make
// existing passwords impossible to find.
QString keychainAccount(const QUuid& sessionID)
{
    return sessionID.toString(QUuid::WithoutBraces).toUpper();
}

QString logonStepAccount(const QUuid& sessionID, const QUuid& stepID)
{
    return keychainAccount(sessionID) + QStringLiteral("/step/")
        + stepID.toString(QUuid::WithoutBraces).toUpper();
}

// Formats bytes it is given and computes no hash itself.
QStringList sha256Hex(QByteArrayView digest)
{
    QStringList texts;
    texts.reserve(digest.size());
    // Going through uchar first stops sign extension where char is signed: byte 0xff gives "ff"
    // rather than "ffffffff". The width of 2 with a zero fill turns 0x0a into "0a".
    for (const char byte : digest)
        texts.append(QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')));
    return texts;
}

SessionPasswords::SessionPasswords(QObject* parent)
    : QObject(parent)
{ }

void SessionPasswords::noteError(int error)
{
    // Other errors, such as a refused access, concern a single call and reach the caller only as a
    // missing value or false.
    const bool unreachable = error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
    if (!unreachable || m_reportedUnavailable)
        return;
    // Set before the signal goes out, so a slot that causes another failure straight away cannot
    // trigger a second message.
    m_reportedUnavailable = true;
    emit keyringUnavailable(
        tr("Passwords cannot be saved: the keyring (Secret Service) cannot be reached. "
           "Start a keyring such as GNOME Keyring or KWallet to keep session passwords."));
}

void SessionPasswords::readKeychainPassword(const QUuid& sessionID, const QString& service, QObject* context,
                                            ReadDone done)
{
    readItem(service, keychainAccount(sessionID), guarded<std::optional<QString>>(context, std::move(done)));
}

void SessionPasswords::readItem(const QString& service, const QString& account, ReadDone reply)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    // `this` is the connection's context, so once this object is destroyed the handler, and with
    // it the reply, no longer runs.
    connect(job, &QKeychain::Job::finished, this, [this, job, reply] {
        if (job->error() != QKeychain::NoError) {
            // A missing entry is the normal answer for a session without a saved password and says
            // nothing about the keyring's health.
            if (job->error() != QKeychain::EntryNotFound)
                noteError(job->error());
            reply(std::nullopt);
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Decoding happens in the conversion to QString, so hasError() has meaning only after this
        // line.
        const QString text = decoder.decode(job->binaryData());
        // An empty stored text comes back as an empty string, distinct from nullopt.
        reply(decoder.hasError() ? std::nullopt : std::optional<QString>(text));
    });
    job->start();
}

void SessionPasswords::writePassword(const QString& password, const QUuid& sessionID,
                                     std::function<void(bool)> done)
{
    writeItem(password, keychainAccount(sessionID), std::move(done));
}

void SessionPasswords::writeItem(const QString& password, const QString& account,
                                 std::function<void(bool)> done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(sessionPasswordService, account);
    // Stored as UTF-8 bytes, the form that readItem() decodes.
    job->setBinaryData(password.toUtf8());
    connect(job, &QKeychain::Job::finished, this, [this, job, done] {
        const bool ok = job->error() == QKeychain::NoError;
        if (!ok)
            noteError(job->error());
        done(ok);
    });
    job->start();
}

void SessionPasswords::deleteItem(const QString& service, const QUuid& sessionID,
                                  std::function<void(bool)> done)
{
    deleteAccount(service, keychainAccount(sessionID), std::move(done));
}

void SessionPasswords::deleteAccount(const QString& service, const QString& account,
                                     std::function<void(bool)> done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    connect(job, &QKeychain::Job::finished, this, [this, job, done] {
        // An absent entry counts as success, so deleting twice is harmless and
        // deleteSessionPassword() can try both services without knowing which one holds the item.
        const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        if (!ok)
            noteError(job->error());
        done(ok);
    });
    job->start();
}

void SessionPasswords::saveSessionPassword(const QString& password, const QUuid& sessionID, QObject* context,
                                           Done done)
{
    writePassword(password, sessionID, guarded<bool>(context, std::move(done)));
}

void SessionPasswords::sessionPassword(const QUuid& sessionID, QObject* context, ReadDone done)
{
    // Only the final reply depends on the caller's context. The inner steps use `this`, so a move
    // that has begun runs to its end even if the caller goes away.
    auto reply = guarded<std::optional<QString>>(context, std::move(done));
    readKeychainPassword(sessionID, sessionPasswordService, this, [this, sessionID, reply](auto current) {
        if (current) {
            reply(current);
            return;
        }
        // Reached when the current item is absent, but also when reading it failed, since both
        // arrive as nullopt.
        readKeychainPassword(
            sessionID, formerSessionPasswordService, this, [this, sessionID, reply](auto former) {
                if (!former) {
                    reply(std::nullopt);
                    return;
                }
                // The former item goes only once the password is safe under the current service.
                writePassword(*former, sessionID, [this, sessionID, reply, former](bool saved) {
                    if (!saved) {
                        // The password is still returned when the save fails; the former item
                        // stays, so the next call tries the move again.
                        reply(former);
                        return;
                    }
                    // The result of this delete is ignored: a leftover former item is shadowed by
                    // the current one, which is read first.
                    deleteItem(formerSessionPasswordService, sessionID,
                               [reply, former](bool) { reply(former); });
                });
            });
    });
}

void SessionPasswords::deleteSessionPassword(const QUuid& sessionID, QObject* context, Done done)
{
    auto finished = guarded<bool>(context, std::move(done));
    // Both services must be cleared, or the next sessionPassword() would find the former item and
    // bring the password back. The second delete runs even if the first failed, and the caller
    // gets true only if both succeeded.
    deleteItem(sessionPasswordService, sessionID, [this, sessionID, finished](bool currentOK) {
        deleteItem(formerSessionPasswordService, sessionID,
                   [finished, currentOK](bool formerOK) { finished(currentOK && formerOK); });
    });
}

void SessionPasswords::saveLogonStep(const QString& text, const QUuid& sessionID, const QUuid& stepID,
                                     QObject* context, Done done)
{
    writeItem(text, logonStepAccount(sessionID, stepID), guarded<bool>(context, std::move(done)));
}

void SessionPasswords::logonStep(const QUuid& sessionID, const QUuid& stepID, QObject* context, ReadDone done)
{
    readItem(sessionPasswordService, logonStepAccount(sessionID, stepID),
             guarded<std::optional<QString>>(context, std::move(done)));
}

void SessionPasswords::deleteLogonStep(const QUuid& sessionID, const QUuid& stepID, QObject* context,
                                       Done done)
{
    deleteAccount(sessionPasswordService, logonStepAccount(sessionID, stepID),
                  guarded<bool>(context, std::move(done)));
}

void SessionPasswords::readAccountItem(const QString& account, QObject* context, ReadDone done)
{
    readItem(sessionPasswordService, account, guarded<std::optional<QString>>(context, std::move(done)));
}

void SessionPasswords::saveAccountItem(const QString& text, const QString& account, QObject* context,
                                       Done done)
{
    writeItem(text, account, guarded<bool>(context, std::move(done)));
}

void SessionPasswords::deleteAccountItem(const QString& account, QObject* context, Done done)
{
    deleteAccount(sessionPasswordService, account, guarded<bool>(context, std::move(done)));
}
