/*
 * Runs the whole update, from asking the server for the latest release to starting the new
 * version. Timer ticks or the user call check, whose answer finishCheck turns into a state;
 * install then downloads into a private file that drainDownload fills and hashes. finishDownload
 * tests digest, signature and version, in that order, before placeUpdate swaps the new copy in and
 * relaunch asks the application to quit. m_state drives the interface and also blocks a check or
 * install that would disturb a running one. m_download owns the transfer, and its being null means
 * that no file is left for this class to remove.
 */
#include "core/update/Updater.h"

#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/SettingKeys.h"
#include "core/update/UpdateArchive.h"
#include "core/update/UpdateSwap.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <cmath>

#include <signal.h>

namespace {

const QString& lastCheckKey = settingKeys::lastUpdateCheck.name;
const QString& skippedKey = settingKeys::skippedUpdateVersion.name;

QString unreadable(const QString& why)
{
    return Updater::tr("The update server’s answer couldn’t be read: %1").arg(why);
}

QString missingKey(const QString& key)
{
    return unreadable(Updater::tr("“%1” is missing.").arg(key));
}

QString wrongType(const QString& key)
{
    return unreadable(Updater::tr("“%1” isn’t in the correct format.").arg(key));
}

// Each piece between dots as a number: its numeric characters, read only when all are ASCII digits
// and the value fits; anything else reads as 0.
QList<qint64> versionNumbers(const QString& version)
{
    QList<qint64> numbers;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QString kept;
        bool foreign = false;
        for (const char32_t c : piece.toUcs4()) {
            // Letters are skipped, so "5b" reads as 5. "rc" leaves an empty string, which doesn't
            // convert and counts as 0.
            if (!QChar::isNumber(c))
                continue;
            if (c < U'0' || c > U'9')
                foreign = true;
            else
                kept.append(QChar(c));
        }
        bool ok = false;
        const qint64 value = kept.toLongLong(&ok);
        numbers.append(!foreign && ok ? value : 0);
    }
    return numbers;
}

} // namespace

// An unset optional leaves its key out instead of writing null.
QJsonObject Updater::Release::toJson() const
{
    QJsonObject json {{QStringLiteral("version"), version},
                      {QStringLiteral("sha256"), sha256},
                      {QStringLiteral("url"), url}};
    if (date)
        json.insert(QStringLiteral("date"), *date);
    if (notes)
        json.insert(QStringLiteral("notes"), *notes);
    if (size)
        json.insert(QStringLiteral("size"), *size);
    if (signature)
        json.insert(QStringLiteral("signature"), *signature);
    return json;
}

std::expected<Updater::Release, QString> Updater::Release::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(unreadable(tr("it isn’t a release description.")));
    const QJsonObject object = json.toObject();
    Release release;
    // Returns the error, or nothing when the field was filled; a JSON null counts as missing, not
    // as a wrong type.
    const auto required = [&object](const QString& key, QString& field) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return missingKey(key);
        if (!value.isString())
            return wrongType(key);
        field = value.toString();
        return std::nullopt;
    };
    const auto optionalText
        = [&object](const QString& key, std::optional<QString>& field) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            return wrongType(key);
        field = value.toString();
        return std::nullopt;
    };
    // The list is evaluated in full, left to right, before the loop starts, so the first error in
    // this order is the one reported: with both `version` and `url` absent, the message names
    // `version`.
    for (const auto& error :
         {required(QStringLiteral("version"), release.version),
          optionalText(QStringLiteral("date"), release.date),
          optionalText(QStringLiteral("notes"), release.notes),
          required(QStringLiteral("sha256"), release.sha256), required(QStringLiteral("url"), release.url)}) {
        if (error)
            return std::unexpected(*error);
    }
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (!size.isUndefined() && !size.isNull()) {
        // JSON numbers are doubles. The limit lies below 2^53 (about 9.007e15), where each whole
        // number is still exact; 12.5 fails because trunc gives 12.
        const double number = size.toDouble(std::nan(""));
        if (!size.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
            return std::unexpected(wrongType(QStringLiteral("size")));
        release.size = qint64(number);
    }
    return release;
}

// One download under way: the file it fills, the digest of what arrived, and the release it is for.
struct Updater::Download
{
    Release release;
    QFile file;
    Sha256Stream digest;
    QNetworkAccessManager* access = nullptr;
    QPointer<QNetworkReply> reply;
    QString writeError;

    // Signals are cut before the manager is deleted, because the reply dies with it and must not
    // call back into the updater. The file on disk stays: whoever drops a download removes it
    // first or hands it over.
    ~Download()
    {
        if (reply)
            reply->disconnect();
        delete access;
    }
};

Updater::Updater(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{ }

// The scheduled callbacks capture `this`, so they have to be cancelled here. Cancelling the quit
// guard leaves a started waiter running, which lets it open the new version once the process has
// ended.
Updater::~Updater()
{
    if (m_firstTick)
        m_services.clock.cancel(*m_firstTick);
    if (m_hourly)
        m_services.clock.cancel(*m_hourly);
    if (m_quitGuard)
        m_services.clock.cancel(*m_quitGuard);
    dropCheck();
    if (m_download) {
        m_download->file.remove();
        m_download.reset();
    }
}

void Updater::setState(State state)
{
    // Setting an equal state announces nothing, so repeated progress values cost the interface no
    // update.
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void Updater::setShowSheet(bool show)
{
    if (m_showSheet == show)
        return;
    m_showSheet = show;
    Q_EMIT showSheetChanged();
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    removeLeftovers();
    m_firstTick = m_services.clock.schedule(firstTickDelay.count(), [this] {
        // The handle is cleared when the timer fires, so the destructor won't cancel one that is
        // already spent.
        m_firstTick.reset();
        timerTick();
    });
    scheduleHourly();
}

void Updater::scheduleHourly()
{
    m_hourly = m_services.clock.schedule(tickInterval.count(), [this] {
        // The next tick is booked before the work, so the chain goes on even when timerTick
        // returns early.
        scheduleHourly();
        timerTick();
    });
}

void Updater::timerTick()
{
    if (!autoCheckEnabled() || checkInFlight())
        return;
    const double now = double(m_services.clock.now().toMSecsSinceEpoch()) / 1000.0;
    // Both times are seconds since the epoch. finishCheck stores the time only after a readable
    // answer, so a failed check is tried again at the next tick rather than after a full
    // `checkAge`.
    if (now - m_services.defaults.doubleValue(lastCheckKey) > checkAge)
        check(false);
}

bool Updater::autoCheckEnabled() const
{
    const QString& disable = settingKeys::disableAutoUpdate.name;
    // The key counts only when an administrator forces it; a value the user set under it is
    // ignored.
    if (m_services.defaults.isManaged(disable) && m_services.defaults.boolean(disable))
        return false;
    const QVariant own = m_services.defaults.object(settingKeys::autoCheckUpdates.name);
    // A missing value, or one that isn't a real Boolean, leaves automatic checks on.
    return own.typeId() == QMetaType::Bool ? own.toBool() : true;
}

QString Updater::currentVersion() const
{
    // With "0", a release with a number above zero in its version counts as newer.
    return m_services.currentVersion.isEmpty() ? QStringLiteral("0") : m_services.currentVersion;
}

// Compares number by number, with missing ones as 0: "1.10" is newer than "1.9" because 10 > 9,
// while "1.5" and "1.5.0" are equal, so neither is newer.
bool Updater::isNewer(const QString& candidate, const QString& current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

QString Updater::unreachableMessage() const
{
    return tr("Couldn’t reach %1. Check your internet connection and try again.").arg(m_services.serverName);
}

void Updater::skip(const QString& version)
{
    // Only background checks honour this; a check the user starts still offers the skipped
    // version.
    m_services.defaults.set(skippedKey, version);
    setState(Idle {});
    setShowSheet(false);
}

void Updater::later()
{
    // Other states stay, so a download goes on behind the closed sheet.
    if (std::holds_alternative<Available>(m_state))
        setState(Idle {});
    setShowSheet(false);
}

void Updater::dropCheck()
{
    // The reply goes with its manager; its answer no longer counts.
    if (m_checkReply)
        m_checkReply->disconnect(this);
    // Deleting null does nothing, so this may be called with no check under way.
    delete m_checkAccess;
    m_checkAccess = nullptr;
}

QNetworkRequest Updater::updateRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Following a redirect from https to anything less safe is refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_services.trustAnchors.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the system's certificate list for the request instead of adding to it.
        tls.setCaCertificates(m_services.trustAnchors);
        request.setSslConfiguration(tls);
    }
    return request;
}

void Updater::check(bool userStarted)
{
    // A check never interrupts a download; the sheet with its progress comes up instead.
    if (std::holds_alternative<Downloading>(m_state)) {
        setShowSheet(true);
        return;
    }
    if (std::holds_alternative<Installing>(m_state))
        return;
    setState(Checking {});
    if (userStarted)
        setShowSheet(true);

    // An earlier check still waiting is dropped, so only the newest request can change the state.
    dropCheck();
    QUrl url = m_services.baseURL;
    QString path = url.path();
    // setPath replaces the whole path, so the base's own folder is carried over: "/app" becomes
    // "/app/" and then takes the route.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("wp-json/vornhelm/v1/latest"));
    QUrlQuery query;
    // The changing time gives requests different addresses, which keeps a cache on the way from
    // answering with an old release.
    query.addQueryItem(QStringLiteral("t"), QString::number(m_services.clock.now().toSecsSinceEpoch()));
    query.addQueryItem(QStringLiteral("kind"), m_services.kind);
    url.setQuery(query);

    const QNetworkRequest request = updateRequest(url);
    m_checkAccess = makeUpdateNetworkAccess(m_services.defaults, this, m_services.timeout);
    if (url.scheme() != QLatin1String("https")) {
        // Only https is asked; anything else fails as an unreachable server would.
        finishCheck(nullptr, userStarted);
        return;
    }
    QNetworkReply* reply = m_checkAccess->get(request);
    m_checkReply = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userStarted] { finishCheck(reply, userStarted); });
}

void Updater::finishCheck(QNetworkReply* reply, bool userStarted)
{
    // A background check fails silently: only the user's own check shows a message.
    const auto fail = [this, userStarted](const QString& message) {
        if (userStarted)
            setState(Failed {message});
        else
            setState(Idle {});
    };
    if (!reply) {
        dropCheck();
        return fail(unreachableMessage());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Read now, because the reply is about to be given up together with its manager.
    const QByteArray body = error == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    m_checkReply = nullptr;
    // The manager (and the reply with it) goes once this handler has returned.
    m_checkAccess->deleteLater();
    m_checkAccess = nullptr;

    // The status is tested before the error because Qt reports a status such as 404 as a network
    // error too; the other order would tell the user that the server can't be reached.
    if (status.isValid() && status.toInt() != 200)
        return fail(tr("The update server didn’t answer. Try again later."));
    if (error != QNetworkReply::NoError)
        return fail(unreachableMessage());
    if (!status.isValid())
        return fail(tr("The update server didn’t answer. Try again later."));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(unreadable(tr("it isn’t valid JSON.")));
    if (!document.isObject())
        return fail(unreadable(tr("it isn’t a release description.")));
    const std::expected<Release, QString> release = Release::fromJson(document.object());
    if (!release)
        return fail(release.error());

    m_services.defaults.set(lastCheckKey, double(m_services.clock.now().toMSecsSinceEpoch()) / 1000.0);
    if (isNewer(release->version, currentVersion())) {
        // The skipped version is compared as exact text, so the next release, with another
        // version, is offered again.
        if (!userStarted && m_services.defaults.string(skippedKey) == release->version) {
            setState(Idle {});
        } else {
            setState(Available {*release});
            setShowSheet(true);
        }
        return;
    }
    setState(userStarted ? State(UpToDate {}) : State(Idle {}));
}

namespace {

const QString downloadPrefix = QStringLiteral("Vornhelm-update-");
// 4 << 20 is 4,194,304 bytes, or 4 MiB.
constexpr qint64 downloadBufferBytes = 4 << 20;
// removeLeftovers looks for this prefix too; the leading dot hides the folder, so that listing has
// to ask for hidden entries.
const QString stagePrefix = QStringLiteral(".vornhelm-update-");

QString shortID()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// An AppImage is an ELF program with "AI" and its type 2 at byte 8.
bool looksLikeAppImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Eleven bytes reach from offset 0 to 10, just enough for the three at offset 8. A shorter
    // file yields fewer and fails the comparison.
    const QByteArray head = file.read(11);
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // "ELF" would be read as one.
    return head.startsWith("\x7f"
                           "ELF")
        && head.mid(8, 3) == QByteArray("AI\x02", 3);
}

} // namespace

void Updater::install(const Release& release)
{
    if (std::holds_alternative<Downloading>(m_state) || std::holds_alternative<Installing>(m_state))
        return;
    if (m_services.kind == QLatin1String("deb")) {
        setState(
            Failed {tr("Vornhelm was installed with the system’s package manager. Update it there to get "
                       "version %1.")
                        .arg(release.version)});
        return;
    }
    // Set before the link is tested, so a second attempt that fails with the same message still
    // shows as a change.
    setState(Downloading {0});
    const QUrl url(release.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return failInstall(tr("The download link is invalid."));
    const std::expected<QString, QString> folder = Folders::ownPrivateFolder(m_services.downloadFolder);
    if (!folder)
        return failInstall(folder.error());

    m_download = std::make_unique<Download>();
    m_download->release = release;
    const QString suffix = m_services.kind == QLatin1String("appimage") ? QStringLiteral(".AppImage")
                                                                        : QStringLiteral(".tar.gz");
    m_download->file.setFileName(
        QDir(*folder).filePath(downloadPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix));
    // NewOnly makes opening fail when the name exists, so no other file is overwritten.
    if (!m_download->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString error = m_download->file.errorString();
        m_download.reset();
        return failInstall(error);
    }
    m_download->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_download->access = makeUpdateNetworkAccess(m_services.defaults, nullptr, m_services.timeout);
    QNetworkReply* reply = m_download->access->get(updateRequest(url));
    m_download->reply = reply;
    // A bounded buffer: the socket waits while the file and the digest catch up, so memory stays flat
    // however large the release.
    reply->setReadBufferSize(downloadBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, &Updater::drainDownload);
    // For example, 5 MB received of 20 MB gives 0.25; the clamp keeps the bar within 0 and 1 if
    // more arrives than was announced.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // Without a length the bar keeps its last fraction (the total known at the end included).
        if (total > 0 && reply->header(QNetworkRequest::ContentLengthHeader).isValid())
            setState(Downloading {std::clamp(double(received) / double(total), 0.0, 1.0)});
    });
    connect(reply, &QNetworkReply::finished, this, &Updater::finishDownload);
}

void Updater::drainDownload()
{
    if (!m_download || !m_download->reply)
        return;
    // Hashed and written as it arrives: nothing of it waits in memory.
    const QByteArray chunk = m_download->reply->readAll();
    // After a write error the data is still taken from the reply but dropped, since the file
    // already has a gap.
    if (chunk.isEmpty() || !m_download->writeError.isEmpty())
        return;
    m_download->digest.add(chunk);
    if (m_download->file.write(chunk) != chunk.size()) {
        // The text must be stored before abort, which may run finishDownload at once; that may
        // destroy m_download, so nothing after abort touches it.
        m_download->writeError = m_download->file.errorString();
        m_download->reply->abort();
    }
}

void Updater::finishDownload()
{
    if (!m_download)
        return;
    // Bytes may still sit in the reply's buffer when it finishes; without this last pass the
    // digest would miss them.
    drainDownload();
    QNetworkReply* reply = m_download->reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString writeError = m_download->writeError;
    reply->disconnect(this);
    reply->deleteLater();
    m_download->reply = nullptr;
    m_download->access->deleteLater();
    m_download->access = nullptr;
    // Flushing apart from close shows whether the last buffered bytes reached the file, for
    // instance on a full disk.
    const bool flushed = m_download->file.flush();
    m_download->file.close();

    // Tested first because the abort after a failed write also appears as a network error, which
    // would hide the real cause.
    if (!writeError.isEmpty())
        return failInstall(writeError);
    if (status.isValid() && status.toInt() != 200)
        return failInstall(tr("The download failed (error %1).").arg(status.toInt()));
    if (error != QNetworkReply::NoError || !status.isValid())
        return failInstall(unreachableMessage());
    if (!flushed)
        return failInstall(m_download->file.errorString());

    // A copy, because m_download may be gone before the last use of these values.
    const Release release = m_download->release;
    const QString digest = m_download->digest.finishHex();
    if (digest != release.sha256.toLower())
        return failInstall(tr("The download didn’t match the expected fingerprint, so it wasn’t installed."));
    setState(Installing {});
    // Nothing is unpacked or run before this: the signature binds the digest to this version and kind.
    const QByteArray signature = QByteArray::fromBase64(release.signature.value_or(QString()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The message uses this copy's own kind and the digest computed from the download, so a
    // release signed for another kind fails even when its fingerprint matches.
    if (!verifyUpdateSignature(m_services.publicKey, signature,
                               updateSignedMessage(m_services.kind, release.version, digest)))
        return failInstall(tr("The update isn’t signed by Brakwel, so it wasn’t installed."));
    // A valid signature says nothing about age: an older release may carry one as well, so the
    // version is compared again.
    if (!isNewer(release.version, currentVersion()))
        return failInstall(tr("The downloaded app isn’t newer than this one."));

    const QString file = m_download->file.fileName();
    const std::expected<void, QString> placed = placeUpdate(file);
    if (!placed)
        return failInstall(placed.error());
    // Left to the user to put in place when no download is held any more.
    if (m_download) {
        QFile::remove(file);
        m_download.reset();
    }
}

void Updater::failInstall(const QString& message)
{
    // The download goes, unless it was handed to the user to put in place.
    if (m_download) {
        m_download->file.remove();
        m_download.reset();
    }
    setState(Failed {message});
}

void Updater::cannotReplace()
{
    // Kept for the user to put in place: shown in the file manager, no longer ours to remove.
    if (!m_download)
        return;
    const QString file = m_download->file.fileName();
    // Dropping the download without removing its file is what keeps it; failInstall and
    // finishDownload see null afterwards and leave it alone.
    m_download.reset();
    if (m_services.reveal)
        m_services.reveal({file});
    setState(Failed {tr("Vornhelm can’t replace itself from this location. The update is open in the file "
                        "manager — put it in place of Vornhelm to finish.")});
}

std::expected<void, QString> Updater::placeUpdate(const QString& file)
{
    const QString kind = m_services.kind;
    const QString target = m_services.installPath;
    const QString notVornhelm = tr("The download doesn’t contain Vornhelm.");
    if ((kind != QLatin1String("tarball") && kind != QLatin1String("appimage")) || target.isEmpty()
        || !canReplace(target)) {
        cannotReplace();
        // Returned as success although nothing was placed: cannotReplace has already set the
        // message, and an error here would overwrite it.
        return {};
    }
    if (kind == QLatin1String("appimage")) {
        if (!looksLikeAppImage(file))
            return std::unexpected(notVornhelm);
        if (const auto replaced = replaceFileWith(file, target); !replaced)
            return replaced;
        // The rename has already taken the old file's place, so the waiter has nothing to remove.
        return relaunch(QString(), target);
    }

    // A fresh hidden folder beside the installation, unpacked, checked, then swapped in one step.
    const QFileInfo root(target);
    // The stage lies beside the installation because the exchange works only within one file
    // system: /opt/v gets a stage such as /opt/.vornhelm-update-1a2b3c4d.
    const QString stage = root.absolutePath() + QLatin1Char('/') + stagePrefix + shortID();
    // The stage becomes the installation folder itself, so it gets mode 0755 whatever the umask
    // left.
    if (!QDir().mkdir(stage)
        || !QFile::setPermissions(stage,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther))
        return std::unexpected(tr("Vornhelm couldn’t be replaced (%1).").arg(tr("no room beside it")));
    const auto discard = [&stage] { QDir(stage).removeRecursively(); };
    if (const auto unpacked = unpackUpdateTarball(file, stage); !unpacked) {
        discard();
        return unpacked;
    }
    const QFileInfo program(stage + QStringLiteral("/bin/vornhelm"));
    // tarballRoot also requires the APPID file with this application's id, so a tree that merely
    // has a program of that name is refused.
    if (!program.isFile() || !program.isExecutable() || tarballRoot(program.filePath()).isEmpty()) {
        discard();
        return std::unexpected(notVornhelm);
    }
    if (const auto swapped = exchangeFolders(stage, root.absoluteFilePath()); !swapped) {
        discard();
        return swapped;
    }
    // The stage now holds the old copy, which the waiter removes once this process is gone.
    if (const auto relaunched = relaunch(stage, root.absoluteFilePath() + QStringLiteral("/bin/vornhelm"));
        !relaunched) {
        // The old copy goes back first. Only when that works does the stage hold the new copy
        // again; otherwise discarding it would delete the old version.
        if (exchangeFolders(stage, root.absoluteFilePath()))
            discard();
        return relaunched;
    }
    return {};
}

std::expected<void, QString> Updater::relaunch(const QString& removeAfter, const QString& program)
{
    const std::optional<qint64> waiter = startRelaunchWaiter(
        m_services.shell, m_services.pid, processStartTime(m_services.pid), removeAfter, program);
    if (!waiter)
        return std::unexpected(tr("Vornhelm couldn’t start its new version."));
    m_waiter = *waiter;
    // The start time is kept with the number so that the guard can later tell this waiter from
    // another process that got its number.
    m_waiterStart = processStartTime(*waiter);
    // Still here after the grace time: the quit was called off, and so is the relaunch.
    m_quitGuard = m_services.clock.schedule(m_services.quitGrace.count(), [this] {
        m_quitGuard.reset();
        // An empty start time means the waiter was already gone when it was read; two empty
        // strings would match, so that case is ruled out first.
        if (m_waiter && !m_waiterStart.isEmpty() && processStartTime(*m_waiter) == m_waiterStart)
            ::kill(pid_t(*m_waiter), SIGTERM);
        m_waiter.reset();
        setState(Failed {tr("Quit Vornhelm to finish the update.")});
    });
    // Emitted last, since a receiver may begin to quit at once and the waiter and the guard must
    // be in place by then.
    Q_EMIT quitRequested();
    return {};
}

void Updater::removeLeftovers()
{
    QDir downloads(m_services.downloadFolder);
    for (const QString& name :
         downloads.entryList({downloadPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        downloads.remove(name);
    const QString target = m_services.installPath;
    if (target.isEmpty())
        return;
    QDir beside = QFileInfo(target).absoluteDir();
    if (m_services.kind == QLatin1String("appimage")) {
        // Mirrors the name replaceFileWith gives its hidden copy: a target "V.AppImage" is
        // searched as ".V.AppImage.update-*".
        const QString pattern = QLatin1Char('.') + QFileInfo(target).fileName() + QStringLiteral(".update-*");
        for (const QString& name : beside.entryList({pattern}, QDir::Files | QDir::Hidden))
            beside.remove(name);
        return;
    }
    if (m_services.kind != QLatin1String("tarball"))
        return;
    // Besides failed attempts, this finds the old copy that stays behind when the quit was called
    // off and the waiter ended before removing it.
    for (const QString& name : beside.entryList({stagePrefix + QLatin1Char('*')},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A link with a matching name is left alone, so the removal doesn't reach into the folder
        // it points to.
        const QFileInfo stage(beside.filePath(name));
        if (!stage.isSymLink())
            QDir(stage.filePath()).removeRecursively();
    }
}
