/*
 * Keeps settings as a JSON object in memory, backed by one file, with managed values laid over it.
 * The typed getters go through find(), which asks the managed values first, and convert what it
 * returns. A change through set() or remove() alters m_values under m_valuesLock, saves at once or
 * leaves that to an open Batch, and then emits changed(). The ordinary getters read m_values
 * without the lock, so they belong on the thread that makes the changes; objectOnAnyThread() takes
 * the lock and can be called beside them.
 */
#include "core/platform/Defaults.h"

#include "core/harness/ScreenshotMode.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Folders.h"
#include "core/platform/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

// Byte strings have no JSON form of their own; they are wrapped so they read back as data.
const QString kDataMarker = QStringLiteral("$vornhelmData");

// Recursive, so byte strings inside lists and maps are wrapped too. The bytes "abc" become
// {"$vornhelmData": "YWJj"}, which toVariant() turns back into bytes.
QJsonValue toJson(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject {{kDataMarker, QString::fromLatin1(value.toByteArray().toBase64())}};
    if (value.typeId() == QMetaType::QStringList)
        return QJsonArray::fromStringList(value.toStringList());
    if (value.typeId() == QMetaType::QVariantList) {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(toJson(item));
        return array;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    return QJsonValue::fromVariant(value);
}

bool isData(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // The size check keeps a map that has the marker among other keys from being read as bytes,
    // which would lose the rest.
    return object.size() == 1 && object.value(kDataMarker).isString();
}

QByteArray dataOf(const QJsonValue& value)
{
    return QByteArray::fromBase64(value.toObject().value(kDataMarker).toString().toLatin1());
}

QVariant toVariant(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // QJsonValue reports every number as Double, so whole ones are turned back into integers
        // here: 3.0 gives 3, while 2.5 stays a double. The bound lies just below 2^53 (about
        // 9.007e15), up to which a double holds each whole number exactly.
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(d));
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(toVariant(item));
        return list;
    }
    case QJsonValue::Object: {
        if (isData(value))
            return dataOf(value);
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), toVariant(it.value()));
        return map;
    }
    default:
        return {};
    }
}

// Texts that read as true, as user defaults have always taken them.
bool textIsTrue(const QString& text)
{
    // toLongLong() gives 0 for a text that is no whole number, so "2" and "-1" are true, while
    // "0", "no" and "1.5" are false.
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("yes") || t.toLongLong() != 0;
}

} // namespace

Defaults::Defaults(const QString& filePath, const QString& managedFilePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    load();
    if (!managedFilePath.isEmpty())
        loadManaged(managedFilePath);
}

Defaults::~Defaults() = default;

// The instance is created on first use and never deleted, so the reference stays valid until the
// process ends.
Defaults& Defaults::shared()
{
    // A harness build keeps its settings apart from the user's.
    static Defaults* instance = new Defaults(standardFilePath(settingsProduct()), standardManagedFilePath());
    return *instance;
}

QString Defaults::standardFilePath(const QString& product)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + product + QStringLiteral("/settings.json");
}

QString Defaults::standardManagedFilePath()
{
    const QString overridden = qEnvironmentVariable("VORNHELM_MANAGED_SETTINGS");
    if (!overridden.isEmpty())
        return overridden;
    return QStringLiteral("/etc/xdg/Vornhelm/managed.conf");
}

void Defaults::load()
{
    const auto bytes = readStoreFile(m_filePath);
    // A read that succeeded but brought no bytes is no failure: m_values stays empty and no notice
    // is raised.
    if (bytes && !*bytes)
        return;
    QString reason;
    if (bytes) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(**bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            std::lock_guard guard(m_valuesLock);
            m_values = document.object();
            return;
        }
        // A file holding, say, a JSON array parses without an error, so it needs a reason of its
        // own.
        reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                         : QStringLiteral("it does not hold settings");
    } else {
        reason = bytes.error();
    }
    // Keep an unreadable file for the user instead of overwriting it with the next change.
    m_notice = setAsideWithNotice(m_filePath, reason);
}

void Defaults::loadManaged(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    QSettings settings(path, QSettings::IniFormat);
    // A key inside an INI section arrives as "section/key". INI values carry no type, so a number
    // or a truth value arrives as text and relies on the getters to convert strings.
    for (const QString& key : settings.allKeys())
        m_managed.insert(key, QJsonValue::fromVariant(settings.value(key)));
}

void Defaults::save()
{
    const QFileInfo info(m_filePath);
    // The folder has to exist first, because the temporary file is created beside the target.
    Folders::makePrivateFolder(info.absolutePath());
    QString error;
    m_lastWriteOk
        = writeFileAtomically(m_filePath, QJsonDocument(m_values).toJson(QJsonDocument::Indented), &error);
    // m_writeFailed stays set after the first failure, so a disk that remains full raises one
    // notice and not one for each change. m_lastWriteOk follows every write.
    if (!m_lastWriteOk && !m_writeFailed)
        Q_EMIT noticeRaised(saveFailedNotice(m_filePath, error));
    m_writeFailed = m_writeFailed || !m_lastWriteOk;
}

void Defaults::changedValues()
{
    if (m_batchDepth > 0)
        m_batchUnsaved = true;
    else
        save();
}

void Defaults::saveBatchNow()
{
    // A batch in which nothing changed writes nothing.
    if (std::exchange(m_batchUnsaved, false))
        save();
}

Defaults::Batch::Batch(Defaults& defaults)
    : m_defaults(defaults)
{
    ++m_defaults.m_batchDepth;
}

Defaults::Batch::~Batch()
{
    // Batches nest: from depth 2 the inner end leaves 1 and does nothing, and the outer end
    // reaches 0 and writes all the changes in one save.
    if (--m_defaults.m_batchDepth == 0)
        m_defaults.saveBatchNow();
}

std::optional<QString> Defaults::takeNotice()
{
    return std::exchange(m_notice, std::nullopt);
}

std::optional<QJsonValue> Defaults::find(const QString& key) const
{
    auto managed = m_managed.constFind(key);
    if (managed != m_managed.constEnd())
        return *managed;
    // A stored null counts as absent, so contains() says no for a key that keys() still lists.
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && !it->isNull() && !it->isUndefined())
        return *it;
    return std::nullopt;
}

bool Defaults::boolean(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    if (!value)
        return false;
    if (value->isBool())
        return value->toBool();
    if (value->isDouble())
        return value->toDouble() != 0;
    if (value->isString())
        return textIsTrue(value->toString());
    return false;
}

qint64 Defaults::integer(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    if (!value)
        return 0;
    if (value->isBool())
        return value->toBool() ? 1 : 0;
    if (value->isDouble()) {
        const double d = value->toDouble();
        // The bound stays under the qint64 limit of about 9.22e18, beyond which the cast is
        // undefined. So 1e19 gives 0, and 2.9 is cut to 2.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18)
            return 0;
        return static_cast<qint64>(d);
    }
    if (value->isString())
        return static_cast<qint64>(value->toString().trimmed().toDouble());
    return 0;
}

double Defaults::doubleValue(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    if (!value)
        return 0;
    if (value->isBool())
        return value->toBool() ? 1 : 0;
    if (value->isDouble())
        return value->toDouble();
    if (value->isString())
        return value->toString().trimmed().toDouble();
    return 0;
}

std::optional<QString> Defaults::string(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    if (!value)
        return std::nullopt;
    if (value->isString())
        return value->toString();
    // 17 significant digits are enough to get the same double back; 0.1 becomes
    // "0.10000000000000001".
    if (value->isDouble())
        return QString::number(value->toDouble(), 'g', 17);
    return std::nullopt;
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    if (!value || !value->isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value->toArray()) {
        // One item that is not a string rejects the whole list instead of shortening it.
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

std::optional<QByteArray> Defaults::data(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    if (!value || !isData(*value))
        return std::nullopt;
    return dataOf(*value);
}

QVariant Defaults::object(const QString& key) const
{
    const std::optional<QJsonValue> value = find(key);
    return value ? toVariant(*value) : QVariant();
}

QVariant Defaults::objectOnAnyThread(const QString& key) const
{
    QJsonValue value;
    // The managed values are filled during construction and read here without the lock. The stored
    // value is copied out under it, so the conversion below runs after its release.
    if (const auto managed = m_managed.constFind(key); managed != m_managed.constEnd()) {
        value = *managed;
    } else {
        std::lock_guard guard(m_valuesLock);
        value = m_values.value(key);
    }
    return value.isNull() || value.isUndefined() ? QVariant() : toVariant(value);
}

bool Defaults::contains(const QString& key) const
{
    return find(key).has_value();
}

bool Defaults::isManaged(const QString& key) const
{
    return m_managed.contains(key);
}

void Defaults::set(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const QJsonValue json = toJson(value);
    // An equal value causes neither a write nor a signal. The comparison is with the stored value,
    // not the managed one: setting a managed key is stored, but find() goes on returning the
    // managed value.
    if (m_values.value(key) == json && m_values.contains(key))
        return;
    {
        // Held only for the insertion and released before the save and the signal, so a receiver
        // of changed() may read or set values itself.
        std::lock_guard guard(m_valuesLock);
        m_values.insert(key, json);
    }
    changedValues();
    Q_EMIT changed(key);
}

void Defaults::remove(const QString& key)
{
    if (!m_values.contains(key))
        return;
    {
        std::lock_guard guard(m_valuesLock);
        m_values.remove(key);
    }
    changedValues();
    // Inside a batch this goes out before the file is written.
    Q_EMIT changed(key);
}

QStringList Defaults::keys() const
{
    // Stored keys only: one that exists just in the managed file is not listed, though contains()
    // finds it.
    return m_values.keys();
}
