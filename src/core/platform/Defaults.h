#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>
#include <optional>

// The user-defaults store: flat lowerCamelCase keys with typed values.
//
// Lives on the main thread, except `objectOnAnyThread`. Values keep their JSON type across a restart (a
// Boolean stays a Boolean, a text of digits stays text), because several readers treat a value of the wrong
// type as absent. Every change is written at once, atomically, to a JSON file in the config folder,
// except inside a Batch.
//
// Reads follow the usual user-defaults rules: boolean/integer/doubleValue give false or 0 when the
// key is absent, string/stringList/data give nullopt (absent is not the same as empty).
//
// Administrator-managed values (DisableAutoUpdate, ProxyServer) come from a read-only file and
// take precedence over the user's own values on every read.
class Defaults : public QObject
{
    Q_OBJECT
public:
    explicit Defaults(const QString& filePath, const QString& managedFilePath = QString(),
                      QObject* parent = nullptr);
    ~Defaults() override;

    // The process-wide store at standardFilePath().
    static Defaults& shared();
    // ~/.config/Vornhelm/settings.json (or the settings file of another product's folder).
    static QString standardFilePath(const QString& product = QStringLiteral("Vornhelm"));
    // /etc/xdg/Vornhelm/managed.conf, or $VORNHELM_MANAGED_SETTINGS when set.
    static QString standardManagedFilePath();

    bool boolean(const QString& key) const;
    qint64 integer(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // The raw value: bool, qlonglong, double, QString, QVariantList, QVariantMap or QByteArray;
    // an invalid QVariant when absent.
    QVariant object(const QString& key) const;
    // The same, callable on any thread without waiting for the main thread: the value as the
    // latest change on the main thread left it.
    QVariant objectOnAnyThread(const QString& key) const;
    bool contains(const QString& key) const;
    // True when the administrator forces this key.
    bool isManaged(const QString& key) const;

    // An invalid QVariant removes the key.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // The user's own keys (managed ones left out).
    QStringList keys() const;
    QString filePath() const { return m_filePath; }
    // False after the last write failed (the folder or file could not be written).
    bool lastWriteSucceeded() const { return m_lastWriteOk; }
    // The notice about a settings file that could not be read and was set aside; given once.
    std::optional<QString> takeNotice();

    // While a batch is open, changes take effect (reads, `changed`) at once but reach the file
    // together, in one atomic write when the outermost batch ends, however it ends. For a run of
    // changes (the start's migrations and seeds) that would otherwise rewrite the file each time.
    class Batch
    {
    public:
        explicit Batch(Defaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Defaults& m_defaults;
    };
    // Writes what an open batch holds now, for a change that must be on disk before another
    // file's; the batch stays open.
    void saveBatchNow();

Q_SIGNALS:
    void changed(const QString& key);
    // The first failed save of a run, as a text for the user.
    void noticeRaised(const QString& message);

private:
    void load();
    void loadManaged(const QString& path);
    void save();
    void changedValues();
    std::optional<QJsonValue> find(const QString& key) const;

    QString m_filePath;
    // Changed only on the main thread, always under the lock; other threads read it under the lock.
    mutable std::mutex m_valuesLock;
    QJsonObject m_values;
    QJsonObject m_managed;
    bool m_lastWriteOk = true;
    bool m_writeFailed = false;
    int m_batchDepth = 0;
    bool m_batchUnsaved = false;
    std::optional<QString> m_notice;
};
